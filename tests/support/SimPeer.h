// The far end of the link, written from the frame and link rules on their own (not from the
// driver's codec), so that the driver is checked against an independent reading:
//  - SimLinkMaster: a controller that is master of the link and polls the PC's slave
//    addresses, acknowledges the PC's frames and sends reply frames;
//  - SimSlaveStation: a controller that answers the PC's master link, with the 300-baud
//    identification and speed selection.
// A peer is fed what the PC sends (onBytes, which may answer at once) and asked what it
// sends while the PC listens and the line is quiet (onIdle). Hosts: attachToFakePort (one
// thread, manual clock) and PtyPeerRunner (a thread on a pty, real time).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace mztest {

using Bytes = std::vector<uint8_t>;

namespace wire {
constexpr uint8_t DLE = 0x10, STX = 0x02, ENQ = 0x05, EOT = 0x04, ACK = 0x06, NAK = 0x15;
// DLE STX [address] length data checksum, 0x10 doubled in length and data.
Bytes frame(const Bytes& data, std::optional<uint8_t> address);
}  // namespace wire

// A client's request: the address header from station 0 to station `to` through `gate`, then
// the body.
inline Bytes clientRequest(uint8_t to, const Bytes& body, uint8_t gate = 0)
{
    Bytes d = {0x00, 0x00, gate, to, 0x00};
    d.insert(d.end(), body.begin(), body.end());
    return d;
}

class SimPeer {
public:
    virtual ~SimPeer() = default;
    // Bytes from the PC; returns what the peer answers at once.
    virtual Bytes onBytes(const Bytes& fromPc) = 0;
    // The PC listens and the line is quiet: what the peer sends now (empty: nothing).
    virtual Bytes onIdle() = 0;
    // How long a real-time host lets the line be quiet before it calls onIdle.
    virtual int quietMs() const { return 50; }
};

// Incremental reader of a frame after its DLE STX [address].
class FrameReader {
public:
    explicit FrameReader(bool withAddress) : withAddress_(withAddress) {}
    void start()
    {
        state_ = 0;
        sum_ = wire::DLE + wire::STX;
        data_.clear();
    }
    // True when the frame is complete; then data() and checksumOk() hold.
    bool feed(uint8_t b);
    const Bytes& data() const { return data_; }
    uint8_t address() const { return address_; }
    bool checksumOk() const { return ok_; }

private:
    bool withAddress_;
    int state_ = 0;  // 0 address, 1 length, 2 length twin, 3 data, 4 data twin, 5 checksum
    uint8_t sum_ = 0;
    uint8_t address_ = 0;
    std::size_t length_ = 0;
    Bytes data_;
    bool ok_ = false;
};

// What a peer sends can be damaged on the way.
struct Fault {
    enum class Kind { Drop, Corrupt, Delay } kind = Kind::Drop;
    std::size_t atByte = 0;  // index among the bytes the peer sends, from 0
    int delayMs = 0;         // Delay: before that byte
};

struct ReceivedFrame {
    uint8_t address = 0;  // slave link only
    Bytes data;
    bool checksumOk = false;
};

class SimLinkMaster : public SimPeer {
public:
    // The reply data (link address + body) to send to `address` for a frame from the PC,
    // or nothing.
    using Responder = std::function<std::optional<Bytes>(uint8_t address, const Bytes& data)>;

    explicit SimLinkMaster(std::vector<uint8_t> addresses) : addresses_(std::move(addresses)) {}
    void setResponder(Responder r);
    // Answers the next n frames of the PC with NAK.
    void nakNext(int n);
    // Sends one frame to address (the link address first in data) at the next quiet moment.
    void queueFrame(uint8_t address, const Bytes& data, bool corruptChecksum = false);

    Bytes onBytes(const Bytes& fromPc) override;
    Bytes onIdle() override;
    int quietMs() const override;
    // Quiet time before the next poll once the PC has answered one (real-time hosts).
    void setPollGapMs(int ms) { pollGapMs_ = ms; }

    std::vector<ReceivedFrame> frames() const;
    int eots() const;
    int acksFromPc() const;  // ACKs of our frames
    int nakedByUs() const;
    int pollsSent() const;
    int silencesAfterFrame() const;  // our frames the PC did not acknowledge

private:
    enum class St { Ready, PollSent, ReadingFrame, FrameSent };
    mutable std::mutex m_;
    std::vector<uint8_t> addresses_;
    std::size_t next_ = 0;
    St st_ = St::Ready;
    uint8_t polled_ = 0;
    int headSeen_ = 0;
    FrameReader reader_{true};
    Responder responder_;
    int nak_ = 0;
    struct Out {
        uint8_t address;
        Bytes data;
        bool corrupt;
    };
    std::deque<Out> outgoing_;
    int pollGapMs_ = 1;
    std::vector<ReceivedFrame> frames_;
    int eots_ = 0, acks_ = 0, naked_ = 0, polls_ = 0, unacked_ = 0;
};

class SimSlaveStation : public SimPeer {
public:
    // Who we are (the identification's source) and the speeds we can do (bit 1 << index).
    SimSlaveStation(uint8_t network, uint8_t station, uint8_t speedMask);
    using Responder = std::function<std::optional<Bytes>(const Bytes& data)>;
    // Reply data (the client's data, address header first) for a frame of the PC.
    void setResponder(Responder r);
    void nakNext(int n);
    // Sends a frame in answer to the next poll.
    void queueFrame(const Bytes& data, bool corruptChecksum = false);
    // Called when the PC has chosen a speed (the index it sent).
    void onSpeedSelected(std::function<void(int)> f);
    // The identification reply is sent with a damaged checksum this many times first.
    void corruptIdentification(int n);
    // While mute, the PC's frames are read but neither acknowledged nor refused.
    void setMute(bool mute);

    Bytes onBytes(const Bytes& fromPc) override;
    Bytes onIdle() override { return {}; }

    int selectedIndex() const;  // -1 before
    bool identified() const;    // the PC acknowledged our identification
    int identRequests() const;
    int naksFromPc() const;
    std::vector<ReceivedFrame> frames() const;
    int acksFromPc() const;

private:
    enum class St { Idle, Dle, Reading, SentFrame };
    Bytes answerPoll();
    mutable std::mutex m_;
    uint8_t network_, station_, mask_;
    St st_ = St::Idle;
    FrameReader reader_{false};
    Responder responder_;
    std::function<void(int)> onSpeed_;
    int nak_ = 0;
    int corruptIdent_ = 0;
    bool mute_ = false;
    bool identAsked_ = false;  // the ident request came: the next poll gets our identification
    bool identSent_ = false;
    bool identified_ = false;
    int selected_ = -1;
    int identRequests_ = 0, naks_ = 0, acks_ = 0;
    struct Out {
        Bytes data;
        bool corrupt;
    };
    std::deque<Out> outgoing_;
    std::vector<ReceivedFrame> frames_;
};

// Damages what a peer sends, by byte index, or silences it.
class FaultyLine {
public:
    struct Chunk {
        int delayMs = 0;  // waited before these bytes
        Bytes bytes;
    };
    void add(Fault f);
    // While silent every byte the peer sends is lost.
    void setSilent(bool silent);
    std::vector<Chunk> apply(const Bytes& out);
    std::size_t counted() const;

private:
    mutable std::mutex m_;
    std::vector<Fault> faults_;
    bool silent_ = false;
    std::size_t index_ = 0;
};

}  // namespace mztest

namespace serial {
class FakeSerialPort;
}
namespace kern {
class ManualClock;
}

namespace mztest {

// Plays peer on a fake port in the link's own thread: the peer answers each write at once
// and speaks when the link reads from a quiet line. Delays move the manual clock.
void attachToFakePort(serial::FakeSerialPort& port, SimPeer& peer, FaultyLine* faults = nullptr,
                      kern::ManualClock* clock = nullptr);

}  // namespace mztest
