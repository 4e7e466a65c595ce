/*
 * Joins the frrlk links to the device core: the provider makes one FrrlkLink per host, each with
 * its own port from the factory, and prepares queued sends. The core opens the link, runs its loop
 * on the link thread and closes it. Both run and prepareSend choose the role by isMaster(), so the
 * prepared frame matches the link that sends it.
 */
#include "driver/link/FrrlkLinkProvider.h"

#include "driver/DfrrlkDevice.h"
#include "driver/link/FrrlkSend.h"
#include "driver/link/MasterLink.h"
#include "driver/link/SerialLine.h"
#include "driver/link/SlaveLink.h"
#include "platform/serial/TermiosPort.h"

namespace dfrrlk {

namespace {

// One link: the port opened at the first attach, the thread's body (slave or master by
// LinkType), the port closed at the last detach.
class FrrlkLink : public LinkBackend {
public:
    // line_ refers to *port_, so port_ must stay declared before it: built first, destroyed last.
    FrrlkLink(LinkHost& host, std::unique_ptr<serial::SerialPort> port, kern::Clock& clock)
        : host_(host), port_(std::move(port)), line_(*port_, clock, host)
    {}

    bool open() override { return line_.openForLink(); }
    void run() override
    {
        if (!host_.parameters().isMaster()) {
            frrlk::SlaveLink link(line_, host_);
            link.run();
        } else {
            frrlk::MasterLink link(line_, host_);
            link.run();
        }
    }
    void close() override { line_.close(); }

private:
    LinkHost& host_;
    std::unique_ptr<serial::SerialPort> port_;
    frrlk::SerialLine line_;
};

class FrrlkProvider : public LinkProvider {
public:
    FrrlkProvider(SerialPortFactory ports, kern::Clock& clock) : ports_(std::move(ports)), clock_(clock) {}

    std::unique_ptr<LinkBackend> createLink(LinkHost& host) override
    {
        return std::make_unique<FrrlkLink>(host, ports_(), clock_);
    }

    // The frame is written into the request's own block; the result is 0, or the error code when
    // the data is too short or too long.
    uint16_t prepareSend(const DfrrlkParameters& p, DfrrlkRequest& req) override
    {
        const std::size_t n = req.block.sndLength();
        if (p.isMaster()) return frrlk::prepareMasterSend(req.block.data(), n);
        return frrlk::prepareSlaveSend(req.block.data(), n, uint32_t(p.AddrMode));
    }

private:
    SerialPortFactory ports_;
    kern::Clock& clock_;
};

}  // namespace

std::unique_ptr<LinkProvider> makeFrrlkLinkProvider()
{
    return makeFrrlkLinkProvider([] { return std::make_unique<serial::TermiosPort>(); }, kern::steadyClock());
}

// The clock is kept by reference and must outlive the provider and its links.
std::unique_ptr<LinkProvider> makeFrrlkLinkProvider(SerialPortFactory ports, kern::Clock& clock)
{
    return std::make_unique<FrrlkProvider>(std::move(ports), clock);
}

}  // namespace dfrrlk
