/*
 * Opens and closes the serial line, and runs the slave loop for link type 0 or the master loop for
 * any other value, until that loop returns.
 */
#include "driver/link/Link.h"

#include "driver/link/MasterLink.h"
#include "driver/link/SlaveLink.h"

namespace frrlk {

Link::Link(LinkHost& host, serial::SerialPort& port, serial::Clock& clock)
    : host_(host), line_(port, clock, host) {}

bool Link::open() { return line_.openForLink(); }

void Link::run() {
  if (host_.params().linkType == 0) {
    SlaveLink link(line_, host_);
    link.run();
  } else {
    MasterLink link(line_, host_);
    link.run();
  }
}

void Link::close() { line_.close(); }

}  // namespace frrlk
