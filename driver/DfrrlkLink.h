// What the device needs of a link (the slave link or the master link, driver/link/): the
// device starts and stops the link thread; everything that runs on it is the link's.
//
// Life of one link, driven by the device:
//   attach of the first socket: createLink(dev, master) -> open(dev) -> thread running run(dev)
//   release of the last attach: the stop flag is set and the wake event signalled; the thread
//   is joined; close(dev); then the device drops whatever the link left in flight (both kinds).
// Before open() the device has set the local station 0.254, zeroed the counters, cleared the
// stop flag, the connected flags and the wake event.
#pragma once

#include <cstdint>
#include <memory>

namespace dfrrlk {

class DfrrlkExtension;
struct DfrrlkRequest;

class LinkBackend {
 public:
  virtual ~LinkBackend() = default;
  // Opens the serial port for the link (link-start form), on the attaching client's thread,
  // before the link thread exists. False: the attach fails with 5 and is given back.
  virtual bool open(DfrrlkExtension& dev) = 0;
  // The body of the link thread. Steps on dev's wake event and returns as soon as it sees
  // dev.stopRequested() (blocking calls should give up within their read time-out).
  virtual void run(DfrrlkExtension& dev) = 0;
  // Closes the serial port, after run() has returned.
  virtual void close(DfrrlkExtension& dev) = 0;
};

// The link kinds of a build: the daemon hands the device one provider; tests hand a fake.
class LinkProvider {
 public:
  virtual ~LinkProvider() = default;
  virtual std::unique_ptr<LinkBackend> createLink(DfrrlkExtension& dev, bool master) = 0;
  // Send preparation of a send or send-and-receive, on the client's thread, before the
  // request is queued: builds the frame in the work space of req.block (data area from
  // offset 510; length before doubling at 2000, number of doubled bytes at 2010).
  // Returns 0 to queue the request, or a NET_ERROR code to complete it at once with that
  // code (0xFFFF: longer than the link accepts). Touches nothing but req.
  virtual uint16_t prepareSend(const DfrrlkExtension& dev, DfrrlkRequest& req, bool master) = 0;
};

// The real links over termios ports and the system clock (defined in driver/link/).
std::unique_ptr<LinkProvider> makeFrrlkLinkProvider();

}  // namespace dfrrlk
