/*
 * Starts the whole program in an installation folder made for each test and checks its main frame:
 * menus, status panes, accelerators, timer, editor windows, dialogs and closing. The fixture
 * points the environment at that folder before it builds the application, and takes the
 * application down before the folder goes. The tests drive the frame by commands, messages and key
 * events, then read the public fields of the frame and its session. Some set openCount or an
 * editor flag by hand to reach a state without opening a real application, and put it back before
 * the fixture ends.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "common/vqFindFile.h"
#include "common/vqStatus.h"
#include "common/vqUserProfile.h"
#include "platform/ui/CDC.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/TestHooks.h"
#include "platform/ui/tests/QtApp.h"
#include "tests/support/ScopedEnv.h"
#include "workbench/shell/CMainApp.h"
#include "workbench/shell/CMainFrame.h"
#include "workbench/shell/CMz462Text.h"
#include "workbench/shell/CSessionManager.h"
#include "workbench/shell/ShellIds.h"

namespace {

namespace fs = std::filesystem;

// Empty document, frame and view classes, enough for makeDocTemplate to open an editor window
// without the real editors.
struct TestDoc : CDocument {};
struct TestFrame : CMDIChildWnd {};
struct TestView : CView {
    void OnDraw(CDC*) override {}
};

// Fetches the wording of a message by its number, so the tests compare with the message table and
// hold no copies of its texts.
std::string messageText(long n)
{
    vqStatus s(n);
    return static_cast<const char*>(s.error(0));
}

// A started program in its own installation folder.
struct MainFrameTest : ::testing::Test {
    void SetUp() override
    {
        // The process id and the test's name keep runs side by side out of each other's folders.
        folder = fs::path(MZ_BUILD_DIR) / ("shell_test_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was broken off may have left a folder of the same name, whose settings would
        // change the start.
        fs::remove_all(folder);
        fs::create_directories(folder);
        ::setenv("MZ462WIN", folder.c_str(), 1);
        // Has to stand between setting MZ462WIN and building the application, so that the program
        // looks for its folder anew and does not keep that of an earlier test.
        vqFindFile::resetInstallFolder();
        // Sends the user's settings into the test's folder, so the tests neither read nor change
        // those of the person running them.
        configHome = std::make_unique<mztest::ScopedEnv>("XDG_CONFIG_HOME", (folder / "config").string());
        app = std::make_unique<CMainApp>();
        ASSERT_TRUE(app->InitInstance());
        frame = static_cast<CMainFrame*>(app->m_pMainWnd);
        ASSERT_NE(frame, nullptr);
        ui::test::processEvents();
    }
    void TearDown() override
    {
        // The application goes first, while its folder and environment still stand; the events it
        // leaves behind are then handled before the files are removed.
        app.reset();
        ui::test::processEvents();
        fs::remove_all(folder);
        ::unsetenv("MZ462WIN");
        vqFindFile::resetInstallFolder();
        configHome.reset();
    }
    // The program starts with no templates of its own, so a test that opens an editor calls this
    // first. The resource ids, 131 for ladder and 132 for list, tell afterwards which editor was
    // opened.
    void addEditorTemplates()
    {
        app->AddDocTemplate(makeDocTemplate<TestDoc, TestFrame, TestView>(
            131, "\nLadder\nLadder\n\n\nMz462Win.Document\nLadder Document"));
        app->AddDocTemplate(
            makeDocTemplate<TestDoc, TestFrame, TestView>(132, "\nList\nList\n\n\nMz462Win.Document\nList Document"));
    }
    fs::path folder;
    std::unique_ptr<mztest::ScopedEnv> configHome;
    std::unique_ptr<CMainApp> app;
    CMainFrame* frame = nullptr;
};

TEST_F(MainFrameTest, StartsWithItsTitleMenusAndPanes)
{
    EXPECT_EQ(frame->GetWindowText(), "MZ4-62");
    EXPECT_TRUE(frame->IsWindowVisible());
    EXPECT_EQ(frame->menuTitles(), (std::vector<std::string>{"&Fichier", "&Edition", "&Outils", "&Configuration",
                                                             "&Automate", "&Affichage", "Fe&nêtre", "&?"}));
    // Every command of menu 128 with its text, as the menu resource gives it.
    const std::vector<std::pair<UINT, std::string>> some = {
        {32880, "&Nouveau\tCtrl+N"},
        {32881, "&Ouvrir...\tCtrl+O"},
        {32879, "En&registrer\tCtrl+S"},
        {57607, "Im&primer\tCtrl+P"},
        {57665, "&Quitter\tCtrl+Q"},
        {32910, "&PC  => AP"},
        {32914, "&Déconnecter (mode autonome)"},
        {32917, "&Stop\tCtrl+F5"},
        {59393, "&Barre d'état\tCtrl+M"},
        {57651, "&Mosaïque"},
        {32786, "Bloc &horodateur"},
        {57664, "A propos de MZ4-62Win..."},
    };
    auto commands = frame->menuCommands();
    // Looks up each pair of id and text wherever it stands; the order of the commands is not
    // checked. The total below catches an entry added or lost outside this sample.
    for (const auto& c : some) EXPECT_NE(std::find(commands.begin(), commands.end(), c), commands.end()) << c.second;
    EXPECT_EQ(commands.size(), 74u);

    CStatusBar& bar = frame->m_wndStatusBar;
    ASSERT_EQ(bar.GetCount(), 5);
    EXPECT_EQ(bar.GetItemID(4), 5048u);
    EXPECT_EQ(bar.GetPaneText(4), messageText(7023));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(bar.GetPaneText(i), "") << i;
    // Widths follow the blank indicators: 21 > 17 > 16 > 10.
    EXPECT_GT(bar.paneWidth(2), bar.paneWidth(1));
    EXPECT_GT(bar.paneWidth(1), bar.paneWidth(4));
    EXPECT_GT(bar.paneWidth(4), bar.paneWidth(3));
    // This id matters: the session is polled for timer 2, and a WM_TIMER with another id is passed
    // over.
    EXPECT_EQ(frame->timerId, 2u);
    EXPECT_EQ(frame->TimerInterval(2), 1000);
    EXPECT_EQ(frame->rungPaletteElement, 2);
    EXPECT_EQ(frame->liveValuesChanged, 0);
    EXPECT_EQ(frame->session->frame, frame);
    EXPECT_EQ(frame->session->statusBar, &frame->m_wndStatusBar);
    EXPECT_EQ(frame->session->path[0], '\0');
    EXPECT_EQ(fs::path(frame->session->directory), fs::current_path());
    // Nothing opened at start.
    EXPECT_TRUE(frame->children().empty());
    EXPECT_EQ(app->recentFileCount(), 4u);
    EXPECT_TRUE(app->templates().empty());
}

TEST_F(MainFrameTest, CommandsOfLaterWindowsAreDisabledAndThePlatformsWork)
{
    // The state of every entry in each mode is in CommandsTest; a window not written yet
    // has no command that would run.
    EXPECT_FALSE(frame->commandState(ID_DATA_EDITOR).enabled);
    // The result tells whether a command ran, so a disabled command gives false and does nothing.
    EXPECT_FALSE(frame->runCommand(ID_DATA_EDITOR));
    EXPECT_EQ(frame->commandState(ID_VIEW_STATUS_BAR).checked, 1);
    EXPECT_TRUE(frame->runCommand(ID_VIEW_STATUS_BAR));
    // isHidden gives the bar's own state, whether or not the window around it is on the screen.
    EXPECT_TRUE(frame->mainWindow()->statusBar()->isHidden());
    EXPECT_EQ(frame->commandState(ID_VIEW_STATUS_BAR).checked, 0);
}

TEST_F(MainFrameTest, AcceleratorsRunTheirCommands)
{
    // Qt matches a shortcut in the active window, so the activation has to be processed before the
    // key is sent.
    frame->mainWindow()->activateWindow();
    ui::test::processEvents();
    QTest::keyClick(frame->mainWindow(), Qt::Key_M, Qt::ControlModifier);
    EXPECT_TRUE(frame->mainWindow()->statusBar()->isHidden());
    // The second press brings the bar back, so the key runs the toggle and not a plain hide.
    QTest::keyClick(frame->mainWindow(), Qt::Key_M, Qt::ControlModifier);
    EXPECT_FALSE(frame->mainWindow()->statusBar()->isHidden());
}

TEST_F(MainFrameTest, OnlyItsOwnTimerPolls)
{
    EXPECT_TRUE(ui::test::fireTimer(frame, 2));
    EXPECT_EQ(frame->session->pollCount(), 1);
    // Sent straight to the window with a foreign id; the count has to stay at the 1 that timer 2
    // gave.
    frame->SendMessage(WM_TIMER, 5, 0);
    EXPECT_EQ(frame->session->pollCount(), 1);
}

TEST_F(MainFrameTest, ClosingWithNoApplicationClosesAtOnce)
{
    frame->SendMessage(WM_CLOSE);
    // The window is gone by now, so the check goes through the application and not through the
    // frame pointer.
    EXPECT_EQ(app->m_pMainWnd, nullptr);
}

// The window on the screen, as the user closes it from the program's own event loop: the end of
// the program does not close it a second time while it goes. In a process of its own, as the
// loop's end stays with the process.
TEST_F(MainFrameTest, ClosingTheShownWindowEndsTheProgramOnce)
{
    frame->ShowWindow(SW_SHOW);
    ui::test::processEvents();
    CMainFrame* f = frame;
    CMainApp* program = app.get();
    // The first timer closes the window once the loop is running. If that does not end the loop,
    // the second ends it after five seconds with 1, so the test fails instead of hanging. Exit
    // code 0 needs both a loop that ended with 0 and a cleared main window; _Exit leaves at once,
    // without running the fixture's teardown in the child process.
    EXPECT_EXIT(
        {
            QTimer::singleShot(0, qApp, [f] { f->SendMessage(WM_CLOSE); });
            QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(1); });
            const int ended = QApplication::exec();
            std::_Exit(ended == 0 && program->m_pMainWnd == nullptr ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(MainFrameTest, ClosingWhileTheApplicationStaysOpenKeepsWindowAndTimer)
{
    // The session keeps its application (the user cancelled the save question).
    frame->session->openCount = 1;
    // With openCount at 1 the frame has to ask the session first, and the session does not let its
    // application go. The close is then dropped as a whole: window and timer remain and no action
    // is left pending.
    frame->SendMessage(WM_CLOSE);
    ASSERT_EQ(app->m_pMainWnd, frame);
    EXPECT_TRUE(frame->IsWindow());
    EXPECT_TRUE(frame->HasTimer(2));
    EXPECT_EQ(frame->session->pendingAction, 0);
    // Put back so that the teardown does not meet an application that was never opened.
    frame->session->openCount = 0;
}

TEST_F(MainFrameTest, EditorsOpenOnceThroughTheirTemplatesAndBecomeTheDefault)
{
    addEditorTemplates();
    // The editor commands need an open application; the count alone is enough to enable them here.
    frame->session->openCount = 1;
    frame->updateCommandUI();
    ASSERT_TRUE(frame->commandState(ID_LIST_EDITOR).enabled);
    EXPECT_TRUE(frame->runCommand(ID_LIST_EDITOR));
    EXPECT_TRUE(frame->listEditorOpen);
    ASSERT_EQ(frame->children().size(), 1u);
    EXPECT_EQ(frame->children()[0]->GetWindowText(), messageText(5153));
    EXPECT_EQ(frame->children()[0]->resourceId(), 132u);
    // Open once: the flag makes the command unavailable.
    EXPECT_FALSE(frame->commandState(ID_LIST_EDITOR).enabled);
    // The default of -1 tells a missing key from a stored 0, which stands for the ladder editor.
    vqUserProfile settings("AppDefaults", "mz462.ini", "PATH");
    EXPECT_EQ(settings.getInteger("EditWithList", -1), 1);

    frame->openLadderEditor();
    EXPECT_TRUE(frame->ladderViewOpen);
    EXPECT_EQ(settings.getInteger("EditWithList", -1), 0);

    // The next application opens in the editor opened last.
    frame->ladderViewOpen = frame->listEditorOpen = false;
    // Both flags were just cleared by hand, as a set flag means that the editor is already open.
    // The windows have to be gone too, so that what openDefaultEditor opens is seen alone.
    app->CloseAllDocuments(FALSE);
    ui::test::processEvents();
    EXPECT_TRUE(frame->children().empty());
    // EditWithList was left at 0 by the ladder editor, so the ladder view opens although the list
    // was opened first.
    frame->openDefaultEditor();
    EXPECT_TRUE(frame->ladderViewOpen);
    EXPECT_FALSE(frame->listEditorOpen);
    frame->session->openCount = 0;
}

TEST_F(MainFrameTest, DefaultEditorFollowsTheSettings)
{
    addEditorTemplates();
    struct Case {
        const char* ini;
        bool list, ladder;
    };
    // With no keys the list editor opens. EditWithList=0 turns that to the ladder, and
    // AutoOpenEditor=0 opens neither.
    const Case cases[] = {
        {"", true, false},  // both keys absent
        {"[AppDefaults]\nAutoOpenEditor=1\nEditWithList=0\n", false, true},
        {"[AppDefaults]\nAutoOpenEditor=0\n", false, false},
    };
    const fs::path settings = folder / "config" / "mz462" / "mz462.ini";
    fs::create_directories(settings.parent_path());
    for (const Case& c : cases) {
        // The temporary stream replaces the former case's text and is closed at the end of the
        // statement, so the file is complete before the settings are read.
        std::ofstream(settings) << c.ini;
        frame->listEditorOpen = frame->ladderViewOpen = false;
        frame->openDefaultEditor();
        EXPECT_EQ(frame->listEditorOpen, c.list) << c.ini;
        EXPECT_EQ(frame->ladderViewOpen, c.ladder) << c.ini;
        app->CloseAllDocuments(FALSE);
        ui::test::processEvents();
    }
}

TEST_F(MainFrameTest, AnEditorWithoutTemplateOpensNothing)
{
    // No template was added, so there is nothing to open; the flag has to stay false, or the
    // editor would count as open without a window.
    EXPECT_EQ(frame->openEditor("Config", 3346, &frame->configEditorOpen), nullptr);
    EXPECT_FALSE(frame->configEditorOpen);
}

TEST_F(MainFrameTest, AboutBoxIsModal)
{
    ui::test::ModalDialogHook hook;
    // Queued before the command, because runCommand does not return until the modal box is
    // answered.
    hook.queue([](CDialog& d) { d.button(IDOK)->click(); });
    EXPECT_TRUE(frame->runCommand(ID_APP_ABOUT));
    ASSERT_EQ(hook.runs().size(), 1u);
    EXPECT_EQ(hook.runs()[0].templateId, static_cast<int>(IDD_ABOUTBOX));
    EXPECT_EQ(hook.runs()[0].result, IDOK);
}

TEST_F(MainFrameTest, TextPaneShowsOneBlankUntilSet)
{
    auto* text = new CMz462Text;  // deletes itself with its window
    // Neither the class name nor the caption given here is shown: the pane starts with one blank.
    ASSERT_TRUE(text->Create("whatever", "ignored", WS_CHILD | WS_VISIBLE, CRect(0, 0, 80, 16), frame, 77));
    EXPECT_EQ(text->GetWindowText(), " ");
    text->SetWindowText("RUN");
    EXPECT_EQ(text->GetWindowText(), "RUN");
    EXPECT_EQ(frame->GetDlgItem(77), text);
    text->DestroyWindow();
    EXPECT_EQ(frame->GetDlgItem(77), nullptr);
}

}  // namespace

namespace {

TEST_F(MainFrameTest, ChangeNotificationsGoToTheRegisteredListAndLadderFrames)
{
    addEditorTemplates();
    frame->openListEditor();
    ASSERT_EQ(frame->children().size(), 1u);
    CMDIChildWnd* list = frame->children()[0];
    std::vector<std::pair<WPARAM, LPARAM>> got;
    // The handler writes into the local vector, so it must not be called once the test has
    // returned.
    list->OnMessage(WM_SESSION_NOTIFY, [&](WPARAM w, LPARAM l) {
        got.push_back({w, l});
        return LRESULT(0);
    });
    frame->notifyEditors(1);  // not registered yet: nothing
    EXPECT_TRUE(got.empty());
    frame->listFrame = list;
    frame->notifyEditors(1);
    // The second argument arrives as LPARAM; when it is left out, as in the call before, 0 is
    // sent.
    frame->notifyEditors(4, 1);
    EXPECT_EQ(got, (std::vector<std::pair<WPARAM, LPARAM>>{{1, 0}, {4, 1}}));
    // Unregistered before got goes out of scope, so that no notice sent during the teardown
    // reaches the handler.
    frame->listFrame = nullptr;
}

}  // namespace
