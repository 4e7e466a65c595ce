// A pseudo-terminal pair: the daemon (or a TermiosPort) opens slavePath(); the test plays
// the line's other end on the master descriptor.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mztest {

class PtyPair {
public:
    PtyPair();  // throws std::runtime_error when no pty can be had
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& slavePath() const { return slavePath_; }
    int masterFd() const { return master_; }

    // Writes all bytes to the master side.
    bool write(const std::vector<uint8_t>& bytes);
    // Reads up to max bytes, waiting at most timeoutMs for the first; empty on silence.
    std::vector<uint8_t> read(std::size_t max, int timeoutMs);
    // Reads exactly n bytes within timeoutMs; fewer when the time ran out.
    std::vector<uint8_t> readExactly(std::size_t n, int timeoutMs);
    // The line speed the slave side is set to now (0 when unknown).
    uint32_t slaveBaud() const;

private:
    int master_ = -1;
    int slaveKeep_ = -1;  // kept open so the master never sees a hang-up between users
    std::string slavePath_;
};

}  // namespace mztest
