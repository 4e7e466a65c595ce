/*
 * Drives the windowing layer through its own calls and through Qt events, then checks what
 * handlers logged or counted and what the Qt widgets show. LogWnd turns its handler calls into
 * text, so the Window tests can compare both their content and their order. The MdiApp tests build
 * a main frame, menus, key tables and document templates from the small resources defined here,
 * and follow commands from frame or toolbar to view and document. Posted messages and repaints
 * wait for the event loop, so tests call ui::test::processEvents between such an action and its
 * check.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <QPainter>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include "common/vqCodePage.h"
#include "platform/ui/CDC.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/TestHooks.h"
#include "platform/ui/tests/QtApp.h"

namespace {

// Logs its messages as text.
class LogWnd : public CWnd {
public:
    std::vector<std::string> log;
    bool refuseClose = false;
    CRect lastUpdate;

protected:
    // The entry is logged before the decision, so a refused close is counted too. Only the call to
    // the base class lets the window go; skipping it is the whole refusal.
    void OnClose() override
    {
        log.push_back("close");
        if (!refuseClose) CWnd::OnClose();
    }
    void OnTimer(UINT_PTR id) override { log.push_back("timer " + std::to_string(id)); }
    void OnKeyDown(UINT c, UINT, UINT) override { log.push_back("key " + std::to_string(c)); }
    void OnChar(UINT c, UINT, UINT) override { log.push_back("char " + std::to_string(c)); }
    void OnLButtonDown(UINT, CPoint p) override
    {
        log.push_back("down " + std::to_string(p.x) + "," + std::to_string(p.y));
    }
    void OnLButtonUp(UINT, CPoint p) override
    {
        log.push_back("up " + std::to_string(p.x) + "," + std::to_string(p.y));
    }
    void OnLButtonDblClk(UINT, CPoint p) override
    {
        log.push_back("dbl " + std::to_string(p.x) + "," + std::to_string(p.y));
    }
    void OnSetFocus(CWnd*) override { log.push_back("setfocus"); }
    void OnKillFocus(CWnd*) override { log.push_back("killfocus"); }
    void OnPaint() override
    {
        // The paint context has to exist before the update rectangle can be read, as rcPaint
        // belongs to it.
        CPaintDC dc(this);
        lastUpdate = dc.rcPaint;
        log.push_back("paint");
    }
};

struct Window : ::testing::Test {
    // Showing the window can itself cause paint and focus messages. They are run and then wiped
    // here, so each test starts with an empty log.
    void SetUp() override
    {
        ASSERT_TRUE(wnd.Create(nullptr, "w", WS_VISIBLE, CRect(0, 0, 200, 100), nullptr, 5));
        ui::test::processEvents();
        wnd.log.clear();
    }
    LogWnd wnd;
};

TEST_F(Window, SentMessagesRunAtOncePostedOnesLater)
{
    // The handler's result of 7 is what SendMessage must hand back to its caller, which proves
    // that the call went through the handler and did not merely queue.
    wnd.OnMessage(WM_SESSION_NOTIFY, [this](WPARAM w, LPARAM l) {
        wnd.log.push_back("notify " + std::to_string(w) + " " + std::to_string(l));
        return LRESULT(7);
    });
    EXPECT_EQ(wnd.SendMessage(WM_SESSION_NOTIFY, 1, 0), 7);
    EXPECT_TRUE(wnd.PostMessage(WM_SESSION_NOTIFY, 4, 1));
    // The posted message must not show up yet, although PostMessage has already reported success.
    EXPECT_EQ(wnd.log, std::vector<std::string>{"notify 1 0"});
    ui::test::processEvents();
    EXPECT_EQ(wnd.log, (std::vector<std::string>{"notify 1 0", "notify 4 1"}));
}

TEST_F(Window, CloseCanBeRefused)
{
    wnd.refuseClose = true;
    wnd.SendMessage(WM_CLOSE);
    EXPECT_TRUE(wnd.IsWindow());
    wnd.widget()->close();  // the window manager's close goes the same way
    EXPECT_TRUE(wnd.IsWindow());
    wnd.refuseClose = false;
    wnd.SendMessage(WM_CLOSE);
    EXPECT_FALSE(wnd.IsWindow());
    std::vector<std::string> closes;
    for (const auto& s : wnd.log)
        if (s == "close") closes.push_back(s);
    // Two refused closes, one from the message and one from the widget, plus the accepted one. The
    // log can still be read because the CWnd object outlives its window.
    EXPECT_EQ(closes.size(), 3u);
}

TEST_F(Window, TimersByIdAndTheHook)
{
    EXPECT_EQ(wnd.SetTimer(2, 1000), 2u);
    EXPECT_EQ(wnd.TimerInterval(2), 1000);
    // The hook runs the timer's handler at once, so the test need not wait for the interval. It
    // reports false for an id that has no timer, as with 3 here and with 2 once it is killed.
    EXPECT_TRUE(ui::test::fireTimer(&wnd, 2));
    EXPECT_FALSE(ui::test::fireTimer(&wnd, 3));
    EXPECT_TRUE(wnd.KillTimer(2));
    // A second kill of the same id reports false, because the first one removed the timer.
    EXPECT_FALSE(wnd.KillTimer(2));
    EXPECT_FALSE(ui::test::fireTimer(&wnd, 2));
    EXPECT_EQ(wnd.log, std::vector<std::string>{"timer 2"});
}

TEST_F(Window, KeysComeBeforeTheirCharactersAndMouseInClientCoordinates)
{
    QTest::keyClick(wnd.widget(), Qt::Key_A);
    QTest::keyClick(wnd.widget(), Qt::Key_Left);
    QTest::mouseClick(wnd.widget(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 20));
    QTest::mouseDClick(wnd.widget(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 4));
    std::vector<std::string> keys;
    // Focus and paint entries depend on when the desktop activates and exposes the window, so they
    // are left out before the order of the input is compared.
    for (const auto& s : wnd.log)
        if (s != "setfocus" && s != "killfocus" && s != "paint") keys.push_back(s);
    ASSERT_GE(keys.size(), 6u);
    // The key message carries the key code and the character message the typed character: A
    // without Shift gives 65 and then 97. The Left key gives 37 and no character.
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 5),
              (std::vector<std::string>{"key 65", "char 97", "key 37", "down 10,20", "up 10,20"}));
    // The double click is searched for, not expected at a fixed place, since QTest sends ordinary
    // presses and releases along with it.
    EXPECT_NE(std::find(keys.begin() + 5, keys.end(), "dbl 3,4"), keys.end());
}

// Each key with the text the desktop's platform gives it: keys that move or edit and the
// function keys give only their key message; Backspace, Tab, Enter and Escape give their
// character too.
TEST_F(Window, OnlyKeysThatTypeGiveCharacters)
{
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* text;
        std::vector<std::string> messages;
    } cases[] = {
        {Qt::Key_Delete, Qt::NoModifier, "\x7f", {"key 46"}},
        {Qt::Key_Insert, Qt::NoModifier, "", {"key 45"}},
        {Qt::Key_Left, Qt::NoModifier, "", {"key 37"}},
        {Qt::Key_Home, Qt::NoModifier, "", {"key 36"}},
        {Qt::Key_PageDown, Qt::NoModifier, "", {"key 34"}},
        {Qt::Key_F2, Qt::NoModifier, "", {"key 113"}},
        {Qt::Key_Backspace, Qt::NoModifier, "\b", {"key 8", "char 8"}},
        {Qt::Key_Tab, Qt::NoModifier, "\t", {"key 9", "char 9"}},
        {Qt::Key_Return, Qt::NoModifier, "\r", {"key 13", "char 13"}},
        {Qt::Key_Return, Qt::ControlModifier, "\r", {"key 13", "char 10"}},  // a line feed
        {Qt::Key_Escape, Qt::NoModifier, "\x1b", {"key 27", "char 27"}},
    };
    for (const auto& c : cases) {
        // Each row is compared with the whole log, so entries of the row before must be gone.
        wnd.log.clear();
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, QString::fromLatin1(c.text));
        // sendEvent calls the widget directly and returns when the handlers have run, so the log
        // can be checked without processing events.
        QApplication::sendEvent(wnd.widget(), &press);
        EXPECT_EQ(wnd.log, c.messages) << c.key;
    }
}

TEST_F(Window, ChineseCharactersArriveAsTheirTwoBytes)
{
    // The event carries text but key 0, as text without a key of its own does. Only character
    // messages are expected, with no key entry before them.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8("中"));
    QApplication::sendEvent(wnd.widget(), &press);
    std::string bytes = vqCodePage::fromUtf8("中");
    ASSERT_EQ(bytes.size(), 2u);
    // The casts keep bytes above 0x7F positive. Where char is signed, the first byte, 0xD6, would
    // otherwise be written as -42 and not as 214.
    EXPECT_EQ(wnd.log, (std::vector<std::string>{"char " + std::to_string(static_cast<unsigned char>(bytes[0])),
                                                 "char " + std::to_string(static_cast<unsigned char>(bytes[1]))}));
}

TEST_F(Window, PaintSeesTheInvalidatedRectangle)
{
    CRect r(10, 10, 30, 20);
    wnd.InvalidateRect(&r);
    // Invalidating only marks the area and the paint comes with the events below, so clearing the
    // log here does not lose it.
    wnd.log.clear();
    ui::test::processEvents();
    ASSERT_FALSE(wnd.log.empty());
    // Just the last entry is checked, which leaves room for other messages before the paint.
    EXPECT_EQ(wnd.log.back(), "paint");
    EXPECT_EQ(wnd.lastUpdate, r);
}

TEST_F(Window, CaretAndCapture)
{
    wnd.CreateSolidCaret(2, 13);
    // A new caret starts hidden. Its position can be set in that state and is kept when it is
    // shown.
    EXPECT_FALSE(wnd.IsCaretShown());
    wnd.SetCaretPos(CPoint(48, 14));
    wnd.ShowCaret();
    EXPECT_TRUE(wnd.IsCaretShown());
    EXPECT_EQ(wnd.GetCaretPos(), CPoint(48, 14));
    wnd.HideCaret();
    EXPECT_FALSE(wnd.IsCaretShown());

    wnd.SetCapture();
    // The capture is asked of the class, not of a window: one window holds it for the whole
    // program, and null means that none does.
    EXPECT_EQ(CWnd::GetCapture(), &wnd);
    EXPECT_TRUE(CWnd::ReleaseCapture());
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
}

TEST_F(Window, TextCrossesTheBoundaryAsCodePage936)
{
    // GetWindowText must return these code page bytes, while the Qt title holds the same text as
    // Unicode. Comparing both sides catches a conversion missing in either direction.
    std::string chinese = vqCodePage::fromUtf8("梯形图查看器");
    wnd.SetWindowText(chinese.c_str());
    EXPECT_EQ(wnd.widget()->windowTitle(), QString::fromUtf8("梯形图查看器"));
    EXPECT_EQ(wnd.GetWindowText(), chinese);
    // A character the code page lacks comes back as "?".
    wnd.widget()->setWindowTitle(QString::fromUtf8("a\xF0\x9F\x98\x80"
                                                   "b"));
    EXPECT_EQ(wnd.GetWindowText(), "a?b");
    // The Utf8 type picks the overload that takes the text as UTF-8. Read as code page 936, the
    // two bytes of the accented letter would turn into one Chinese character.
    wnd.SetWindowText(ui::Utf8("Sélection"));
    EXPECT_EQ(wnd.widget()->windowTitle(), QString::fromUtf8("Sélection"));
}

TEST_F(Window, ScrollBarsTakeTheirRoomFromTheClientArea)
{
    CRect before;
    wnd.GetClientRect(&before);
    wnd.SetScrollRange(SB_VERT, 1, 40);
    wnd.SetScrollPos(SB_VERT, 12);
    wnd.ShowScrollBar(SB_VERT, TRUE);
    CRect after;
    wnd.GetClientRect(&after);
    // A vertical bar costs width only; the height has to stay as it was.
    EXPECT_LT(after.Width(), before.Width());
    EXPECT_EQ(after.Height(), before.Height());
    EXPECT_EQ(wnd.GetScrollPos(SB_VERT), 12);
    // SetScrollPos returns the position before the call, hence 12. The new one is held within the
    // range 1 to 40, so 99 ends up as 40.
    EXPECT_EQ(wnd.SetScrollPos(SB_VERT, 99), 12);
    EXPECT_EQ(wnd.GetScrollPos(SB_VERT), 40);
}

}  // namespace

#include "platform/ui/DocView.h"
#include "platform/ui/Resources.h"

namespace {

// Takes command 41 and counts its runs. It has no update handler for it, yet the command can be
// run and its toolbar button works once a document is open.
struct NoteDoc : CDocument {
    NoteDoc()
    {
        OnCommandId(41, [this] { ++saved; });
    }
    int saved = 0;
};
struct NoteFrame : CMDIChildWnd {};
// Takes command 40 with both kinds of handler: the update handler sets the state that menus and
// toolbars show, and the command handler counts the runs.
struct NoteView : CView {
    NoteView()
    {
        OnUpdateCommandUI(40, [](CCmdUI* ui) {
            ui->Enable(TRUE);
            ui->SetCheck(1);
        });
        OnCommandId(40, [this] { ++copies; });
    }
    void OnDraw(CDC* dc) override { dc->TextOut(0, 0, std::string("x")); }
    int copies = 0;
};

const MenuResource frameMenu = {
    700, {MenuItem::sub("&Fichier", {MenuItem::item("&Copier\tCtrl+C", 40), MenuItem::item("&Quitter", ID_APP_EXIT)})}};
const MenuResource childMenu = {
    701, {MenuItem::sub("&Edition", {MenuItem::item("&Copier\tCtrl+C", 40), MenuItem::item("&Enregistrer", 41)})}};
// Both tables bind Ctrl+C, here to 40 and in the child's table to 41, so the command found tells
// which table answered. Ctrl+Q is in this one alone and shows the fall back to the frame.
const AccelTable frameKeys = {700, {{FVIRTKEY | FCONTROL, 'C', 40}, {FVIRTKEY | FCONTROL, 'Q', ID_APP_EXIT}}};
const AccelTable childKeys = {701, {{FVIRTKEY | FCONTROL, 'C', 41}, {FVIRTKEY, VK_DELETE, 42}}};

// A view that takes Delete itself; its frame's table (702) has no such key.
struct KeyView : CView {
    void OnDraw(CDC*) override {}
    void OnKeyDown(UINT key, UINT, UINT) override { keys.push_back(key); }
    std::vector<UINT> keys;
};
const MenuResource keyMenu = {702, {MenuItem::sub("&Edition", {MenuItem::item("&Copier", 40)})}};
const AccelTable keyKeys = {702, {{FVIRTKEY | FCONTROL, 'C', 40}}};

struct MdiApp : ::testing::Test {
    // The resources are registered first, so that number 700 is known when LoadFrame asks for it
    // and 701 when a child is opened.
    void SetUp() override
    {
        ui::registerMenu(&frameMenu);
        ui::registerMenu(&childMenu);
        ui::registerAccelerators(&frameKeys);
        ui::registerAccelerators(&childKeys);
        main = new CMDIFrameWnd;
        ASSERT_TRUE(main->LoadFrame(700));
        app.m_pMainWnd = main;
        main->ShowWindow(SW_SHOW);
        // The text is a list of fields separated by line breaks. The document name in it, "Note",
        // also begins the titles of new documents: the first is "Note1".
        app.AddDocTemplate(makeDocTemplate<NoteDoc, NoteFrame, NoteView>(701, "\nNote\nNote\n"));
    }
    void TearDown() override
    {
        // Documents and their child windows go first, and pending events are run while the main
        // frame still exists. The frame object is deleted here even when a test has already closed
        // its window.
        app.CloseAllDocuments(TRUE);
        ui::test::processEvents();
        delete main;
    }
    CWinApp app{"test"};
    CMDIFrameWnd* main = nullptr;
};

TEST_F(MdiApp, CommandsGoToTheActiveViewAndItsDocumentAndMenusFollowTheChild)
{
    // No view: its commands are unavailable.
    EXPECT_FALSE(main->commandState(40).enabled);
    std::string name;
    app.templates()[0]->GetDocString(name, CDocTemplate::docName);
    EXPECT_EQ(name, "Note");
    CDocument* doc = app.templates()[0]->OpenDocumentFile(nullptr);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetTitle(), "Note1");
    ui::test::processEvents();
    ASSERT_EQ(main->children().size(), 1u);
    EXPECT_EQ(main->MDIGetActive(), main->children()[0]);
    // With a child active the main frame shows the child's menu, number 701, in place of its own.
    EXPECT_EQ(main->menuTitles(), std::vector<std::string>{"&Edition"});
    CCmdUI copy = main->commandState(40);
    EXPECT_TRUE(copy.enabled);
    EXPECT_EQ(copy.checked, 1);
    // Command 40 is handled by the view and 41 by its document, so these two calls cover both
    // stops on the route from the frame.
    EXPECT_TRUE(main->runCommand(40));
    EXPECT_TRUE(main->runCommand(41));
    EXPECT_EQ(static_cast<NoteView*>(main->GetActiveView())->copies, 1);
    EXPECT_EQ(static_cast<NoteDoc*>(doc)->saved, 1);
    // The child's table wins over the frame's for the same key.
    EXPECT_EQ(main->acceleratorCommand(FCONTROL, 'C'), 41u);
    EXPECT_EQ(main->acceleratorCommand(FCONTROL, 'Q'), static_cast<UINT>(ID_APP_EXIT));
    doc->SetTitle("Editeur");
    EXPECT_EQ(main->children()[0]->GetWindowText(), "Editeur");

    // Closing the child deletes its view and, with the last view, the document.
    main->children()[0]->SendMessage(WM_CLOSE);
    ui::test::processEvents();
    EXPECT_TRUE(main->children().empty());
    EXPECT_TRUE(app.templates()[0]->documents().empty());
    // With the last child gone the frame's own menu and key table are in force again, so Ctrl+C
    // means 40 once more.
    EXPECT_EQ(main->menuTitles(), std::vector<std::string>{"&Fichier"});
    EXPECT_EQ(main->acceleratorCommand(FCONTROL, 'C'), 40u);
}

TEST_F(MdiApp, AKeyOfAnotherChildsTableReachesTheFocusedView)
{
    ui::registerMenu(&keyMenu);
    ui::registerAccelerators(&keyKeys);
    app.AddDocTemplate(makeDocTemplate<NoteDoc, NoteFrame, KeyView>(702, "\nKeys\nKeys\n"));
    // The note child's table makes Delete a shortcut of the whole main window.
    ASSERT_NE(app.templates()[0]->OpenDocumentFile(nullptr), nullptr);
    // The second child becomes the active one while the first stays open, so the Delete entry of
    // table 701 exists but must not catch the key.
    ASSERT_NE(app.templates()[1]->OpenDocumentFile(nullptr), nullptr);
    ui::test::processEvents();
    auto* view = dynamic_cast<KeyView*>(main->GetActiveView());
    ASSERT_NE(view, nullptr);
    main->widget()->activateWindow();
    view->SetFocus();
    ui::test::processEvents();
    // Without the focus on the view the key click would prove nothing about the tables, so the
    // test stops here if the focus did not arrive.
    ASSERT_EQ(QApplication::focusWidget(), view->widget());
    QTest::keyClick(view->widget(), Qt::Key_Delete);
    ui::test::processEvents();
    EXPECT_EQ(view->keys, std::vector<UINT>{UINT(VK_DELETE)});
}

TEST_F(MdiApp, ExitClosesTheMainFrameEvenWithAChildActive)
{
    app.templates()[0]->OpenDocumentFile(nullptr);
    ASSERT_NE(main->MDIGetActive(), nullptr);
    EXPECT_TRUE(main->runCommand(ID_APP_EXIT));
    // Only the window is gone; the frame object remains for TearDown to delete.
    EXPECT_FALSE(main->IsWindow());
}

TEST_F(MdiApp, CascadeTileAndCloseAll)
{
    app.templates()[0]->OpenDocumentFile(nullptr);
    app.templates()[0]->OpenDocumentFile(nullptr);
    ASSERT_EQ(main->children().size(), 2u);
    EXPECT_TRUE(main->runCommand(ID_WINDOW_CASCADE));
    EXPECT_TRUE(main->runCommand(ID_WINDOW_TILE_HORZ));
    app.CloseAllDocuments(FALSE);
    ui::test::processEvents();
    EXPECT_TRUE(main->children().empty());
}

}  // namespace

#include "platform/ui/CToolBar.h"

namespace {

TEST_F(MdiApp, ToolbarButtonsFollowTheCommandsAndRunThem)
{
    CToolBar bar;
    ASSERT_TRUE(bar.Create(main));
    const UINT ids[] = {40, ID_SEPARATOR, 41, 99};
    bar.SetButtons(ids, 4);
    // The strip holds one 16 pixel picture for each of the three real buttons, 48 pixels in all.
    // The separator has none.
    QImage well(16 * 3, 15, QImage::Format_RGB32);
    well.fill(Qt::red);
    bar.SetBitmap(well);
    ASSERT_EQ(bar.GetCount(), 4);
    CRect r0, r1, r2;
    bar.GetItemRect(0, &r0);
    bar.GetItemRect(1, &r1);
    bar.GetItemRect(2, &r2);
    // A button is 7 pixels wider than its 16 pixel picture.
    EXPECT_EQ(r0.Width(), 23);
    EXPECT_EQ(r1.left, r0.right);
    EXPECT_EQ(r2.left, r1.right);
    // Separators count in the index, so 41 is item 2 although it is the second real button.
    EXPECT_EQ(bar.CommandToIndex(41), 2);
    EXPECT_EQ(bar.HitTest(CPoint(r2.left + 3, r2.top + 3)), 2);
    EXPECT_EQ(bar.HitTest(CPoint(r1.left + 1, r1.top + 3)), -1) << "separator";

    // No view: 40 and 41 have no handler, nothing handles 99.
    main->updateCommandUI();
    EXPECT_TRUE(bar.GetButtonStyle(0) & TBBS_DISABLED);
    CDocument* doc = app.templates()[0]->OpenDocumentFile(nullptr);
    ASSERT_NE(doc, nullptr);
    ui::test::processEvents();
    main->updateCommandUI();
    EXPECT_FALSE(bar.GetButtonStyle(0) & TBBS_DISABLED);
    EXPECT_TRUE(bar.GetButtonStyle(0) & TBBS_CHECKED);
    // Nothing handles 99 even with a view and a document, so its button stays disabled.
    EXPECT_TRUE(bar.GetButtonStyle(3) & TBBS_DISABLED);

    // A click released over the button runs its command.
    QPoint at(r2.left + 5, r2.top + 5);
    QTest::mousePress(bar.widget(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(bar.widget(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(static_cast<NoteDoc*>(doc)->saved, 1);
    // Released elsewhere: nothing.
    QTest::mousePress(bar.widget(), Qt::LeftButton, Qt::NoModifier, at);
    // The release lands on button 0, so neither the pressed command nor the one under the mouse
    // may run; the count of saves stays at 1.
    QTest::mouseRelease(bar.widget(), Qt::LeftButton, Qt::NoModifier, QPoint(r0.left + 2, r0.top + 2));
    EXPECT_EQ(static_cast<NoteDoc*>(doc)->saved, 1);
    // A disabled button does not take the press.
    CRect r3;
    bar.GetItemRect(3, &r3);
    QTest::mouseClick(bar.widget(), Qt::LeftButton, Qt::NoModifier, QPoint(r3.left + 3, r3.top + 3));
    // A press that was taken would have left the mouse captured by the bar at least until its
    // release.
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
}

TEST_F(MdiApp, ChildFramesCarryTheirOwnBars)
{
    CDocument* doc = app.templates()[0]->OpenDocumentFile(nullptr);
    ASSERT_NE(doc, nullptr);
    CMDIChildWnd* child = main->children().at(0);
    auto* bar = new CToolBar;  // lives as long as the test; the frame's widget owns its window
    ASSERT_TRUE(bar->Create(child));
    const UINT ids[] = {40};
    bar->SetButtons(ids, 1);
    // A child frame updates the bars created on it by its own call; the main frame's update is not
    // used here.
    child->updateBars();
    EXPECT_FALSE(bar->GetButtonStyle(0) & TBBS_DISABLED);
    EXPECT_EQ(child->GetActiveView()->GetParentFrame(), child);
    delete bar;
    child->updateBars();  // a bar that is gone is skipped
}

}  // namespace

namespace {

struct BigView : CScrollView {
    BigView() = default;
    void OnDraw(CDC* dc) override
    {
        // Maps the drawing origin through the painter's transform, which shows how far the view
        // moved it before drawing. Without a painter the origin counts as unmoved.
        lastOrigin = dc->painter() ? dc->painter()->transform().map(QPoint(0, 0)) : QPoint();
        ++draws;
    }
    QPoint lastOrigin;
    int draws = 0;
    using CScrollView::OnVScroll;
};

TEST(ScrollView, ScrollsItsDrawingByTheBars)
{
    BigView view;
    ASSERT_TRUE(view.Create(nullptr, "v", WS_VISIBLE, CRect(0, 0, 200, 100), nullptr, 1));
    ui::test::processEvents();
    // The sizes are the whole drawing, one page and one line. A line down therefore gives 10, and
    // a page down from there gives 10 + 90 = 100.
    view.SetScrollSizes(CSize(1000, 1000), CSize(0, 90), CSize(0, 10));
    EXPECT_TRUE(view.IsScrollBarShown(SB_VERT));
    EXPECT_TRUE(view.IsScrollBarShown(SB_HORZ));
    view.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), 0);
    EXPECT_EQ(view.GetScrollPosition(), CPoint(0, 10));
    view.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_PAGEDOWN, 0), 0);
    EXPECT_EQ(view.GetScrollPosition().y, 100);
    view.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_BOTTOM, 0), 0);
    CRect c;
    view.GetClientRect(&c);
    // The furthest position leaves the last part of the drawing in view. The client height is read
    // after the bars have appeared, since the horizontal bar takes some of it.
    EXPECT_EQ(view.GetScrollPosition().y, 1000 - c.Height());
    view.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 5000), 0);
    EXPECT_EQ(view.GetScrollPosition().y, 1000 - c.Height()) << "kept within the range";
    view.ScrollToPosition(CPoint(30, 40));
    ui::test::processEvents();
    EXPECT_GT(view.draws, 0);
    // Scrolling to (30, 40) moves the drawing the opposite way, so its origin lies left of and
    // above the client area.
    EXPECT_EQ(view.lastOrigin, QPoint(-30, -40));
    // Small enough to fit: no bars, back at the origin.
    view.SetScrollSizes(CSize(50, 50));
    EXPECT_FALSE(view.IsScrollBarShown(SB_VERT));
    EXPECT_EQ(view.GetScrollPosition(), CPoint(0, 0));
}

TEST(WindowLife, PostedMessagesToAWindowThatIsGoneAreDropped)
{
    auto* gone = new LogWnd;
    ASSERT_TRUE(gone->Create(nullptr, "w", WS_VISIBLE, CRect(0, 0, 10, 10), nullptr, 1));
    EXPECT_TRUE(gone->PostMessage(WM_TIMER, 9, 0));
    delete gone;
    // The new window may be given the address of the deleted one. If messages were matched by
    // address alone, "timer 9" could turn up in this log.
    LogWnd other;
    ASSERT_TRUE(other.Create(nullptr, "o", 0, CRect(0, 0, 10, 10), nullptr, 2));
    EXPECT_TRUE(other.PostMessage(WM_TIMER, 4, 0));
    ui::test::processEvents();
    EXPECT_EQ(other.log, std::vector<std::string>{"timer 4"});
}

}  // namespace

namespace {

// Refuses its own creation by returning -1, and deletes itself at the end of a window's life as a
// frame that owns itself does.
struct RefusingFrame : CFrameWnd {
    int OnCreate() override { return -1; }
    void PostNcDestroy() override { delete this; }
};

TEST(WindowLife, AWindowWhoseCreationFailsStaysTheCallersToDelete)
{
    auto* frame = new RefusingFrame;
    EXPECT_FALSE(frame->LoadFrame(700));
    // Were PostNcDestroy run for the failed creation, the frame would already be deleted here and
    // the delete below would be a second one.
    EXPECT_FALSE(frame->IsWindow());
    delete frame;  // once: the failed creation did not delete it
}

}  // namespace

#include "platform/ui/Controls.h"

namespace {

TEST_F(Window, ControlsMadeByCodeTellTheirParent)
{
    std::vector<std::string> got;
    wnd.OnNotify(31, EN_CHANGE, [&] { got.push_back("change"); });
    wnd.OnNotify(31, EN_KILLFOCUS, [&] { got.push_back("killfocus"); });
    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | ES_UPPERCASE, CRect(4, 4, 84, 24), &wnd, 31));
    EXPECT_FALSE(edit.Create(WS_CHILD, CRect(), &wnd, 32)) << "made once";
    EXPECT_EQ(wnd.GetDlgItem(31), &edit);
    // Four characters typed one by one give four change notifications, and the uppercase style
    // turns each into its capital before the text is read.
    edit.userType("mw10");
    EXPECT_EQ(edit.GetWindowText(), "MW10");
    // The rectangle given to Create excludes its right and bottom edges: from 4 to 84 and from 4
    // to 24 makes 80 by 20.
    EXPECT_EQ(edit.widget()->geometry(), QRect(4, 4, 80, 20));
    EXPECT_EQ(got, (std::vector<std::string>{"change", "change", "change", "change"}));
}

const ToolBarResource headerBar = {208, 16, 15, {40, ID_SEPARATOR, 41}};

TEST_F(MdiApp, ToolbarsLoadFromTheirResource)
{
    ui::registerToolBar(&headerBar);
    // Two pictures of 16 pixels for three items, again none for the separator.
    QImage well(32, 15, QImage::Format_RGB32);
    well.fill(Qt::blue);
    ui::registerBitmap(208, well);
    CToolBar bar;
    ASSERT_TRUE(bar.Create(main));
    ASSERT_TRUE(bar.LoadToolBar(208));
    EXPECT_EQ(bar.GetCount(), 3);
    EXPECT_EQ(bar.buttonSize(), CSize(23, 22));
    EXPECT_EQ(bar.bitmap().width(), 32);
    EXPECT_EQ(bar.GetButtonStyle(1), static_cast<UINT>(TBBS_SEPARATOR));
    UINT id, style;
    int image;
    bar.GetButtonInfo(2, id, style, image);
    EXPECT_EQ(id, 41u);
    // Picture numbers skip the separator: 41 is item 2 but uses picture 1.
    EXPECT_EQ(image, 1);
    // No toolbar is registered under 209, so loading it must report failure.
    EXPECT_FALSE(bar.LoadToolBar(209));
}

}  // namespace
