/*
 * Opens a pseudo-terminal and gives the test its master end, while the slave path goes to whatever
 * opens it as a serial line. The constructor sets the slave raw and the master non-blocking, so
 * write() and read() use poll to wait. readExactly() gathers pieces from read() against one
 * deadline.
 */
#include "tests/support/PtyPair.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace mztest {

PtyPair::PtyPair()
{
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) throw std::runtime_error("no pseudo-terminal");
    char name[128];
    if (ptsname_r(master_, name, sizeof name) != 0) throw std::runtime_error("no pty name");
    slavePath_ = name;
    slaveKeep_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slaveKeep_ < 0) throw std::runtime_error("cannot open " + slavePath_);
    termios t{};
    // Raw mode keeps the terminal layer from echoing or translating bytes, so binary frames pass
    // unchanged.
    tcgetattr(slaveKeep_, &t);
    cfmakeraw(&t);
    tcsetattr(slaveKeep_, TCSANOW, &t);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyPair::~PtyPair()
{
    if (slaveKeep_ >= 0) ::close(slaveKeep_);
    if (master_ >= 0) ::close(master_);
}

bool PtyPair::write(const std::vector<uint8_t>& bytes)
{
    std::size_t done = 0;
    // On the non-blocking master a full buffer gives EAGAIN: poll waits up to 100 ms for room,
    // then the rest is tried again.
    while (done < bytes.size()) {
        ssize_t w = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (w > 0) {
            done += std::size_t(w);
        } else if (w < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p{master_, POLLOUT, 0};
            ::poll(&p, 1, 100);
        } else {
            return false;
        }
    }
    return true;
}

std::vector<uint8_t> PtyPair::read(std::size_t max, int timeoutMs)
{
    std::vector<uint8_t> out;
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0 || !(p.revents & POLLIN)) return out;
    out.resize(max);
    ssize_t r = ::read(master_, out.data(), max);
    out.resize(r > 0 ? std::size_t(r) : 0);
    return out;
}

std::vector<uint8_t> PtyPair::readExactly(std::size_t n, int timeoutMs)
{
    std::vector<uint8_t> out;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (out.size() < n) {
        int left =
            int(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
        if (left <= 0) break;
        // Asks for the missing bytes only, so the result is never longer than n and later bytes
        // stay for the next read.
        auto part = read(n - out.size(), left);
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

uint32_t PtyPair::slaveBaud() const
{
    // The settings belong to the terminal, not to a descriptor, so the kept one shows a speed set
    // by another process.
    termios t{};
    if (tcgetattr(slaveKeep_, &t) != 0) return 0;
    switch (cfgetospeed(&t)) {
    case B300: return 300;
    case B600: return 600;
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    default: return 0;
    }
}

}  // namespace mztest
