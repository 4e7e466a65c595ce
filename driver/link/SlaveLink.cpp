/*
 * Answers controllers as a slave station, one state per step. Start prepares the line, then
 * receive feeds single bytes to the receive machine until a poll or a frame for one of our
 * addresses is complete, and the next step handles it in poll or frame. Both go back to Idle
 * first, so each way out of them resumes listening. The address byte passes between the steps in
 * address_, and address plus 100 is the socket. The host owns the queues and the requests in
 * flight, which are reached under an InFlightLock.
 */
#include "driver/link/SlaveLink.h"

#include <cstdio>

namespace frrlk {

using dfrrlk::Counter;
using dfrrlk::InFlightLock;
using dfrrlk::ModemState;
using dfrrlk::OutgoingFrame;
using dfrrlk::Sender;

namespace {

std::string hex(int v)
{
    char b[16];
    std::snprintf(b, sizeof b, "%X", unsigned(v));
    return b;
}

}  // namespace

SlaveLink::SlaveLink(SerialLine& line, dfrrlk::LinkHost& host) : line_(line), host_(host)
{
    params_ = host_.parameters();
    adrBase_ = params_.AdrBase;
    adrNb_ = params_.AdrNb;
    // With a single controller the configured range is ignored and addresses 1 to 16 are served.
    if (params_.NumPlc == 1) {
        adrBase_ = 1;
        adrNb_ = 16;
    }
}

void SlaveLink::run()
{
    while (!host_.stopRequested()) {
        if (!step()) {
            // A failed start is not tried again; the thread stays here until the stop, and the
            // loop then ends.
            host_.waitForStop();
        }
    }
    host_.trace("End of polling thread");
    host_.setModemState(ModemState::None);
    // The device drops what is left in flight, and the first receive of each socket.
    if (params_.ConnMode == 1) line_.setResetRts(RtsCommand::ClearDtr);
}

bool SlaveLink::step()
{
    switch (state_) {
    case State::Start: return start();
    case State::Idle:
    case State::Dle:
    case State::Enq:
    case State::Stx: receive(); return true;
    case State::Poll: poll(); return true;
    case State::Frame: frame(); return true;
    }
    return false;
}

bool SlaveLink::start()
{
    line_.setResetRts(RtsCommand::ClearRts);
    if (params_.ConnMode == 1) {
        // The modem's line is prepared without trying speeds.
        if (!line_.autoSpeedDetect(false) || !line_.modemConnect()) {
            host_.setModemState(ModemState::Failed);
            return false;
        }
        host_.setModemState(ModemState::Connected);
        state_ = State::Idle;
        return true;
    }
    if (!line_.autoSpeedDetect()) return false;
    state_ = State::Idle;
    return true;
}

void SlaveLink::receive()
{
    auto b = line_.readByte();
    if (!b) {
        host_.trace("ReadLine failed");
        // A gap breaks any sequence begun, so bytes from before and after it must not be joined
        // into one.
        machine_.reset();
        state_ = State::Idle;
        host_.count(Counter::ReadFailed);
        return;
    }
    // The range is inclusive: base 1 with 3 addresses gives 1 to 3.
    const uint8_t high = uint8_t(adrBase_ + adrNb_ - 1);
    switch (machine_.feed(*b, base(), high)) {
    case ReceiveMachine::Seen::PollForUs:
        // The byte that completes the sequence is the address itself.
        address_ = *b;
        state_ = State::Poll;
        break;
    case ReceiveMachine::Seen::FrameForUs:
        address_ = *b;
        state_ = State::Frame;
        break;
    // The cast relies on Idle to Stx having the same numbers as the machine's own states.
    case ReceiveMachine::Seen::Nothing: state_ = State(machine_.state()); break;
    }
}

void SlaveLink::poll()
{
    state_ = State::Idle;
    const int polled = address_ + 100;
    line_.setResetRts(RtsCommand::SetRts);
    // Held through the transmission and the wait for its ACK, so the request in flight can't
    // change between frameToSend and the report of its outcome.
    InFlightLock lock(host_);

    int socket = -1;
    if (params_.NumPlc == 1) {
        // With one controller, only polls of address 1 carry data, for all sixteen sockets; the
        // other addresses get EOT.
        if (address_ == 1) {
            for (int i = 0; i < 16; ++i) {
                // Starts at roundRobin_ and wraps within 101 to 116: from 115 the order is 115,
                // 116, 101 and so on.
                const int s = 101 + (roundRobin_ - 101 + i) % 16;
                if (host_.hasTransmitWork(lock, s)) {
                    socket = s;
                    // The next search begins after the socket just served, so a busy socket can't
                    // hold back the others.
                    roundRobin_ = s == 116 ? 101 : s + 1;
                    break;
                }
            }
        }
    } else if (host_.hasTransmitWork(lock, polled)) {
        socket = polled;
    }
    std::optional<OutgoingFrame> f;
    if (socket >= 0) f = host_.frameToSend(lock, socket);

    if (f) {
        // The head carries the polled address, not the socket's: a frame of socket 107 answering a
        // poll of address 1 goes out with address 1.
        const FrameHead head = slaveFrameHead(address_, f->length);
        bool ok = line_.writeLine(head.data(), head.size);
        if (ok && f->wireSize) ok = line_.writeLine(f->wire, f->wireSize);
        line_.waitTransmitEnd();
        // Sent even if an earlier write failed, because this call also releases RTS. The missing
        // ACK then leads to the failure branch.
        line_.sendLastByte(frameChecksum(head, f->wire, f->wireSize));
        auto answer = line_.readByte();
        if (!answer) host_.count(Counter::ReadFailed);
        if (answer && *answer == ACK) {
            host_.count(Counter::Acked);
            host_.transmitAcknowledged(lock, socket);
        } else {
            host_.count(Counter::NotAcked);
            // False means the request stays in flight and is offered again at a later poll; true
            // means the host has ended it.
            if (host_.transmitFailed(lock, socket)) {
                host_.count(Counter::GaveUp);
                host_.trace("PollingThread:PAS d'ACK sur Socket " + hex(socket) + " /n");
            }
        }
    } else {
        if (!line_.sendLastByte(EOT)) host_.count(Counter::WriteFailed);
        // The first EOT marks all sixteen sockets connected; testing 101 alone spares the loop
        // afterwards.
        if (params_.NumPlc == 1 && !host_.connected(101))
            for (int s = 101; s <= 116; ++s) host_.setConnected(s, true);
        host_.setConnected(polled, true);
    }
}

void SlaveLink::frame()
{
    state_ = State::Idle;
    const int socket = address_ + 100;
    // The receive machine has already consumed these three bytes, so the sum starts from them:
    // address 1 gives 0x13.
    uint8_t headSum = uint8_t(DLE + STX + address_);
    auto body = readFrameBody([this] { return line_.readByte(); }, headSum, LengthRule::Slave);
    if (!body) return;
    // No ACK is sent for a bad checksum, so the controller does not take the frame as received.
    if (!body->checksumOk()) {
        host_.count(Counter::BadChecksum);
        return;
    }
    host_.count(Counter::FramesReceived);
    line_.setResetRts(RtsCommand::SetRts);
    // The ACK goes out before delivery, so the controller need not wait for the host's lock. A
    // frame that finds no receiver has therefore been acknowledged already.
    if (!line_.sendLastByte(ACK)) {
        host_.count(Counter::WriteFailed);
        host_.count(Counter::AckWriteFailed);
        line_.setResetRts(RtsCommand::ClearRts);
        return;
    }
    host_.count(Counter::FramesAcked);

    // The data starts with the sender's link address; a frame too short to hold it carries
    // no reply for anyone.
    if (body->data.size() < kLinkAddressSize) {
        host_.trace("PollingThread:trame trop courte Sur Socket: " + hex(socket) + " \n");
        return;
    }
    LinkAddress q;
    std::copy(body->data.begin(), body->data.begin() + kLinkAddressSize, q.begin());
    Bytes reply = replyHeaderFor(q, uint8_t(socket), params_.AddrMode);
    // The link address is replaced by the reply header; the data behind it is passed on unchanged.
    reply.insert(reply.end(), body->data.begin() + kLinkAddressSize, body->data.end());

    InFlightLock lock(host_);
    if (!host_.deliver(lock, socket, Sender{q[1], q[2]}, reply)) {
        host_.count(Counter::NoReceiver);
        host_.trace("PollingThread:PAS d'IRP Sur Socket: " + hex(socket) + " \n");
    }
}

}  // namespace frrlk
