/*
 * Encodes and decodes link frames and plays both kinds of controller as state machines fed byte by
 * byte. A peer collects a frame in its FrameReader, answers ACK or NAK at once, and queues the
 * responder's reply; that reply leaves later, from onIdle on the master or in answer to a poll on
 * the slave station. A queued frame stays at the head until the PC's ACK, so a NAK or silence
 * repeats it. One mutex per object guards the state shared with test threads. attachToFakePort
 * joins a peer to a port, through a FaultyLine when one is given.
 */
#include "tests/support/SimPeer.h"

#include "platform/serial/FakeSerialPort.h"

namespace mztest {

using namespace wire;

// The sum covers all bytes before it modulo 256, header and twins included; the address and the
// checksum are not doubled. Data {0x10} to address 3 gives 10 02 03 01 10 10, then 0x36. The
// length is one byte, so data may hold at most 255 bytes.
Bytes wire::frame(const Bytes& data, std::optional<uint8_t> address)
{
    Bytes f = {DLE, STX};
    if (address) f.push_back(*address);
    auto put = [&f](uint8_t b) {
        f.push_back(b);
        if (b == DLE) f.push_back(DLE);
    };
    put(uint8_t(data.size()));
    for (uint8_t b : data) put(b);
    uint8_t sum = 0;
    for (uint8_t b : f) sum = uint8_t(sum + b);
    f.push_back(sum);
    return f;
}

// Needs start() before each frame: it presets the sum with DLE and STX, which the caller has
// already consumed. After the checksum, state 6 ignores bytes until the next start().
bool FrameReader::feed(uint8_t b)
{
    switch (state_) {
    case 0:
        if (withAddress_) {
            address_ = b;
            sum_ = uint8_t(sum_ + b);
            state_ = 1;
            return false;
        }
        [[fallthrough]];
    case 1:
        sum_ = uint8_t(sum_ + b);
        length_ = b;
        // A length of 0x10 arrives doubled, so its twin must go before the data starts. A length
        // of 0 leads straight to the checksum.
        state_ = b == DLE ? 2 : (length_ ? 3 : 5);
        return false;
    case 2:
        sum_ = uint8_t(sum_ + b);
        state_ = 3;
        return false;
    case 3:
        sum_ = uint8_t(sum_ + b);
        data_.push_back(b);
        // The length counts data without twins. When the last data byte is 0x10, the end test
        // waits for state 4, or the twin would be taken for the checksum.
        if (b == DLE) state_ = 4;
        else if (data_.size() == length_) state_ = 5;
        return false;
    case 4:
        sum_ = uint8_t(sum_ + b);
        state_ = data_.size() == length_ ? 5 : 3;
        return false;
    case 5:
        ok_ = b == sum_;
        state_ = 6;
        return true;
    }
    return false;
}

// ---- SimLinkMaster ----

void SimLinkMaster::setResponder(Responder r)
{
    // The responder runs under this lock, so a swap from another thread waits for a call in
    // progress. For the same reason a responder must not call a locking method of this object,
    // which would deadlock.
    std::lock_guard<std::mutex> g(m_);
    responder_ = std::move(r);
}

void SimLinkMaster::nakNext(int n)
{
    std::lock_guard<std::mutex> g(m_);
    nak_ = n;
}

void SimLinkMaster::queueFrame(uint8_t address, const Bytes& data, bool corrupt)
{
    std::lock_guard<std::mutex> g(m_);
    outgoing_.push_back(Out{address, data, corrupt});
}

Bytes SimLinkMaster::onBytes(const Bytes& in)
{
    std::lock_guard<std::mutex> g(m_);
    Bytes out;
    for (uint8_t b : in) {
        switch (st_) {
        case St::PollSent:
            if (headSeen_ == 0 && b == EOT) {
                ++eots_;
                st_ = St::Ready;
            } else if (headSeen_ == 0 && b == DLE) {
                headSeen_ = 1;
            } else if (headSeen_ == 1 && b == STX) {
                reader_.start();
                st_ = St::ReadingFrame;
            } else {
                headSeen_ = 0;
            }
            break;
        case St::ReadingFrame:
            if (reader_.feed(b)) {
                ReceivedFrame f{reader_.address(), reader_.data(), reader_.checksumOk()};
                // Recorded before the verdict, so frames() also holds refused frames and the PC's
                // repetitions of them.
                frames_.push_back(f);
                if (!f.checksumOk || nak_ > 0) {
                    // A frame refused for its checksum does not use up the count: after
                    // nakNext(1), a damaged frame and the next good one both get NAK, and the one
                    // after gets ACK.
                    if (f.checksumOk) --nak_;
                    ++naked_;
                    out.push_back(NAK);
                } else {
                    out.push_back(ACK);
                    if (responder_) {
                        if (auto reply = responder_(f.address, f.data))
                            outgoing_.push_back(Out{f.address, *reply, false});
                    }
                }
                st_ = St::Ready;
            }
            break;
        case St::FrameSent:
            if (b == ACK) {
                ++acks_;
                if (!outgoing_.empty()) outgoing_.pop_front();
            }
            // Any byte ends the wait, but only an ACK has removed the frame; otherwise the next
            // onIdle sends it again, without a limit on repetitions.
            st_ = St::Ready;
            break;
        case St::Ready: break;
        }
    }
    return out;
}

Bytes SimLinkMaster::onIdle()
{
    std::lock_guard<std::mutex> g(m_);
    // Still being in FrameSent means that not one byte came back. A NAK has already moved the
    // state to Ready and is not counted here.
    if (st_ == St::FrameSent) ++unacked_;
    st_ = St::Ready;
    // Queued frames go before polls, so polling pauses until the PC has acknowledged them all.
    if (!outgoing_.empty()) {
        Out& o = outgoing_.front();
        Bytes f = frame(o.data, o.address);
        if (o.corrupt) {
            f.back() = uint8_t(f.back() + 1);
            o.corrupt = false;  // the repetition goes out whole
        }
        st_ = St::FrameSent;
        return f;
    }
    if (addresses_.empty()) return {};
    // Addresses take turns: with {1, 2, 3} the polls go to 1, 2, 3, 1 and so on.
    polled_ = addresses_[next_++ % addresses_.size()];
    ++polls_;
    headSeen_ = 0;
    st_ = St::PollSent;
    return {DLE, ENQ, polled_};
}

int SimLinkMaster::quietMs() const
{
    std::lock_guard<std::mutex> g(m_);
    // In Ready nothing is awaited from the PC, so the short gap will do; in the other states the
    // PC gets 50 ms to answer or finish its frame.
    return st_ == St::Ready ? pollGapMs_ : 50;
}

std::vector<ReceivedFrame> SimLinkMaster::frames() const
{
    std::lock_guard<std::mutex> g(m_);
    return frames_;
}
int SimLinkMaster::eots() const
{
    std::lock_guard<std::mutex> g(m_);
    return eots_;
}
int SimLinkMaster::acksFromPc() const
{
    std::lock_guard<std::mutex> g(m_);
    return acks_;
}
int SimLinkMaster::nakedByUs() const
{
    std::lock_guard<std::mutex> g(m_);
    return naked_;
}
int SimLinkMaster::pollsSent() const
{
    std::lock_guard<std::mutex> g(m_);
    return polls_;
}
int SimLinkMaster::silencesAfterFrame() const
{
    std::lock_guard<std::mutex> g(m_);
    return unacked_;
}

// ---- SimSlaveStation ----

SimSlaveStation::SimSlaveStation(uint8_t network, uint8_t station, uint8_t speedMask)
    : network_(network), station_(station), mask_(speedMask)
{}

void SimSlaveStation::setResponder(Responder r)
{
    std::lock_guard<std::mutex> g(m_);
    responder_ = std::move(r);
}
void SimSlaveStation::nakNext(int n)
{
    std::lock_guard<std::mutex> g(m_);
    nak_ = n;
}
void SimSlaveStation::queueFrame(const Bytes& data, bool corrupt)
{
    std::lock_guard<std::mutex> g(m_);
    outgoing_.push_back(Out{data, corrupt});
}
void SimSlaveStation::onSpeedSelected(std::function<void(int)> f)
{
    std::lock_guard<std::mutex> g(m_);
    onSpeed_ = std::move(f);
}
void SimSlaveStation::setMute(bool mute)
{
    std::lock_guard<std::mutex> g(m_);
    mute_ = mute;
}

void SimSlaveStation::corruptIdentification(int n)
{
    std::lock_guard<std::mutex> g(m_);
    corruptIdent_ = n;
}

// The caller holds m_. Once asked for, the identification goes out at each poll until it is
// acknowledged, and queued frames wait behind it; a station never asked sends its queue directly.
Bytes SimSlaveStation::answerPoll()
{
    if (identAsked_ && !identified_) {
        Bytes id = {0x00, station_, uint8_t(network_ << 4), 0xFE, 0x00, mask_};
        Bytes f = frame(id, std::nullopt);
        if (corruptIdent_ > 0) {
            --corruptIdent_;
            f.back() = uint8_t(f.back() + 1);
        }
        identSent_ = true;
        st_ = St::SentFrame;
        return f;
    }
    if (!outgoing_.empty()) {
        // Makes the coming ACK remove the queued frame instead of marking the station as
        // identified.
        identSent_ = false;
        st_ = St::SentFrame;
        Out& o = outgoing_.front();
        Bytes f = frame(o.data, std::nullopt);
        if (o.corrupt) {
            f.back() = uint8_t(f.back() + 1);
            o.corrupt = false;  // the repetition goes out whole
        }
        return f;
    }
    st_ = St::Idle;
    return {EOT};
}

Bytes SimSlaveStation::onBytes(const Bytes& in)
{
    std::function<void(int)> speedHook;
    int speed = -1;
    Bytes out;
    {
        std::lock_guard<std::mutex> g(m_);
        for (uint8_t b : in) {
            switch (st_) {
            case St::SentFrame:
                if (b == ACK || b == NAK) {
                    if (b == ACK) {
                        ++acks_;
                        if (identSent_) identified_ = true;
                        else if (!outgoing_.empty()) outgoing_.pop_front();
                    } else {
                        ++naks_;
                    }
                    identSent_ = false;
                    st_ = St::Idle;
                    break;
                }
                // A byte other than ACK or NAK may be the DLE of the PC's next poll, so it falls
                // through to Idle rather than being lost.
                st_ = St::Idle;
                [[fallthrough]];
            case St::Idle:
                if (b == DLE) st_ = St::Dle;
                break;
            case St::Dle:
                if (b == ENQ) {
                    Bytes a = answerPoll();
                    out.insert(out.end(), a.begin(), a.end());
                } else if (b == STX) {
                    reader_.start();
                    st_ = St::Reading;
                } else {
                    st_ = St::Idle;
                }
                break;
            case St::Reading:
                if (!reader_.feed(b)) break;
                st_ = St::Idle;
                {
                    const Bytes& d = reader_.data();
                    const bool ident = d == Bytes{0x20, 0xFE, 0x01, 0xFE, 0x00};
                    const bool select =
                        d.size() == 6 && Bytes(d.begin(), d.begin() + 5) == Bytes{0x30, 0xFE, 0x01, 0xFE, 0x00};
                    if (!ident && !select) frames_.push_back(ReceivedFrame{0, d, reader_.checksumOk()});
                    if (mute_) break;
                    if (!reader_.checksumOk() || nak_ > 0) {
                        if (reader_.checksumOk()) --nak_;
                        out.push_back(NAK);
                        break;
                    }
                    out.push_back(ACK);
                    if (ident) {
                        ++identRequests_;
                        identAsked_ = true;
                        // A new request starts identification over, even if an earlier one was
                        // acknowledged.
                        identified_ = false;
                    } else if (select) {
                        selected_ = d[5];
                        speed = d[5];
                        speedHook = onSpeed_;
                    } else if (responder_) {
                        if (auto r = responder_(d)) outgoing_.push_back(Out{*r, false});
                    }
                }
                break;
            }
        }
    }
    // Called after the lock is released, so the hook may use this station's own methods. It runs
    // before the caller receives the ACK in out.
    if (speedHook && speed >= 0) speedHook(speed);
    return out;
}

int SimSlaveStation::selectedIndex() const
{
    std::lock_guard<std::mutex> g(m_);
    return selected_;
}
bool SimSlaveStation::identified() const
{
    std::lock_guard<std::mutex> g(m_);
    return identified_;
}
int SimSlaveStation::identRequests() const
{
    std::lock_guard<std::mutex> g(m_);
    return identRequests_;
}
int SimSlaveStation::naksFromPc() const
{
    std::lock_guard<std::mutex> g(m_);
    return naks_;
}
int SimSlaveStation::acksFromPc() const
{
    std::lock_guard<std::mutex> g(m_);
    return acks_;
}
std::vector<ReceivedFrame> SimSlaveStation::frames() const
{
    std::lock_guard<std::mutex> g(m_);
    return frames_;
}

// ---- FaultyLine ----

void FaultyLine::add(Fault f)
{
    std::lock_guard<std::mutex> g(m_);
    faults_.push_back(f);
}

void FaultyLine::setSilent(bool s)
{
    std::lock_guard<std::mutex> g(m_);
    silent_ = s;
}

std::size_t FaultyLine::counted() const
{
    std::lock_guard<std::mutex> g(m_);
    return index_;
}

// The index runs on across calls and also counts silenced and dropped bytes, so a fault hits one
// byte of the whole run and not its repetition. A delay opens a new chunk starting with its byte:
// 20 ms at byte 2 of four gives bytes 0-1 at once and 2-3 after 20 ms.
std::vector<FaultyLine::Chunk> FaultyLine::apply(const Bytes& out)
{
    std::lock_guard<std::mutex> g(m_);
    std::vector<Chunk> chunks(1);
    for (uint8_t b : out) {
        const std::size_t i = index_++;
        if (silent_) continue;
        bool drop = false;
        for (const Fault& f : faults_) {
            if (f.atByte != i) continue;
            if (f.kind == Fault::Kind::Drop) drop = true;
            if (f.kind == Fault::Kind::Corrupt) b ^= 0x5A;
            if (f.kind == Fault::Kind::Delay) chunks.push_back(Chunk{f.delayMs, {}});
        }
        if (!drop) chunks.back().bytes.push_back(b);
    }
    return chunks;
}

// ---- on a fake port ----

void attachToFakePort(serial::FakeSerialPort& port, SimPeer& peer, FaultyLine* faults, kern::ManualClock* clock)
{
    auto send = [&port, faults, clock](const Bytes& out) {
        if (out.empty()) return;
        if (!faults) {
            port.feed(out);
            return;
        }
        // A delay holds back the bytes after it: on a manual clock they arrive that much later.
        int64_t at = 0;
        // Delays in one output add up from the current time: at 1 ms on the clock, delays of 5 and
        // 3 ms give 6 and 9 ms. Without a clock they are ignored.
        for (auto& c : faults->apply(out)) {
            if (c.delayMs && clock) at = (at ? at : clock->nowNs()) + int64_t(c.delayMs) * 1000000;
            if (!c.bytes.empty()) port.feedAt(c.bytes, at);
        }
    };
    // The hooks keep references to port and peer and the raw faults and clock pointers, so these
    // must live as long as the hooks can run.
    port.setWriteHook([&peer, send](const std::vector<uint8_t>& w) { send(peer.onBytes(w)); });
    port.setStarveHook([&peer, send](int64_t) { send(peer.onIdle()); });
}

}  // namespace mztest
