// The slave link (LinkType 0): the controllers poll the PC's link addresses; a poll is
// answered with the socket's queued frame or EOT, and frames for our addresses are
// acknowledged and handed to the socket's waiting receive request.
#pragma once

#include <cstdint>

#include "driver/DfrrlkLink.h"
#include "driver/link/FrrlkFrame.h"
#include "driver/link/SerialLine.h"

namespace frrlk {

class SlaveLink {
public:
    enum class State : int { Idle = 0, Dle = 1, Enq = 2, Stx = 3, Poll = 4, Frame = 5, Start = 10 };

    SlaveLink(SerialLine& line, dfrrlk::LinkHost& host);

    // The thread body: steps until a stop, then the thread end.
    void run();
    // One step; false when the link has nothing more to do until it is stopped.
    bool step();
    State state() const { return state_; }

private:
    bool start();
    void receive();
    void poll();
    void frame();
    uint8_t base() const { return uint8_t(adrBase_); }

    SerialLine& line_;
    dfrrlk::LinkHost& host_;
    dfrrlk::DfrrlkParameters params_;
    State state_ = State::Start;
    ReceiveMachine machine_;
    uint8_t address_ = 0;
    uint32_t adrBase_ = 1;
    uint32_t adrNb_ = 3;
    int roundRobin_ = 101;
};

}  // namespace frrlk
