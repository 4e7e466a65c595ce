// Runs a simulated peer on the master side of a pty, in real time, on a thread of its own.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "tests/support/PtyPair.h"
#include "tests/support/SimPeer.h"

namespace mztest {

class PtyPeerRunner {
public:
    PtyPeerRunner(PtyPair& pty, SimPeer& peer, FaultyLine* faults = nullptr);
    ~PtyPeerRunner();
    PtyPeerRunner(const PtyPeerRunner&) = delete;
    PtyPeerRunner& operator=(const PtyPeerRunner&) = delete;

    void start();
    void stop();
    // Waits (real time) until pred holds; false after timeoutMs.
    static bool waitFor(const std::function<bool()>& pred, int timeoutMs);

private:
    void loop();
    void send(const Bytes& out);

    PtyPair& pty_;
    SimPeer& peer_;
    FaultyLine* faults_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace mztest
