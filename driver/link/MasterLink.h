// The master link (LinkType not 0): the PC negotiates the speed with one controller, polls
// it, takes the frames it has to send and sends the queued requests of sockets 1 to 3.
#pragma once

#include <cstdint>

#include "driver/DfrrlkLink.h"
#include "driver/link/FrrlkFrame.h"
#include "driver/link/SerialLine.h"

namespace frrlk {

class MasterLink {
public:
    enum class State : int { Poll = 0, Send = 1, Start = 10 };

    MasterLink(SerialLine& line, dfrrlk::LinkHost& host);

    void run();
    bool step();
    // The identification and speed negotiation; true when the link is up.
    bool identify();

    State state() const { return state_; }
    int currentSocket() const { return socket_; }

private:
    void poll();
    void send();
    // Sends a master frame (checksum last, each part waited out); false on a failed write.
    bool sendFrame(const Bytes& data);
    // The same for data already as it goes on the wire (0x10 doubled), length before doubling.
    bool sendFrame(uint8_t length, const uint8_t* wire, std::size_t size);
    bool sendEnq();
    void advance() { socket_ = socket_ == 3 ? 1 : socket_ + 1; }

    SerialLine& line_;
    dfrrlk::LinkHost& host_;
    dfrrlk::DfrrlkParameters params_;
    State state_ = State::Start;
    int socket_ = 1;
};

}  // namespace frrlk
