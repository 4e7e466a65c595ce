#include "driver/link/FrrlkLinkProvider.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "driver/DfrrlkDevice.h"
#include "driver/link/FrrlkSend.h"
#include "driver/link/Link.h"
#include "platform/serial/TermiosPort.h"

namespace dfrrlk {

namespace {

// The link's view of the device.
class DeviceHost : public frrlk::LinkHost {
 public:
  explicit DeviceHost(DfrrlkExtension& dev) : dev_(dev) {}

  frrlk::LinkParams params() override {
    const DfrrlkParameters p = dev_.parameters();
    frrlk::LinkParams l;
    l.portName = uint32_t(p.PortName);
    l.portDevice = p.PortDevice;
    l.speed = uint32_t(p.Speed);
    l.autoSpeed = uint32_t(p.AutoSpeed);
    l.adrBase = uint32_t(p.AdrBase);
    l.adrNb = uint32_t(p.AdrNb);
    l.addrMode = uint32_t(p.AddrMode);
    l.comConf = uint32_t(p.ComConf);
    l.rxTxTempo = p.RxTxTempo;
    l.rtsDelay = p.RtsDelay;
    l.rtsCtsTempo = uint32_t(p.RtsCtsTempo);
    l.linkType = uint32_t(p.LinkType);
    l.connMode = uint32_t(p.ConnMode);
    l.numPlc = uint32_t(p.NumPlc);
    l.maxTimeout = uint32_t(dev_.maxTimeout());
    l.modemNumber = p.ModemNumber;
    l.modemHayes = p.ModemHayes;
    l.modemPass = p.ModemPass;
    return l;
  }
  void setSpeed(uint32_t baud) override { dev_.setSpeed(int32_t(baud)); }
  void setLocalStation(uint8_t n, uint8_t s) override { dev_.setLocalStation(n, s); }
  void setModemState(frrlk::ModemState s) override { dev_.modemState() = int(s); }
  void setConnected(int socket) override { dev_.setConnected(socket, true); }
  bool connected(int socket) override { return dev_.connected(socket); }
  void count(frrlk::Counter c) override { dev_.count(dfrrlk::Counter(int(c))); }
  void trace(const std::string& text) override {
    // Traces carry no behaviour; they are written only when asked for.
    static const bool on = std::getenv("DFRRLK_TRACE") != nullptr;
    if (on) std::fprintf(stderr, "%s\n", text.c_str());
  }
  bool stopRequested() override { return dev_.stopRequested(); }
  void waitForStop() override {
    while (!dev_.stopRequested()) {
      if (dev_.wakeEvent().waitFor(std::chrono::milliseconds(200)) && !dev_.stopRequested())
        dev_.wakeEvent().reset();
    }
  }

  void lockInFlight() override { lock_.emplace(dev_); }
  void unlockInFlight() override { lock_.reset(); }
  bool hasSendWork(int socket) override { return dev_.hasTransmitWork(*lock_, socket); }
  std::optional<frrlk::OutgoingFrame> frameToSend(int socket) override {
    DfrrlkRequest* r = dev_.nextToTransmit(*lock_, socket);
    if (!r) return std::nullopt;
    return frrlk::preparedFrame(r->block.data());
  }
  void sendAcknowledged(int socket) override { dev_.transmitAcknowledged(*lock_, socket); }
  bool sendNotAcknowledged(int socket) override { return dev_.transmitFailed(*lock_, socket); }
  bool deliver(int socket, const frrlk::Sender& from,
               const std::vector<uint8_t>& data) override {
    // A send-and-receive waits for the station it asked; its own data (still at the start
    // of its block, the frame being built from offset 510) says which.
    auto accepts = [&from](const DfrrlkRequest& r) {
      if (!r.isSendReceive()) return true;
      return frrlk::senderAccepted(
          frrlk::expectedSender(r.block.data(), r.block.sndLength()), from);
    };
    return dev_.deliverFrameTo(*lock_, socket, accepts, nullptr, 0, data.data(), data.size());
  }
  // The device drops what the link left in flight once run() has returned.
  void purgePending() override {}
  void dropInFlight() override {}

 private:
  DfrrlkExtension& dev_;
  std::optional<InFlightLock> lock_;
};

class FrrlkBackend : public LinkBackend {
 public:
  FrrlkBackend(DfrrlkExtension& dev, std::unique_ptr<serial::SerialPort> port,
               serial::Clock& clock)
      : host_(dev), port_(std::move(port)), link_(host_, *port_, clock) {}

  bool open(DfrrlkExtension&) override { return link_.open(); }
  void run(DfrrlkExtension&) override { link_.run(); }
  void close(DfrrlkExtension&) override { link_.close(); }

 private:
  DeviceHost host_;
  std::unique_ptr<serial::SerialPort> port_;
  frrlk::Link link_;
};

class FrrlkProvider : public LinkProvider {
 public:
  FrrlkProvider(SerialPortFactory ports, serial::Clock& clock)
      : ports_(std::move(ports)), clock_(clock) {}

  std::unique_ptr<LinkBackend> createLink(DfrrlkExtension& dev, bool) override {
    return std::make_unique<FrrlkBackend>(dev, ports_(), clock_);
  }

  uint16_t prepareSend(const DfrrlkExtension& dev, DfrrlkRequest& req, bool master) override {
    const std::size_t n = req.block.sndLength();
    if (master) return frrlk::prepareMasterSend(req.block.data(), n);
    return frrlk::prepareSlaveSend(req.block.data(), n, uint32_t(dev.parameters().AddrMode));
  }

 private:
  SerialPortFactory ports_;
  serial::Clock& clock_;
};

}  // namespace

std::unique_ptr<LinkProvider> makeFrrlkLinkProvider() {
  return makeFrrlkLinkProvider([] { return std::make_unique<serial::TermiosPort>(); },
                               serial::systemClock());
}

std::unique_ptr<LinkProvider> makeFrrlkLinkProvider(SerialPortFactory ports,
                                                    serial::Clock& clock) {
  return std::make_unique<FrrlkProvider>(std::move(ports), clock);
}

}  // namespace dfrrlk
