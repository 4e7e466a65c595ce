/*
 * Runs the half-duplex line under the link. Opening takes a copy of the host's parameters, and the
 * turnaround and end-of-transmission delays worked out from it are kept for later transmissions. A
 * transmission raises RTS through setResetRts, writes its bytes, and ends in sendLastByte, which
 * lets the transmitter empty before RTS falls. Speed detection and the modem connection both
 * listen through waitForPollOrFrame, which feeds a receive machine until a controller is heard.
 * The long waits test the host's stop request, so a stop ends them early with false.
 */
#include "driver/link/SerialLine.h"

#include <thread>

#include "driver/link/LineTiming.h"

namespace frrlk {

using dfrrlk::ModemState;

namespace {

constexpr int64_t kMs = 1000000;
constexpr int64_t kSecond = 1000 * kMs;
// How long the line may take to empty, or a converter to drop CTS, before we go on.
constexpr int64_t kDrainLimitNs = 1000 * kMs;
constexpr int64_t kCtsLimitNs = 100 * kMs;

// Used for the trace only: 0 is none, 1 odd, and whatever is neither of these comes out as 2.
int dcbParity(serial::Parity p) { return p == serial::Parity::None ? 0 : p == serial::Parity::Odd ? 1 : 2; }

}  // namespace

SerialLine::SerialLine(serial::SerialPort& port, kern::Clock& clock, dfrrlk::LinkHost& host)
    : port_(port), clock_(clock), host_(host)
{
    // The check captures this, so the port must not call it once this object is gone.
    port_.setAbortCheck([this] { return host_.stopRequested(); });
}

bool SerialLine::openPort(uint32_t baud, bool reopen)
{
    // PortName counts from zero: 0 is traced as COM1.
    const std::string device = serial::devicePathFor(params_.PortName, params_.PortDevice);
    const std::string name = "COM" + std::to_string(params_.PortName + 1);
    serial::LineSettings s = serial::settingsFromComConf(params_.ComConf, baud);
    // The first open of a link never has CTS flow control; only a reopen looks at RtsCtsTempo.
    s.ctsFlowControl = reopen && params_.RtsCtsTempo >= 1;
    std::string why;
    if (port_.isOpen()) port_.close();
    if (!port_.open(device, s, &why)) {
        host_.trace("DFRRLK: OpenSerial " + name + " (" + device + ") failed: " + why);
        return false;
    }
    // The format in force: a device may keep less than was asked (a pty keeps no parity).
    const serial::LineSettings got = port_.settings();
    host_.trace("DFRRLK: OpenSerial " + name + ",b=" + std::to_string(got.baud) + ",d=" + std::to_string(got.dataBits) +
                ",p=" + std::to_string(dcbParity(got.parity)) + ",s=" + std::to_string(got.stopBits == 2 ? 2 : 0));
    // A format the device did not keep is traced but does not fail the open, so a pty stays
    // usable. The speed is not compared here.
    if (got.parity != s.parity || got.dataBits != s.dataBits || got.stopBits != s.stopBits)
        host_.trace("DFRRLK: OpenSerial " + name + " does not keep the requested character format");
    // RTS low is the listening state; it goes up only for a transmission.
    port_.setLine(serial::ModemLine::RTS, false);
    return true;
}

bool SerialLine::openForLink()
{
    params_ = host_.parameters();
    // Tested before the port is touched, because the index is needed below for the
    // end-of-transmission delay.
    if (speedIndex(params_.Speed) < 0) {
        host_.trace("DFRRLK: OpenSerial unsupported speed " + std::to_string(params_.Speed));
        return false;
    }
    if (!openPort(params_.Speed, false)) return false;
    port_.setLine(serial::ModemLine::RTS, false);
    detectConverter();
    host_.setLocalStation(0, 254);
    setLineTiming(speedIndex(params_.Speed));
    return true;
}

// Changes the port only. The delays and time-outs still belong to the old speed until the caller
// sets them again, as autoSpeedDetect does with setLineTiming and setTimeouts.
bool SerialLine::reopenAt(uint32_t baud)
{
    port_.close();
    return openPort(baud, true);
}

void SerialLine::close()
{
    if (!port_.isOpen()) return;
    port_.purge(true, true);
    port_.close();
}

// Expects RTS to be low already, as openForLink leaves it, so that CTS is read while nothing is
// being sent.
void SerialLine::detectConverter()
{
    port_.setLine(serial::ModemLine::DTR, true);
    // The inputs get 1 ms to settle after DTR rises.
    clock_.busyWaitNs(1 * kMs, guardNs_);
    const bool cts = port_.line(serial::ModemLine::CTS);
    const bool dsr = port_.line(serial::ModemLine::DSR);
    const bool dcd = port_.line(serial::ModemLine::DCD);
    // A converter shows CTS and DCD on with DSR off. If all three are on, it is taken as an
    // ordinary line.
    converter_ = cts && dcd && !dsr;
}

void SerialLine::setLineTiming(int speedIdx)
{
    turnaroundNs_ = turnaroundNs(params_.RxTxTempo);
    endOfTxNs_ = endOfTransmissionNs(params_.RtsDelay, speedIdx);
}

std::size_t SerialLine::readLine(uint8_t* buf, std::size_t n)
{
    if (n > serial::kMaxTransfer) {
        host_.trace("DFRRLK:ReadLine Length argument too big");
        return 0;
    }
    return port_.readLine(buf, n);
}

// An empty result covers a time-out, a failure and a stopped read alike; callers can't tell them
// apart.
std::optional<uint8_t> SerialLine::readByte()
{
    uint8_t b = 0;
    if (readLine(&b, 1) != 1) return std::nullopt;
    return b;
}

bool SerialLine::writeLine(const uint8_t* bytes, std::size_t n)
{
    if (n > serial::kMaxTransfer) {
        host_.trace("DFRRLK:WriteLine Length argument too big");
        return false;
    }
    // A partial write counts as a failure although some bytes may have gone out.
    if (port_.writeLine(bytes, n) == n) return true;
    host_.trace("DFRRLK:WriteLine.VCOMM_WriteComm failed");
    port_.clearError();
    return false;
}

void SerialLine::setResetRts(RtsCommand c)
{
    // The turnaround delay runs before RTS rises, leaving the other side time to let go of the
    // line. With a converter, the CTS wait below takes its place.
    if (c == RtsCommand::SetRts && !converter_ && turnaroundNs_ != 0) clock_.busyWaitNs(turnaroundNs_, guardNs_);
    bool ok = false;
    switch (c) {
    case RtsCommand::SetRts: ok = port_.setLine(serial::ModemLine::RTS, true); break;
    case RtsCommand::ClearRts: ok = port_.setLine(serial::ModemLine::RTS, false); break;
    case RtsCommand::SetDtr: ok = port_.setLine(serial::ModemLine::DTR, true); break;
    case RtsCommand::ClearDtr: ok = port_.setLine(serial::ModemLine::DTR, false); break;
    }
    (void)ok;  // a pty has no modem lines; the link works without them
    if (c == RtsCommand::SetRts && converter_) {
        // The wait is bounded: if CTS is still on after 100 ms, the transmission goes ahead
        // anyway.
        const int64_t until = clock_.nowNs() + kCtsLimitNs;
        while (port_.line(serial::ModemLine::CTS) && clock_.nowNs() < until) {
            // A manual clock is moved on by the sleep; yielding alone would not bring the limit
            // nearer.
            if (clock_.isManual()) clock_.sleepNs(kMs);
            else std::this_thread::yield();
        }
    }
}

void SerialLine::waitTransmitEnd()
{
    // RtsDelay -1 means no delay, even on a port that cannot tell when its last byte has left
    // (a pty, some USB adapters): who needs one there sets RtsDelay.
    if (endOfTxNs_ != 0) clock_.busyWaitNs(endOfTxNs_, guardNs_);
    // The limit starts after the fixed delay, so the whole wait can last that delay plus one
    // second.
    const int64_t until = clock_.nowNs() + kDrainLimitNs;
    while (!port_.transmitterEmpty() && clock_.nowNs() < until) {
        if (clock_.isManual()) clock_.sleepNs(kMs);
        else std::this_thread::yield();
    }
}

bool SerialLine::sendLastByte(uint8_t b)
{
    // The result is only kept for the caller: RTS has to drop after a failed write too, or the
    // line would stay held.
    const bool ok = writeLine(&b, 1);
    waitTransmitEnd();
    if (params_.RxTxTempo == -1) port_.setLine(serial::ModemLine::RTS, false);
    else setResetRts(RtsCommand::ClearRts);
    return ok;
}

bool SerialLine::pause(int64_t ms)
{
    const int64_t until = clock_.nowNs() + ms * kMs;
    for (;;) {
        if (host_.stopRequested()) return false;
        const int64_t left = until - clock_.nowNs();
        if (left <= 0) return true;
        // Slices of at most 20 ms bound how late a stop is noticed. A pause of 50 ms sleeps 20, 20
        // and 10.
        clock_.sleepNs(left < 20 * kMs ? left : 20 * kMs);
    }
}

// The deadline is tested between reads, so a read in progress can overrun it. An empty read leaves
// the machine's state as it was, and reads counts empty reads as well. With pollOnly, frames are
// passed over and listening goes on.
bool SerialLine::waitForPollOrFrame(uint8_t low, uint8_t high, int64_t deadlineNs, bool pollOnly, uint64_t* reads)
{
    ReceiveMachine m;
    for (;;) {
        if (host_.stopRequested()) return false;
        if (deadlineNs != 0 && clock_.nowNs() >= deadlineNs) return false;
        auto b = readByte();
        if (reads) ++*reads;
        if (!b) continue;
        auto seen = m.feed(*b, low, high);
        if (seen == ReceiveMachine::Seen::PollForUs) return true;
        if (seen == ReceiveMachine::Seen::FrameForUs && !pollOnly) return true;
    }
}

bool SerialLine::autoSpeedDetect(bool trySpeeds)
{
    host_.trace("DFRRLK:AutoSpeedDetect");
    params_ = host_.parameters();
    const uint32_t maxTimeout = effectiveMaxTimeout(host_.maxTimeout());
    host_.trace("maxtimeout:" + std::to_string(maxTimeout));
    int idx = speedIndex(params_.Speed);
    if (idx < 0) return false;
    setLineTiming(idx);
    port_.setTimeouts(slaveTimeouts(idx, maxTimeout));
    port_.purge(true, true);
    // Changes this object's copy only; the host's setting stays.
    if (!trySpeeds) params_.AutoSpeed = 0;
    // With detection off, success means the line is prepared, not that a controller was heard.
    if (params_.AutoSpeed == 0) return true;

    // AutoSpeed 2 gives each speed 3 seconds.
    const int64_t trialNs = int64_t(params_.AutoSpeed + 1) * kSecond;
    for (;;) {
        if (host_.stopRequested()) return false;
        const uint32_t baud = kSpeedTable[std::size_t(idx)].baud;
        port_.clearError();
        port_.purge(true, true);
        host_.trace("DFRRLK:tries " + std::to_string(baud) + " bauds");
        uint64_t reads = 0;
        // The range is wider than our own addresses, since traffic for another station proves the
        // speed just as well.
        if (waitForPollOrFrame(1, 120, clock_.nowNs() + trialNs, false, &reads)) {
            host_.setSpeed(baud);
            params_.Speed = baud;
            host_.trace("DFRRLK:speed detect found " + std::to_string(baud) + " bauds");
            return true;
        }
        if (host_.stopRequested()) return false;
        host_.trace("DFRRLK:has unsuccessfully tried " + std::to_string(baud) + " bauds " + std::to_string(reads) +
                    " times");
        // The table is tried in a circle with no limit on rounds; only a find, a stop or a failed
        // reopen ends it.
        idx = (idx + 1) % int(kSpeedTable.size());
        params_.Speed = kSpeedTable[std::size_t(idx)].baud;
        host_.setSpeed(params_.Speed);
        if (!reopenAt(params_.Speed)) return false;
        // Delays and time-outs depend on the speed, so both are redone before the next trial.
        setLineTiming(idx);
        port_.setTimeouts(slaveTimeouts(idx, maxTimeout));
    }
}

// A false return leaves the state at Dialling and DTR on; the caller sets Connected or Failed.
bool SerialLine::modemConnect()
{
    host_.setModemState(ModemState::Dialling);
    setResetRts(RtsCommand::SetDtr);
    for (const HayesStep& s : hayesSteps(params_.ModemHayes)) {
        if (s.wait) {
            if (!pause(1000)) return false;
        } else if (!writeByte(s.byte)) {
            return false;
        }
    }
    for (char c : params_.ModemNumber)
        if (!writeByte(uint8_t(c))) return false;
    if (!writeByte('\r')) return false;

    if (!params_.ModemPass.empty()) {
        const int64_t deadline = clock_.nowNs() + 30 * kSecond;
        for (;;) {
            if (host_.stopRequested() || clock_.nowNs() >= deadline) return false;
            auto b = readByte();
            // The first 'C' is taken as the start of the connect text; without one in 30 seconds
            // the connection fails.
            if (b && *b == 'C') break;
        }
        // The rest of the modem's answer (its connect text) is read and set aside.
        for (int n = 0; n < 128; ++n) {
            auto b = readByte();
            if (!b || *b == '\r' || *b == '\n') break;
        }
        setResetRts(RtsCommand::SetRts);
        if (!pause(2000)) return false;
        auto login = modemLoginFrame(params_.ModemPass, params_.AdrBase, params_.AdrNb);
        const bool sent = writeLine(login.data(), login.size());
        std::fill(login.begin(), login.end(), 0);
        if (!sent) return false;
        if (!pause(5000)) return false;
        // Carrier must still be present five seconds after the login, otherwise the call counts as
        // lost.
        if (!port_.line(serial::ModemLine::DCD)) return false;
    }
    // There is no deadline here: the modem link waits for a poll of address 1 until a stop comes.
    return waitForPollOrFrame(1, 1, 0, true, nullptr);
}

}  // namespace frrlk
