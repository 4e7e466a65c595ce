// The painter through the recording device context: every element figure where its cell
// stands, the header bands and label boxes, the cursor, the marked rungs, the grid marks, the
// block pins and the text rungs; and what it cannot draw is kept for after the paint.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "common/vqCodePage.h"
#include "model/ladder/vqRungBuilder.h"
#include "platform/ui/TestHooks.h"
#include "platform/ui/tests/QtApp.h"
#include "workbench/ladderview/CLadderElements.h"
#include "workbench/ladderview/CLadderPainter.h"
#include "workbench/shell/CAnimation.h"
#include "workbench/ladderview/tests/LadderFixture.h"

using namespace ladderinfo;
namespace ls = laddersample;
using Call = CRecordingDC::Call;

namespace {

// Stands in for the text boxes of the window: the painter's requests end in a map from slot to
// rectangle and text, which the tests read directly. The map outlives a paint, so a box stays
// until the painter deletes it.
class Boxes : public CLadderTextBoxes {
public:
    bool hasBox(int slot) const override { return shown.count(slot) != 0; }
    // A second box for the same slot replaces the first, so a slot has one box at most.
    void showBox(int slot, const CRect& r, const std::string& text) override { shown[slot] = {r, text}; }
    void deleteBox(int slot) override { shown.erase(slot); }
    std::map<int, std::pair<CRect, std::string>> shown;
};

// A COLORREF holds blue, green and red from the high byte down, so 0x0000FA is a red and 0xFFFF00
// is cyan, not yellow.
constexpr COLORREF kBlack = 0x000000, kCursor = 0x0000FA, kMark = 0xFFFF00, kHeader = 0xC0C0C0;

}  // namespace

// A test paints one rung into a recording context, reads the rectangle the cell was given and
// works out from it the calls that must have been recorded. The program and editor are set up anew
// for each test, but changes made within a test last until it ends.
class RungDrawingTest : public LadderFixture {
protected:
    void SetUp() override
    {
        LadderFixture::SetUp();
        loadSample();
        makeEditor();
        // Without headers the first row of the painted rung starts at y = 0, which keeps the
        // expected numbers simple. Tests of the header bands turn the setting on themselves,
        // before they load a rung.
        editor->setSetting(kShowHeader, 0);
    }
    // Paints user rung u alone; the cursor stays off it unless given.
    void paint(int u, int cx = 11, int cy = 0)
    {
        // Emptying the window first makes rung u the one in slot 0, and cell() and rect() look
        // only there. Loading it again also drops codes or heads that a test wrote into the grid.
        editor->clearWindow();
        ASSERT_NE(editor->loadAt(u), nullptr);
        // Column 11 is one past the last column, 10, and -5 is no rung of the program, so by
        // default no cell gets the cursor's frame.
        editor->setCursor(cx, cy, cx == 11 ? -5 : u);
        repaint();
    }
    // Paints what is loaded now, without reloading it. Tests that change a cell or a setting by
    // hand call this one, because paint() would load the rung afresh.
    void repaint()
    {
        // Earlier calls are dropped, so a check that something was not drawn speaks of the last
        // paint alone.
        dc.clear();
        // The area is 2000 pixels high, far more than the tallest rung here: four rows of 55 make
        // 220.
        painter.paint(dc, *editor, CRect(0, 0, 640, 2000), 0, 0, &boxes);
        TEXTMETRIC tm;
        CDC measure;
        // The sizes are measured with the painter's own font, so the expected text rectangles
        // follow whatever font the machine supplies instead of fixed numbers.
        measure.SelectObject(&painter.font);
        measure.GetTextMetrics(&tm);
        h = tm.tmHeight, w = tm.tmAveCharWidth, W = tm.tmMaxCharWidth;
    }
    // Always slot 0, and the cell must exist, since the pointer is followed without a test. The
    // reference is no longer good once the window is cleared.
    vqGridNode& cell(int x, int y) { return *editor->grid(0)->cell(x, y); }
    // The four numbers are left, top, right and bottom. For an element over several cells they
    // give the whole element, so any of its cells will do.
    CRect rect(int x, int y)
    {
        const vqGridNode& c = cell(x, y);
        return CRect(c.rect[0], c.rect[1], c.rect[2], c.rect[3]);
    }
    // A line drawn from (x1, y1) to (x2, y2).
    bool line(int x1, int y1, int x2, int y2) const { return has("LineTo", {x1, y1, x2, y2}); }
    // The operation and the full argument list must match exactly. An empty text matches any text,
    // so it cannot be used to ask for a call that has none.
    bool has(const std::string& op, std::vector<int> args, const std::string& text = {}) const
    {
        for (const Call& c : dc.calls())
            if (c.op == op && c.args == args && (text.empty() || c.text == text)) return true;
        return false;
    }
    // The text calls' texts.
    bool drew(const std::string& text) const
    {
        return std::any_of(dc.calls().begin(), dc.calls().end(), [&](const Call& c) { return c.text == text; });
    }
    // Finds the first call with exactly this text, whatever its operation. The pointer leads into
    // the recorder's list and must not be kept over the next repaint().
    const Call* textCall(const std::string& text) const
    {
        for (const Call& c : dc.calls())
            if (c.text == text) return &c;
        return nullptr;
    }
    // Meant for texts drawn into a rectangle, whose calls have at least four arguments. A text
    // that was not drawn gives an empty vector, so the comparison fails with a readable message.
    std::vector<int> textRect(const std::string& text) const
    {
        const Call* c = textCall(text);
        return c ? std::vector<int>(c->args.begin(), c->args.begin() + 4) : std::vector<int>{};
    }

    CLadderPainter painter;
    CRecordingDC dc;
    Boxes boxes;
    // Height, average width and greatest width of the font's characters, filled in by repaint()
    // and zero before it.
    int h = 0, w = 0, W = 0;
    // Distance from one column to the next and from one row to the next. They repeat the editor's
    // cell size, so a change of that size must be made here too.
    static constexpr int gx = 50, gy = 55;
};

TEST_F(RungDrawingTest, CellsTakeTheirScreenRectanglesAndRails)
{
    paint(ls::kEdges);
    // Row 0 of a rung without a header row starts at the top.
    EXPECT_EQ(rect(0, 0), CRect(9, 0, 57, 55));
    // Columns are 50 pixels apart: column 0 runs from 9 to 57, so column 10 runs from 9 + 500 to
    // 57 + 500.
    EXPECT_EQ(rect(10, 0), CRect(509, 0, 557, 55));
    EXPECT_TRUE(has("FillRect", {7, 0, 9, 57, int(kBlack)}));      // left rail
    EXPECT_TRUE(has("FillRect", {557, 0, 559, 57, int(kBlack)}));  // right rail
    paint(ls::kTimer);
    // The block covers columns 1 and 2 and four rows, hence 9 + 50 to 57 + 100 across and 4 * 55
    // down. Each row of column 2 must report this same rectangle.
    for (int y = 0; y < 4; ++y) EXPECT_EQ(rect(2, y), CRect(59, 0, 157, 220)) << y;  // the block's whole rectangle
    EXPECT_EQ(painter.firstVisibleSlot, 0);
    EXPECT_EQ(painter.lastVisibleSlot, 0);
}

TEST_F(RungDrawingTest, ContactFigures)
{
    // lw is how many average characters the gap between the two bars is widened on each side to
    // make room for letters. The letters in the table fix which code stands for which contact; the
    // codes do not follow their order: XORR is 39 and XORF is 38.
    struct Case {
        int rung, x;
        unsigned code;
        int lw;
        const char* letters;
    } cases[] = {
        {ls::kLatch, 0, 2, 0, nullptr}, {ls::kLatch, 1, 3, 0, nullptr}, {ls::kEdges, 0, 4, 1, "P"},
        {ls::kEdges, 1, 5, 1, "N"},     {ls::kXor, 1, 32, 2, "XOR"},    {ls::kXor, 2, 37, 2, "XORN"},
        {5, 1, 39, 2, "XORR"},          {5, 2, 38, 2, "XORF"},
    };
    for (const Case& c : cases) {
        paint(c.rung);
        ASSERT_EQ(cell(c.x, 0).code, c.code);
        const CRect r = rect(c.x, 0);
        // The wire lies 11 pixels above the row's bottom: for the first contact L = 9 and the
        // bottom is 55, so B3 = 52 and wire = 44.
        const int L = r.left, B3 = r.bottom - 3, R3 = r.right - 3, wire = B3 - 8, lw = c.lw * w;
        // With L = 9 and no letters the bars stand at 9 + 21 = 30 and 9 + 28 = 37, from y = 39 to
        // 50. The divisions are whole-number ones, so the order of multiplying and dividing must
        // be kept.
        const int x1 = L + 3 * gx / 7 - lw, x2 = L + 4 * gx / 7 + lw;
        EXPECT_TRUE(line(L - 2, wire, x1, wire)) << c.code;
        EXPECT_TRUE(line(x2, wire, R3 + 4, wire)) << c.code;
        EXPECT_TRUE(line(x1, wire - gy / 10, x1, wire - gy / 10 + gy / 5)) << c.code;
        EXPECT_TRUE(line(x2, wire - gy / 10, x2, wire - gy / 10 + gy / 5)) << c.code;
        const int dx = L - 2 + 4 * gx / 7;
        // The slash of a negated contact, from (35, 39) to (32, 50) in column 0. Comparing with
        // the condition also proves that the other contacts have none.
        EXPECT_EQ(line(dx, wire - gy / 10, dx + 4 - gx / 7, wire - gy / 10 + gy / 5), c.code == 3) << c.code;
        if (c.letters) {
            EXPECT_EQ(textRect(c.letters), (std::vector<int>{L, B3 - h / 2 - 8, r.right, B3 + h / 2 - 4})) << c.code;
        }
        // The operand over it, on the last of three lines.
        const std::string label = std::string(cell(c.x, 0).label).substr(0, 6);
        // At most six characters of the label are expected; a shorter label stands whole.
        EXPECT_TRUE(drew("\n\n" + label)) << c.code << " " << label;
    }
}

TEST_F(RungDrawingTest, CoilFigures)
{
    // The last five cases put a code into the latch rung's coil by hand, so the coil keeps the
    // operand of that rung whatever figure it is given.
    struct Case {
        int rung, x;
        unsigned code;  // 0: keep the program's code
        int lw;
        const char* letters;
        bool labels;
    } cases[] = {
        {ls::kLatch, 10, 0, 0, nullptr, true},
        {ls::kEdges, 10, 0, 0, nullptr, true},  // 12, 13
        {3, 10, 0, 0, "R", true},
        {2, 10, 0, 0, "S", true},
        {ls::kLatch, 10, 35, 1, "MCS", false},
        {ls::kLatch, 10, 36, 1, "MCR", false},
        {ls::kLatch, 10, 40, 0, "#", true},
        {ls::kLatch, 10, 41, 1, "#D", true},
        {ls::kLatch, 10, 42, 0, nullptr, true},
    };
    for (const Case& c : cases) {
        editor->clearWindow();
        ASSERT_NE(editor->loadAt(c.rung), nullptr);
        // The code is changed between loading and painting. Going through paint() would load the
        // rung again and lose it.
        if (c.code) editor->grid(0)->cell(c.x, 0)->code = c.code;
        repaint();
        const unsigned code = cell(c.x, 0).code;
        const CRect r = rect(c.x, 0);
        const int L = r.left, B3 = r.bottom - 3, wire = B3 - 8, lw = c.lw * w;
        // For column 10, L = 509, so a coil without letters begins at 509 + 17 = 526 and runs from
        // y = 39 to 50.
        const int x1 = L + 5 * gx / 14 - lw, top = wire - gy / 10, bottom = top + gy / 5;
        EXPECT_TRUE(line(L - 1, wire, x1, wire)) << code;
        EXPECT_TRUE(line(x1 + 2 * gx / 7 + 2 * lw, wire, L + gx, wire)) << code;
        // GDI draws an arc counterclockwise by default, so going from the upper left corner to the
        // lower left one gives the left half of the coil. Swapped points would give the rest of
        // the ellipse.
        EXPECT_TRUE(has("Arc", {x1, top, x1 + 2 * gx / 7, bottom, x1, top, x1, bottom})) << code;
        const int x3 = x1 + 2 * lw;
        // The right half, from the lower right corner up to the upper right. Without letters it
        // has the same box as the left half; with them it moves right by twice the widening.
        EXPECT_TRUE(has("Arc", {x3, top, x3 + 2 * gx / 7, bottom, x3 + 2 * gx / 7, bottom, x3 + 2 * gx / 7, top}))
            << code;
        const int dx = L - 2 + 4 * gx / 7;
        // The slash starts two pixels higher than on a contact, here from (535, 37) to (532, 48),
        // and only code 13 may have it.
        EXPECT_EQ(line(dx, top - 2, dx + 4 - gx / 7, top - 2 + gy / 5), code == 13) << code;
        if (c.letters) {
            EXPECT_TRUE(drew(c.letters)) << code;
        }
        const std::string label = std::string(cell(c.x, 0).label).substr(0, 6);
        const std::vector<int> labelRect = textRect("\n\n" + label);
        // The text alone does not tell whose label it is, because the latch rung also has a
        // contact on %Q0.0, the coil's own operand. The left edge does: three pixels inside the
        // coil's cell means the coil drew it, which MCS and MCR must not do.
        EXPECT_EQ(!labelRect.empty() && labelRect[0] == r.left + 3, c.labels) << code;
    }
}

TEST_F(RungDrawingTest, LinksJumpsBoxesReturnsAndEnds)
{
    paint(ls::kEdges);
    CRect r = rect(4, 0);
    int wire = r.bottom - 11;
    // The link reaches a little past its cell on both sides, from 207 to 258 for column 4, so that
    // it bridges the two pixels between neighbouring cells.
    EXPECT_TRUE(line(r.left + 3 - 5, wire, r.right - 3 + 4, wire));  // a link

    // A jump and a subroutine call share one figure, two arrow heads one behind the other. In
    // column 10 the first has its tip at x = 537 and the second starts there and ends at 545.
    for (int rung : {ls::kJump, ls::kCall}) {
        paint(rung);
        r = rect(10, 0);
        wire = r.bottom - 11;
        const int x = r.left + 4 * gx / 7;
        EXPECT_TRUE(line(r.left - 1, wire, x, wire)) << rung;
        EXPECT_TRUE(has("Polyline", {x - 8, wire - 8, x, wire, x - 8, wire + 8})) << rung;
        EXPECT_TRUE(has("Polyline", {x, wire - 8, x + 8, wire, x, wire + 8})) << rung;
        const std::string label(cell(10, 0).label);
        EXPECT_EQ(textRect(label), (std::vector<int>{r.left + 8, r.top + 7, r.right - 8, r.bottom - gy / 2 + h + 3}));
    }

    // AND 0 gives the OPEN box and AND 1 the SHORT box. The text starts with a line feed because
    // the word stands on the second line.
    struct Box {
        int rung;
        const char* text;
    } boxesCases[] = {{9, "\nOPEN"}, {ls::kShort, "\nSHORT"}};
    for (const Box& b : boxesCases) {
        paint(b.rung);
        r = rect(1, 0);
        wire = r.bottom - 11;
        EXPECT_TRUE(has("Rectangle", {r.left + 3, r.top + 3, r.right - 3, r.bottom - 3})) << b.text;
        EXPECT_TRUE(line(r.left + 3 - 5, wire, r.left + 3, wire)) << b.text;
        EXPECT_TRUE(line(r.right - 4, wire, r.right, wire)) << b.text;
        EXPECT_EQ(textRect(b.text), (std::vector<int>{r.left + 6, r.top + 6, r.right - 6, r.bottom - 6}));
    }

    // Both ends of the program use the same pair of brackets, pointing outwards with the word
    // between them; for column 10 the tips are at x = 514 and 551.
    for (int rung : {ls::kReturn, ls::kEnd}) {
        paint(rung);
        r = rect(10, 0);
        wire = r.bottom - 11;
        EXPECT_TRUE(line(r.left - 1, wire, r.left + 5, wire));
        EXPECT_TRUE(has("Polyline", {r.left + 11, wire - 6, r.left + 5, wire, r.left + 11, wire + 6}));
        EXPECT_TRUE(has("Polyline", {r.right - 12, wire - 6, r.right - 6, wire, r.right - 12, wire + 6}));
        EXPECT_TRUE(line(r.right - 6, wire, r.right, wire));
        EXPECT_TRUE(drew(rung == ls::kReturn ? "RET" : "END"));
    }
}

TEST_F(RungDrawingTest, ComparisonAndOperationBlocks)
{
    paint(ls::kExpressions);
    const CRect c = rect(0, 0);
    EXPECT_TRUE(has("FrameRect", {c.left + 3, c.top + 3, c.right - 3, c.bottom - 3, int(kBlack)}));
    EXPECT_TRUE(drew("%MW0 > 5"));
    // The operation does not fit: cut one character short of the room, then three dots.
    const CRect o = rect(7, 0);
    // Room is counted in average characters between margins of six pixels on either side.
    const int room = (o.right - 6 - (o.left + 6)) / w;
    const std::string label(cell(7, 0).label);
    // If the label fitted, the cut below would not be tested at all, so this stops the test on a
    // font that is too narrow.
    ASSERT_GT(int(label.size()), room);
    EXPECT_TRUE(drew(label.substr(0, size_t(room - 1))));
    // The dots take the place of the character given up: they start one average character before
    // the right margin, near the foot of the first text line, as squares of two pixels set four
    // apart.
    const int dotsX = o.right - 6 - w, dotsY = o.top + 6 + h - 2;
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(has("FillRect", {dotsX + 4 * k, dotsY, dotsX + 4 * k + 2, dotsY + 2, int(kBlack)})) << k;
}

TEST_F(RungDrawingTest, StatusBarShowsALabelTooLongForItsElement)
{
    // The two texts are 12 and 13 characters long, one on each side of the limit for this two-cell
    // element.
    struct Case {
        const char* compare;
        bool shown;
    } cases[] = {{"%MW10 > 1234", false}, {"%MW10 > 12345", true}};
    for (const Case& c : cases) {
        paint(ls::kExpressions);
        // This stores the new comparison as the edit field would when it is left. The paint
        // further down loads the rung again with the cursor on the comparison's second cell, so
        // the text has to come back from the program.
        dynamic_cast<CExpressionElement*>(cell(0, 0).editObject)->quitEditObj(c.compare);
        ASSERT_EQ(std::string(cell(0, 0).label), c.compare);
        paint(ls::kExpressions, 1, 0);
        host.status.clear();
        // The flag asks the next paint to bring the status bar up to date, and that paint must
        // clear it again. The host's list is emptied just before, so what it holds afterwards
        // comes from this one repaint.
        editor->setRefreshNeeded(true);
        repaint();
        ASSERT_FALSE(host.status.empty()) << c.compare;
        // A label that fits still sends a status, an empty one, so that an older message does not
        // stay there.
        EXPECT_EQ(host.lastStatus(), c.shown ? std::string(c.compare) : std::string()) << c.compare;
        EXPECT_FALSE(editor->refreshNeeded());
    }
}

TEST_F(RungDrawingTest, FunctionBlocksTheirPinsAndLines)
{
    // Pins are listed from the top row down, and a list may be shorter than four or empty, as the
    // outputs of %PWM are.
    struct Case {
        int rung;
        std::vector<const char*> inputs, outputs;
    } cases[] = {
        {ls::kCounter, {"R", "S", "CU", "CD"}, {"E", "D", "F"}},
        {ls::kTimer, {"IN"}, {"Q"}},
        {ls::kDrum, {"R", "U"}, {"F"}},
        {ls::kRegister, {"R", "I", "O"}, {"E", "F"}},
        {ls::kPwm, {"IN"}, {}},
        {ls::kStepCounter, {"R", "CU", "CD"}, {}},
        {ls::kShift, {"R", "CU", "CD"}, {}},
        {ls::kMessage, {"R"}, {"D", "E"}},
        {ls::kFastCounter, {"IN", "S"}, {"F", "TH0", "TH1"}},
        {ls::kPulse, {"IN", "R"}, {"Q", "D"}},
    };
    for (const Case& c : cases) {
        paint(c.rung);
        const CRect r = rect(1, 0);
        const unsigned code = cell(1, 0).code;
        const std::vector<int> box = {r.left + 3, r.top + 3, r.right - 3, r.bottom - 3};
        // This kMessage is the graphic code, not the rung number of the same name in the sample.
        // The message block alone is drawn as a plain rectangle instead of a black frame.
        if (code == vqGraphic::kMessage) {
            EXPECT_TRUE(has("Rectangle", box));
        } else {
            EXPECT_TRUE(has("FrameRect", {box[0], box[1], box[2], box[3], int(kBlack)})) << code;
        }
        for (int i = 0; i < 4; ++i) {
            // Pins stand on the wire height of each row, counted from the block's bottom: 220 -
            // 165 - 11 = 44 for the first, then 99, 154 and 209.
            const int yi = r.bottom - 3 * gy - 11 + i * gy;
            const bool in = i < int(c.inputs.size()), out = i < int(c.outputs.size());
            // Rows beyond the list must have no line, which this checks too: the timer has an
            // input at 44 and nothing at 99, 154 and 209.
            EXPECT_EQ(line(r.left - 1, yi, r.left + 3, yi), in) << code << " in " << i;
            EXPECT_EQ(line(r.right - 3, yi, r.right, yi), out) << code << " out " << i;
            if (in) {
                EXPECT_TRUE(has("DrawText",
                                {r.left + 5, yi - h / 2 - 1, r.left + 2 * W + 7, yi + h / 2 - 1,
                                 int(DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP)},
                                c.inputs[size_t(i)]))
                    << code << " " << c.inputs[size_t(i)];
            }
            if (out) {
                // Output names end at the right edge and get room for three wide characters, as
                // TH0 and TH1 need; input names have room for two.
                EXPECT_TRUE(has("DrawText",
                                {r.right - 3 * W - 9, yi - h / 2 - 1, r.right - 7, yi + h / 2 - 1,
                                 int(DT_RIGHT | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP)},
                                c.outputs[size_t(i)]))
                    << code << " " << c.outputs[size_t(i)];
            }
        }
    }
    // The timer's title: its operand, then its symbol after an empty line; its four lines below.
    paint(ls::kTimer);
    const CRect r = rect(1, 0);
    EXPECT_EQ(textRect("%TM1\n\nRUN_TIMER"), (std::vector<int>{r.left + 5, r.top + 8, r.right - 7, r.top + 6 * h}));
    const Call* info = nullptr;
    for (const Call& c : dc.calls())
        if (c.text.rfind("TYPE ", 0) == 0) info = &c;
    ASSERT_NE(info, nullptr);
    // Three line feeds make four lines, with none after the last.
    EXPECT_EQ(std::count(info->text.begin(), info->text.end(), '\n'), 3);
    EXPECT_EQ(
        std::vector<int>(info->args.begin(), info->args.begin() + 4),
        (std::vector<int>{r.left + 3 + 3 * w - 2, r.top + 3 + h + gy, r.right - 3 - 3 * w + 2, r.bottom - 3 - gy / 2}));
}

TEST_F(RungDrawingTest, TextRungsGetAFrameAndATextBox)
{
    struct Case {
        int rung;
        unsigned code;
        int lines;
    } cases[] = {{ls::kJumpAlone, 46, 1}, {ls::kMcs, 47, 2}, {ls::kFiveLines, 48, 5}, {ls::kSixLines, 49, 6}};
    for (const Case& c : cases) {
        paint(c.rung);
        ASSERT_EQ(cell(0, 0).code, c.code);
        const CRect r = rect(0, 0);
        // The height follows from the code: 46 is one row, 47 two, 48 three and 49 four. Five
        // lines therefore get three rows, and six get 220 pixels.
        EXPECT_EQ(r.bottom - r.top, int(c.code - 45) * gy);
        EXPECT_TRUE(has("FrameRect", {r.left + 6, r.top + 5, r.right - 6, r.bottom - 5, int(kBlack)})) << c.code;
        // Checked before shown[0] is read below, since reading a missing key of a map would create
        // it.
        ASSERT_EQ(boxes.shown.count(0), 1u) << c.code;
        EXPECT_EQ(boxes.shown[0].first, CRect(r.left + 7, r.top + 6, r.right - 6, r.bottom - 6));
        const std::string& text = boxes.shown[0].second;
        // The box text has line feeds only between its lines, so five lines contain four.
        EXPECT_EQ(int(std::count(text.begin(), text.end(), '\n')), c.lines - 1) << c.code;
    }
    // A ladder rung in that place takes the box away.
    paint(ls::kEdges);
    // The boxes live on between paints, so the one from the six-line rung is still there when the
    // ladder rung is painted into slot 0. The painter has to remove it.
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(RungDrawingTest, HeaderBandsAndLabelBoxes)
{
    editor->setSetting(kShowHeader, 1);
    paint(ls::kLatch);
    // The band runs from 14 to 550 - 6 + 7 = 551, one row high.
    const int right = 11 * gx - 6 + 7;
    EXPECT_TRUE(has("FillRect", {14, 0, right, gy, int(kHeader)}));
    EXPECT_TRUE(has("FrameRect", {14, 0, right, gy, int(kBlack)}));
    // The band has two text lines: the rung's number starts a quarter of a text height from the
    // top, and the label and comment share the line below.
    EXPECT_TRUE(has("TextOut", {14 + 2 * w, h / 4}, "RUNG 0"));
    EXPECT_TRUE(has("TextOut", {14 + 2 * w, h + h / 2}, "%L1:"));
    // The Chinese comment in its cells, as code page 936.
    bool chinese = false;
    // The position picks out the comment, which starts twelve average characters into the band.
    // The search text is converted because the recorded text is in code page 936, not UTF-8.
    for (const Call& c : dc.calls())
        if (c.op == "TextOut" && c.args == std::vector<int>{14 + 12 * w, h + h / 2})
            chinese = c.text.find(vqCodePage::fromUtf8("启动泵")) != std::string::npos;
    EXPECT_TRUE(chinese);
    EXPECT_EQ(rect(0, 0).top, gy);  // the rung's rows under the band

    // The cursor on the header row frames the band in red.
    paint(ls::kLatch, 0, -1);
    // Row -1 stands for the header row, so the cursor frames the band and not a cell.
    EXPECT_TRUE(has("FrameRect", {14, 0, right, gy, int(kCursor)}));

    // The sample has no step or post rungs, so their heads are written into a loaded rung. The
    // number is part of the label except for POST, which shows none.
    struct Head {
        int kind, number;
        const char* label;
    } heads[] = {{vqSubroutineHead, 2, "SR2:"},
                 {vqInitialStepHead, 3, "=*=3"},
                 {vqStepHead, 4, "-*-4"},
                 {vqPostHead, 0, "=*= POST"}};
    for (const Head& k : heads) {
        editor->clearWindow();
        editor->loadAt(ls::kEdges);
        editor->grid(0)->headKind = k.kind;
        editor->grid(0)->headNumber = k.number;
        repaint();
        EXPECT_TRUE(has("TextOut", {14 + 2 * w, h + h / 2}, k.label)) << k.label;
    }

    // Without headers: a label box of one and a half cells, and nothing for a rung without head.
    editor->setSetting(kShowHeader, 0);
    paint(ls::kLatch);
    // The box is two text heights high and centred in the row; across it ends at 25 - 6 + 7 + 50 =
    // 76.
    const int boxTop = (gy - 2 * h) / 2, boxRight = gx / 2 - 6 + 7 + gx;
    EXPECT_TRUE(has("Rectangle", {14, boxTop, boxRight, boxTop + 2 * h}));
    EXPECT_TRUE(has("TextOut", {14 + 2 * w, boxTop + h / 2}, "%L1:"));
    EXPECT_FALSE(drew("RUNG 0"));
    // The header's own rectangle is as wide as the box but takes the full height of the row.
    EXPECT_EQ(editor->layout(0)->header->rect, CRect(14, 0, boxRight, gy));
    paint(ls::kEdges);
    EXPECT_FALSE(drew("RUNG 1"));
    // A rung without a head may leave no box at all, not even an empty one.
    EXPECT_TRUE(dc.callsOf("Rectangle").empty());
    // The insertion rung always has its band.
    paint(ls::kRungs);
    // Headers are still off here, so only the insertion rung can account for this band.
    EXPECT_TRUE(drew("RUNG 40"));
    EXPECT_TRUE(drew(messageText(5500)));
}

TEST_F(RungDrawingTest, CursorMarkedRungsGridMarksAndVerticalLinks)
{
    paint(ls::kEdges, 1, 0);
    CRect r = rect(1, 0);
    EXPECT_TRUE(has("FrameRect", {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1, int(kCursor)}));

    editor->markRung(ls::kEdges);
    repaint();
    // The marking covers the row from rail to rail, x = 7 to 557, not just the cells that hold
    // elements.
    EXPECT_TRUE(has("FillRect", {7, 0, 11 * gx + 7, gy, int(kMark)}));
    // The cursor has not moved, yet its frame must not show while its rung is marked.
    EXPECT_FALSE(has("FrameRect", {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1, int(kCursor)}));
    editor->clearMark();

    editor->setSetting(kShowGrid, 1);
    repaint();
    EXPECT_FALSE(dc.callsOf("SelectPen").empty());
    // Each corner mark is made of lines ten pixels long, one pixel outside the cell: for column 1
    // from (58, 10) to (58, 0), then on to (68, 0).
    EXPECT_TRUE(line(r.left - 1, r.top + 10, r.left - 1, r.top));
    EXPECT_TRUE(line(r.left - 1, r.top, r.left + 9, r.top));
    EXPECT_TRUE(line(r.right + 1, r.bottom - 10, r.right + 1, r.bottom));
    editor->setSetting(kShowGrid, 0);

    paint(ls::kLatch);
    // The first contact is joined to the OR branch under it; without that flag there would be no
    // vertical link to look for.
    ASSERT_TRUE(cell(0, 0).down);
    r = rect(0, 0);
    // The link joins the wires of the two rows at the right of column 0, from (57, 44) to (57,
    // 99).
    EXPECT_TRUE(line(gx + 7, r.top + gy - 11, gx + 7, r.top + 2 * gy - 11));
}

// The F of a forced coil hangs under the wire, which stays 11 pixels above the row's bottom
// while the F grows with the row height: on a tall display it must still end above the next
// rung's header band.
TEST_F(RungDrawingTest, AForcedMarkEndsAboveTheNextRungsHeader)
{
    // The cell sizes are static and shared with other tests. Restoring them in a destructor works
    // even when an ASSERT leaves the test early.
    struct Restore {
        int gy = vqLadderGrid::gridNodeY, hy = vqLadderGrid::rungHeaderY;
        ~Restore() { vqLadderGrid::gridNodeY = gy, vqLadderGrid::rungHeaderY = hy; }
    } restore;
    editor->setSetting(kShowHeader, 1);
    // Rows of 55 pixels (as here), 104 (a 1080-line display) and 212 (2160 lines).
    for (const int rows : {55, 104, 212}) {
        SCOPED_TRACE(rows);
        // The sizes are set before the rungs are loaded and painted, and the window is emptied so
        // that nothing laid out for the previous height is used again.
        vqLadderGrid::gridNodeY = vqLadderGrid::rungHeaderY = rows;
        editor->clearWindow();
        CRungLayout* first = editor->loadAt(ls::kEdges);  // one row: STN %Q0.1 in column 10
        ASSERT_NE(first, nullptr);
        // The second rung is needed for its header band, which is what the F must not reach.
        ASSERT_NE(editor->loadAfter(first), nullptr);
        editor->setCursor(11, 0, -5);
        ASSERT_EQ(cell(10, 0).code, 13u);
        editor->setSetting(kAnimating, 1);
        // The settings carry the animation table as a pointer stored in an integer. It has to be
        // there before prepareAnimation(), whose item is looked up in this same table just below.
        editor->info().word[kAnimationTable] = reinterpret_cast<intptr_t>(&editor->animationTable());
        auto* coil = dynamic_cast<CContactElement*>(cell(10, 0).editObject);
        ASSERT_NE(coil, nullptr);
        coil->prepareAnimation();
        CAnimationItem* item = editor->animationTable().findItem("%Q0.1");
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->reference.write(1, 1));  // on, and forced
        repaint();
        // Animation is switched off and the pointer cleared as soon as the paint is recorded, so
        // the next height starts from a plain editor.
        editor->setSetting(kAnimating, 0);
        editor->info().word[kAnimationTable] = 0;

        const CRect r = rect(10, 0);
        const int wire = r.bottom - 11, x = r.left + gx / 7;
        // The next rung's band starts where this rung's row ends.
        ASSERT_EQ(editor->layout(1)->header->rect.top, r.bottom);
        // The F: its stem, top bar and middle bar (lines from the stem's x under the wire), all
        // inside the coil's rectangle.
        std::vector<std::vector<int>> stem, bars;
        // The stem and both bars start at the same x under the wire; a line that also ends at that
        // x is the stem. Other lines of the coil start elsewhere or on the wire.
        for (const Call& c : dc.callsOf("LineTo"))
            if (c.args.size() == 4 && c.args[0] == x && c.args[1] > wire)
                (c.args[2] == x ? stem : bars).push_back(c.args);
        // The counts are asserted because the lines below index into both lists.
        ASSERT_EQ(stem.size(), 1u);
        ASSERT_EQ(bars.size(), 2u);
        // Taking the least and the greatest y leaves open whether the stem was drawn downwards or
        // upwards.
        const int bottom = std::max(stem[0][1], stem[0][3]), top = std::min(stem[0][1], stem[0][3]);
        EXPECT_EQ(top, wire + 1) << "the top bar just under the wire";
        EXPECT_LT(bottom, r.bottom) << "the F ends above the next rung's header";
        const int middle = std::max(bars[0][1], bars[1][1]);
        EXPECT_EQ(std::min(bars[0][1], bars[1][1]), top);
        EXPECT_GT(middle, top);
        EXPECT_LT(middle, bottom);
        // At 55 the mark reaches 5 + 2 = 7 pixels under the wire, which has 11. At 104 the same
        // sum gives 10 + 2 = 12, too many, so for the taller rows only the order of the parts is
        // checked.
        if (rows == 55) {
            // Where the rows leave room, the mark is as tall as the row asks.
            EXPECT_EQ(bottom, wire + rows / 10 + 2);
            EXPECT_EQ(middle, wire + rows / 20 + 2);
        }
    }
}

TEST_F(RungDrawingTest, AnUnknownCodeIsLeftEmptyAndToldAfterThePaint)
{
    // The hook catches message boxes, so the test can prove that none was opened during the paint.
    ui::test::MessageBoxHook boxesAsked;
    editor->clearWindow();
    editor->loadAt(ls::kEdges);
    editor->grid(0)->cell(5, 0)->code = 45;
    repaint();
    ASSERT_EQ(painter.problems().size(), 1u);
    // A problem names the rung, the column, the row and the code.
    EXPECT_EQ(painter.problems()[0], (CLadderPainter::Problem{ls::kEdges, 5, 0, 45}));
    EXPECT_TRUE(boxesAsked.asked().empty());  // nothing asked from inside the paint
    repaint();
    // The cell is still wrong at the second paint, yet it is listed once, so repeated paints do
    // not pile up the same message.
    EXPECT_EQ(painter.problems().size(), 1u);
}

TEST_F(RungDrawingTest, CutKeepsDoubleByteCharactersWhole)
{
    const std::string chinese = vqCodePage::fromUtf8("泵A站");
    // Two bytes for each Chinese character and one for the A: five in all. The limits below are
    // therefore bytes, not characters.
    ASSERT_EQ(chinese.size(), 5u);
    EXPECT_EQ(CLadderPainter::cut(chinese, 1), "");
    EXPECT_EQ(CLadderPainter::cut(chinese, 2), chinese.substr(0, 2));
    // Four bytes would end in the middle of the last character, so the cut falls back to three; in
    // the same way a limit of one leaves nothing.
    EXPECT_EQ(CLadderPainter::cut(chinese, 4), chinese.substr(0, 3));
    EXPECT_EQ(CLadderPainter::cut(chinese, 9), chinese);
    EXPECT_EQ(CLadderPainter::cut("abc", 0), "");
}

TEST_F(RungDrawingTest, OneFigureAloneIsThePaintsWithTheTextsAsTheyStand)
{
    editor->setSetting(kLadderInformation, 1);
    paint(ls::kLatch);
    vqGridNode& contact = cell(0, 0);
    ASSERT_EQ(contact.code, 2u);
    auto* element = dynamic_cast<CContactElement*>(contact.editObject);
    ASSERT_NE(element, nullptr);
    // Draws one element into a context of its own, so the calls in dc from the last paint stay as
    // they are for comparison. The font is chosen before clear() so that choosing it is not
    // counted as part of the figure.
    auto figure = [&](vqGridNode& c) {
        CRecordingDC one;
        one.SelectObject(&painter.font);
        one.clear();
        const bool drawn = painter.drawFigure(one, c, rect(int(c.x1), int(c.y1)), editor->info());
        return std::make_pair(drawn, one.calls());
    };
    // Every call of the figure is one the paint made where the element stands.
    const auto [drawn, calls] = figure(contact);
    ASSERT_TRUE(drawn);
    // With no calls the loop below would pass without proving anything.
    ASSERT_FALSE(calls.empty());
    for (const Call& c : calls)
        EXPECT_NE(std::find(dc.calls().begin(), dc.calls().end(), c), dc.calls().end()) << c.op << " " << c.text;
    // Texts not yet stored are drawn as they are; the paint reads them from the program again.
    element->operand1 = "EDITED";
    element->operand2.clear();
    const auto edited = figure(contact).second;
    EXPECT_TRUE(std::any_of(edited.begin(), edited.end(), [](const Call& c) {
        return c.op == "DrawText" && c.text.find("EDITED") != std::string::npos;
    }));
    // The edited text was put only into the element and never stored, so the full paint must bring
    // back the program's operand.
    repaint();
    EXPECT_FALSE(std::any_of(dc.calls().begin(), dc.calls().end(),
                             [](const Call& c) { return c.text.find("EDITED") != std::string::npos; }));
    // A code without a figure draws nothing and is told to the caller, not kept.
    const unsigned code = contact.code;
    // The code is changed just for this one call and put back before the checks.
    contact.code = 7;
    const auto [unknownDrawn, unknownCalls] = figure(contact);
    contact.code = code;
    EXPECT_FALSE(unknownDrawn);
    EXPECT_TRUE(unknownCalls.empty());
    // drawFigure() reports through its result alone; the list of problems belongs to the full
    // paint.
    EXPECT_TRUE(painter.problems().empty());
}
