// What the status bar shows while the package waits for the controller, through the real
// windows against the simulated controller (dfrrlkd on a pty): the message painted before a
// blocking call starts, the transfer bars registered while the main window stands, and the
// EEPROM bar, whose steps wait, registered around the EEPROM backup only.
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/vqProgressSteps.h"
#include "common/vqStatus.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/FlatToolBar.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TestHooks.h"
#include "platform/ui/tests/QtApp.h"
#include "platform/ui/uiText.h"
#include "plc/vqPlcExchange.h"
#include "tests/support/SimController.h"
#include "workbench/plcdialogs/CPlcDialogs.h"
#include "workbench/plcdialogs/PlcDialogsModule.h"
#include "workbench/shell/ShellIds.h"
#include "workbench/shell/tests/PackageFixture.h"
#include "workbench/shell/tests/WindowPicture.h"
#include "workbench/shell/tests/online/PackageOnlineSuite.h"

// Qt after the program model: its "slots" keyword would stand for a member name there.
#include <QAbstractButton>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

using namespace mztest;

namespace {

std::string text(long n)
{
    vqStatus s(n);
    return static_cast<const char*>(s.error(0));
}

// The text a label had when it last painted itself.
class PaintedText : public QObject {
public:
    explicit PaintedText(QLabel* label) : label_(label) { label_->installEventFilter(this); }
    ~PaintedText() override { label_->removeEventFilter(this); }
    const std::string& last() const { return last_; }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) last_ = ui::toCp936(label_->text());
        return false;
    }

private:
    QLabel* label_;
    std::string last_;
};

// Runs an event loop that waits, as the program does once a command has returned.
void waitForTheUser()
{
    QEventLoop loop;
    QTimer::singleShot(30, &loop, &QEventLoop::quit);
    loop.exec();
}

class StatusFeedback : public PackageOnlineSuite {
protected:
    StatusFeedback() : PackageOnlineSuite("status_feedback_") {}

    void SetUp() override
    {
        plcdialogs::registerModule();
        ASSERT_NO_FATAL_FAILURE(PackageOnlineSuite::SetUp());
        plcx::SetLinkTrace([this](const char* call) {
            if (onCall) onCall(call);
        });
    }
    void TearDown() override
    {
        plcx::SetLinkTrace(nullptr);
        SetProgressSleep(nullptr);
        PackageOnlineSuite::TearDown();
    }
    QStatusBar* statusBar() const { return static_cast<QStatusBar*>(frame->m_wndStatusBar.widget()); }
    QLabel* pane(int index) const
    {
        int i = 0;
        for (QObject* c : statusBar()->children())
            if (auto* l = qobject_cast<QLabel*>(c); l && i++ == index) return l;
        return nullptr;
    }
    // The status bar's progress bars in the order the main frame makes them: transfers,
    // opening the communication, EEPROM.
    QProgressBar* progressBar(int index) const
    {
        int i = 0;
        for (QObject* c : statusBar()->children())
            if (auto* b = qobject_cast<QProgressBar*>(c); b && i++ == index) return b;
        return nullptr;
    }
    // Clicks the main toolbar's button of command id, as the user does.
    void clickToolButton(UINT id)
    {
        frame->updateCommandUI();
        CToolBarEx* bar = plcdialogs::mainToolBar(*frame);
        ASSERT_NE(bar, nullptr);
        CRect r;
        bar->GetItemRect(bar->CommandToIndex(id), &r);
        QTest::mouseClick(bar->widget(), Qt::LeftButton, Qt::NoModifier,
                          QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    }

    std::function<void(const char*)> onCall;
    ui::test::ModalDialogHook dialogs;
};

TEST_F(StatusFeedback, ThePaneHasPaintedItsMessageWhenTheBlockingOpenStarts)
{
    newBuiltApplication({"LD%I0.1", "ST%Q0.1", "END"});
    PaintedText painted(pane(0));
    struct Case {
        const char* what;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"connect, from the toolbar", [this] { clickToolButton(ID_CONNECT); }},
        {"PC => AP, from the menu", [this] { EXPECT_TRUE(frame->runCommand(ID_PC_TO_PLC)); }},
        {"stop, by Ctrl+F5", [this] { QTest::keyClick(frame->mainWindow(), Qt::Key_F5, Qt::ControlModifier); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (session->connectedIndex != -1) session->disconnect();
        frame->m_wndStatusBar.SetPaneText(0, "-");
        ui::test::processEvents();
        ASSERT_EQ(painted.last(), "-");
        std::vector<std::string> atOpen;
        onCall = [&](const char* call) {
            if (std::strcmp(call, "open") == 0) atOpen.push_back(painted.last());
        };
        for (int i = 0; i < 4; ++i) boxes.queueAnswer(IDOK);
        c.run();
        onCall = nullptr;
        boxes.clear();
        ASSERT_EQ(atOpen.size(), 1u) << "the command opened the communication once";
        EXPECT_EQ(atOpen[0], text(7002)) << "what the user saw while the open waited";
    }
}

TEST_F(StatusFeedback, TheTransferBarMovesDuringADownloadAndGoesAfterIt)
{
    EXPECT_TRUE(HasProgressBar(ProgressLoad));
    EXPECT_TRUE(HasProgressBar(ProgressCompare));
    EXPECT_TRUE(HasProgressBar(ProgressOpenComm));
    EXPECT_FALSE(HasProgressBar(ProgressEeprom)) << "its steps wait 100 ms: not for every request";

    newBuiltApplication({"LD%I0.1", "ST%Q0.1", "END"});
    QProgressBar* transfer = progressBar(0);
    ASSERT_NE(transfer, nullptr);
    struct Seen {
        bool eeprom, shown;
        int position;
    };
    std::vector<Seen> sends;
    onCall = [&](const char* call) {
        if (std::strcmp(call, "sendrcv") == 0)
            sends.push_back({HasProgressBar(ProgressEeprom), transfer->isVisible(), transfer->value()});
    };
    boxes.queueAnswer(IDOK);  // overwrite the controller's application
    boxes.queueAnswer(IDNO);  // no protection
    EXPECT_TRUE(frame->runCommand(ID_PC_TO_PLC));
    onCall = nullptr;
    EXPECT_EQ(sim_->seenSub(39), 69) << "the whole image went";
    int moving = 0, last = -1;
    for (const Seen& s : sends) {
        EXPECT_FALSE(s.eeprom);
        if (s.shown && s.position > last) ++moving;
        if (s.shown) last = s.position;
    }
    EXPECT_GE(moving, 68) << "a step after each segment, painted in the status bar";
    EXPECT_EQ(transfer->value(), 138) << "the whole image fills the bar";
    waitForTheUser();
    EXPECT_FALSE(transfer->isVisible()) << "gone once the program waits for the user again";
}

TEST_F(StatusFeedback, TheEepromBarIsRegisteredAroundTheBackupOnly)
{
    // The bar's run to its end after the backup is not waited for here.
    SetProgressSleep([](int) {});
    QProgressBar* eeprom = progressBar(2);
    ASSERT_NE(eeprom, nullptr);
    struct Case {
        const char* what;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"AP => EEPROM, its dialog's button clicked",
         [this] {
             dialogs.queue([](CDialog& d) { QTest::mouseClick(d.button(IDC_EEPROM_OK)->button(), Qt::LeftButton); });
             EXPECT_TRUE(frame->runCommand(ID_PLC_TO_EEPROM));
         }},
        {"EEPROM => AP, the overwrite confirmed",
         [this] {
             boxes.queueAnswer(IDOK);
             EXPECT_TRUE(frame->runCommand(ID_EEPROM_TO_PLC));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int backups = sim_->seenSub(38);
        std::vector<bool> registered;
        bool shown = false;
        onCall = [&](const char* call) {
            if (std::strcmp(call, "sendrcv") == 0) registered.push_back(HasProgressBar(ProgressEeprom));
            shown = shown || eeprom->isVisible();
        };
        c.run();
        onCall = nullptr;
        EXPECT_EQ(sim_->seenSub(38), backups + 1);
        // The backup call reads the application's checksum, then asks for the copy: the last two
        // requests of the command; the identification, the state and the rest go before.
        ASSERT_GE(registered.size(), 3u);
        const std::vector<bool> tail(registered.end() - 2, registered.end());
        EXPECT_EQ(tail, (std::vector<bool>{true, true}));
        for (std::size_t i = 0; i + 2 < registered.size(); ++i) EXPECT_FALSE(registered[i]) << "request " << i;
        EXPECT_TRUE(shown) << "the backup's wait stepped the bar";
        EXPECT_FALSE(HasProgressBar(ProgressEeprom));
        EXPECT_FALSE(eeprom->isVisible());
        EXPECT_EQ(frame->m_wndStatusBar.GetPaneText(0), text(7019));
        boxes.clear();
    }
}

// With MZ_SCREENSHOT_DIR set, writes the pictures of the documentation there.
TEST_F(StatusFeedback, Screenshots)
{
    const char* dir = std::getenv("MZ_SCREENSHOT_DIR");
    if (!dir || !*dir) GTEST_SKIP() << "MZ_SCREENSHOT_DIR not set";
    const std::string out(dir);
    frame->widget()->resize(760, 360);
    newBuiltApplication({"LD%I0.1", "ST%Q0.1", "END"});
    session->setModePane(2);
    ui::test::processEvents();
    // Half the image sent: the bar stands in the message pane, after the message.
    int sends = 0;
    bool saved = false;
    onCall = [&](const char* call) {
        if (std::strcmp(call, "sendrcv") == 0 && ++sends == 40)
            saved = saveTitledPicture(frame->widget(), frame->widget()->windowTitle(), out + "/download-progress.png");
    };
    boxes.queueAnswer(IDOK);
    boxes.queueAnswer(IDNO);
    EXPECT_TRUE(frame->runCommand(ID_PC_TO_PLC));
    onCall = nullptr;
    EXPECT_TRUE(saved);
}

}  // namespace
