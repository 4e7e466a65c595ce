// The link as the driver core starts and stops it: the port opened at the first attach,
// the link thread's body (slave or master by LinkType), the port closed at the last detach.
#pragma once

#include "driver/link/LinkHost.h"
#include "driver/link/SerialLine.h"
#include "platform/serial/Clock.h"
#include "platform/serial/SerialPort.h"

namespace frrlk {

class Link {
 public:
  Link(LinkHost& host, serial::SerialPort& port, serial::Clock& clock = serial::systemClock());

  // Opens the port for the link (link-start form); false when the attach must fail.
  bool open();
  // The link thread: runs until host.stopRequested(), then ends the link.
  void run();
  void close();

  SerialLine& line() { return line_; }

 private:
  LinkHost& host_;
  SerialLine line_;
};

}  // namespace frrlk
