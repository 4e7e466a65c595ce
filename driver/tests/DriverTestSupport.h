// Hosting the driver core in-process: a link that does nothing on its thread (the test plays
// the link through the in-flight calls), a client file that records its completions, and a
// private registry with the driver's Parameters key.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

#include "driver/DfrrlkDevice.h"
#include "platform/registry/Registry.h"

namespace dfrrlk::test {

class IdleLink : public LinkBackend {
public:
    IdleLink(DfrrlkExtension& dev, bool opens, std::atomic<int>& runs, bool endsAtOnce)
        : dev_(dev), opens_(opens), runs_(runs), endsAtOnce_(endsAtOnce)
    {}
    bool open() override { return opens_; }
    void run() override
    {
        ++runs_;
        if (endsAtOnce_) return;  // a link thread that has ended long before the detach
        while (!dev_.stopRequested()) {
            dev_.wakeEvent().wait();
            if (!dev_.stopRequested()) dev_.wakeEvent().reset();
        }
    }
    void close() override {}

private:
    DfrrlkExtension& dev_;
    bool opens_;
    std::atomic<int>& runs_;
    bool endsAtOnce_;
};

class IdleLinks : public LinkProvider {
public:
    std::unique_ptr<LinkBackend> createLink(LinkHost& host) override
    {
        lastMaster = host.parameters().isMaster();
        ++created;
        return std::make_unique<IdleLink>(dynamic_cast<DfrrlkExtension&>(host), opens, runs, endsAtOnce);
    }
    uint16_t prepareSend(const DfrrlkParameters&, DfrrlkRequest& req) override
    {
        ++prepared;
        if (req.block.sndLength() >= 255) return NET_ERR_TOO_LONG;
        return prepareError;
    }

    bool opens = true;
    bool endsAtOnce = false;
    uint16_t prepareError = 0;
    bool lastMaster = false;
    std::atomic<int> created{0};
    std::atomic<int> runs{0};
    std::atomic<int> prepared{0};
};

struct Completion {
    uint32_t id;
    IoctlBlock block;
};

class RecordingFile : public DfrrlkFile {
public:
    void requestCompleted(const DfrrlkRequest& req) override
    {
        std::lock_guard<std::mutex> g(m_);
        done_.push_back(Completion{req.id, req.block});
    }
    std::vector<Completion> done() const
    {
        std::lock_guard<std::mutex> g(m_);
        return done_;
    }

private:
    mutable std::mutex m_;
    std::vector<Completion> done_;
};

// A private registry file for the test, with the driver's Parameters key.
class TempRegistry {
public:
    TempRegistry()
    {
        char tmpl[] = "/tmp/dfrrlk-test-XXXXXX";
        dir_ = mkdtemp(tmpl);
        path_ = dir_ + "/registry.db";
        setenv("MZ_REGISTRY", path_.c_str(), 1);
    }
    ~TempRegistry()
    {
        unsetenv("MZ_REGISTRY");
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    const std::string& dir() const { return dir_; }
    const std::string& path() const { return path_; }

    reg::Key key()
    {
        reg::Key k;
        auto r = reg::Registry::standard();
        EXPECT_EQ(r->createKey(reg::HKEY_LOCAL_MACHINE, parametersKeyPath(kDriverRegistryPath), reg::KEY_ALL_ACCESS, k),
                  reg::ERROR_SUCCESS);
        return k;
    }
    void setNumber(const char* name, int32_t v) { EXPECT_EQ(key().setDword(name, uint32_t(v)), 0); }
    void setText(const char* name, const std::string& v) { EXPECT_EQ(key().setString(name, v), 0); }

private:
    std::string dir_;
    std::string path_;
};

// One block, as a client would fill it.
inline IoctlBlock blockFor(int16_t socket)
{
    IoctlBlock b;
    b.setSocket(socket);
    return b;
}

}  // namespace dfrrlk::test
