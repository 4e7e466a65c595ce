// The driver manager on the whole road, offscreen: the launcher drives the module's applet
// entry, the frame lists the protocol driver (registered by its plug-in module), the plug-in's
// page reports the daemon, and the Test page counts requests answered by the simulated
// controller through dfrrlkd on a pty, with a silent controller's question answered through
// the message-box hook.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <QWidget>
#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "drvmanager/DriversPage.h"
#include "drvmanager/TestPage.h"
#include "drvmanager/launcher/ControlPanelHost.h"
#include "platform/com/Server.h"
#include "platform/registry/Registry.h"
#include "platform/ui/PropertyFrame.h"
#include "platform/ui/TestHooks.h"
#include "platform/ui/tests/QtApp.h"
#include "tests/support/SlaveRoad.h"

using namespace vyre;

namespace {

const std::string kLib = std::string(MZ_BUILD_DIR) + "/lib/";

// Polls a condition while pumping the event loop. The page's timer and the boxes it shows run on
// this thread, so sleeping alone would hold up the very thing waited for.
bool waitFor(const std::function<bool()>& done, int ms = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        ui::test::processEvents();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One last look, for a condition met during the final sleep.
    return done();
}

// The page dialog a frame shows at index.
template <class T> T* pageAt(ui::CPropertyFrame& frame, int index)
{
    // This leaves the page active, so the caller goes on working with the page it asked for.
    frame.setActivePage(index);
    CWnd* holder = frame.pageParent(index);
    if (!holder || !holder->widget()) return nullptr;
    // The first widget whose window has type T wins. Asking for plain CDialog accepts any dialog
    // page, which is how the plug-in's page is found without its class.
    for (QWidget* w : holder->widget()->findChildren<QWidget*>())
        if (T* page = dynamic_cast<T*>(CWnd::FromWidget(w))) return page;
    return nullptr;
}

// Calls a module's registration export in this process. A library that does not load and an export
// that is not found both give E_FAIL, and the library stays loaded afterwards.
com::HRESULT callExport(const std::string& library, const char* name)
{
    void* module = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) return com::E_FAIL;
    auto fn = reinterpret_cast<com::DllRegisterServerFn>(::dlsym(module, name));
    return fn ? fn() : com::E_FAIL;
}

std::string screenshotPath(const mztest::DaemonRunner& daemon, const std::string& name)
{
    const char* dir = std::getenv("MZ_SCREENSHOT_DIR");
    // An empty variable counts as unset, and the picture then goes to the daemon's own folder.
    return (dir && *dir ? std::string(dir) : daemon.folder()) + "/" + name;
}

class DriverManagerRoad : public ::testing::Test {
protected:
    // The order matters: the road starts first because its daemon supplies the registry path, the
    // path is set before the two modules register themselves, and the applet is loaded last, once
    // there is something to discover.
    void SetUp() override
    {
        ::setenv("LANG", "C", 1);
        std::string why;
        ASSERT_TRUE(road_.start(&why)) << why;
        road_.renewController(plc_);
        // The manager, the plug-in and the daemon share the daemon's registry.
        ::setenv("MZ_REGISTRY", road_.road().daemon().registryPath().c_str(), 1);
        ASSERT_EQ(callExport(kLib + "libvyremgr.so", "DllRegisterServer"), com::S_OK);
        ASSERT_EQ(callExport(kLib + "libferrolk.so", "DllRegisterServer"), com::S_OK);
        ASSERT_TRUE(host_.load(kLib + "libvyremgr.so", &why)) << why;
    }
    void TearDown() override
    {
        // The simulated controller goes while the road it was made on still exists.
        plc_.reset();
        ::unsetenv("MZ_REGISTRY");
    }
    std::string script(const std::string& name, const std::string& body)
    {
        const std::string path = road_.road().daemon().folder() + "/" + name;
        // The stream is a temporary and closes at the end of this statement, so the script is
        // complete before it is made executable.
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        ::chmod(path.c_str(), 0700);
        return path;
    }

    mztest::ControllerRoad road_;
    std::unique_ptr<mztest::SimController> plc_;
    ControlPanelHost host_;
    ui::test::ModalDialogHook modal_;
    ui::test::MessageBoxHook boxes_;
};

TEST_F(DriverManagerRoad, TheLauncherOpensTheFrameWithTheProtocolDriver)
{
    int pages = 0;
    std::string count, listed, pluginState, title;
    // The handler plays the user while the frame is open, inside host_.run() below. It copies what
    // it sees into locals, because the frame and its pages are not there to ask once run() has
    // returned.
    modal_.queue([&](CDialog& d) {
        auto& frame = dynamic_cast<ui::CPropertyFrame&>(d);
        pages = frame.pageCount();
        if (DriversPage* drivers = pageAt<DriversPage>(frame, 0)) {
            count = drivers->GetDlgItemText(227);
            listed = drivers->combo(203)->GetLBText(0);
            // Lets pending painting happen before the picture is taken.
            ui::test::processEvents();
            EXPECT_TRUE(ui::test::saveScreenshot(&frame, screenshotPath(road_.road().daemon(), "drivers-page.png")));
        }
        if (CDialog* plugin = pageAt<CDialog>(frame, 1)) {
            pluginState = plugin->GetDlgItemText(205);
            title = plugin->GetDlgItemText(203);
        }
    });
    std::vector<ControlPanelHost::AppletInfo> applets;
    EXPECT_TRUE(host_.run(nullptr, 0, &applets));
    // One applet in the module, and below it one modal dialog: the frame was not opened a second
    // time.
    ASSERT_EQ(applets.size(), 1u);
    EXPECT_STREQ(applets[0].newInfo.szName, "VYRE Drivers");
    ASSERT_EQ(modal_.runs().size(), 1u);
    EXPECT_EQ(pages, 3) << "Drivers, the protocol driver, Test";
    EXPECT_EQ(count, "1 installed driver");
    EXPECT_EQ(listed, "FERROLINK Driver");
    EXPECT_EQ(pluginState, "Running");
    EXPECT_EQ(title, "Ferrolink Protocol Driver V1.0");
}

TEST_F(DriverManagerRoad, ThePluginPageSeesTheDaemonStop)
{
    std::vector<std::string> states;
    modal_.queue([&](CDialog& d) {
        auto& frame = dynamic_cast<ui::CPropertyFrame&>(d);
        CDialog* plugin = pageAt<CDialog>(frame, 1);
        // A failed ASSERT in a handler leaves only the handler, not the test, so the count after
        // the run is what stops the test when the page was missing.
        ASSERT_NE(plugin, nullptr);
        states.push_back(plugin->GetDlgItemText(205));
    });
    host_.run(nullptr, 0, nullptr);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0], "Running");
    // Stopped between two frames, so the second frame has to find the new state by itself.
    road_.road().stop();
    // A new frame on the stopped daemon.
    modal_.queue([&](CDialog& d) {
        auto& frame = dynamic_cast<ui::CPropertyFrame&>(d);
        if (CDialog* plugin = pageAt<CDialog>(frame, 1)) states.push_back(plugin->GetDlgItemText(205));
    });
    host_.run(nullptr, 0, nullptr);
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[1], "Not operationnal");
}

TEST_F(DriverManagerRoad, UninstallReopensTheFrameAndInstallEndsIt)
{
    const std::string service = "Software\\Korvanta Rorovaduvu\\DFRRLK";
    // Both scripts do nothing but succeed. The test makes the changes a real one would make, and
    // only the frame's reaction is checked.
    const std::string uninstall = script("uninstall.sh", "exit 0");
    const std::string setup = script("setup.sh", "exit 0");
    {
        reg::Key k;
        ASSERT_EQ(
            reg::openKey(reg::HKEY_LOCAL_MACHINE, service + "\\CurrentVersion\\COMObject", reg::KEY_ALL_ACCESS, k), 0);
        k.setString("UninstallString", uninstall);
    }
    std::vector<int> pageCounts;
    std::string proposed;
    // The handlers are used in the order in which the dialogs open: the first frame, the frame
    // reopened after the uninstall, then the install dialog that opens over that second frame.
    modal_.queue([&](CDialog& d) {
        auto& frame = dynamic_cast<ui::CPropertyFrame&>(d);
        pageCounts.push_back(frame.pageCount());
        DriversPage* drivers = pageAt<DriversPage>(frame, 0);
        ASSERT_NE(drivers, nullptr);
        drivers->button(202)->click();
        // What the uninstaller would have removed; the next frame's discovery reads it.
        reg::deleteTree(reg::HKEY_LOCAL_MACHINE, service);
        // The wait comes after the key is deleted, so the registry is already empty of the driver
        // when the next frame looks.
        waitFor([&]() { return d.isEnded(); }, 5000);
    });
    modal_.queue([&](CDialog& d) {
        auto& frame = dynamic_cast<ui::CPropertyFrame&>(d);
        pageCounts.push_back(frame.pageCount());
        DriversPage* drivers = pageAt<DriversPage>(frame, 0);
        ASSERT_NE(drivers, nullptr);
        EXPECT_EQ(drivers->GetDlgItemText(227), "No driver installed");
        drivers->button(201)->click();
        waitFor([&]() { return d.isEnded(); }, 5000);
    });
    // The install dialog: the proposed path replaced by the setup script, then OK.
    modal_.queue([&](CDialog& d) {
        // Read before it is overwritten, since the proposed default is part of what is tested.
        proposed = d.GetDlgItemText(1102);
        d.SetDlgItemText(1102, setup.c_str());
        d.button(IDOK)->click();
    });
    host_.run(nullptr, 0, nullptr);
    ASSERT_EQ(pageCounts.size(), 2u) << "reopened once after the uninstall, not after the install";
    // Three pages with the driver, two without: the plug-in's page goes away with its
    // registration.
    EXPECT_EQ(pageCounts[0], 3);
    EXPECT_EQ(pageCounts[1], 2) << "a fresh discovery";
    EXPECT_EQ(proposed, "/media/cdrom/setup.sh");
    ASSERT_EQ(modal_.runs().size(), 3u);
    // A run is recorded when its dialog closes, so the install dialog is entry 1 and the second
    // frame entry 2. Both frames must have been ended by the program and not by the hook.
    EXPECT_TRUE(modal_.runs()[0].endedByDriver);
    EXPECT_TRUE(modal_.runs()[2].endedByDriver);
}

TEST_F(DriverManagerRoad, TheTestPageCountsRequestsAndAsksWhenTheControllerFallsSilent)
{
    // Set before connecting, so that the page can show %S6=1; the shared value starts at 0 and
    // would look the same if nothing had been read.
    plc_->setSystemBit(6, true);
    modal_.queue([&](CDialog& d) {
        auto& frame = dynamic_cast<ui::CPropertyFrame&>(d);
        // Index 2, as the plug-in's page sits between Drivers and Test.
        TestPage* page = pageAt<TestPage>(frame, 2);
        ASSERT_NE(page, nullptr);
        auto requestNumber = [&]() {
            // The worker writes this number from its own thread, so it is read under the shared
            // lock.
            std::lock_guard<std::mutex> g(page->shared()->lock);
            return page->shared()->lastRequest;
        };
        EXPECT_EQ(page->combo(TestPage::IDC_DRIVER)->GetLBText(0), "FERROLINK Driver");
        page->combo(TestPage::IDC_TYPE)->userSelect(5);  // READ %S6
        // Replaces the default of 3000 ms, so each silent request below costs little time.
        page->SetDlgItemText(TestPage::IDC_TIMEOUT, "600");
        page->button(TestPage::IDC_CONNECT)->click();
        ASSERT_TRUE(waitFor([&]() { return page->state() == 2; })) << page->GetDlgItemText(TestPage::IDC_STATE);
        // The page shows the worker's state at its next tick.
        waitFor([&]() { return page->GetDlgItemText(TestPage::IDC_STATE) == "Connected"; }, 1000);
        EXPECT_EQ(page->GetDlgItemText(TestPage::IDC_STATE), "Connected");
        EXPECT_EQ(page->GetDlgItemText(TestPage::IDC_CONNECT), "Disconnect");
        // The worker reports the connection first and reads the local address afterwards, so the
        // page can say Connected while this field is still empty.
        waitFor([&]() { return !page->GetDlgItemText(TestPage::IDC_LOCAL).empty(); }, 2000);
        EXPECT_FALSE(page->GetDlgItemText(TestPage::IDC_LOCAL).empty()) << "the local address";

        // The local station as the driver gave it, and the About box's three lines.
        std::string infoDriver, infoSource, infoRate, about;
        // Queued before the click, because the click opens a modal dialog that needs its handler
        // ready.
        modal_.queue([&](CDialog& info) {
            infoDriver = info.GetDlgItemText(216);
            infoRate = info.GetDlgItemText(223);
            infoSource = info.GetDlgItemText(225);
        });
        page->button(TestPage::IDC_MORE_INFO)->click();
        EXPECT_EQ(infoDriver, "FERROLINK Driver");
        EXPECT_EQ(infoSource, page->GetDlgItemText(TestPage::IDC_LOCAL));
        EXPECT_FALSE(infoRate.empty());
        modal_.queue([&](CDialog& box) { about = box.GetDlgItemText(221); });
        page->button(TestPage::IDC_ABOUT)->click();
        EXPECT_EQ(about, "VyreDriver Manager V1.0\nCopyright (C) Korvanta Rorovaduvu\nKorvanta Rorovaduvu");

        page->button(TestPage::IDC_START)->click();
        EXPECT_EQ(page->GetDlgItemText(TestPage::IDC_START), "Stop");
        // The count starts at 0, so number 5 belongs to the sixth request.
        ASSERT_TRUE(waitFor([&]() { return requestNumber() >= 5; }));
        EXPECT_GE(plc_->seen(0x01), 5);
        waitFor([&]() { return page->GetDlgItemText(TestPage::IDC_REQUEST).find("%S6=1") != std::string::npos; }, 1000);
        EXPECT_NE(page->GetDlgItemText(TestPage::IDC_REQUEST).find("%S6=1"), std::string::npos)
            << page->GetDlgItemText(TestPage::IDC_REQUEST);

        // Paused, the type changed to a mirror of 32 bytes, started again.
        page->button(TestPage::IDC_START)->click();
        const int readsBefore = plc_->seen(0x01);
        page->combo(TestPage::IDC_TYPE)->userSelect(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // One more is allowed: a worker already past its check point finishes the request it has
        // begun.
        EXPECT_LE(plc_->seen(0x01), readsBefore + 1) << "a pause stops the requests";
        const unsigned long paused = requestNumber();
        page->button(TestPage::IDC_START)->click();
        // The counter runs on through the pause and the change of type, so the number is compared
        // with the one noted while paused. The controller must also have seen five requests of the
        // new code, which shows that the rebuilt request is the one being sent.
        ASSERT_TRUE(waitFor([&]() { return plc_->seen(0xFA) >= 5 && requestNumber() >= paused + 5; }));
        ui::test::processEvents();
        // The bit's value belongs to the read request and has to leave the text with it.
        EXPECT_EQ(page->GetDlgItemText(TestPage::IDC_REQUEST).find("%S6"), std::string::npos);
        EXPECT_TRUE(ui::test::saveScreenshot(&frame, screenshotPath(road_.road().daemon(), "test-page.png")));

        // Silent once, answered Yes: the requests go on.
        boxes_.queueAnswer(IDYES);
        mztest::SimController::Misbehaviour silent;
        silent.kind = mztest::SimController::Misbehaviour::Kind::Silent;
        plc_->misbehave(silent);
        // The worker only posts its question; the page's timer shows the box, which is why the
        // wait has to pump events.
        ASSERT_TRUE(waitFor([&]() { return !boxes_.asked().empty(); }));
        // The function name is the one run() passes to failed(), and the second line is the text
        // that failed() appends to the question.
        EXPECT_EQ(boxes_.asked()[0].text, "Timeout error in function net_sendrcv !\nStay connected ?");
        // The mask drops the icon bits that come with the buttons.
        EXPECT_EQ(boxes_.asked()[0].type & MB_TYPEMASK, UINT(MB_YESNO));
        const unsigned long afterYes = requestNumber();
        // The silent request itself never updates the number, so a rise of 3 takes new good
        // replies.
        ASSERT_TRUE(waitFor([&]() { return requestNumber() >= afterYes + 3; })) << "Yes goes on counting";
        EXPECT_EQ(page->state(), 2);

        // Silent again, answered No: disconnected, and it stays so.
        boxes_.queueAnswer(IDNO);
        plc_->misbehave(silent);
        ASSERT_TRUE(waitFor([&]() { return page->state() == 0; }));
        // One box for each silence; the No brings no further message.
        EXPECT_EQ(boxes_.asked().size(), 2u);
        // The page has let its worker go and ended its timer, so nothing is left that could
        // connect again.
        EXPECT_EQ(page->worker(), nullptr);
        EXPECT_FALSE(page->HasTimer(TestPage::kTimerId));
        EXPECT_EQ(page->GetDlgItemText(TestPage::IDC_STATE), "Disconnected");
        EXPECT_EQ(page->GetDlgItemText(TestPage::IDC_CONNECT), "Connect");
        // Time passes without events first, so a timer still alive would be due and would fire in
        // the pump that follows.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ui::test::processEvents();
        EXPECT_EQ(page->state(), 0) << "no reconnect";
    });
    EXPECT_TRUE(host_.run(nullptr, 0, nullptr));
    // Runs are listed as they close, so the frame, opened first, comes last.
    ASSERT_EQ(modal_.runs().size(), 3u) << "More info, About, and the frame";
    EXPECT_EQ(modal_.runs()[0].templateId, 209);
    EXPECT_EQ(modal_.runs()[1].templateId, 205);
}

}  // namespace
