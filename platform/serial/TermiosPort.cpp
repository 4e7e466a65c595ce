/*
 * Drives a terminal device through a non-blocking descriptor, so waiting is done by poll() against
 * a deadline and not by the driver. Received bytes go from the device through drainDevice() into
 * rx_, and readLine() hands them out from there in whole requests; writes go straight to the
 * descriptor. open() has to come first: it checks the device, probes the transmitter, applies the
 * settings and drops old bytes. apply() judges success by reading the settings back, and settings_
 * holds that read-back.
 */
#include "platform/serial/TermiosPort.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace serial {

namespace {

// Steady time, so that setting the system clock neither stretches nor cuts a running time-out.
// Only differences between two values mean anything.
int64_t monoMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int modemBit(ModemLine l)
{
    switch (l) {
    case ModemLine::RTS: return TIOCM_RTS;
    case ModemLine::DTR: return TIOCM_DTR;
    case ModemLine::CTS: return TIOCM_CTS;
    case ModemLine::DSR: return TIOCM_DSR;
    case ModemLine::DCD: return TIOCM_CAR;
    }
    return 0;
}

}  // namespace

// apply() has to turn down a result of 0 before it reaches termios: on Linux 0 is also B0, which
// asks for a hang-up.
unsigned termiosSpeed(uint32_t baud)
{
    switch (baud) {
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return 0;
    }
}

TermiosPort::~TermiosPort() { close(); }

bool TermiosPort::open(const std::string& device, const LineSettings& s, std::string* why)
{
    close();
    // O_NONBLOCK keeps the open from waiting for a carrier and lets drainDevice() stop at an empty
    // line. O_NOCTTY keeps the tty from becoming the controlling terminal, and O_CLOEXEC keeps it
    // out of programs started later.
    int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (why) *why = "cannot open " + device + ": " + std::strerror(errno);
        return false;
    }
    // The path comes from the registry: only a terminal device is a serial port.
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || !isatty(fd)) {
        ::close(fd);
        if (why) *why = device + " is not a terminal device";
        return false;
    }
    // Set before the next two calls because both work on fd_; if apply() fails, close() takes it
    // back and the port counts as closed again.
    fd_ = fd;
    deviceReads_ = 0;
    probeTransmitter();
    if (!apply(s, why)) {
        close();
        return false;
    }
    rx_.clear();
    tcflush(fd_, TCIOFLUSH);
    return true;
}

void TermiosPort::close()
{
    if (fd_ >= 0) {
        // Output not yet sent is thrown away here, so a caller that needs it on the wire has to
        // wait before closing.
        tcflush(fd_, TCIOFLUSH);
        ::close(fd_);
        fd_ = -1;
    }
    rx_.clear();
}

namespace {

void requestFormat(termios& t, uint8_t dataBits, Parity parity, uint8_t stopBits, bool cts)
{
    // Every format bit is cleared first because apply() calls this again on the same termios for
    // each try; otherwise the parity bits of a refused try would stay in the next one.
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    t.c_iflag &= ~INPCK;
    // CLOCAL makes the tty ignore the carrier line; CREAD turns the receiver on, and apply()
    // checks that it stayed on.
    t.c_cflag |= CREAD | CLOCAL | (dataBits == 7 ? CS7 : CS8);
    if (parity != Parity::None) {
        t.c_cflag |= PARENB;
        if (parity == Parity::Odd) t.c_cflag |= PARODD;
        t.c_iflag |= INPCK;
    }
    if (stopBits == 2) t.c_cflag |= CSTOPB;
    if (cts) t.c_cflag |= CRTSCTS;
}

// The character format a device holds, as the settings say it.
LineSettings formatOf(const termios& t, uint32_t baud)
{
    LineSettings s;
    s.baud = baud;
    s.dataBits = (t.c_cflag & CSIZE) == CS7 ? 7 : 8;
    s.parity = !(t.c_cflag & PARENB) ? Parity::None : (t.c_cflag & PARODD) ? Parity::Odd : Parity::Even;
    s.stopBits = (t.c_cflag & CSTOPB) ? 2 : 1;
    s.ctsFlowControl = (t.c_cflag & CRTSCTS) != 0;
    return s;
}

}  // namespace

bool TermiosPort::apply(const LineSettings& s, std::string* why)
{
    if (fd_ < 0) {
        if (why) *why = "port not open";
        return false;
    }
    unsigned speed = termiosSpeed(s.baud);
    if (speed == 0) {
        if (why) *why = "unsupported speed " + std::to_string(s.baud);
        return false;
    }
    termios t{};
    if (tcgetattr(fd_, &t) != 0) {
        if (why) *why = std::string("tcgetattr: ") + std::strerror(errno);
        return false;
    }
    cfmakeraw(&t);
    // These follow cfmakeraw(), which may set VMIN itself. With both at 0 a read returns at once
    // with whatever is there.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    // A device that cannot keep part of the format (a pseudo-terminal keeps neither parity
    // nor 7 data bits) may refuse the whole request, even one at the speed it already has:
    // ask again with less, and let the read-back say what is in force.
    struct Try {
        uint8_t dataBits;
        Parity parity;
    };
    // From the full request down to the plainest: 7 data bits with odd parity is tried as such,
    // then as 7 without parity, then as 8 without parity. Stop bits and flow control are the same
    // in each try.
    const Try tries[] = {{s.dataBits, s.parity}, {s.dataBits, Parity::None}, {8, Parity::None}};
    int lastErrno = 0;
    bool set = false;
    for (const Try& k : tries) {
        requestFormat(t, k.dataBits, k.parity, s.stopBits, s.ctsFlowControl);
        // tcsetattr() reports success when it could make only some of the changes, which is why
        // success here does not end the matter.
        if (tcsetattr(fd_, TCSANOW, &t) == 0) {
            set = true;
            break;
        }
        lastErrno = errno;
    }
    // Reached even when each try was refused: a device that already has the speed and raw mode
    // still passes.
    termios back{};
    if (tcgetattr(fd_, &back) != 0) {
        if (why) *why = std::string("tcgetattr: ") + std::strerror(errno);
        return false;
    }
    // Only what the link cannot do without counts as a failure: the speed and raw reads.
    const bool speedKept = cfgetospeed(&back) == speed && cfgetispeed(&back) == speed;
    // ICANON would hold bytes back until a line end, ECHO would send received bytes back to the
    // peer, and ISIG would turn some byte values into signals.
    const bool rawKept = !(back.c_lflag & (ICANON | ECHO | ISIG)) && back.c_cc[VMIN] == 0 && back.c_cc[VTIME] == 0 &&
                         (back.c_cflag & CREAD);
    if (!speedKept || !rawKept) {
        if (why) {
            if (!set) *why = std::string("tcsetattr: ") + std::strerror(lastErrno);
            else
                *why = !speedKept ? "the device did not keep " + std::to_string(s.baud) + " baud"
                                  : std::string("the device did not keep raw mode");
        }
        return false;
    }
    // Set only on success, so after a failed apply() settings() still gives the earlier values.
    settings_ = formatOf(back, s.baud);
    return true;
}

bool TermiosPort::drainDevice()
{
    uint8_t buf[1024];
    for (;;) {
        ssize_t r = ::read(fd_, buf, sizeof buf);
        ++deviceReads_;
        if (r > 0) {
            rx_.insert(rx_.end(), buf, buf + r);
            // A short read means the queue is empty, which saves a second call: 10 waiting bytes
            // cost one read, exactly 1024 cost two.
            if (std::size_t(r) < sizeof buf) return true;  // nothing more for now
            continue;
        }
        // With VMIN 0 an empty line reads as 0 bytes: that is no hang-up.
        if (r == 0 || errno == EAGAIN || errno == EINTR) return true;
        return false;  // EIO: the other side of the line is gone
    }
}

std::size_t TermiosPort::queued()
{
    // The result is ignored on purpose of counting: after a hang-up the bytes already in rx_ can
    // still be read.
    if (fd_ >= 0) drainDevice();
    return rx_.size();
}

std::size_t TermiosPort::readLine(uint8_t* buf, std::size_t n)
{
    if (fd_ < 0 || n > kMaxTransfer) return 0;
    if (n == 0) return 0;
    // The device is read only when what is buffered falls short.
    if (rx_.size() < n) drainDevice();
    // Worked out once, after the drain, so only missing bytes earn time: 3 wanted with 2 buffered,
    // at 35 ms a byte plus 5000, gives 5035 ms. Bytes that come later do not extend it.
    const int64_t deadline = monoMs() + int64_t(readTimeoutMs(n, rx_.size(), timeouts_));
    while (rx_.size() < n) {
        int64_t left = deadline - monoMs();
        if (left <= 0 || aborted()) return 0;
        pollfd p{fd_, POLLIN, 0};
        // Waits in slices of at most 50 ms, since aborted() is looked at only between two polls.
        int r = ::poll(&p, 1, int(left > 50 ? 50 : left));
        if (r < 0 && errno != EINTR) return 0;
        if (r > 0 && (p.revents & POLLIN)) {
            // A hung-up line stays readable with nothing to read: only bytes go round again.
            const std::size_t before = rx_.size();
            if (drainDevice() && (rx_.size() > before || !(p.revents & (POLLHUP | POLLERR)))) continue;
        }
        if (r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
            // Nobody on the other side: wait out the time-out without spinning.
            std::this_thread::sleep_for(std::chrono::milliseconds(left < 10 ? left : 10));
        }
    }
    std::memcpy(buf, rx_.data(), n);
    rx_.erase(rx_.begin(), rx_.begin() + std::ptrdiff_t(n));
    return n;
}

std::size_t TermiosPort::writeLine(const uint8_t* bytes, std::size_t n)
{
    if (fd_ < 0 || n > kMaxTransfer) return 0;
    // One deadline covers the whole write, however many pieces the device takes it in. After a
    // return of 0 some bytes may already have gone out.
    const int64_t deadline = monoMs() + int64_t(writeTimeoutMs(n, timeouts_));
    std::size_t done = 0;
    while (done < n) {
        ssize_t w = ::write(fd_, bytes + done, n - done);
        if (w > 0) {
            done += std::size_t(w);
            continue;
        }
        if (w < 0 && errno != EAGAIN && errno != EINTR) return 0;
        int64_t left = deadline - monoMs();
        if (left <= 0) return 0;
        pollfd p{fd_, POLLOUT, 0};
        // A poll that times out goes round for one last write before the deadline check gives up.
        if (::poll(&p, 1, int(left)) < 0 && errno != EINTR) return 0;
    }
    return n;
}

void TermiosPort::purge(bool receive, bool transmit)
{
    if (fd_ < 0) return;
    if (receive && transmit) tcflush(fd_, TCIOFLUSH);
    else if (receive) tcflush(fd_, TCIFLUSH);
    else if (transmit) tcflush(fd_, TCOFLUSH);
    // drainDevice() may already have moved bytes out of the tty's queue, where tcflush() cannot
    // reach them.
    if (receive) rx_.clear();
}

bool TermiosPort::setLine(ModemLine l, bool on)
{
    if (fd_ < 0 || (l != ModemLine::RTS && l != ModemLine::DTR)) return false;
    int bit = modemBit(l);
    // TIOCMBIS and TIOCMBIC touch only the bit given, so RTS and DTR do not disturb each other.
    return ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit) == 0;
}

bool TermiosPort::line(ModemLine l)
{
    int bits = 0;
    // False therefore means either a line that is off or one that cannot be read.
    if (fd_ < 0 || ioctl(fd_, TIOCMGET, &bits) != 0) return false;
    return (bits & modemBit(l)) != 0;
}

void TermiosPort::probeTransmitter()
{
    int v = 0;
    // The order matters: the line status is the stronger answer, so the output queue is asked
    // about only when the device refuses the first question.
    if (ioctl(fd_, TIOCSERGETLSR, &v) == 0) tx_ = TxState::LineStatus;
    else if (ioctl(fd_, TIOCOUTQ, &v) == 0) tx_ = TxState::OutputQueue;
    else tx_ = TxState::Unknown;
}

bool TermiosPort::transmitterEmpty()
{
    if (fd_ < 0) return true;
    int v = 0;
    switch (tx_) {
    case TxState::LineStatus:
        if (ioctl(fd_, TIOCSERGETLSR, &v) == 0) return (v & TIOCSER_TEMT) != 0;
        break;
    case TxState::OutputQueue:
        if (ioctl(fd_, TIOCOUTQ, &v) == 0) return v == 0;
        break;
    case TxState::Unknown: break;
    }
    // A question that cannot be answered counts as empty, so a caller waiting for true is not held
    // for ever.
    return true;
}

}  // namespace serial
