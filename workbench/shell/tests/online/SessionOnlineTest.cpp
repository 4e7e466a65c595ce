// The session against the simulated controller through the network library,
// dfrrlkd on a pty and the link: connect with its questions and choices, the
// transfers, run and stop followed by the state poll, a controller gone silent.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include <array>

#include "common/vqFindFile.h"
#include "common/vqStatus.h"
#include "common/vqUserProfile.h"
#include "model/program/vqApplication.h"
#include "model/program/vqLine.h"
#include "model/program/vqLineArray.h"
#include "model/program/vqValue.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TestHooks.h"
#include "platform/ui/tests/QtApp.h"
#include "plc/vqPlc.h"
#include "plc/vqPlcExchange.h"
#include "plc/vqPlcIdentity.h"
#include "plc/vqPlcImage.h"
#include "tests/support/SimController.h"
#include "tests/support/SlaveRoad.h"
#include "workbench/shell/CAnimation.h"
#include "workbench/shell/CConnectDlg.h"
#include "workbench/shell/CMainApp.h"
#include "workbench/shell/tests/PackageFixture.h"
#include "workbench/shell/tests/WindowPicture.h"
#include "workbench/shell/tests/online/PackageOnlineSuite.h"
#include "workbench/shell/CMainFrame.h"
#include "workbench/shell/CSessionManager.h"
#include "workbench/shell/ShellIds.h"

// Qt after the program model: its "slots" keyword would stand for a member name there.
#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

using namespace mztest;

namespace {

namespace fs = std::filesystem;

std::string text(long n)
{
    vqStatus s(n);
    return static_cast<const char*>(s.error(0));
}

const std::vector<std::string> kProgram = {"LD%I0.1", "AND%I0.2", "ST%Q0.1", "LD%I0.3", "ST%Q0.2", "END"};

class SessionOnline : public PackageOnlineSuite {
protected:
    SessionOnline() : PackageOnlineSuite("session_online_") {}

    std::vector<std::string> lines() const { return programLines(false); }
    std::string pane(int i) const { return frame->m_wndStatusBar.GetPaneText(i); }
    // Reads the controller through the session's PLC object, opening the link for it.
    bool controllerRuns()
    {
        vqPlc& plc = session->plc();
        const bool wasOpen = plc.IsOpenCommunication();
        if (!wasOpen) {
            EXPECT_TRUE(plc.OpenCommunication());
        }
        vqPlcState state;
        EXPECT_TRUE(plc.PlcState(state));
        if (!wasOpen) plc.CloseCommunication();
        return state.IsRun() != 0;
    }

    // Connects a built application to the empty controller: the download without a comparison.
    void connectFirstTime()
    {
        newBuiltApplication(kProgram);
        connectOverwriting();
    }

    ui::test::ModalDialogHook dialogs;
};

TEST_F(SessionOnline, ConnectToAnEmptyControllerDownloadsAndGoesOnline)
{
    connectFirstTime();
    EXPECT_TRUE(dialogs.runs().empty());  // no choice without an application there
    EXPECT_EQ(session->modePane, 1);
    EXPECT_EQ(pane(4), text(7021));
    EXPECT_TRUE(session->plc().IsPlcApp());
    unsigned n = 0;
    ASSERT_TRUE(session->plc().NumberOfLine(n));
    EXPECT_EQ(n, kProgram.size());

    // The poll follows the controller.
    session->pollPlcState();
    EXPECT_EQ(pane(3), text(7009));
    EXPECT_NE(pane(2).find(text(7010)), std::string::npos);
    sim_->setRunning(true);
    session->pollPlcState();
    EXPECT_EQ(pane(3), text(7008));
    EXPECT_TRUE(boxes.asked().empty());

    session->disconnect();
    EXPECT_EQ(session->modePane, 2);
    EXPECT_EQ(pane(3), text(7007));
    EXPECT_FALSE(session->plc().IsOpenCommunication());
}

TEST_F(SessionOnline, RunAndStopAskThenTheRunPaneFollows)
{
    connectFirstTime();
    boxes.queueAnswer(IDOK);
    session->runPlc(session->plc());
    EXPECT_EQ(askedIds(), std::vector<long>{2265});
    session->pollPlcState();
    EXPECT_EQ(pane(3), text(7008));
    boxes.clear();
    boxes.queueAnswer(IDCANCEL);
    session->stopPlc(session->plc());
    session->pollPlcState();
    EXPECT_EQ(pane(3), text(7008));  // cancelled: still running
    boxes.queueAnswer(IDOK);
    session->stopPlc(session->plc());
    session->pollPlcState();
    EXPECT_EQ(pane(3), text(7009));
    EXPECT_EQ(askedIds(), (std::vector<long>{2264, 2264}));
}

TEST_F(SessionOnline, RunOnAnApplicationThatCannotRunStopsAndSaysWhy)
{
    connectFirstTime();
    std::array<uint8_t, 13> state = sim_->state();
    state[11] &= uint8_t(~(1u << 2));  // the application in RAM is not executable
    sim_->overrideState(state);
    boxes.queueAnswer(IDOK);
    session->runPlc(session->plc());
    EXPECT_EQ(askedIds(), (std::vector<long>{2265, 3000}));
    EXPECT_GE(sim_->seen(0x25), 1) << "stopped instead";
    sim_->overrideState(std::nullopt);
}

TEST_F(SessionOnline, DownloadToARunningControllerAsksInOrder)
{
    connectFirstTime();
    session->disconnect();
    session->releaseApplication();
    sim_->setRunning(true);
    // Another program: the controller's application now differs.
    newBuiltApplication({"LD%I0.5", "ST%Q0.3", "END"});
    dialogs.queue([](CDialog& d) { d.SendMessage(WM_COMMAND, IDC_CONNECT_PC_TO_PLC, 0); });
    boxes.queueAnswer(IDOK);  // versions differ: go on
    boxes.queueAnswer(IDOK);  // running: stop
    boxes.queueAnswer(IDOK);  // overwrite
    EXPECT_EQ(session->connect(), 0);
    ASSERT_EQ(dialogs.runs().size(), 1u);
    EXPECT_EQ(dialogs.runs()[0].templateId, IDD_CONNECT);
    EXPECT_EQ(askedIds(), (std::vector<long>{3258, 3251, 3260}));
    EXPECT_EQ(session->modePane, 1);
    unsigned n = 0;
    ASSERT_TRUE(session->plc().NumberOfLine(n));
    EXPECT_EQ(n, 3u);
}

TEST_F(SessionOnline, TheProtectionOfferAfterADownloadHasItsYesAndNo)
{
    newBuiltApplication(kProgram);
    boxes.queueAnswer(IDOK);  // overwrite
    boxes.queueAnswer(IDNO);  // no protection
    EXPECT_TRUE(session->downloadToPlc(1));
    EXPECT_EQ(askedIds(), (std::vector<long>{3260, 3252}));
    ASSERT_EQ(boxes.asked().size(), 2u);
    EXPECT_EQ(boxes.asked()[1].type & MB_TYPEMASK, UINT(MB_YESNO));
    EXPECT_EQ(boxes.asked()[1].shownButtons, (std::vector<std::string>{"是", "否"}));
    // Every other box keeps the standard buttons, in the language of its messages.
    EXPECT_EQ(boxes.asked()[0].type & MB_TYPEMASK, UINT(MB_OKCANCEL));
    EXPECT_EQ(boxes.asked()[0].shownButtons, (std::vector<std::string>{"确定", "取消"}));
}

TEST_F(SessionOnline, CancelAtTheOverwriteQuestionLeavesTheControllerAlone)
{
    newBuiltApplication(kProgram);
    boxes.queueAnswer(IDCANCEL);
    EXPECT_EQ(session->connect(), 0);
    EXPECT_EQ(session->connectedIndex, -1);
    EXPECT_EQ(askedIds(), std::vector<long>{3260});
    EXPECT_FALSE(session->plc().IsOpenCommunication());
    EXPECT_FALSE(session->plc().IsPlcApp());
    // The download cancelled reports 7015 to its caller.
    ASSERT_TRUE(session->plc().OpenCommunication());
    boxes.queueAnswer(IDCANCEL);
    EXPECT_EQ(session->downloadToPlc(0).code(), 7015);
    session->plc().CloseCommunication();
}

TEST_F(SessionOnline, EscapeInTheChoiceAbandons)
{
    connectFirstTime();
    session->disconnect();
    session->releaseApplication();
    newBuiltApplication({"LD%I0.5", "ST%Q0.3", "END"});
    dialogs.queue([](CDialog& d) { d.SendMessage(WM_COMMAND, IDCANCEL, 0); });
    EXPECT_EQ(session->connect(), 0);
    ASSERT_EQ(dialogs.runs().size(), 1u);
    EXPECT_EQ(dialogs.runs()[0].result, CConnectDlg::Abandon);
    EXPECT_EQ(session->connectedIndex, -1);
    EXPECT_FALSE(session->plc().IsOpenCommunication());
    EXPECT_TRUE(askedIds().empty());
}

TEST_F(SessionOnline, UploadIntoAFreshApplicationEqualsWhatWasSent)
{
    connectFirstTime();
    const std::vector<std::string> sent = lines();
    session->disconnect();
    session->releaseApplication();
    // As the connect command does without an open application: a fresh one, no dialog.
    ASSERT_TRUE(session->newApplication());
    session->newAppForConnect = 1;
    EXPECT_EQ(session->connect(), 0);
    EXPECT_TRUE(dialogs.runs().empty());
    EXPECT_EQ(session->connectedIndex, 0);
    EXPECT_EQ(lines(), sent);
    EXPECT_EQ(session->currentApplication()->plcType(), 17u);
}

TEST_F(SessionOnline, PlcToPcWithUnsavedChangesReturnsToTheCaller)
{
    connectFirstTime();
    session->disconnect();
    session->releaseApplication();
    newBuiltApplication({"LD%I0.5", "ST%Q0.3", "END"});
    ASSERT_TRUE(session->currentApplication()->Modified());
    dialogs.queue([](CDialog& d) { d.SendMessage(WM_COMMAND, IDC_CONNECT_PLC_TO_PC, 0); });
    EXPECT_EQ(session->connect(), 1);
    EXPECT_TRUE(session->plc().IsOpenCommunication());
    EXPECT_EQ(session->connectedIndex, -1);
    // The caller: close (No to the save question), then the upload and connect online.
    boxes.queueAnswer(IDNO);
    session->pendingAction = 3;
    session->closeApplication();
    ASSERT_EQ(session->openCount, 0);
    session->pendingAction = 4;
    session->runPendingAction();
    EXPECT_EQ(session->connectedIndex, 0);
    EXPECT_EQ(lines(), kProgram);
}

TEST_F(SessionOnline, FailedUploadReleasesTheApplicationItMade)
{
    // The controller holds no application: nothing to read.
    EXPECT_EQ(session->openCount, 0);
    session->pendingAction = 2;
    session->runPendingAction();
    EXPECT_EQ(session->openCount, 0);
    EXPECT_EQ(session->appMadeHere, 0);
    EXPECT_NE(std::find(askedIds().begin(), askedIds().end(), 3255), askedIds().end())
        << ::testing::PrintToString(askedIds());
    EXPECT_FALSE(session->plc().IsOpenCommunication());
}

TEST_F(SessionOnline, SilentControllerGivesTheDisconnectQuestion)
{
    connectFirstTime();
    session->pollPlcState();
    ASSERT_EQ(pane(3), text(7009));
    sim_->misbehave({SimController::Misbehaviour::Kind::Silent, 0, 0, 0, std::nullopt, 1000});
    // Retry keeps the connection and polling goes on; disconnect leaves it.
    boxes.queueAnswer(IDCANCEL);
    session->pollPlcState();
    ASSERT_EQ(boxes.asked().size(), 1u);
    // Its buttons are the ones the question names: OK disconnects, Cancel retries.
    EXPECT_EQ(boxes.asked()[0].type & MB_TYPEMASK, UINT(MB_OKCANCEL));
    EXPECT_EQ(boxes.asked()[0].shownButtons, (std::vector<std::string>{"断开(&D)", "重试(&R)"}));
    EXPECT_EQ(session->connectedIndex, 0);
    EXPECT_EQ(pane(3), text(7007));
    EXPECT_EQ(CSessionManager::pollEnabled, 1);
    EXPECT_EQ(CSessionManager::pollBusy, 0);
    boxes.queueAnswer(IDOK);
    session->pollPlcState();
    ASSERT_EQ(boxes.asked().size(), 2u);
    EXPECT_EQ(boxes.asked()[0].ids, boxes.asked()[1].ids);
    EXPECT_EQ(session->connectedIndex, -1);
    EXPECT_EQ(session->modePane, 2);
    EXPECT_FALSE(session->plc().IsOpenCommunication());
    // Offline, the poll talks to nobody.
    session->pollPlcState();
    EXPECT_EQ(boxes.asked().size(), 2u);
}

TEST_F(SessionOnline, RunAndStopThroughTheMenuOpenAndCloseTheLinkAroundThem)
{
    connectFirstTime();
    session->disconnect();
    ASSERT_FALSE(session->plc().IsOpenCommunication());
    boxes.queueAnswer(IDOK);
    ASSERT_TRUE(frame->runCommand(ID_PLC_RUN));
    EXPECT_EQ(askedIds(), std::vector<long>{2265});
    EXPECT_FALSE(session->plc().IsOpenCommunication());
    EXPECT_EQ(session->modePane, 2);
    EXPECT_TRUE(controllerRuns());
    boxes.queueAnswer(IDOK);
    ASSERT_TRUE(frame->runCommand(ID_PLC_STOP));
    EXPECT_FALSE(controllerRuns());
    // Without an application the mode goes back to the initial one.
    session->releaseApplication();
    boxes.queueAnswer(IDOK);
    ASSERT_TRUE(frame->runCommand(ID_PLC_INIT));
    EXPECT_EQ(session->modePane, 3);
}

TEST_F(SessionOnline, ControllerChangesPassTheAccessLevelGate)
{
    connectFirstTime();
    session->disconnect();
    // The application has a password the session was not given: operator level.
    plcimage::Image& image = plcimage::localImage();
    std::memcpy(&image[plcimage::ident::kPassword], "ABC\0\0\0\0\0", 8);
    plcimage::seal(image);
    session->setPassword("");
    for (UINT command :
         {UINT(ID_PC_TO_PLC), UINT(ID_PLC_RUN), UINT(ID_PLC_STOP), UINT(ID_PLC_INIT), UINT(ID_EEPROM_TO_PLC)}) {
        SCOPED_TRACE(command);
        boxes.clear();
        boxes.queueAnswer(IDCANCEL);  // not to administrator level
        ASSERT_TRUE(frame->runCommand(command));
        EXPECT_EQ(askedIds(), std::vector<long>{5210});
        EXPECT_FALSE(controllerRuns());
        EXPECT_EQ(controllerProgram().size(), kProgram.size());
    }
}

TEST_F(SessionOnline, EepromToPlcAsksBeforeItOverwritesTheControllersApplication)
{
    connectFirstTime();
    ASSERT_TRUE(session->plc().CdBackupRamtoEEP());
    session->disconnect();
    session->releaseApplication();
    newBuiltApplication({"LD%I0.5", "ST%Q0.3", "END"});
    boxes.queueAnswer(IDOK);  // versions differ
    boxes.queueAnswer(IDOK);  // overwrite
    boxes.queueAnswer(IDNO);  // no protection
    ASSERT_TRUE(frame->runCommand(ID_PC_TO_PLC));
    ASSERT_EQ(controllerProgram().size(), 3u);
    sim_->setRunning(true);

    boxes.clear();
    boxes.queueAnswer(IDOK);      // stop the running controller
    boxes.queueAnswer(IDCANCEL);  // but do not overwrite
    ASSERT_TRUE(frame->runCommand(ID_EEPROM_TO_PLC));
    EXPECT_EQ(askedIds(), (std::vector<long>{3251, 3260}));
    EXPECT_EQ(controllerProgram().size(), 3u);
    EXPECT_FALSE(session->plc().IsOpenCommunication());

    boxes.clear();
    boxes.queueAnswer(IDOK);
    ASSERT_TRUE(frame->runCommand(ID_EEPROM_TO_PLC));
    EXPECT_EQ(askedIds(), std::vector<long>{3260});
    EXPECT_EQ(controllerProgram().size(), kProgram.size());
    EXPECT_EQ(pane(0), text(7019));
}

// Ticks the engine as the windows' timers do until done() holds; the size of each batch sent.
std::vector<int> tickUntil(CAnimationManager& m, const std::function<bool()>& done)
{
    std::vector<int> sizes;
    for (int tick = 0; tick < 3000 && !done(); ++tick) {
        const unsigned before = m.batchesSent();
        m.step();
        if (m.batchesSent() != before) sizes.push_back(m.batchCount());
        if (!m.batchPending()) continue;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return sizes;
}

TEST_F(SessionOnline, LiveValuesComeInBatchesOfAtMostTwentyAndRecoverFromRemovals)
{
    connectFirstTime();
    CAnimationManager& m = *CSessionManager::liveValueManager;
    vqPLCObjectList* objects = session->currentApplication()->GetObjList();
    CAnimationTable big(objects);
    auto small = std::make_unique<CAnimationTable>(objects);
    for (int i = 0; i < 45; ++i) ASSERT_TRUE(big.addReference(("%M" + std::to_string(i)).c_str())) << i;
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(small->addReference(("%MW" + std::to_string(i)).c_str())) << i;
    sim_->setBit(5, 7, true);   // %M7
    sim_->setBit(5, 44, true);  // %M44
    big.start();
    small->start();
    frame->liveValuesChanged = 0;

    const std::vector<int> sizes = tickUntil(m, [&] { return big.valuesValid != 0; });
    ASSERT_TRUE(big.valuesValid);
    ASSERT_EQ(m.batchSize(), 20);
    // 45 need three batches; the third takes the other table's 10 as well, and the next
    // cycle's first batch goes out as soon as the third is in.
    ASSERT_GE(sizes.size(), 3u);
    EXPECT_EQ(std::vector<int>(sizes.begin(), sizes.begin() + 3), (std::vector<int>{20, 20, 15}));
    for (int n : sizes) EXPECT_LE(n, 20);
    EXPECT_TRUE(small->valuesValid);
    EXPECT_EQ(frame->liveValuesChanged, 1);
    vqValue v;
    unsigned bit = 9;
    ASSERT_TRUE(big.readValue("%M7", v));
    v.get(bit);
    EXPECT_EQ(bit, 1u);
    ASSERT_TRUE(big.readValue("%M8", v));
    v.get(bit);
    EXPECT_EQ(bit, 0u);
    ASSERT_TRUE(big.readValue("%M44", v));
    v.get(bit);
    EXPECT_EQ(bit, 1u);

    // A window removes its names, then goes, while a batch is in flight: the next tick
    // drops the batch, the one after sends from what is left.
    ASSERT_TRUE(m.batchPending());
    for (int i = 0; i < 10; ++i) small->removeReference(("%MW" + std::to_string(i)).c_str());
    small.reset();
    const unsigned sent = m.batchesSent();
    m.step();
    EXPECT_FALSE(m.batchPending());
    EXPECT_EQ(m.batchesSent(), sent);
    big.start();
    sim_->setBit(5, 7, false);
    tickUntil(m, [&] { return big.valuesValid != 0; });
    ASSERT_TRUE(big.valuesValid);
    ASSERT_TRUE(big.readValue("%M7", v));
    v.get(bit);
    EXPECT_EQ(bit, 0u);

    // Communication closed under a pending batch: cleared without the controller, and the
    // batch size is asked again after reopening.
    ASSERT_TRUE(m.batchPending());
    session->disconnect();
    m.step();
    EXPECT_FALSE(m.batchPending());
    EXPECT_EQ(m.batchSize(), 0);
}

bool savePicture(QWidget* w, const std::string& title, const std::string& path)
{
    return saveTitledPicture(w, QString::fromLocal8Bit(title.c_str()), path);
}

// With MZ_SCREENSHOT_DIR set, writes the pictures of the documentation there.
TEST_F(SessionOnline, Screenshots)
{
    const char* dir = std::getenv("MZ_SCREENSHOT_DIR");
    if (!dir || !*dir) GTEST_SKIP() << "MZ_SCREENSHOT_DIR not set";
    const std::string out(dir);
    frame->widget()->resize(900, 600);
    connectFirstTime();
    session->pollPlcState();
    ui::test::processEvents();
    ASSERT_TRUE(savePicture(frame->widget(), frame->widget()->windowTitle().toStdString(), out + "/session-main.png"));

    // The choice of connect, as a user sees it when the applications differ.
    session->disconnect();
    session->releaseApplication();
    newBuiltApplication({"LD%I0.5", "ST%Q0.3", "END"});
    bool saved = false;
    dialogs.queue([&](CDialog& d) {
        ui::test::processEvents();
        saved = savePicture(d.widget(), d.widget()->windowTitle().toStdString(), out + "/connect-dialog.png");
        d.SendMessage(WM_COMMAND, IDC_CONNECT_ABANDON, 0);
    });
    session->connect();
    EXPECT_TRUE(saved);

    // The password dialog of an application that has one.
    plcimage::Image& image = plcimage::localImage();
    std::memcpy(&image[plcimage::ident::kPassword], "ABC\0\0\0\0\0", 8);
    plcimage::seal(image);
    session->setPassword("");
    saved = false;
    dialogs.queue([&](CDialog& d) {
        d.edit(1431)->SetWindowText("AB");
        ui::test::processEvents();
        saved = savePicture(d.widget(), d.widget()->windowTitle().toStdString(), out + "/password-dialog.png");
        d.SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    session->checkPassword(0);
    EXPECT_TRUE(saved);
}

}  // namespace
