// Starts the real daemon (dfrrlkd) with a device folder and a registry file of its own in a
// temporary folder, with the driver parameters a test gives, and stops it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <sys/types.h>

namespace mztest {

class DaemonRunner {
public:
    DaemonRunner();  // makes the temporary folder; throws std::runtime_error when it cannot
    ~DaemonRunner();
    DaemonRunner(const DaemonRunner&) = delete;
    DaemonRunner& operator=(const DaemonRunner&) = delete;

    // Values of the driver's Parameters key, written when the daemon starts.
    void setDword(const std::string& name, uint32_t value) { dwords_[name] = value; }
    void setString(const std::string& name, const std::string& value) { strings_[name] = value; }

    // Starts dfrrlkd and waits until its device socket is there. False with a reason.
    bool start(std::string* why);
    // SIGTERM, then waits for the end (SIGKILL after a few seconds). Returns the exit status.
    int stop();
    bool running() const { return pid_ > 0; }

    std::string devicePath(const std::string& name = "FRRLK01") const;
    const std::string& folder() const { return folder_; }
    const std::string& registryPath() const { return registry_; }
    // What the daemon wrote to its standard error.
    std::string log() const;

private:
    bool writeRegistry(std::string* why);

    std::string folder_, deviceDir_, registry_, logPath_;
    std::map<std::string, uint32_t> dwords_;
    std::map<std::string, std::string> strings_;
    pid_t pid_ = -1;
};

}  // namespace mztest
