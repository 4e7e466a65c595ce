/*
 * Plays a simulated peer over a pty: a thread reads the master, hands the bytes or a silence to
 * the peer and writes its answer back, through the faulty line when there is one.
 */
#include "tests/support/PtyPeerRunner.h"

#include <chrono>

namespace mztest {

PtyPeerRunner::PtyPeerRunner(PtyPair& pty, SimPeer& peer, FaultyLine* faults) : pty_(pty), peer_(peer), faults_(faults)
{}

PtyPeerRunner::~PtyPeerRunner() { stop(); }

void PtyPeerRunner::start()
{
    stop_ = false;
    // Assigning to a thread that is still joinable ends the program, so a second start() needs a
    // stop() before it.
    thread_ = std::thread([this] { loop(); });
}

void PtyPeerRunner::stop()
{
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

void PtyPeerRunner::send(const Bytes& out)
{
    if (out.empty()) return;
    if (!faults_) {
        pty_.write(out);
        return;
    }
    for (auto& c : faults_->apply(out)) {
        if (c.delayMs) std::this_thread::sleep_for(std::chrono::milliseconds(c.delayMs));
        if (!c.bytes.empty()) pty_.write(c.bytes);
    }
}

void PtyPeerRunner::loop()
{
    while (!stop_) {
        Bytes in = pty_.read(4096, peer_.quietMs());
        // stop() may have come during the read; the peer is then not asked again.
        if (stop_) break;
        send(in.empty() ? peer_.onIdle() : peer_.onBytes(in));
    }
}

bool PtyPeerRunner::waitFor(const std::function<bool()>& pred, int timeoutMs)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace mztest
