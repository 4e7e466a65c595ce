// Find and replace over a program: operand, text and comment searches, their ranges, and the
// replacements that store changed lines.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/vqMessageBoxRecorder.h"
#include "model/program/tests/application_fixture.h"
#include "workbench/search/CSearchEngine.h"

namespace {

class SearchTest : public ApplicationFixture {
protected:
    vqLineArray& la() { return *app->GetLA(); }

    // findAddress is what a named operand is compared with; findText alone would only match
    // operands that pass the digit test in matchOperand.
    CSearchCriteria operand(const char* address)
    {
        CSearchCriteria c;
        c.kind = CSearchCriteria::Operand;
        c.findText = address;
        c.findAddress = address;
        return c;
    }
    // Every (line, operand index) the operand search stops at, from the start.
    std::vector<std::pair<long, long>> operandHits(CSearchCriteria& c, int mode)
    {
        CSearchEngine e(&la(), app->GetObjList(), &c, mode);
        e.initRange();
        std::vector<std::pair<long, long>> hits;
        for (vqStatus st = e.findNextOperand(); st; st = e.findNextOperand()) {
            hits.emplace_back(c.currentLine, c.operandIndex);
            // Ends a search that fails to advance, so it shows up as a wrong list and not as an
            // endless loop.
            if (hits.size() > 50) break;
        }
        return hits;
    }
    std::string line(int i)
    {
        vqString t;
        la()[i].text(t, 0, 1, 0);
        vqString compressed;
        t.compress(compressed);
        return compressed.charText();
    }

    vqMessageBoxRecorder boxes;
};

using Hits = std::vector<std::pair<long, long>>;

TEST_F(SearchTest, OperandSearchStepsThroughEveryUseInLineOrder)
{
    load(*app, {"LD %M3", "AND %I0.1", "OR %M3", "ST %M3", "", "LD %M4", "ST %Q0.1"});
    CSearchCriteria c = operand("%M3");
    EXPECT_EQ(operandHits(c, CSearchEngine::ListView), (Hits{{1, 1}, {3, 1}, {4, 1}}));
    CSearchCriteria none = operand("%M9");
    EXPECT_TRUE(operandHits(none, CSearchEngine::ListView).empty());
}

TEST_F(SearchTest, ALabelIsFoundInItsJumpsButNotInItsDefinition)
{
    load(*app, {"LD %I0.0", "JMPC %L5", "LD %I0.1", "ST %Q0.1", "%L5:", "LD %I0.2", "ST %Q0.2", "JMP %L5"});
    CSearchCriteria c = operand("%L5");
    EXPECT_EQ(operandHits(c, CSearchEngine::ListView), (Hits{{2, 1}, {8, 1}}));
    CSearchCriteria definition = operand("%L5:");
    EXPECT_EQ(operandHits(definition, CSearchEngine::ListView), (Hits{{5, 1}}));
}

TEST_F(SearchTest, TheOperandOneOfALoadIsPassedOverOnlyInTheLadderView)
{
    load(*app, {"LD 1", "ST %Q0.1", "LD %I0.0", "AND 1", "ST %Q0.2"});
    CSearchCriteria list = operand("1");
    EXPECT_EQ(operandHits(list, CSearchEngine::ListView), (Hits{{1, 1}, {4, 1}}));
    CSearchCriteria ladder = operand("1");
    // The ladder view takes its start from rungs: cursorRung is turned into currentLine, and marks
    // of -1 mean no region.
    ladder.cursorRung = 1;
    ladder.regionFirstRung = ladder.regionLastRung = -1;
    const Hits hits = operandHits(ladder, CSearchEngine::LadderView);
    EXPECT_EQ(hits, (Hits{{4, 1}}));
    EXPECT_EQ(ladder.cursorRung, la().getRB()->mapToUser(la().getRA()->mapLineToRung(4)));
}

TEST_F(SearchTest, RangesFollowTheRegionAndTheCursor)
{
    load(*app, {"LD %M3", "ST %Q0.0", "LD %M3", "ST %Q0.1", "LD %M3", "ST %M3"});
    const struct {
        const char* what;
        unsigned char inRegion, fromCursor;
        long first, last, current;
        Hits hits;
    } cases[] = {
        {"whole program", 0, 0, 0, 0, 4, {{1, 1}, {3, 1}, {5, 1}, {6, 1}}},
        {"from the cursor", 0, 1, 0, 0, 3, {{3, 1}, {5, 1}, {6, 1}}},
        {"the marked lines", 1, 0, 2, 4, 1, {{3, 1}}},
        {"marked, from a cursor inside", 1, 1, 1, 5, 4, {{5, 1}}},
        {"marked, the cursor outside", 1, 1, 3, 5, 6, {{3, 1}, {5, 1}}},
        // Nothing marked: only the last line.
        {"region without marks", 1, 0, 0, 0, 1, {{6, 1}}},
    };
    for (const auto& k : cases) {
        CSearchCriteria c = operand("%M3");
        c.inRegion = k.inRegion;
        c.fromCursor = k.fromCursor;
        c.regionFirstLine = k.first;
        c.regionLastLine = k.last;
        c.currentLine = k.current;
        EXPECT_EQ(operandHits(c, CSearchEngine::ListView), k.hits) << k.what;
    }
}

TEST_F(SearchTest, TheLadderViewSearchesTheLinesOfItsMarkedRungs)
{
    load(*app, {"LD %M3", "ST %Q0.0", "LD %M3", "ST %Q0.1", "LD %M3", "ST %Q0.2"});
    vqRungBuilder& rb = *la().getRB();
    CSearchCriteria c = operand("%M3");
    c.inRegion = 1;
    // Only the marked rung is given, not its lines; initRange gets them from the rung builder. The
    // hit has to be the first line of rung 2, where its LD %M3 stands.
    c.regionFirstRung = c.regionLastRung = 2;
    c.cursorRung = 1;
    const Hits hits = operandHits(c, CSearchEngine::LadderView);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].first, rb.hLine(2));
    EXPECT_EQ(c.cursorRung, 2);
}

TEST_F(SearchTest, TextSearchMatchesThroughRunsOfBlanks)
{
    load(*app, {"LD %I0.1", "ST    %Q0.1", "LD %I0.2", "ST %Q0.2"});
    CSearchCriteria c;
    c.kind = CSearchCriteria::Text;
    c.findText = "ST %Q0";
    c.findTextCompressed = "ST %Q0";
    CSearchEngine e(&la(), app->GetObjList(), &c, CSearchEngine::ListView);
    e.initRange();
    std::vector<long> lines;
    // Without the step at the end the same match would come back each time; the limit of 10 bounds
    // that.
    for (vqStatus st = e.findNextText(); st && lines.size() < 10; st = e.findNextText()) {
        lines.push_back(c.currentLine);
        // The next step looks after this match.
        ++c.textPosition;
    }
    EXPECT_EQ(lines, (std::vector<long>{2, 4}));
}

TEST_F(SearchTest, ACommentHoldingTheTextTwiceAtItsEndGivesBothMatches)
{
    load(*app, {"LD %I0.1 (* pump ABAB *)", "ST %Q0.1", "LD %I0.2 (* AB *)", "ST %Q0.2"});
    CSearchCriteria c;
    c.kind = CSearchCriteria::Comment;
    c.findText = "AB";
    CSearchEngine e(&la(), app->GetObjList(), &c, CSearchEngine::ListView);
    e.initRange();
    std::vector<std::pair<long, long>> hits;
    for (vqStatus st = e.findNextComment(); st && hits.size() < 10; st = e.findNextComment()) {
        hits.emplace_back(c.currentLine, c.textPosition);
        ++c.textPosition;
    }
    const std::string first = la()[1].comment();
    const long at = long(first.find("ABAB"));
    ASSERT_NE(at, -1);
    EXPECT_EQ(hits, (Hits{{1, at}, {1, at + 2}, {3, long(std::string(la()[3].comment()).find("AB"))}}));
}

TEST_F(SearchTest, ReplaceAllChangesEveryOperandAndCountsThem)
{
    load(*app, {"LD %M3", "AND %I0.1", "ST %M3", "LD %M4", "ST %Q0.1"});
    CSearchCriteria c = operand("%M3");
    c.replaceText = "%M4";
    CSearchEngine e(&la(), app->GetObjList(), &c, CSearchEngine::ListView);
    e.initRange();
    // replaceAll begins with a replacement, so the first match has to be found beforehand.
    ASSERT_TRUE(e.findNextOperand());
    EXPECT_EQ(e.replaceAll().code(), 2755);
    EXPECT_EQ(e.replacementCount, 2);
    EXPECT_EQ(line(1), "LD %M4");
    EXPECT_EQ(line(3), "ST %M4");
    EXPECT_TRUE(boxes.asked().empty());
}

TEST_F(SearchTest, AJumpTakesTheNumberOfItsReplacement)
{
    // The program defines %L12 too, so the jump has a label to go to after the replacement. The
    // engine passes on 12 alone, and the line's text shows it as %L12 again.
    load(*app, {"LD %I0.0", "JMPC %L3", "%L3:", "LD %I0.1", "ST %Q0.1", "%L12:", "LD %I0.2", "ST %Q0.2"});
    CSearchCriteria c = operand("%L3");
    c.replaceText = "%L12";
    CSearchEngine e(&la(), app->GetObjList(), &c, CSearchEngine::ListView);
    e.initRange();
    ASSERT_TRUE(e.findNextOperand());
    EXPECT_EQ(c.currentLine, 2);
    ASSERT_TRUE(e.replaceCurrentOperand());
    EXPECT_EQ(line(2), "JMPC %L12");
    EXPECT_EQ(e.replacementCount, 1);
}

TEST_F(SearchTest, ATextReplacementThatDoesNotCompileIsShownAndTheLineKeepsItsText)
{
    load(*app, {"LD %I0.1", "ST %Q0.1"});
    CSearchCriteria c;
    c.kind = CSearchCriteria::Text;
    c.findText = c.findTextCompressed = "%Q0.1";
    c.replaceText = "%QX";
    CSearchEngine e(&la(), app->GetObjList(), &c, CSearchEngine::ListView);
    e.initRange();
    ASSERT_TRUE(e.findNextText());
    EXPECT_FALSE(e.replaceCurrentText());
    EXPECT_EQ(line(2), "ST %Q0.1");
    EXPECT_EQ(e.replacementCount, 0);
    EXPECT_EQ(boxes.asked().size(), 1u);

    // No new find is needed: the failed replacement left currentLine, textPosition and the
    // rendered line as they were, so this one works on the same match.
    c.replaceText = "%Q0.2";
    ASSERT_TRUE(e.replaceCurrentText());
    EXPECT_EQ(line(2), "ST %Q0.2");
}

TEST_F(SearchTest, ACommentReplacementKeepsTheCommentsBlanks)
{
    load(*app, {"LD %I0.1 (* a  pump   here *)", "ST %Q0.1"});
    CSearchCriteria c;
    c.kind = CSearchCriteria::Comment;
    // The comment is loaded in small letters but held in capitals, as the check for A  VALVE
    // HERE shows, so the text to find is in capitals too.
    c.findText = "PUMP";
    c.replaceText = "VALVE";
    CSearchEngine e(&la(), app->GetObjList(), &c, CSearchEngine::ListView);
    e.initRange();
    const std::string before = la()[1].comment();
    ASSERT_TRUE(e.findNextComment());
    ASSERT_TRUE(e.replaceCurrentComment());
    std::string expected = before;
    expected.replace(expected.find("PUMP"), 4, "VALVE");
    EXPECT_NE(expected.find("A  VALVE   HERE"), std::string::npos);
    EXPECT_EQ(std::string(la()[1].comment()), expected);
}

TEST(SearchNumbers, TheFirstWholeNumberIsReadWithinTheText)
{
    // Reading stops at the first character after the digits: L 3 4 gives 3. The long row of nines
    // exceeds even a 64-bit long and counts as no number.
    const struct {
        const char* text;
        bool found;
        long number;
    } cases[] = {
        {"%L12", true, 12},
        {"SR7:", true, 7},
        {"12", true, 12},
        {"%L", false, 0},
        {"", false, 0},
        {"L 3 4", true, 3},
        {"%L99999999999999999999999", false, 0},
    };
    for (const auto& k : cases) {
        long n = -1;
        EXPECT_EQ(CSearchEngine::firstNumber(k.text, n), k.found) << k.text;
        if (k.found) {
            EXPECT_EQ(n, k.number) << k.text;
        }
    }
}

}  // namespace
