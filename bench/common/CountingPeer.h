// The controller's side of the line for the transfer benchmarks: a simulated peer that counts
// the characters that are not idle polling (the frames both ways, their acknowledgements and
// the poll that lets each frame out; the polls the PC answers with a bare EOT are left out,
// since a real line spends that time anyway), and the time those characters take on a line.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <string>

#include "tests/support/DaemonRunner.h"
#include "tests/support/PtyPair.h"
#include "tests/support/SimPeer.h"

namespace bench {

class CountingPeer : public mztest::SimPeer {
public:
    explicit CountingPeer(mztest::SimPeer& inner) : inner_(inner) {}
    mztest::Bytes onBytes(const mztest::Bytes& fromPc) override
    {
        mztest::Bytes out = inner_.onBytes(fromPc);
        std::lock_guard lk(mu_);
        const bool idle = pendingPoll_ && fromPc.size() == 1 && fromPc[0] == mztest::wire::EOT;
        if (!idle) chars_ += pendingPoll_ + fromPc.size();
        pendingPoll_ = 0;
        chars_ += out.size();
        return out;
    }
    mztest::Bytes onIdle() override
    {
        mztest::Bytes out = inner_.onIdle();
        std::lock_guard lk(mu_);
        chars_ += pendingPoll_;  // a poll that got no answer
        pendingPoll_ = 0;
        if (out.size() == 3 && out[0] == mztest::wire::DLE && out[1] == mztest::wire::ENQ) pendingPoll_ = out.size();
        else chars_ += out.size();
        return out;
    }
    int quietMs() const override { return inner_.quietMs(); }

    // The characters counted since the last call.
    std::size_t take()
    {
        std::lock_guard lk(mu_);
        const std::size_t n = chars_;
        chars_ = 0;
        return n;
    }

private:
    mztest::SimPeer& inner_;
    std::mutex mu_;
    std::size_t chars_ = 0;
    std::size_t pendingPoll_ = 0;
};

// Starts the daemon on the pty's slave side as a master at 115200 baud, and points this
// process's clients at its device folder; false with why when it does not start.
inline bool startLineDaemon(mztest::DaemonRunner& daemon, const mztest::PtyPair& pty, std::string* why)
{
    daemon.setString("PortDevice", pty.slavePath());
    daemon.setDword("LinkType", 0);
    daemon.setDword("AutoSpeed", 0);
    daemon.setDword("Speed", 115200);
    daemon.setDword("MaxTimeout", 1000);
    if (!daemon.start(why)) return false;
    const std::string dev = daemon.devicePath();
    ::setenv("DFRRLK_DIR", dev.substr(0, dev.rfind('/')).c_str(), 1);
    return true;
}

// Milliseconds that chars take on a line at baud, 11 bits a character.
inline double lineMs(std::size_t chars, double baud) { return double(chars) * 11.0 / baud * 1000.0; }

}  // namespace bench
