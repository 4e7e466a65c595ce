// The element edit objects of a displayed rung: the layout that makes them, the texts they
// draw, the checks and stores of a typed operand or expression, and the function blocks'
// configuration lines and live values.
#include <gtest/gtest.h>

#include "model/ladder/vqRungBuilder.h"
#include "model/program/vqReference.h"
#include "workbench/ladderview/tests/LadderFixture.h"

using namespace ladderinfo;
using laddersample::kRungs;

namespace {

// The rung editor's side of the elements (mode 1): a scratch rung checked by compiling.
class ScratchOwner : public CLadderElementOwner {
public:
    // A reference is kept, so the line array must outlive the owner.
    explicit ScratchOwner(vqLineArray& la) : la_(la) {}
    vqLineArray& lineArray() override { return la_; }
    void showStatus(const vqStatus& s) override { shown.push_back(s.code()); }
    void beep() override { ++beeps; }
    void showBox(const vqStatus& s) override { boxes.push_back(s.code()); }
    void addAnimation(int, int) override {}
    void removeAnimation(int, int) override {}
    int rungLastLine(int) override { return 0; }
    std::vector<long> shown, boxes;
    int beeps = 0;

private:
    vqLineArray& la_;
};

}  // namespace

// A test shows one rung, looks into its cells and elements, edits through an element and reads the
// program line back to compare the drawn state with the stored text.
class LadderElementsTest : public LadderFixture {
protected:
    // The window entry of user rung u, loaded alone.
    int show(int u)
    {
        // Clearing first makes the rung the window's entry 0, which cell relies on. The previous
        // rung's layout goes with it, so element pointers are fetched again after a show.
        editor->clearWindow();
        EXPECT_NE(editor->loadAt(u), nullptr);
        return 0;
    }
    vqGridNode& cell(int x, int y) { return *editor->grid(0)->cell(x, y); }
    // Gives null for a cell without an edit object and also for one of another type, so null alone
    // does not mean that the cell is empty.
    template <class T> T* element(int x, int y) { return dynamic_cast<T*>(cell(x, y).editObject); }
    // Line numbers count from 1 and the vector from 0; at throws for a number outside the program.
    std::string line(int i) { return lines().at(size_t(i - 1)); }
};

TEST_F(LadderElementsTest, LayoutHeaderAndRowsFollowTheGridAndTheMode)
{
    loadSample();
    makeEditor();
    struct Case {
        int rung, showHeader;
        int headerHeight, headerPresent, rows;
    } cases[] = {
        {laddersample::kLatch, 1, 42, -1, 2},       // labelled, two rows
        {laddersample::kLatch, 0, 20, -1, 2},       // the label box only
        {laddersample::kEdges, 0, 0, 0, 1},         // no head, no header
        {laddersample::kTimer, 1, 42, -1, 4},       // a block spans four rows
        {kRungs, 0, 42, -1, 0},                     // the insertion rung always has its band
        {laddersample::kSubroutine, 0, 20, -1, 1},  // SR head
    };
    for (const Case& c : cases) {
        // The setting must be in place before show loads the rung, since the heights are read from
        // the layout made there.
        editor->setSetting(kShowHeader, c.showHeader);
        show(c.rung);
        const CRungLayout& l = *editor->layout(0);
        EXPECT_EQ(l.headerHeight, c.headerHeight) << c.rung;
        EXPECT_EQ(l.headerPresent, c.headerPresent) << c.rung;
        EXPECT_EQ(l.usedRows, c.rows) << c.rung;
    }

    // A grid whose only element is in row 2: three rows here, seven in the rung editor.
    vqLadderGrid g;
    g.setCell(4, 2, 2, 0);
    CRungLayout viewLayout(0, 0, 600, 385, &editor->info(), &g, 0);
    // Rows count from 0, so an element in row 2 gives rows 0 to 2, even though the first two are
    // empty.
    EXPECT_EQ(viewLayout.usedRows, 3);
    ScratchOwner owner(*app->GetLA());
    vqLadderInfo scratch(1, &owner);
    // The editor's layout gets a second grid because a layout puts its edit objects into the
    // grid's cells, and viewLayout still uses the first one.
    vqLadderGrid g2;
    g2.setCell(4, 2, 2, 0);
    CRungLayout editorLayout(0, 0, 600, 385, &scratch, &g2, 0);
    EXPECT_EQ(editorLayout.usedRows, 7);
    EXPECT_EQ(editorLayout.headerHeight, 42);
}

TEST_F(LadderElementsTest, EveryCodeGetsItsEditObjectOverItsWholeSpan)
{
    loadSample();
    makeEditor();
    show(laddersample::kLatch);
    EXPECT_NE(element<CContactElement>(0, 0), nullptr);
    EXPECT_NE(element<CContactElement>(10, 0), nullptr);  // the coil
    EXPECT_EQ(element<CLadderElement>(4, 0), nullptr);    // a link is a plain cell
    // The link does have an edit object, but it is no CLadderElement, so the cast above gives null
    // while the pointer is set.
    EXPECT_NE(cell(4, 0).editObject, nullptr);
    show(laddersample::kExpressions);
    auto* compare = element<CExpressionElement>(0, 0);
    ASSERT_NE(compare, nullptr);
    // An element wider than one column is a single object entered in the cells it covers, here
    // columns 0 and 1.
    EXPECT_EQ(cell(1, 0).editObject, compare);
    EXPECT_EQ(element<CExpressionElement>(10, 0), element<CExpressionElement>(7, 0));
    show(laddersample::kTimer);
    auto* timer = element<CFunctionBlockElement>(1, 0);
    ASSERT_NE(timer, nullptr);
    for (int y = 0; y < 4; ++y)
        for (int x = 1; x < 3; ++x) EXPECT_EQ(cell(x, y).editObject, timer);
    // A covered cell also tells where its block lies: from column 2, row 3, x1 leads back to the
    // first column, 1, and y2 gives the last row, 3.
    EXPECT_EQ(cell(2, 3).x1, 1);
    EXPECT_EQ(cell(2, 3).y2, 3);
    show(laddersample::kJump);
    EXPECT_NE(element<CJumpElement>(10, 0), nullptr);
    EXPECT_EQ(std::string(cell(10, 0).label), "%L1");
    show(laddersample::kCall);
    EXPECT_EQ(std::string(cell(10, 0).label), "SR2");
    show(laddersample::kSixLines);
    auto* list = element<CListRungElement>(0, 0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count, 6);
    EXPECT_EQ(list->texts[5].substr(0, 2), "ST");
}

TEST_F(LadderElementsTest, ContactEditsAreCheckedAndStoredInTheirLine)
{
    loadSample();
    makeEditor();
    show(laddersample::kLatch);
    // The cell's info is the number of the program line behind the element.
    const int lineNo = int(cell(1, 0).info);  // ANDN %I0.1
    ASSERT_EQ(line(lineNo), "ANDN %I0.1");
    auto* contact = element<CContactElement>(1, 0);
    ASSERT_NE(contact, nullptr);
    for (const char* refused : {"Q", "TH0", "0", "1", "%C0", "%TM1"}) {
        const int beeps = host.beeps;
        contact->quitEditObj(refused);
        EXPECT_EQ(host.lastStatus(), messageText(5139)) << refused;
        EXPECT_EQ(host.beeps, beeps + 1) << refused;
        EXPECT_EQ(line(lineNo), "ANDN %I0.1") << refused;
    }
    // Old messages are cleared so that the empty status below shows that a good operand is stored
    // without one. The edit replaces the operand and keeps the instruction: ANDN stays in front of
    // %I0.3.
    host.status.clear();
    contact->quitEditObj("%I0.3");
    EXPECT_EQ(line(lineNo), "ANDN %I0.3");
    EXPECT_EQ(std::string(cell(1, 0).label), "%I0.3");
    EXPECT_TRUE(host.status.empty());

    // An unknown symbol is stored, and the warning still shows with a beep.
    const int beeps = host.beeps;
    contact->quitEditObj("NOT_DEFINED");
    EXPECT_EQ(line(lineNo), "ANDN NOT_DEFINED");
    EXPECT_EQ(host.beeps, beeps + 1);
    EXPECT_NE(host.lastStatus().find("NOT_DEFINED"), std::string::npos);
}

TEST_F(LadderElementsTest, RungEditorEditsAreCheckedByCompilingAndLeaveTheProgram)
{
    loadSample();
    const auto before = lines();
    ScratchOwner owner(*app->GetLA());
    vqLadderInfo scratch(1, &owner);
    vqLadderGrid g;
    g.setCell(0, 0, 2, 0);
    g.setCell(10, 0, 12, 0);
    // The layout must exist before the casts below, since it gives the cells their edit objects.
    // This rung has no program lines: an accepted edit ends in the cell's label, and the program
    // is compared at the end to show that it was left alone.
    CRungLayout layout(0, 0, 600, 385, &scratch, &g, 1);
    auto* contact = dynamic_cast<CContactElement*>(g.cell(0, 0)->editObject);
    auto* coil = dynamic_cast<CContactElement*>(g.cell(10, 0)->editObject);
    ASSERT_NE(contact, nullptr);
    ASSERT_NE(coil, nullptr);
    coil->quitEditObj("1");
    EXPECT_EQ(owner.shown, std::vector<long>{5139});
    EXPECT_EQ(owner.beeps, 1);
    owner.shown.clear();
    coil->quitEditObj("%Q0.2");
    contact->quitEditObj("START");
    EXPECT_TRUE(owner.shown.empty());
    EXPECT_EQ(std::string(g.cell(10, 0)->label), "%Q0.2");
    EXPECT_EQ(std::string(g.cell(0, 0)->label), "START");
    contact->quitEditObj("%MW3");  // a word is no contact
    EXPECT_EQ(owner.shown, std::vector<long>{5139});
    EXPECT_EQ(std::string(g.cell(0, 0)->label), "START");
    EXPECT_EQ(lines(), before);
}

TEST_F(LadderElementsTest, OperandTextsByLadderInformation)
{
    loadSample();
    makeEditor();
    // A text line takes six characters, so the 15 of ALARM_LAMP_LEFT split into ALARM_, LAMP_L and
    // EFT. With information 0 the first piece shows and addressCut is set; with 1 two pieces show
    // above the address and operandCut is set; with 2 all three fit and neither flag is set.
    struct Case {
        int info;
        int x, y, rung;
        const char *o1, *o2, *address;
        int addressCut, operandCut;
    } cases[] = {
        // One line: the symbol cut to six characters, the cut marked.
        {0, 10, 0, laddersample::kEdges, "ALARM_", "", "", 1, 0},
        {0, 0, 0, laddersample::kLatch, "START", "", "", 0, 0},
        // Symbol and address: a symbol on up to two lines above its address.
        {1, 10, 0, laddersample::kEdges, "ALARM_", "LAMP_L", "%Q0.1", 0, 1},
        {1, 0, 0, laddersample::kLatch, "START", "", "%I0.0", 0, 0},
        // Without a symbol only the address shows.
        {1, 0, 0, laddersample::kEdges, "", "", "%I0.2", 0, 0},
        // Three lines of one text.
        {2, 10, 0, laddersample::kEdges, "ALARM_", "LAMP_L", "EFT", 0, 0},
    };
    for (const Case& c : cases) {
        editor->setSetting(kLadderInformation, c.info);
        show(c.rung);
        auto* contact = element<CContactElement>(c.x, c.y);
        ASSERT_NE(contact, nullptr);
        contact->reload();
        EXPECT_EQ(contact->operand1, c.o1) << c.info << " " << c.rung;
        EXPECT_EQ(contact->operand2, c.o2) << c.info << " " << c.rung;
        EXPECT_EQ(contact->address, c.address) << c.info << " " << c.rung;
        EXPECT_EQ(contact->addressCut, c.addressCut) << c.info << " " << c.rung;
        EXPECT_EQ(contact->operandCut, c.operandCut) << c.info << " " << c.rung;
    }
}

TEST_F(LadderElementsTest, ExpressionAndJumpEdits)
{
    loadSample();
    makeEditor();
    show(laddersample::kExpressions);
    auto* compare = element<CExpressionElement>(0, 0);
    auto* operate = element<CExpressionElement>(7, 0);
    ASSERT_NE(compare, nullptr);
    ASSERT_NE(operate, nullptr);
    // Both numbers are taken while this rung is shown. The edits replace text within a line, so
    // the numbers stay good.
    const int compareLine = int(cell(0, 0).info), operateLine = int(cell(7, 0).info);
    EXPECT_EQ(std::string(cell(0, 0).label), "%MW0 > 5");

    // The typed text has no brackets: they and the LD are put around it when it is stored. The
    // operation further down gets the brackets alone.
    compare->quitEditObj("%MW1 <= 12");
    EXPECT_EQ(line(compareLine), "LD [ %MW1 <= 12 ]");
    // A comparison without its right side is refused, and the line keeps the last accepted text.
    compare->quitEditObj("%MW1 <=");
    EXPECT_EQ(host.lastStatus(), messageText(5140));
    EXPECT_EQ(line(compareLine), "LD [ %MW1 <= 12 ]");

    operate->quitEditObj("%MW5 := %MW6 + 1");
    EXPECT_EQ(line(operateLine), "[ %MW5 := %MW6 + 1 ]");
    operate->quitEditObj("%MW5 :=");
    EXPECT_EQ(host.lastStatus(), messageText(5142));

    show(laddersample::kCall);
    auto* call = element<CJumpElement>(10, 0);
    ASSERT_NE(call, nullptr);
    const int callLine = int(cell(10, 0).info);
    // A call takes a subroutine, so the label is refused here, although the same element class
    // shows %L1 in the jump rung.
    call->quitEditObj("%L1");
    EXPECT_EQ(host.lastStatus(), messageText(5209));
    call->quitEditObj("SR3");
    EXPECT_EQ(line(callLine), "SR3");
    EXPECT_EQ(std::string(cell(10, 0).label), "SR3");
}

TEST_F(LadderElementsTest, LiveValuesOfAnExpressionAreFormattedInTheirWidth)
{
    loadSample();
    makeEditor();
    show(laddersample::kExpressions);
    auto* compare = element<CExpressionElement>(0, 0);
    ASSERT_NE(compare, nullptr);
    // This splits the expression into its operands: kind 1 for the word, whose value is still to
    // come, and kind 2 for the constant, whose value is filled in already.
    compare->prepareAnimation();
    ASSERT_EQ(compare->count, 2);
    EXPECT_EQ(compare->kinds[0], 1);  // %MW0
    EXPECT_EQ(compare->kinds[1], 2);  // 5
    EXPECT_EQ(compare->values[1], 5);
    // No value has been set for %MW0 yet, so it shows as a star. The text is padded to its full
    // width of 13 whatever the values are.
    ASSERT_TRUE(compare->formatLiveValues());
    EXPECT_EQ(compare->valueText, " * /5        ");  // 2 x 7 - 1
    compare->values[0] = -300;
    compare->formatLiveValues();
    EXPECT_EQ(compare->valueText, "-300/5       ");
    editor->setSetting(kHexAnimation, 1);
    compare->formatLiveValues();
    // As a 16-bit word, -300 is 65536 - 300 = 65236, which is FED4 in hex.
    EXPECT_EQ(compare->valueText, "FED4/5   ");  // 2 x 5 - 1
}

TEST_F(LadderElementsTest, FunctionBlocksShowTheirConfigurationLines)
{
    loadSample();
    makeEditor();
    show(laddersample::kTimer);
    auto* timer = element<CFunctionBlockElement>(1, 0);
    ASSERT_NE(timer, nullptr);
    timer->buildInfoText();
    EXPECT_EQ(timer->title[0], "RUN_TIMER");
    // Each line begins with a line feed, so counting them counts the lines: four at rest and three
    // while animating.
    EXPECT_EQ(std::count(timer->infoText.begin(), timer->infoText.end(), '\n'), 4);
    EXPECT_EQ(timer->infoText.substr(0, 6), "\nTYPE ");
    EXPECT_NE(timer->infoText.find("\n%TM1.P "), std::string::npos);
    editor->setSetting(kAnimating, 1);
    timer->buildInfoText();
    EXPECT_EQ(std::count(timer->infoText.begin(), timer->infoText.end(), '\n'), 3);
    editor->setSetting(kAnimating, 0);

    show(laddersample::kPwm);
    auto* pwm = element<CFunctionBlockElement>(1, 0);
    ASSERT_NE(pwm, nullptr);
    pwm->buildInfoText();
    // The search starts at 1 to step over the line feed that opens the first line, so second is
    // where the second line begins.
    const size_t second = pwm->infoText.find('\n', 1);
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(pwm->infoText.substr(second, 8), "\nPRESET ");
    const int pwmLine = int(cell(1, 0).info);
    const std::string before = line(pwmLine);
    pwm->quitEditObj("%TM3");
    EXPECT_EQ(line(pwmLine), before);  // %PWM and %PLS keep their operand

    show(laddersample::kFastCounter);
    auto* fast = element<CFunctionBlockElement>(1, 0);
    ASSERT_NE(fast, nullptr);
    // With type 0 there is no configuration to show: a question mark stands in for the type, and
    // no live values are prepared.
    ASSERT_EQ(fast->fastCounterType, 0);
    fast->buildInfoText();
    EXPECT_EQ(fast->infoText, "\nTYPE  ?");
    fast->prepareAnimation();
    EXPECT_EQ(fast->count, 0);
}

TEST_F(LadderElementsTest, BlockLiveValuesArePaddedAndShifted)
{
    loadSample();
    makeEditor();
    show(laddersample::kCounter);
    auto* counter = element<CFunctionBlockElement>(1, 0);
    ASSERT_NE(counter, nullptr);
    // This must come before the values are set, because it settles their count and order: %C1.V
    // first, then %C1.P.
    counter->prepareAnimation();
    ASSERT_EQ(counter->count, 2);
    EXPECT_EQ(counter->names[0], "%C1.V");
    EXPECT_EQ(counter->names[1], "%C1.P");
    counter->values[0] = 42;
    counter->values[1] = 12345;
    counter->formatLiveValues();
    // Decimal values are padded on the left to six characters. The offset depends on the digits: 5
    // for the two of 42, -4 for the five of 12345.
    EXPECT_EQ(counter->valueTexts[0], "    42");
    EXPECT_EQ(counter->offsets[0], 5);
    EXPECT_EQ(counter->valueTexts[1], " 12345");
    EXPECT_EQ(counter->offsets[1], -4);
    editor->setSetting(kHexAnimation, 1);
    counter->formatLiveValues();
    // Hex values are padded to four characters. 42 is 2A after two spaces, and 12345 is 3039,
    // which fills the field and has offset 0.
    EXPECT_EQ(counter->valueTexts[0], "  2A");
    EXPECT_EQ(counter->offsets[1], 0);
}

TEST_F(LadderElementsTest, AListRungKeepsItsFirstSixtyLines)
{
    std::vector<std::string> many = {"LD %I0.0"};
    for (int k = 0; k < 70; ++k) many.push_back("AND %I0." + std::to_string(k % 8));
    many.push_back("ST %Q0.0");
    load(*app, many);
    // The rung must be switched to a list before show loads it, since the layout chooses the
    // element then.
    app->GetLA()->getRB()->toggleListLadder(0);
    makeEditor();
    show(0);
    auto* list = element<CListRungElement>(0, 0);
    ASSERT_NE(list, nullptr);
    // One LD, 70 ANDs and one ST make 72 lines. count is this full length although the texts stop
    // at index 59, so a loop over the texts must not run up to count.
    EXPECT_EQ(list->count, 72);
    EXPECT_EQ(list->texts[59].empty(), false);
    const std::string joined = list->joined();
    // Sixty lines joined have 59 breaks between them.
    EXPECT_EQ(std::count(joined.begin(), joined.end(), '\n'), 59);
}

TEST_F(LadderElementsTest, FastCounterKeepsTheWordsOfItsSecondValue)
{
    loadSample();
    makeEditor();
    show(laddersample::kFastCounter);
    auto* fast = element<CFunctionBlockElement>(1, 0);
    ASSERT_NE(fast, nullptr);
    // The second value is a word for some types and a number for others: type 32 turns 1 into
    // 100ms, type 33 turns 0 into 1sec, type 128 shows nothing for 7, and type 64 pads 250 to six
    // characters like the first value.
    struct Case {
        int type;
        int32_t second;
        const char* text;
    } cases[] = {{32, 1, "100ms"}, {33, 0, "1sec"}, {128, 7, ""}, {64, 250, "   250"}};
    for (const Case& c : cases) {
        // The sample's counter has type 0, which prepares no values, so a type is set by hand
        // before the preparation and the values after it.
        fast->fastCounterType = c.type;
        fast->prepareCounterAnimation();
        fast->values[0] = 12;
        fast->values[1] = c.second;
        ASSERT_TRUE(fast->formatLiveValues());
        EXPECT_EQ(fast->valueTexts[0], "    12") << c.type;
        EXPECT_EQ(fast->valueTexts[1], c.text) << c.type;
    }
}
