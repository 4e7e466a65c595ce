// The rung index and the user-rung numbering of the rung builder, kept up to date by the line
// array's inserts, removals and replacements: checked after every step against the rungs and
// user rungs worked out again from the program's lines, and against hand-made expectations.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "model/ladder/vqRungArray.h"
#include "model/ladder/vqRungBuilder.h"
#include "model/program/tests/line_array_fixture.h"

namespace {

struct Rung {
    int kind, header, begin, end, hasHead;
    bool operator==(const Rung&) const = default;
};
struct User {
    int firstReal, header, begin, end;
    bool operator==(const User&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Rung& r)
{
    return o << "{kind " << r.kind << " header " << r.header << " begin " << r.begin << " end " << r.end << " head "
             << r.hasHead << "}";
}
std::ostream& operator<<(std::ostream& o, const User& u)
{
    return o << "{real " << u.firstReal << " header " << u.header << " begin " << u.begin << " end " << u.end << "}";
}

// The program's rungs and user rungs worked out from its lines alone.
struct Reference {
    int leadInEnd = 0;
    std::vector<Rung> rungs;  // rung r at r - 1
    std::vector<User> users;
    std::vector<int> lastReal;  // of each user rung

    explicit Reference(vqLineArray& la)
    {
        const int n = la.NumLines();
        auto info = [&](int l) { return static_cast<unsigned long>(uint32_t(la.Info(l))); };
        auto comment = [&](int l) { return (info(l) & 0x04100000ul) == 0x04100000ul; };
        for (int l = 1; l <= n; ++l) {
            const unsigned long i = info(l);
            if (!(i & 0xC0000000ul)) continue;
            Rung r{};
            r.begin = l;
            r.kind = (i >> 30) == 2 ? 0 : (i >> 30) == 1 ? 2 : (i & 0x200000ul) ? 3 : 1;
            int h = l;
            while (comment(h - 1)) --h;
            if (info(h - 1) & 0x01000000ul) {
                --h;
                r.hasHead = 1;
                while (comment(h - 1)) --h;
            }
            r.header = h;
            if (!rungs.empty()) rungs.back().end = h - 1;
            r.end = n;
            rungs.push_back(r);
        }
        leadInEnd = rungs.empty() ? n : rungs.front().header - 1;

        bool leadInUser = false;
        for (int l = 1; l <= leadInEnd; ++l)
            if (!(info(l) & 0x00100000ul) || uint32_t(la.Instruc(l)) == 0x0F00) leadInUser = true;
        if (leadInUser) {
            users.push_back({0, 1, 1, 0});
            lastReal.push_back(0);
        }
        const int count = int(rungs.size());
        for (int r = 1; r <= count; ++r) {
            const Rung& g = rungs[size_t(r - 1)];
            users.push_back({r, g.header, g.begin, 0});
            if (g.kind == 2) {
                for (int l = g.begin; l <= n; ++l)
                    if (info(l) & 0x2000ul) {
                        while (r < count && rungs[size_t(r)].header <= l) ++r;
                        break;
                    }
            }
            lastReal.push_back(r);
        }
        for (size_t u = 0; u < users.size(); ++u) users[u].end = u + 1 < users.size() ? users[u + 1].header - 1 : n;
    }
};

class RungIndex : public LineArrayFixture {
protected:
    // Index and numbering against the reference, line by line.
    void expectConsistent(const std::string& step)
    {
        SCOPED_TRACE(step);
        const Reference ref(*la);
        vqRungArray& ra = *la->getRA();
        vqRungBuilder& rb = *la->getRB();
        const int n = la->NumLines();

        ASSERT_EQ(ra.NumRungs(), int(ref.rungs.size()));
        EXPECT_EQ(ra.endLine(0), ref.leadInEnd) << "lead-in";
        EXPECT_EQ(ra[0]->rungType(), rungLeadIn);
        for (int r = 1; r <= ra.NumRungs(); ++r) {
            const vqRung& g = *ra[r];
            const Rung got{g.rungType(), g.beginHeader, g.beginLine, g.endLine, g.hasHeader()};
            EXPECT_EQ(got, ref.rungs[size_t(r - 1)]) << "rung " << r;
        }
        for (int l = -1; l <= n + 1; ++l) {
            // The rung that holds the line (its header included), the lead-in as 0.
            const int lc = std::clamp(l, 0, n);
            int expected = 0;
            if (ra.NumRungs() != 0 && lc > ref.leadInEnd)
                for (int r = 1; r <= ra.NumRungs(); ++r)
                    if (lc >= ref.rungs[size_t(r - 1)].header) expected = r;
            EXPECT_EQ(ra.mapLineToRung(l), expected) << "line " << l;
        }

        ASSERT_EQ(rb.numRungs(), int(ref.users.size()));
        EXPECT_EQ(rb.FirstRung(), 0);
        EXPECT_EQ(rb.LastRung(), rb.numRungs() > 0 ? rb.numRungs() - 1 : 0);
        for (int u = 0; u < rb.numRungs(); ++u) {
            const User got{rb.mapToReal(u), rb.hLine(u), rb.bLine(u), rb.eLine(u)};
            EXPECT_EQ(got, ref.users[size_t(u)]) << "user rung " << u;
            for (int r = got.firstReal; r <= ref.lastReal[size_t(u)]; ++r)
                EXPECT_EQ(rb.mapToUser(r), u) << "internal rung " << r;
            if (u + 1 < rb.numRungs()) {
                EXPECT_EQ(rb.mapToReal(u + 1), ref.lastReal[size_t(u)] + 1);
            }
        }
        EXPECT_EQ(rb.mapToReal(rb.numRungs()), ra.NumRungs() + 1);
        for (int l = 1; l <= n; ++l) {
            int expected = 0;
            for (int u = 0; u < rb.numRungs(); ++u)
                if (l >= ref.users[size_t(u)].header) expected = u;
            EXPECT_EQ(rb.userRung(l), expected) << "line " << l;
            EXPECT_EQ(la->getRungNumber(l), expected) << "line " << l;
        }
    }

    std::vector<Rung> rungs()
    {
        std::vector<Rung> out;
        vqRungArray& ra = *la->getRA();
        for (int r = 1; r <= ra.NumRungs(); ++r)
            out.push_back(
                {ra[r]->rungType(), ra[r]->beginHeader, ra[r]->beginLine, ra[r]->endLine, ra[r]->hasHeader()});
        return out;
    }
};

const std::vector<std::string> kProgram = {
    "",                    // 1  lead-in
    "",                    // 2
    "LD %I0.0",            // 3  rung 1
    "ST %Q0.0",            // 4
    "(* pump *)",          // 5  header of rung 2
    "LD %I0.1",            // 6  rung 2
    "AND %M1",             // 7
    "ST %Q0.1",            // 8
    "(* before label *)",  // 9  header of rung 3
    "%L1:",                // 10
    "(* after label *)",   // 11
    "LD %I0.2",            // 12 rung 3
    "ST %M2",              // 13
    "BLK %TM0",            // 14 rung 4, a block
    "LD %I0.3",            // 15 rung 5
    "IN",                  // 16
    "OUT_BLK",             // 17
    "LD Q",                // 18 rung 6
    "ST %Q0.2",            // 19
    "END_BLK",             // 20
    "JMP %L1",             // 21 rung 7
    "SR0:",                // 22 header of rung 8
    "LD %I0.4",            // 23 rung 8
    "ST %Q0.3",            // 24
    "RET",                 // 25 rung 9
    "END",                 // 26 rung 10
};

TEST_F(RungIndex, AProgramCutIntoRungsAndUserRungs)
{
    load(kProgram);
    expectConsistent("loaded");
    const std::vector<Rung> expected = {
        {0, 3, 3, 4, 0},    {0, 5, 6, 8, 0},    {0, 9, 12, 13, 1},  {2, 14, 14, 14, 0}, {0, 15, 15, 17, 0},
        {0, 18, 18, 20, 0}, {1, 21, 21, 21, 0}, {0, 22, 23, 24, 1}, {1, 25, 25, 25, 0}, {1, 26, 26, 26, 0},
    };
    EXPECT_EQ(rungs(), expected);
    vqRungBuilder& rb = *la->getRB();
    // Blank lead-in lines are no user rung; the block's three rungs are one.
    ASSERT_EQ(rb.numRungs(), 8);
    EXPECT_EQ(rb.mapToReal(0), 1);
    EXPECT_EQ(rb.mapToReal(3), 4);
    EXPECT_EQ(rb.mapToReal(4), 7);
    EXPECT_EQ(rb.hLine(3), 14);
    EXPECT_EQ(rb.bLine(3), 14);
    EXPECT_EQ(rb.eLine(3), 20);
    EXPECT_EQ(rb.mapToUser(5), 3);
    EXPECT_EQ(rb.mapToUser(6), 3);
    EXPECT_EQ(rb.eLine(7), 26);
    EXPECT_EQ(rb.mapToReal(8), 11);
    EXPECT_EQ(rb.hLine(8), 27) << "where a rung appended at the end would start";
    EXPECT_EQ(la->getRA()->beginHeader(11), 27);
    EXPECT_EQ(la->getRA()->beginHeader(12), 0);
    EXPECT_EQ(la->getRA()->beginLine(11), 0);
    EXPECT_EQ(la->getRA()->endLine(12), 0);
    EXPECT_EQ(rb.userRung(1), 0);
    EXPECT_EQ(rb.userRung(22), 5);
}

// One edit of the program and the rungs (kind, header, begin, end, head) it leaves.
struct Step {
    enum Op { Insert, Remove, Replace } op;
    int line;
    const char* text;
    std::vector<Rung> rungs;
    int users;  // user rungs
};

TEST_F(RungIndex, EditsMoveTheBoundariesOneLineAtATime)
{
    load({"LD %I0.0", "ST %Q0.0", "LD %I0.1", "ST %Q0.1"});
    const Step steps[] = {
        // A rung start in the middle of a rung splits it.
        {Step::Insert, 2, "LD %I0.5", {{0, 1, 1, 1, 0}, {0, 2, 2, 3, 0}, {0, 4, 4, 5, 0}}, 3},
        // A comment just before a rung's first line joins its header...
        {Step::Insert, 4, "(* c1 *)", {{0, 1, 1, 1, 0}, {0, 2, 2, 3, 0}, {0, 4, 5, 6, 0}}, 3},
        // ...and so does a label before it, and the comments before the label.
        {Step::Insert, 4, "%L2:", {{0, 1, 1, 1, 0}, {0, 2, 2, 3, 0}, {0, 4, 6, 7, 1}}, 3},
        {Step::Insert, 4, "(* c0 *)", {{0, 1, 1, 1, 0}, {0, 2, 2, 3, 0}, {0, 4, 7, 8, 1}}, 3},
        // An instruction between the label and the rung takes the label out of the header.
        {Step::Insert, 7, "ST %M9", {{0, 1, 1, 1, 0}, {0, 2, 2, 7, 0}, {0, 8, 8, 9, 0}}, 3},
        {Step::Remove, 7, nullptr, {{0, 1, 1, 1, 0}, {0, 2, 2, 3, 0}, {0, 4, 7, 8, 1}}, 3},
        // Removing a rung's first line gives its lines to the rung before it.
        {Step::Remove, 2, nullptr, {{0, 1, 1, 2, 0}, {0, 3, 6, 7, 1}}, 2},
        // ...or to the lead-in, which becomes a user rung as it holds an instruction.
        {Step::Remove, 1, nullptr, {{0, 2, 5, 6, 1}}, 2},
        // A replacement that makes a line a rung start, and back.
        {Step::Replace, 1, "LD %M4", {{0, 1, 1, 1, 0}, {0, 2, 5, 6, 1}}, 2},
        {Step::Replace, 5, "AND %M4", {{0, 1, 1, 6, 0}}, 1},
        {Step::Replace, 1, "(* only comments *)", {}, 1},
        {Step::Replace, 6, "JMP %L2", {{1, 6, 6, 6, 0}}, 2},
        // Comments, the label and comments before the rung: its header reaches line 1 and
        // the lead-in is empty.
        {Step::Replace, 5, "(* c2 *)", {{1, 1, 6, 6, 1}}, 1},
    };
    expectConsistent("loaded");
    int k = 0;
    for (const Step& s : steps) {
        const std::string what = "step " + std::to_string(k++);
        vqStatus done = s.op == Step::Insert   ? insertAt(s.line, s.text)
                        : s.op == Step::Remove ? la->deleteLine(s.line)
                                               : replaceAt(s.line, s.text);
        ASSERT_TRUE(done) << what;
        EXPECT_EQ(rungs(), s.rungs) << what;
        EXPECT_EQ(la->getRB()->numRungs(), s.users) << what;
        expectConsistent(what);
    }
}

TEST_F(RungIndex, FunctionBlockGroupsAndTheLeadIn)
{
    // Blank lines, then a block whose opening rung is followed by two rungs up to END_BLK.
    load({"", "", "BLK %C0", "LD %I0.0", "CU", "OUT_BLK", "LD D", "ST %Q0.0", "END_BLK", "LD %I0.1", "ST %Q0.1"});
    vqRungBuilder& rb = *la->getRB();
    ASSERT_EQ(rb.numRungs(), 2);
    EXPECT_EQ(rb.mapToReal(0), 1);
    EXPECT_EQ(rb.mapToReal(1), 4);
    EXPECT_EQ(rb.hLine(0), 3);
    EXPECT_EQ(rb.bLine(0), 3);
    EXPECT_EQ(rb.eLine(0), 9);
    expectConsistent("block");

    // A comment among the lead-in lines makes them user rung 0 (not just before the block,
    // where it would be the block's header).
    ASSERT_TRUE(replaceAt(1, "(* lead *)"));
    ASSERT_EQ(rb.numRungs(), 3);
    EXPECT_EQ(rb.mapToReal(0), 0);
    EXPECT_EQ(rb.mapToReal(1), 1);
    EXPECT_EQ(rb.hLine(0), 1);
    EXPECT_EQ(rb.eLine(0), 2);
    expectConsistent("lead-in comment");

    // Without its END_BLK the block's opening rung is a user rung by itself.
    ASSERT_TRUE(la->deleteLine(9));
    ASSERT_EQ(rb.numRungs(), 5);
    EXPECT_EQ(rb.eLine(1), 3);
    EXPECT_EQ(rb.eLine(4), la->NumLines());
    expectConsistent("no END_BLK");
    ASSERT_TRUE(insertAt(la->NumLines() + 1, "END_BLK"));
    EXPECT_EQ(rb.numRungs(), 2) << "the END_BLK at the end closes the block over every rung";
    expectConsistent("END_BLK at the end");
}

TEST_F(RungIndex, EmptyIndexAndItsGrowth)
{
    load({"", "(* nothing *)"});
    vqRungArray empty(la.get());
    EXPECT_EQ(empty.NumRungs(), 0);
    for (int l : {-1, 0, 1, 2, 5}) {
        EXPECT_EQ(empty.mapLineToRung(l), 0) << l;
        EXPECT_EQ(empty.findRung(l, 1), 1) << l;
    }
    EXPECT_EQ(empty.beginHeader(1), 2) << "the line after the lead-in";
    EXPECT_EQ(empty.capacityOf(), 100);

    std::vector<std::string> lines;
    for (int k = 0; k < 98; ++k) lines.push_back("LD %I0." + std::to_string(k % 14));
    load(lines);
    vqRungArray& ra = *la->getRA();
    EXPECT_EQ(ra.NumRungs(), 98);
    EXPECT_EQ(ra.capacityOf(), 100);
    ASSERT_TRUE(insertAt(50, "LDN %I0.7"));
    EXPECT_EQ(ra.NumRungs(), 99);
    EXPECT_EQ(ra.capacityOf(), 200);
    EXPECT_EQ(ra[100], nullptr);
    expectConsistent("99 rungs");
    // The user-rung table keeps room beyond its rungs.
    EXPECT_GE(la->getRB()->capacityOf(), la->getRB()->numRungs() + 5);
}

TEST_F(RungIndex, RungKindsFromTheInfoWord)
{
    const struct {
        unsigned long info;
        RUNG_TYPE kind;
    } cases[] = {{0x80000000ul, rungContact}, {0xA001000Dul, rungContact}, {0x40000000ul, rungBlock},
                 {0x6001000Dul, rungBlock},   {0xC0000000ul, rungJump},    {0xF0010000ul, rungJump},
                 {0xC0200000ul, rungGrafcet}, {0x21200000ul, rungLeadIn},  {0ul, rungLeadIn}};
    for (const auto& c : cases) {
        EXPECT_EQ(vqRungArray::getRungType(c.info), c.kind) << std::hex << c.info;
        if (c.kind != rungLeadIn) {
            const vqRung r(3, 4, c.kind);
            EXPECT_EQ(r.rungType(), c.kind);
            EXPECT_EQ(r.flags, uint16_t(0x8000u >> unsigned(c.kind)));
            EXPECT_EQ(r.unchecked(), 1);
        }
    }
}

TEST_F(RungIndex, DisplayAndCheckState)
{
    load({"LD %I0.0", "ST %Q0.0", "BLK %TM0", "LD %I0.1", "IN", "END_BLK", "LD %I0.2", "ST %Q0.2", "LD %I0.3",
          "ST %Q0.3"});
    vqRungArray& ra = *la->getRA();
    vqRungBuilder& rb = *la->getRB();
    ASSERT_EQ(ra.NumRungs(), 5);
    ASSERT_EQ(rb.numRungs(), 4);

    rb.toggleListLadder(1);  // the block: rungs 2 and 3
    EXPECT_EQ(ra[2]->showAsList(), 1);
    EXPECT_EQ(ra[3]->showAsList(), 1);
    EXPECT_EQ(ra[1]->showAsList(), 0);
    EXPECT_EQ(rb.showAsList(1), 1);
    ra.toggleList(3);
    EXPECT_EQ(rb.showAsList(1), 1) << "one internal rung shown as a list is enough";
    rb.toggleListLadder(9);
    rb.showAllLadder();
    for (int r = 1; r <= 5; ++r) EXPECT_EQ(ra[r]->showAsList(), 0) << r;

    EXPECT_EQ(rb.unchecked(1), 1);
    ra.rungReversible(2, 1);
    EXPECT_EQ(rb.unchecked(1), 1) << "rung 3 is still unchecked";
    ra.rungReversible(3, 0);
    EXPECT_EQ(rb.unchecked(1), 0);
    EXPECT_EQ(ra[3]->flags & 0x1F, vqRung::kNotReversible);
    ra.rungReversible(3, -1);
    EXPECT_EQ(ra[3]->unchecked(), 1);
    ra.rungReversible(40, 1);  // no such entry
    EXPECT_EQ(rb.unchecked(9), 0) << "an empty range";

    // A line change clears the display and validation state of the rungs around it, and
    // leaves the others.
    for (int r = 1; r <= 5; ++r) {
        ra.toggleList(r);
        ra.rungValidated(r);
        ra.rungUnresolved(r);
        ra.hideRung(r);
    }
    ASSERT_TRUE(insertAt(8, "AND %M5"));  // inside rung 4
    for (int r = 1; r <= 5; ++r) {
        const bool cleared = r == 4 || r == 5;
        EXPECT_EQ(ra[r]->flags & (vqRung::kList | vqRung::kValidated | vqRung::kUnresolved | vqRung::kHidden),
                  cleared ? 0 : 0x4B)
            << r;
    }
    ra.showAllRungs();
    for (int r = 1; r <= 5; ++r) EXPECT_EQ(ra[r]->flags & vqRung::kHidden, 0) << r;

    // A removal makes the user rungs around it unchecked again.
    for (int r = 1; r <= 5; ++r) ra.rungReversible(r, 1);
    ASSERT_TRUE(la->deleteLine(8));
    EXPECT_EQ(ra[1]->unchecked(), 0) << "far from the change";
    EXPECT_EQ(ra[4]->unchecked(), 1);
    EXPECT_EQ(ra[5]->unchecked(), 1);
}

TEST_F(RungIndex, DeletingAUserRung)
{
    load({"LD %I0.0", "ST %Q0.0", "(* second *)", "LD %I0.1", "ST %Q0.1", "LD %I0.2", "ST %Q0.2"});
    vqRungBuilder& rb = *la->getRB();
    ASSERT_TRUE(rb.deleteUserRung(1, 0));
    EXPECT_EQ(texts(), (std::vector<std::string>{"LD %I0.0", "ST %Q0.0", "LD %I0.2", "ST %Q0.2"}));
    EXPECT_EQ(la->undoAction(), 0) << "not kept for undo";
    expectConsistent("deleted");
    ASSERT_TRUE(rb.deleteUserRung(0, 1));
    EXPECT_EQ(texts(), (std::vector<std::string>{"LD %I0.2", "ST %Q0.2"}));
    EXPECT_EQ(la->undoAction(), 4);
    ASSERT_TRUE(rb.deleteUserRung(0, 1));
    EXPECT_EQ(texts(), (std::vector<std::string>{""})) << "an emptied program keeps a blank line";
    EXPECT_EQ(rb.numRungs(), 0);
    EXPECT_EQ(rb.deleteUserRung(0, 0).code(), 6666) << "nothing left to delete";
    expectConsistent("emptied");
}

TEST_F(RungIndex, TheHeaderOfAGridWrittenBack)
{
    load({"LD %I0.0", "ST %Q0.0", "(* old *)", "LD %I0.1", "ST %Q0.1"});
    vqRungBuilder& rb = *la->getRB();
    vqLadderGrid grid;
    grid.userRung = 1;
    grid.comment[0] = "new title";
    grid.comment[2] = "third";
    grid.headKind = vqLabelHead;
    grid.headNumber = 4;
    ASSERT_TRUE(rb.updateRungHeader(grid));
    EXPECT_EQ(texts(), (std::vector<std::string>{"LD %I0.0", "ST %Q0.0", "(* NEW TITLE *)", "(* THIRD *)",
                                                 "%L4:", "LD %I0.1", "ST %Q0.1"}));
    EXPECT_EQ(la->labelCount(4, vqLabelHead), 1);
    EXPECT_EQ(rb.hLine(1), 3);
    EXPECT_EQ(rb.bLine(1), 6);
    EXPECT_EQ(la->getRA()->operator[](2)->hasHeader(), 1);
    EXPECT_EQ(la->undoAction(), 0) << "no undo record";
    EXPECT_EQ(rb.unchecked(1), 0) << "the rung with its new head is checked again";
    expectConsistent("header replaced");

    // A rung without header lines gets the new header before its first line.
    vqLadderGrid first;
    first.userRung = 0;
    first.comment[1] = "only a comment";
    ASSERT_TRUE(rb.updateRungHeader(first));
    EXPECT_EQ(texts()[0], "(* ONLY A COMMENT *)");
    EXPECT_EQ(texts()[1], "LD %I0.0");
    EXPECT_EQ(rb.hLine(0), 1);
    EXPECT_EQ(rb.bLine(0), 2);
    expectConsistent("header added");

    // An empty header takes the old header lines away.
    vqLadderGrid none;
    none.userRung = 1;
    ASSERT_TRUE(rb.updateRungHeader(none));
    EXPECT_EQ(texts(),
              (std::vector<std::string>{"(* ONLY A COMMENT *)", "LD %I0.0", "ST %Q0.0", "LD %I0.1", "ST %Q0.1"}));
    EXPECT_EQ(la->labelCount(4, vqLabelHead), 0);
    expectConsistent("header removed");
}

// Edits drawn at random from a pool of lines, the index checked after each one.
TEST_F(RungIndex, RandomEditsKeepTheIndexInStep)
{
    const char* pool[] = {"LD %I0.1", "ST %Q0.1",  "AND %M1", "(* note *)", "",        "%L1:",     "SR2:",
                          "BLK %TM0", "IN",        "OUT_BLK", "LD Q",       "END_BLK", "JMP %L1",  "RET",
                          "END",      "LDN %I0.2", "OR %M3",  "MPS",        "MPP",     "bad line", "BLK %C1"};
    const int poolSize = int(sizeof pool / sizeof pool[0]);
    for (unsigned seed : {462u, 7u, 2026u}) {
        load({"", "LD %I0.0", "ST %Q0.0"});
        std::mt19937 random(seed);
        for (int step = 0; step < 600; ++step) {
            const int n = la->NumLines();
            const int op = n == 0 ? 0 : n > 40 ? 1 + int(random() % 2) : int(random() % 3);
            const char* text = pool[random() % unsigned(poolSize)];
            std::string what = "seed " + std::to_string(seed) + " step " + std::to_string(step);
            if (op == 0) {
                const int at = 1 + int(random() % unsigned(n + 1));
                what += " insert '" + std::string(text) + "' at " + std::to_string(at);
                insertAt(at, text);
            } else if (op == 1) {
                const int at = 1 + int(random() % unsigned(n));
                what += " remove " + std::to_string(at);
                ASSERT_TRUE(la->deleteLine(at)) << what;
            } else {
                const int at = 1 + int(random() % unsigned(n));
                what += " replace " + std::to_string(at) + " by '" + std::string(text) + "'";
                replaceAt(at, text);
            }
            expectConsistent(what);
            if (HasFailure()) return;
        }
    }
}

}  // namespace
