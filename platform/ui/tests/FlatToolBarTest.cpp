// The flat toolbar: its looks by button state, hot tracking, embedded windows, and the Alt
// drag that moves, copies across and deletes buttons under the parent's approval.
#include <algorithm>
#include <functional>
#include <cstdlib>
#include <string>
#include <vector>

#include <QImage>
#include <QPointer>
#include <gtest/gtest.h>

#include "platform/ui/CDC.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DocView.h"
#include "platform/ui/FlatToolBar.h"
#include "platform/ui/TestHooks.h"
#include "platform/ui/tests/QtApp.h"

namespace {

// A bar whose cursor is where the test puts it.
class TestBar : public CToolBarEx {
public:
    // Starts far from the bar, so no button counts as under the cursor until a test says so.
    CPoint cursor{-1000, -1000};  // screen
    // Takes client coordinates and stores screen ones, so the bar must already have its window and
    // its final position.
    void cursorAtClient(CPoint p)
    {
        ClientToScreen(&p);
        cursor = p;
    }

protected:
    // Replaces the real mouse position, which keeps the results independent of where the pointer
    // happens to be.
    CPoint cursorPos() const override { return cursor; }
};

// A pane that deletes itself with its window, as the package's text pane does.
class SelfDeletingPane : public CWnd {
public:
    // The flag must outlive the pane, because the destructor writes through the pointer.
    explicit SelfDeletingPane(bool* deleted) : deleted_(deleted) {}
    ~SelfDeletingPane() override { *deleted_ = true; }

protected:
    // The object ends with its window, so it has to be created with new and nobody else may delete
    // it.
    void PostNcDestroy() override { delete this; }

private:
    bool* deleted_;
};

// A frame whose answer to the toolbar queries the test chooses; it logs each query.
struct BarFrame : ::testing::Test {
    void SetUp() override
    {
        frame = new CFrameWnd;
        ASSERT_TRUE(frame->LoadFrame(790));
        // The common header is read first because its code decides which larger structure the
        // pointer really addresses. Whatever is not custom draw is taken as a toolbar query,
        // logged and answered from approve.
        frame->OnMessage(WM_NOTIFY, [this](WPARAM, LPARAM l) -> LRESULT {
            const auto* head = reinterpret_cast<const NMHDR*>(l);
            if (head->code == NM_CUSTOMDRAW)
                return drawAnswer ? drawAnswer(*reinterpret_cast<const NMCUSTOMDRAW*>(l)) : 0;
            const auto* nm = reinterpret_cast<const TBNOTIFY*>(l);
            queries.push_back({nm->hdr.code, nm->iItem});
            return approve ? 1 : 0;
        });
        for (UINT id : {101u, 102u, 103u, 104u, 201u, 202u}) frame->OnCommandId(id, [this, id] { ran.push_back(id); });
        frame->widget()->resize(600, 300);
        frame->ShowWindow(SW_SHOW);
        ASSERT_TRUE(a.Create(frame, WS_CHILD | WS_VISIBLE | CCS_ADJUSTABLE, 0xE800));
        ASSERT_TRUE(b.Create(frame, WS_CHILD | WS_VISIBLE | CCS_ADJUSTABLE, 0xE801));
        const UINT ia[] = {101, 102, 103, 104}, ib[] = {201, 202};
        a.SetButtons(ia, 4);
        b.SetButtons(ib, 2);
        // Six images of 16 by 15 pixels side by side. Bar b gets the first two, 32 pixels wide,
        // one for each of its buttons.
        QImage well(6 * 16, 15, QImage::Format_RGB32);
        well.fill(QColor(0, 0, 128));
        a.SetBitmap(well);
        b.SetBitmap(well.copy(0, 0, 32, 15));
        // Lets the frame lay out its bars, since the tests convert points between the two and need
        // them in place.
        ui::test::processEvents();
    }
    void TearDown() override
    {
        // The window goes first, then the pending events are run while the frame object still
        // exists, and only then is the object deleted. The bars are members of the fixture and
        // outlive this.
        frame->DestroyWindow();
        ui::test::processEvents();
        delete frame;
    }
    // Lists the command ids from left to right, with 0 for a separator, so a whole bar compares as
    // one vector.
    std::vector<UINT> ids(const CToolBarEx& bar) const
    {
        std::vector<UINT> out;
        for (int i = 0; i < bar.GetCount(); ++i)
            out.push_back(bar.GetButtonStyle(i) & TBBS_SEPARATOR ? 0 : bar.GetItemID(i));
        return out;
    }
    // A point 3 pixels inside the left or right edge of a button, at mid height. The half matters
    // because a drop decides by it where the button goes.
    CPoint at(const CToolBarEx& bar, int index, bool rightHalf) const
    {
        CRect r;
        bar.GetItemRect(index, &r);
        return CPoint(rightHalf ? r.right - 3 : r.left + 3, (r.top + r.bottom) / 2);
    }
    // A point of bar a's client for a point of another bar's client.
    CPoint inA(const CToolBarEx& other, CPoint p) const
    {
        other.ClientToScreen(&p);
        a.ScreenToClient(&p);
        return p;
    }
    // Each coordinate is cut to 16 bits, so a negative one, as a point left of or above the bar
    // has, does not spill into the other half: -1 travels as 0xFFFF.
    static LPARAM lp(CPoint p)
    {
        return MAKELPARAM(static_cast<unsigned>(p.x & 0xFFFF), static_cast<unsigned>(p.y & 0xFFFF));
    }
    // Plays a whole drag with one move straight to the target. With escape the drag is cancelled
    // before the button is released, so the release that still follows must change nothing.
    void altDrag(CPoint from, CPoint to, bool escape = false)
    {
        a.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON | MK_ALT, lp(from));
        a.SendMessage(WM_MOUSEMOVE, MK_LBUTTON | MK_ALT, lp(to));
        if (escape) a.SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
        a.SendMessage(WM_LBUTTONUP, MK_ALT, lp(to));
    }

    CFrameWnd* frame = nullptr;
    TestBar a, b;
    bool approve = true;
    // Notification code and button index of each query, in the order they came.
    std::vector<std::pair<int, int>> queries;
    // While this is empty the frame answers 0 to custom draw.
    std::function<LRESULT(const NMCUSTOMDRAW&)> drawAnswer;
    // Command ids in the order they were run, which shows whether a click took effect.
    std::vector<UINT> ran;
};

// ---- Looks ----

struct LookCase {
    const char* name;
    UINT style;
    bool hot;
    COLORREF background;
    bool raised;  // highlight on the top edge
    bool sunken;  // shadow on the top edge
};

TEST_F(BarFrame, ButtonLooksFollowTheirStateAndTheCursor)
{
    // A checked button is light at rest and takes the face colour under the cursor, but stays
    // sunken in both. A disabled one gets no edge even when hot.
    const LookCase cases[] = {
        {"plain", TBBS_BUTTON, false, CToolBarEx::kFace, false, false},
        {"plain hot", TBBS_BUTTON, true, CToolBarEx::kFace, true, false},
        {"checked", TBBS_CHECKED, false, CToolBarEx::kLight, false, true},
        {"checked hot", TBBS_CHECKED, true, CToolBarEx::kFace, false, true},
        {"disabled hot", TBBS_DISABLED, true, CToolBarEx::kFace, false, false},
    };
    for (const LookCase& c : cases) {
        SCOPED_TRACE(c.name);
        a.SetButtonStyle(1, c.style);
        CRect r;
        a.GetItemRect(1, &r);
        // The cursor is moved before painting because the look depends on it; (-50, -50) lies
        // outside the bar.
        a.cursorAtClient(c.hot ? CPoint(r.left + 4, r.top + 4) : CPoint(-50, -50));
        CRecordingDC dc;
        a.paint(dc, r);
        bool filled = false;
        // The recorded arguments are the rectangle's left, top, right and bottom, then the colour.
        // One matching fill is enough, so other fills of the same area do no harm.
        for (const auto& call : dc.callsOf("FillSolidRect"))
            if (call.args.size() >= 5 && call.args[0] == r.left && call.args[1] == r.top && call.args[2] == r.right)
                filled = filled || static_cast<COLORREF>(call.args[4]) == c.background;
        EXPECT_TRUE(filled);
        // The top edge line of the button and the colour of the pen it was drawn with.
        COLORREF pen = 0xFFFFFFFF;
        bool topEdge = false;
        for (const auto& call : dc.calls()) {
            if (call.op == "SelectPen" && !call.args.empty()) pen = static_cast<COLORREF>(call.args.back());
            if (call.op == "LineTo" && call.args == std::vector<int>{r.left, r.top, r.right - 1, r.top}) {
                topEdge = true;
                EXPECT_EQ(pen, c.raised ? CToolBarEx::kHighlight : CToolBarEx::kShadow);
            }
        }
        // Neither raised nor sunken means that no line at all may run along the top edge.
        EXPECT_EQ(topEdge, c.raised || c.sunken);
    }
}

TEST_F(BarFrame, NarrowSeparatorsAreEtchedAndPlaceholdersAreNot)
{
    // 8 is the widest gap that is still etched and 9 the narrowest that is not; 40 stands for the
    // room kept for an embedded window.
    for (int width : {8, 9, 40}) {
        SCOPED_TRACE(width);
        // The bar is cut back to two entries before each insertion, so the new separator is always
        // at index 1. In the second round 202 is cut off and the 8 wide separator moves to index
        // 2. Only lines inside the new one are counted below, so the leftover does not disturb the
        // result.
        CToolBarEx& bar = b;
        while (bar.GetCount() > 2) bar.CToolBar::DeleteButton(2);
        TBBUTTON sep;
        // For a separator this field holds the width in pixels instead of an image number.
        sep.iBitmap = width;
        sep.style = TBBS_SEPARATOR;
        bar.CToolBar::InsertButton(1, sep);
        CRect r;
        bar.GetItemRect(1, &r);
        CRecordingDC dc;
        bar.paint(dc, r);
        int inside = 0;
        // Counts the lines that start within the separator and end at its bottom edge; an etched
        // one has two of them.
        for (const auto& call : dc.callsOf("LineTo"))
            if (call.args[0] >= r.left && call.args[0] < r.right && call.args[3] == r.bottom) ++inside;
        EXPECT_EQ(inside, width < 9 ? 2 : 0);
    }
}

TEST_F(BarFrame, TheParentIsToldOfThePaintAndMaySkipAButton)
{
    a.SetButtonStyle(2, TBBS_CHECKED);
    std::vector<std::pair<DWORD, UINT>> stages;
    UINT checkedState = 0;
    drawAnswer = [&](const NMCUSTOMDRAW& nm) -> LRESULT {
        stages.push_back({nm.dwDrawStage, nm.dwItemSpec});
        // The answer to the first notice decides what follows: one flag asks for a notice per
        // button, the other for a closing one after the bar.
        if (nm.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
        if (nm.dwDrawStage == CDDS_ITEMPREPAINT && nm.dwItemSpec == 103) checkedState = nm.uItemState;
        // 102 is skipped, so it gets no notice after painting; the others ask for one.
        if (nm.dwDrawStage == CDDS_ITEMPREPAINT) return nm.dwItemSpec == 102 ? CDRF_SKIPDEFAULT : CDRF_NOTIFYPOSTPAINT;
        return 0;
    };
    CRect client;
    a.GetClientRect(&client);
    CRecordingDC dc;
    a.paint(dc, client);
    // Notices for the whole bar carry 0 as the item, those for a button its command id. 102
    // appears once, the other buttons twice.
    const std::vector<std::pair<DWORD, UINT>> expected = {
        {CDDS_PREPAINT, 0},       {CDDS_ITEMPREPAINT, 101},  {CDDS_ITEMPOSTPAINT, 101},
        {CDDS_ITEMPREPAINT, 102}, {CDDS_ITEMPREPAINT, 103},  {CDDS_ITEMPOSTPAINT, 103},
        {CDDS_ITEMPREPAINT, 104}, {CDDS_ITEMPOSTPAINT, 104}, {CDDS_POSTPAINT, 0},
    };
    EXPECT_EQ(stages, expected);
    EXPECT_EQ(checkedState, UINT(CDIS_CHECKED));
    // The skipped button got no face of its own.
    CRect skipped;
    a.GetItemRect(1, &skipped);
    // A fill counts as the button's own face if it has the button's left and right edges; one
    // across the whole bar does not match.
    for (const auto& call : dc.callsOf("FillSolidRect"))
        EXPECT_FALSE(call.args[0] == skipped.left && call.args[2] == skipped.right);

    // A parent that asks for nothing gets the first notice only.
    stages.clear();
    drawAnswer = [&](const NMCUSTOMDRAW& nm) -> LRESULT {
        stages.push_back({nm.dwDrawStage, nm.dwItemSpec});
        return 0;
    };
    CRecordingDC plain;
    a.paint(plain, client);
    EXPECT_EQ(stages, (std::vector<std::pair<DWORD, UINT>>{{CDDS_PREPAINT, 0}}));
}

// ---- Hot tracking ----

TEST_F(BarFrame, TheHotButtonFollowsTheMouseAndTheTimerDropsItOnceTheCursorLeaves)
{
    a.SetButtonStyle(2, TBBS_DISABLED);
    a.SendMessage(WM_MOUSEMOVE, 0, lp(at(a, 1, false)));
    EXPECT_EQ(a.hotIndex(), 1);
    // The timer runs while a button is hot, as it is the tick that notices the cursor leaving the
    // bar.
    EXPECT_EQ(a.TimerInterval(CToolBarEx::kHotTimer), 250);
    a.SendMessage(WM_MOUSEMOVE, 0, lp(at(a, 2, false)));
    EXPECT_EQ(a.hotIndex(), -1);  // disabled buttons are never hot
    a.SendMessage(WM_MOUSEMOVE, 0, lp(at(a, 0, false)));
    ASSERT_EQ(a.hotIndex(), 0);

    // Still over the bar: the tick keeps it; gone: the tick drops it and stops.
    a.cursorAtClient(at(a, 0, false));
    ui::test::fireTimer(&a, CToolBarEx::kHotTimer);
    EXPECT_EQ(a.hotIndex(), 0);
    EXPECT_TRUE(a.HasTimer(CToolBarEx::kHotTimer));
    a.cursorAtClient(CPoint(-40, -40));
    ui::test::fireTimer(&a, CToolBarEx::kHotTimer);
    EXPECT_EQ(a.hotIndex(), -1);
    EXPECT_FALSE(a.HasTimer(CToolBarEx::kHotTimer));
}

// ---- Embedded windows ----

TEST_F(BarFrame, ControlsStandOverTheirPlaceholdersAndGoWithThem)
{
    // Index 99 is past the end of the four buttons, so the combo box becomes number 4, while
    // lastInsertIndex still reports the 99 that was asked for.
    CWnd* combo = a.insertComboBox(CRect(0, 0, 60, 20), 301, 99);
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(a.GetCount(), 5);
    EXPECT_EQ(a.GetItemID(4), 301u);  // appended, not at the index asked
    EXPECT_EQ(a.lastInsertIndex(), 99);
    // A plain number is taken as a button index; with true as second argument it is a command id.
    EXPECT_EQ(a.findControl(4), combo);
    EXPECT_EQ(a.findControl(301, true), combo);
    EXPECT_EQ(a.findControl(99), nullptr);
    CRect r;
    a.GetItemRect(4, &r);
    EXPECT_EQ(combo->widget()->pos(), QPoint(r.left, r.top));
    EXPECT_EQ(r.Width(), 60);

    bool paneDeleted = false;
    // The bar calls this function to make the window and hands it the parent, rectangle, id and
    // style to use. The pane goes in at index 0, which pushes the combo box from 4 to 5.
    CWnd* pane = a.insertControl(
        [&](CWnd* bar, const CRect& rc, UINT id, DWORD style) -> CWnd* {
            auto* p = new SelfDeletingPane(&paneDeleted);
            p->Create(nullptr, " ", style, rc, bar, id);
            return p;
        },
        false, CRect(0, 0, 80, 20), 124, 0);
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(a.findControl(0), pane);
    // The others moved along: the combo box stands over its placeholder again.
    a.GetItemRect(5, &r);
    EXPECT_EQ(combo->widget()->pos(), QPoint(r.left, r.top));

    // The guarded pointer turns null when Qt destroys the widget, so the check below need not
    // touch the combo box after its removal.
    QPointer<QWidget> comboWidget = combo->widget();
    a.DeleteButton(5);
    EXPECT_TRUE(comboWidget.isNull());
    EXPECT_EQ(a.findControl(301, true), nullptr);
    a.DeleteButton(0);
    EXPECT_TRUE(paneDeleted);  // its window went, and it deleted itself
    EXPECT_EQ(ids(a), (std::vector<UINT>{101, 102, 103, 104}));
}

// ---- Drag customisation ----

TEST_F(BarFrame, AParentThatRefusesGetsNoDragAndShiftClicksAreIgnored)
{
    approve = false;
    a.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON | MK_ALT, lp(at(a, 1, false)));
    EXPECT_FALSE(CToolBarEx::dragging());
    // One refused query is the end of it: the bar asks about deleting button 1 and starts no drag.
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(queries[0], std::make_pair(int(TBN_QUERYDELETE), 1));
    a.SendMessage(WM_LBUTTONUP, 0, lp(at(a, 1, false)));
    EXPECT_EQ(ran, std::vector<UINT>{102});  // the click went on as a click

    a.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, lp(at(a, 2, false)));
    a.SendMessage(WM_LBUTTONUP, 0, lp(at(a, 2, false)));
    // Still just the one command from before, so the shift click ran nothing.
    EXPECT_EQ(ran, std::vector<UINT>{102});
    EXPECT_EQ(ids(a), (std::vector<UINT>{101, 102, 103, 104}));
}

TEST_F(BarFrame, DropsOnTheSameBar)
{
    struct Case {
        const char* name;
        std::vector<UINT> before;
        int from;
        int onto;  // button under the drop point, -1 past the last
        bool rightHalf;
        std::vector<UINT> after;
    };
    // In the lists 0 is a separator. A button dropped on its own right half gets a gap before it,
    // unless it has one already or is the first; on its own left half it loses that gap.
    const Case cases[] = {
        {"to the end", {101, 102, 103, 104}, 0, -1, false, {102, 103, 104, 101}},
        {"before another", {101, 102, 103, 104}, 3, 1, false, {101, 104, 102, 103}},
        {"own right half opens a gap", {101, 102, 103, 104}, 1, 1, true, {101, 0, 102, 103, 104}},
        {"not twice", {101, 0, 102, 103}, 2, 2, true, {101, 0, 102, 103}},
        {"not for the first", {101, 102, 103}, 0, 0, true, {101, 102, 103}},
        {"own left half closes the gap", {101, 0, 102, 103}, 2, 2, false, {101, 102, 103}},
        {"a last button moved leaves no trailing gap", {101, 102, 0, 103}, 3, 0, false, {103, 101, 102}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<UINT> list = c.before;
        // SetButtons knows a separator by ID_SEPARATOR, whereas ids() reports it as 0, so the list
        // is translated on the way in.
        for (UINT& id : list)
            if (id == 0) id = ID_SEPARATOR;
        a.SetButtons(list.data(), static_cast<int>(list.size()));
        CPoint to;
        if (c.onto < 0) {
            CRect last;
            a.GetItemRect(a.GetCount() - 1, &last);
            // One pixel to the right of the last button, which counts as a drop behind it.
            to = CPoint(last.right + 1, (last.top + last.bottom) / 2);
        } else {
            to = at(a, c.onto, c.rightHalf);
        }
        // The grab is on the left half in each case, so only the drop point decides the outcome.
        altDrag(at(a, c.from, false), to);
        EXPECT_FALSE(CToolBarEx::dragging());
        EXPECT_EQ(ids(a), c.after);
    }
}

TEST_F(BarFrame, ADropOnAnotherBarOfTheFrameMovesTheButtonAndItsImage)
{
    const int wellBefore = b.bitmap().width();
    // The left half of b's first button means the place before it, so 102 lands in front of 201.
    altDrag(at(a, 1, false), inA(b, at(b, 0, false)));
    EXPECT_EQ(ids(a), (std::vector<UINT>{101, 103, 104}));
    EXPECT_EQ(ids(b), (std::vector<UINT>{102, 201, 202}));
    EXPECT_EQ(b.bitmap().width(), wellBefore + 16);
    UINT id, style;
    int image;
    b.GetButtonInfo(0, id, style, image);
    // The image is appended to b's own strip: 32 pixels hold images 0 and 1, so the new one is
    // number 2 and the strip grows to 48.
    EXPECT_EQ(image, wellBefore / 16);
}

TEST_F(BarFrame, AControlMovedToAnotherBarGoesWithItsPlaceholder)
{
    CWnd* combo = a.insertComboBox(CRect(0, 0, 60, 20), 301, -1);
    ASSERT_NE(combo, nullptr);
    ui::test::processEvents();  // the frame places the wider bar
    altDrag(at(a, 4, false), inA(b, at(b, 1, false)));
    EXPECT_EQ(a.findControl(301, true), nullptr);
    // The same object has moved, with its widget now a child of b; it was not made anew.
    EXPECT_EQ(b.findControl(301, true), combo);
    EXPECT_EQ(combo->widget()->parentWidget(), b.widget());
    EXPECT_EQ(b.GetItemID(1), 301u);
}

TEST_F(BarFrame, DroppedOffEveryBarTheButtonGoesAndEscapeCancels)
{
    CRect r;
    a.GetWindowRect(&r);
    CPoint away(r.right + 400, r.bottom + 400);
    a.ScreenToClient(&away);

    // The cancelled drag comes first, so the full list is still there for the same drag to be
    // repeated without Escape.
    altDrag(at(a, 1, false), away, true);
    EXPECT_FALSE(CToolBarEx::dragging());
    EXPECT_EQ(ids(a), (std::vector<UINT>{101, 102, 103, 104}));

    altDrag(at(a, 1, false), away);
    EXPECT_EQ(ids(a), (std::vector<UINT>{101, 103, 104}));

    // The last button dropped away takes the gap before it along.
    const UINT withGap[] = {101, 102, ID_SEPARATOR, 103};
    a.SetButtons(withGap, 4);
    altDrag(at(a, 3, false), away);
    EXPECT_EQ(ids(a), (std::vector<UINT>{101, 102}));
}

TEST_F(BarFrame, TheDropMarkIsDrawnOncePerInsertionPoint)
{
    a.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON | MK_ALT, lp(at(a, 0, false)));
    ASSERT_TRUE(CToolBarEx::dragging());
    // The count is shared by the whole class and keeps running, so the test compares against the
    // value after the press instead of a fixed number.
    const int first = CToolBarEx::indicatorDraws();
    CPoint p = at(a, 2, false);
    a.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, lp(p));
    EXPECT_EQ(CToolBarEx::indicatorDraws(), first + 1);
    p.x += 1;  // same half of the same button
    a.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, lp(p));
    EXPECT_EQ(CToolBarEx::indicatorDraws(), first + 1);
    CRect r;
    a.GetItemRect(2, &r);
    EXPECT_EQ(CToolBarEx::indicatorBar(), &a);
    // The mark is 6 pixels wide, centred on the left edge of the button, and stops one pixel short
    // at top and bottom.
    EXPECT_EQ(CToolBarEx::indicatorRect(), CRect(r.left - 3, r.top + 1, r.left + 3, r.bottom - 1));
    // Also ends the drag for later tests, since the drag state belongs to the class and not to
    // this bar.
    a.SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_FALSE(CToolBarEx::dragging());
    EXPECT_EQ(CToolBarEx::indicatorBar(), nullptr);
}

TEST_F(BarFrame, Screenshot)
{
    // The picture is for people to look at, so the test is skipped unless a target directory is
    // given.
    const char* dir = std::getenv("MZ_SCREENSHOT_DIR");
    if (!dir || !*dir) GTEST_SKIP() << "MZ_SCREENSHOT_DIR not set";
    // Pictures a user can tell apart: a square of another colour each.
    QImage well(4 * 16, 15, QImage::Format_RGB32);
    well.fill(QColor(192, 192, 192));
    const QColor colours[] = {QColor(0, 0, 160), QColor(0, 140, 0), QColor(180, 0, 0), QColor(120, 60, 0)};
    // Each 16 pixel image gets a square from x = 3 to 12 and y = 3 to 11 on the grey ground.
    for (int i = 0; i < 4; ++i)
        for (int y = 3; y < 12; ++y)
            for (int x = 3; x < 13; ++x) well.setPixel(i * 16 + x, y, colours[i].rgb());
    a.SetBitmap(well);
    const UINT buttons[] = {101, 102, ID_SEPARATOR, 103, 104};
    a.SetButtons(buttons, 5);
    // Indexes count the separator too: 1 is button 102 and 4 is 104.
    a.SetButtonStyle(1, TBBS_CHECKED);
    a.SetButtonStyle(4, TBBS_DISABLED);
    a.insertEdit(CRect(0, 0, 80, 20), 301, -1);
    a.cursorAtClient(at(a, 0, false));  // the first one under the mouse
    ui::test::processEvents();
    a.widget()->repaint();
    const QImage shot = a.widget()->grab().toImage();
    EXPECT_TRUE(shot.scaled(shot.width() * 2, shot.height() * 2).save(QString(dir) + "/toolbar-flat.png", "PNG"));
}

// A frame's window-dependent set-up runs once the window exists.
TEST(FrameCreated, RunsAfterTheWindowIsMadeAndOnlyOnce)
{
    auto* frame = new CFrameWnd;
    int runs = 0;
    bool hadWindow = false;
    // Registered before LoadFrame, which must run it exactly once and only when mainWindow()
    // already has a window to give.
    frame->OnFrameCreated([&] {
        ++runs;
        hadWindow = frame->mainWindow() != nullptr;
    });
    EXPECT_EQ(runs, 0);
    ASSERT_TRUE(frame->LoadFrame(791));
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(hadWindow);
    frame->DestroyWindow();
    ui::test::processEvents();
    delete frame;
}

}  // namespace
