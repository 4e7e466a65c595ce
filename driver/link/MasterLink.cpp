/*
 * Drives the line as master: identify() settles the speed with the controller, then step()
 * alternates between polling for incoming frames and sending queued ones. An EOT answer to a poll
 * moves the state to Send, where sockets are served until one has no work or a send fails and
 * stays in flight. state_ and socket_ carry the position from one step to the next. Host queues
 * are touched under the in-flight lock.
 */
#include "driver/link/MasterLink.h"

#include <cstdio>

#include "driver/link/LineTiming.h"

namespace frrlk {

using dfrrlk::InFlightLock;
using dfrrlk::OutgoingFrame;
using dfrrlk::Sender;

namespace {

constexpr int64_t kMasterGuardNs = 20000000;  // 20 ms

std::string hex(int v)
{
    char b[16];
    std::snprintf(b, sizeof b, "%X", unsigned(v));
    return b;
}

const Bytes kIdentRequest = {0x20, 0xFE, 0x01, 0xFE, 0x00};

}  // namespace

MasterLink::MasterLink(SerialLine& line, dfrrlk::LinkHost& host) : line_(line), host_(host)
{
    params_ = host_.parameters();
}

void MasterLink::run()
{
    line_.setGuardPeriodNs(kMasterGuardNs);
    while (!host_.stopRequested()) {
        // step() fails only when identification does, and the thread then waits for the stop
        // instead of trying again at once.
        if (!step()) {
            host_.waitForStop();
        }
    }
    // A request caught in flight by the end of the link is dropped by the device.
    host_.trace("End of polling thread");
}

bool MasterLink::step()
{
    switch (state_) {
    case State::Start:
        if (!identify()) return false;
        state_ = State::Poll;
        sendEnq();
        // Reads until the line falls silent, so late bytes answering this ENQ are not taken for
        // the answer to the first poll.
        while (line_.readByte()) {
            if (host_.stopRequested()) break;
        }
        return true;
    case State::Poll: poll(); return true;
    case State::Send: send(); return true;
    }
    return false;
}

bool MasterLink::sendEnq()
{
    const uint8_t enq[2] = {DLE, ENQ};
    const bool ok = line_.writeLine(enq, 2);
    if (!ok) host_.trace("PollingThread:IRP_MJ_WRITE DLE ENQ NOK");
    line_.waitTransmitEnd();
    return ok;
}

bool MasterLink::sendFrame(uint8_t length, const uint8_t* wire, std::size_t size)
{
    const FrameHead head = masterFrameHead(length);
    bool ok = line_.writeLine(head.data(), head.size);
    // The write stands before "&& ok" so that it still happens after an earlier failure; otherwise
    // the controller would get a frame with a piece left out.
    if (size) ok = line_.writeLine(wire, size) && ok;
    line_.waitTransmitEnd();
    // The checksum is computed over the doubled bytes, while the head carries the length before
    // doubling.
    ok = line_.writeByte(frameChecksum(head, wire, size)) && ok;
    line_.waitTransmitEnd();
    return ok;
}

bool MasterLink::sendFrame(const Bytes& data)
{
    Bytes wire;
    stuff(data.data(), data.size(), wire);
    return sendFrame(uint8_t(data.size()), wire.data(), wire.size());
}

void MasterLink::poll()
{
    sendEnq();
    auto b = line_.readByte();
    if (!b) return;
    if (*b == EOT) {
        for (int s = 1; s <= 3; ++s) host_.setConnected(s, true);
        state_ = State::Send;
        return;
    }
    // A frame: its STX, then length, data and checksum.
    auto stx = line_.readByte();
    std::optional<FrameBody> body;
    // The two head bytes are already consumed, so the sum starts at 0x10 + 0x02 = 0x12.
    if (stx) body = readFrameBody([this] { return line_.readByte(); }, uint8_t(DLE + STX), LengthRule::Master);
    const bool good = body && body->checksumOk();
    // The answer depends on the checksum alone. A frame dropped below for a short header, a wrong
    // socket or no waiting receiver has already been acknowledged, so it is not asked for again.
    if (!line_.writeByte(good ? ACK : NAK)) host_.trace("PollingThread:IRP_MJ_WRITE Ack NOK");
    line_.waitTransmitEnd();
    if (!good) return;  // the controller sends it again

    AddressHeader h = parseAddressHeader(body->data.data(), body->data.size());
    if (body->data.size() < 5 || h.length > body->data.size()) {
        host_.trace("PollingThread:trame trop courte\n");
        return;
    }
    const int socket = h.dstGate;
    if (socket > 3) {
        host_.trace("PollingThread:Mauvaise Socket: " + hex(socket) + " \n");
        return;
    }
    InFlightLock lock(host_);
    if (!host_.deliver(lock, socket, Sender{h.srcNetwork, h.srcStation}, body->data))
        host_.trace("PollingThread:PAS d'IRP Sur Socket: " + hex(socket) + " \n");
}

void MasterLink::send()
{
    // Held from fetching the frame to handling its answer, because f->wire points into the
    // request's block, which must not go away during the exchange.
    InFlightLock lock(host_);
    std::optional<OutgoingFrame> f;
    if (host_.hasTransmitWork(lock, socket_)) f = host_.frameToSend(lock, socket_);
    if (!f) {
        state_ = State::Poll;
        advance();
        return;
    }
    sendFrame(f->length, f->wire, f->wireSize);
    auto answer = line_.readByte();
    if (answer && *answer == ACK) {
        host_.transmitAcknowledged(lock, socket_);
        // The state stays Send, so further queued work goes out before the next poll.
        advance();
    } else if (!host_.transmitFailed(lock, socket_)) {
        // advance() is not called here, so the next Send turn begins with the same socket.
        state_ = State::Poll;
    } else {
        host_.trace("PollingThread:PAS d'ACK sur Socket " + hex(socket_) + " /n");
    }
}

// Opens at 300 baud, asks for the controller's identification, then selects a common speed and
// reopens the port at it. Returns false on a stop request, a failed reopen or an unusable answer.
bool MasterLink::identify()
{
    params_ = host_.parameters();
    line_.setTimeouts(masterTimeouts());
    line_.port().clearError();
    line_.port().purge(true, true);
    if (!line_.reopenAt(300)) return false;
    line_.setTimeouts(masterTimeouts());

    // Repeats without limit while the controller is silent or refuses; only a stop request ends
    // the wait.
    for (;;) {
        if (host_.stopRequested()) return false;
        sendFrame(kIdentRequest);
        auto a = line_.readByte();
        if (a && *a == ACK) break;
    }

    Bytes data;
    for (;;) {
        uint8_t head[3];
        for (;;) {
            if (host_.stopRequested()) return false;
            sendEnq();
            if (line_.readLine(head, 3) == 3) break;
        }
        if (head[0] != DLE && head[1] != STX) return false;
        // The reply's length byte, and the rest of its body, are read as any frame's.
        bool pushed = false;
        // readLine has already taken the length byte in head[2], so it is handed back first and
        // the line is read from then on.
        auto next = [&]() -> std::optional<uint8_t> {
            if (!pushed) {
                pushed = true;
                return head[2];
            }
            return line_.readByte();
        };
        auto body = readFrameBody(next, uint8_t(DLE + STX), LengthRule::Master);
        // A damaged identification is refused and asked for again, never taken for the
        // controller's address and speeds.
        const bool good = body && body->checksumOk();
        line_.writeByte(good ? ACK : NAK);
        line_.waitTransmitEnd();
        if (good) {
            data = body->data;
            break;
        }
    }

    AddressHeader h = parseAddressHeader(data.data(), data.size());
    // Six bytes are the minimum here because the last one is used below as the speed mask.
    if (data.size() < 6 || h.length > data.size()) {
        host_.trace("FrrlkIdentify: identification trop courte");
        return false;
    }
    host_.setLocalStation(h.srcNetwork, h.srcStation);
    // With mask 0x20 and 19200 configured this gives index 5, so both sides move to 9600 baud.
    const int idx = negotiatedIndex(data.back(), params_.Speed);

    Bytes select = {0x30, 0xFE, 0x01, 0xFE, 0x00, uint8_t(idx)};
    sendFrame(select);
    auto answer = line_.readByte();
    line_.readByte();  // a second byte may follow; its absence is harmless
    // The selection is sent and acknowledged at 300 baud; changing speed before the ACK would lose
    // the answer.
    if (!answer || *answer != ACK) return false;

    if (!line_.reopenAt(kSpeedTable[std::size_t(idx)].baud)) return false;
    line_.setTimeouts(masterTimeouts());
    return true;
}

}  // namespace frrlk
