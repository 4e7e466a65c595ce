// The program checker: a table of programs and the error-log lines each gives, the validated
// flag, and the reversibility of rungs to ladder.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/vqMessageBoxRecorder.h"
#include "model/program/tests/line_array_fixture.h"

namespace {

// One log entry: the controller line it names (-1 for none) and its message text.
struct Entry {
    // Counted from zero, as the log prints it: in the program LD, MPP, ST the MPP is reported at 1
    // and the ST at 2.
    int line;
    std::string text;
    bool operator==(const Entry&) const = default;
};
// googletest prints the values of a failed comparison through this operator, so a wrong log shows
// up as readable line and text pairs.
std::ostream& operator<<(std::ostream& o, const Entry& e) { return o << "{" << e.line << " " << e.text << "}"; }

// Expected texts come from the same status ids the checker logs, so the tables hold ids and
// arguments instead of wording. Squeezing is needed because entries() squeezes the log as well.
template <class... A> std::string msg(long id, const A&... args) { return squeezed(vqStatus(id, args...).error(0)); }

// Each test loads a program, runs validate() or checkReversibilityMultiple() on it, and reads the
// outcome back by parsing the text of getLog() with entries() or findings().
class Checker : public LineArrayFixture {
protected:
    // Splits each log line at its first " : " into a heading and a message. Lines without that
    // separator, such as a closing notice, give no entry.
    std::vector<Entry> entries()
    {
        std::vector<Entry> out;
        std::istringstream in(std::string(static_cast<const char*>(*la->getLog())));
        std::string l;
        while (std::getline(in, l)) {
            // Log lines end in "\r\n" and getline takes off the "\n" alone. The "\r" has to go
            // before squeezing, or it would stay at the end of the message and no text would equal
            // msg().
            if (!l.empty() && l.back() == '\r') l.pop_back();
            l = squeezed(l.c_str());
            const size_t colon = l.find(" : ");
            if (colon == std::string::npos) continue;
            const std::string where = l.substr(0, colon);
            const size_t blank = where.rfind(' ');
            const std::string last = blank == std::string::npos ? "" : where.substr(blank + 1);
            // The last word of the heading counts as a line number if it is all digits: a heading
            // ending in " 2" gives 2, one that ends in a word gives -1. The test also keeps
            // std::stoi from throwing on a word.
            const bool numbered = !last.empty() && last.find_first_not_of("0123456789") == std::string::npos;
            out.push_back({numbered ? std::stoi(last) : -1, l.substr(colon + 3)});
        }
        return out;
    }
    // The entries again, each with its kind: 1 error, 0 execution warning, 2 reversibility
    // warning (-1: none of them).
    std::vector<std::pair<int, Entry>> findings()
    {
        // The index in this array is the kind, with the same values that LAlog() takes as its last
        // argument: 5086 stands at 1, the heading of an error.
        const std::string words[3] = {squeezed(vqStatus(5087).error(0)), squeezed(vqStatus(5086).error(0)),
                                      squeezed(vqStatus(5311).error(0))};
        std::vector<std::pair<int, Entry>> out;
        std::istringstream in(std::string(static_cast<const char*>(*la->getLog())));
        const std::vector<Entry> all = entries();
        std::string l;
        // Log line n is paired with entry n. This relies on each log line having the " : "
        // separator, since a line skipped by entries() would shift the kinds after it.
        for (size_t n = 0; std::getline(in, l) && n < all.size(); ++n) {
            l = squeezed(l.c_str());
            int kind = -1;
            for (int k = 0; k < 3; ++k)
                if (l.compare(0, words[k].size(), words[k]) == 0) kind = k;
            out.push_back({kind, all[n]});
        }
        return out;
    }
    // Rungs are counted from 1 here, up to and including NumRungs().
    bool reversible(int r) { return (*la->getRA())[r]->reversible(); }
    vqMessageBoxRecorder boxes;
};

TEST_F(Checker, ProgramsGiveTheirErrorLines)
{
    struct Case {
        const char* name;
        std::vector<std::string> program;
        std::vector<Entry> log;
    } cases[] = {
        {"empty", {""}, {}},
        {"a contact rung", {"LD %I0.0", "ST %Q0.0"}, {}},
        {"outputs before the first rung, reported once",
         {"ST %Q0.0", "ST %Q0.1", "LD %I0.0", "ST %Q0.2"},
         {{0, msg(5088)}}},
        {"MPP without MPS", {"LD %I0.0", "MPP", "ST %Q0.0"}, {{1, msg(5037)}, {2, msg(5187)}}},
        {"nine nested MPS",
         {"LD %I0.0", "MPS", "MPS", "MPS", "MPS", "MPS", "MPS", "MPS", "MPS", "MPS",     "ST %Q0.0",
          "MPP",      "MPP", "MPP", "MPP", "MPP", "MPP", "MPP", "MPP", "MPP", "ST %Q0.1"},
         {{9, msg(5035)}}},
        {"BLK without END_BLK at the end",
         {"LD %I0.0", "ST %Q0.0", "BLK %TM1", "LD %I0.1", "IN"},
         {{-1, msg(5102, 2)}}},
        {"END_BLK without BLK", {"LD %I0.0", "ST %Q0.0", "END_BLK"}, {{2, msg(5040)}}},
        {"timer with two IN lines and an output E",
         {"BLK %TM1", "LD %I0.1", "IN", "LD %I0.2", "IN", "OUT_BLK", "LD E", "ST %Q0.0", "END_BLK"},
         {{4, msg(5082)}, {6, msg(5077, "E")}}},
        {"a block output outside its output part", {"BLK %TM1", "LD Q", "IN", "END_BLK"}, {{1, msg(5076)}}},
        {"a plain load in a block's output part",
         {"BLK %TM1", "LD %I0.1", "IN", "OUT_BLK", "LD %I0.2", "ST %Q0.0", "END_BLK"},
         {{4, msg(5094)}}},
        {"two %L3 labels",
         {"%L3:", "LD %I0.0", "ST %Q0.0", "%L3:", "LD %I0.1", "ST %Q0.1"},
         {{-1, msg(5108, 3)}, {-1, msg(5105, 3, 0)}, {-1, msg(5105, 3, 3)}}},
        {"jump to an undefined label", {"LD %I0.0", "JMPC %L4"}, {{1, msg(5028, 4)}}},
        {"RET without a subroutine", {"LD %I0.0", "ST %Q0.0", "RET"}, {{2, msg(5033)}}},
        {"a subroutine without RET", {"SR1:", "LD %I0.0", "ST %Q0.0"}, {{-1, msg(5103, 0)}}},
        {"too many closing parentheses",
         {"LD %I0.0", "AND( %I0.1", ")", ")", "ST %Q0.0"},
         {{3, msg(5014)}, {4, msg(5027, 0)}}},
        {"a label not followed by LD", {"LD %I0.0", "ST %Q0.0", "%L2:", "ST %Q0.1"}, {{2, msg(5009)}}},
    };
    for (const Case& c : cases) {
        load(c.program);
        la->validate(0);
        // Compares the complete list, so an extra entry, a missing one or one left over from the
        // case before fails as well.
        EXPECT_EQ(entries(), c.log) << c.name;
        // The entries expected in this table are errors, so an empty log and a validated program
        // go together. A warning would not clear the flag, as the next test shows.
        EXPECT_EQ(la->validated(), c.log.empty() ? 1 : 0) << c.name;
    }
}

// The first message, 5045, carries the number of errors and then of warnings. The second tells the
// outcome: 5047 for a valid program, 5046 for one with errors.
TEST_F(Checker, TheStatusSumsUpTheLog)
{
    load({""});
    vqStatus s = la->validate(0);
    ASSERT_EQ(s.numErrors(), 2);
    EXPECT_EQ(squeezed(s.error(0)), msg(5045, 0, 0));
    EXPECT_EQ(squeezed(s.error(1)), msg(5047));
    EXPECT_EQ(la->validated(), 1);

    // A jump between MPS and MPP is a warning: the program stays valid.
    load({"LD %I0.0", "MPS", "JMPC %L1", "MPP", "ST %Q0.0", "%L1:", "LD %I0.1", "ST %Q0.1"});
    s = la->validate(0);
    EXPECT_EQ(entries(), (std::vector<Entry>{{2, msg(5132)}}));
    EXPECT_EQ(la->validated(), 1);
    // A program that is valid but has warnings gets a third message, 5147.
    ASSERT_EQ(s.numErrors(), 3);
    EXPECT_EQ(squeezed(s.error(0)), msg(5045, 0, 1));
    EXPECT_EQ(squeezed(s.error(1)), msg(5047));
    EXPECT_EQ(squeezed(s.error(2)), msg(5147));

    load({"LD %I0.0", "MPP", "ST %Q0.0"});
    s = la->validate(0);
    EXPECT_EQ(la->validated(), 0);
    EXPECT_EQ(squeezed(s.error(0)), msg(5045, 2, 0));
    EXPECT_EQ(squeezed(s.error(1)), msg(5046));
}

TEST_F(Checker, FiftyErrorsCloseTheLog)
{
    std::vector<std::string> program;
    // Each of these rungs repeats the stray MPP, which gives two errors when it stands alone, so
    // 60 rungs lead well past the limit.
    for (int i = 0; i < 60; ++i) {
        program.push_back("LD %I0.0");
        program.push_back("MPP");
        program.push_back("ST %Q0.0");
    }
    load(program);
    vqStatus s = la->validate(0);
    EXPECT_EQ(la->loggedErrors(), vqLineArray::kMaxLoggedErrors);
    // Once the log is full, 5192 takes the first place, where the counts of 5045 stand otherwise.
    EXPECT_EQ(squeezed(s.error(0)), msg(5192));
}

TEST_F(Checker, RungsThatCannotBeDrawnAreNotReversible)
{
    struct Case {
        const char* name;
        std::vector<std::string> program;
        long message;  // 0: reversible
    } cases[] = {
        {"contact and coil", {"LD %I0.0", "AND %I0.1", "ST %Q0.0"}, 0},
        {"fan", {"LD %I0.0", "MPS", "AND %I0.1", "ST %Q0.0", "MPP", "ST %Q0.1"}, 0},
        {"N", {"LD %I0.0", "N", "ST %Q0.0"}, 5312},
        {"no action", {"LD %I0.0", "AND %I0.1"}, 5310},
        {"action inside parentheses", {"LD %I0.0", "AND( %I0.1", "ST %Q0.1", ")", "ST %Q0.0"}, 5306},
        {"OR after an action", {"LD %I0.0", "ST %Q0.1", "OR %I0.1", "ST %Q0.0"}, 5308},
        {"eight actions",
         {"LD %I0.0", "ST %Q0.0", "ST %Q0.1", "ST %Q0.2", "ST %Q0.3", "ST %Q0.4", "ST %Q0.5", "ST %Q0.6", "ST %Q0.7"},
         5314},
        {"XOR after a constant one", {"LD 1", "XOR %I0.1", "ST %Q0.0"}, 5215},
        {"a jump with more lines", {"JMP %L1", "ST %Q0.0", "%L1:", "LD %I0.0", "ST %Q0.1"}, 5301},
    };
    for (const Case& c : cases) {
        load(c.program);
        // checkReversibilityMultiple() is called directly, without validate(), so the log is
        // emptied first to hold this check's findings alone.
        la->LAlogClear();
        // The first two arguments are the first and last rung to check; here just rung 1.
        la->checkReversibilityMultiple(1, 1, 1, 0);
        EXPECT_EQ(reversible(1), c.message == 0) << c.name;
        std::vector<Entry> e = entries();
        if (c.message == 0) {
            EXPECT_TRUE(e.empty()) << c.name << " " << (e.empty() ? "" : e[0].text);
        } else {
            bool found = false;
            // Other findings may stand beside the expected one, so it is enough that its text
            // occurs somewhere in the log.
            for (const Entry& x : e) found = found || x.text == msg(c.message);
            EXPECT_TRUE(found) << c.name;
        }
    }
}

TEST_F(Checker, ReversibilityFindingsAreReversibilityWarningsAtTheLineThatGivesThem)
{
    using Findings = std::vector<std::pair<int, Entry>>;
    struct Case {
        const char* name;
        std::vector<std::string> program;
        Findings log;
    } cases[] = {
        // The line rules run in the reversibility mode too.
        {"an open parenthesis",
         {"LD %I0.0", "AND( %I0.1", "OR %I0.2", "ST %Q0.0", "END"},
         {{2, {3, msg(5015, 0)}}, {2, {3, msg(5306)}}}},
        {"a block without END_BLK",
         {"BLK %TM0", "LD %I0.0", "IN", "OUT_BLK", "LD Q", "ST %Q0.0", "END"},
         {{2, {-1, msg(5102, 0)}}, {2, {6, msg(5343, "END")}}}},
        {"a block's first line not a load", {"BLK %TM0", "IN", "END_BLK"}, {{2, {0, msg(5141)}}}},
        // Once, at the first further line.
        {"lines after a jump", {"JMP %L3", "ST %Q0.0", "ST %Q0.1"}, {{2, {1, msg(5301)}}}},
    };
    for (const Case& c : cases) {
        // Adds the case name to failures inside load() too, which has no message of its own.
        SCOPED_TRACE(c.name);
        load(c.program);
        la->LAlogClear();
        la->checkReversibilityMultiple(1, la->getRA()->NumRungs(), 1, 0);
        EXPECT_EQ(findings(), c.log);
        EXPECT_EQ(la->loggedErrors(), 0) << "no error in the reversibility check";
    }
}

TEST_F(Checker, ABlockRungIsReversibleOverAllItsRungs)
{
    load({"BLK %TM1", "LD %I0.1", "IN", "OUT_BLK", "LD Q", "ST %Q0.1", "END_BLK"});
    // Read after load(), since the number of rungs belongs to the program just loaded.
    const int n = la->getRA()->NumRungs();
    la->LAlogClear();
    la->checkReversibilityMultiple(1, n, 1, 0);
    // The streamed text is evaluated after a failure alone, when there is at least one entry, so
    // entries()[0] does not index an empty vector.
    EXPECT_TRUE(entries().empty()) << entries()[0].text;
    for (int r = 1; r <= n; ++r) EXPECT_TRUE(reversible(r)) << r;
}

}  // namespace
