// The generation's classification and merging, the filter, the range, the listing's layout and
// the table's files, each on a program small enough to show the rule.
#include <sys/stat.h>

#include "common/vqPrintManager.h"
#include "common/vqWorkFolder.h"
#include "workbench/xref/tests/xrefFixture.h"

namespace {

using Rows = std::vector<std::string>;

// True for a folder as well as for a file; a failure of stat, whatever its cause, counts as
// absent.
bool fileExists(const std::string& p)
{
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}

// The expected rows read operand|symbol|number|operator, as in "%I0.1||0|LD". A row leaves its
// operand blank when it repeats the one above, and by rung the number likewise. The options from
// everything() take the numbering first, true for lines and false for rungs, and then the sort
// order.
class XrefRules : public XrefFixture {};

TEST_F(XrefRules, MergesByRungAndKeepsLinesApartByLine)
{
    load({"LD %I0.1", "OR %I0.1", "ST %Q0.0"});
    generate(everything(false));
    // OR becomes the contact LD in a ladder rung, so the two lines merge into one record.
    EXPECT_EQ(rows(everything(false)), (Rows{"%I0.1||0 x02|--| |--", "%Q0.0||0|--( )--"}));
    generate(everything(true));
    EXPECT_EQ(rows(everything(true)), (Rows{"%I0.1||0|LD", "||1|OR", "%Q0.0||2|ST"}));
}

TEST_F(XrefRules, OccurrencesStopAtWhatTheirFieldHolds)
{
    std::vector<std::string> program{"LD %I0.1"};
    // One LD and 120 ORs make 121 contacts of %I0.1 in rung 0, yet the row's count stops at x99.
    for (int i = 0; i < 120; ++i) program.push_back("OR %I0.1");
    program.push_back("ST %Q0.0");
    load(program);
    generate(everything(false));
    EXPECT_EQ(rows(everything(false)), (Rows{"%I0.1||0 x99|--| |--", "%Q0.0||0|--( )--"}));
}

TEST_F(XrefRules, LadderAndListTextsOfContactsJumpsAndImmediates)
{
    load({"%L2:", "LD %I0.0", "AND %M3", "JMPC %L2", "LD 1", "AND 1", "OR 0", "ST %Q0.1"});
    generate(everything(false));
    // The number appears only where the rung changes: the label's row carries 0, the rows down to
    // the jump leave it blank, and the first row after the jump carries 1. LD 1 and AND 1 come out
    // as a single [SHORT] without a count, OR 0 as [OPEN]. By line, each immediate keeps its value
    // as operand.
    EXPECT_EQ(rows(everything(false, 3)), (Rows{"%L2:||0|", "%I0.0|||--| |--", "%M3|||--| |--", "%L2|||->>",
                                                "||1|[SHORT]", "|||[OPEN]", "%Q0.1|||--( )--"}));
    generate(everything(true));
    EXPECT_EQ(rows(everything(true, 3)), (Rows{"%L2:||0|", "%I0.0||1|LD", "%M3||2|AND", "%L2||3|JMPC", "1||4|LD",
                                               "1||5|AND", "0||6|OR", "%Q0.1||7|ST"}));
}

TEST_F(XrefRules, ResetAndSetInsideABlockAreItsInputs)
{
    // The same instruction is read by its place. R %M1 before the block is a coil, while the R
    // between BLK and OUT_BLK is listed as plain R. From OUT_BLK on, S %M2 is a coil again,
    // although END_BLK has not come yet.
    load({"LD %I0.0", "R %M1", "BLK %C2", "LD %I0.1", "R", "OUT_BLK", "LD D", "S %M2", "END_BLK"});
    generate(everything(true));
    EXPECT_EQ(rows(everything(true, 3)), (Rows{"%I0.0||0|LD", "%M1||1|--(R)--", "%C2||2|BLK", "%I0.1||3|LD", "||4|R",
                                               "||5|BLK: OUT", "D||6|LD", "%M2||7|--(S)--", "||8|BLK: END"}));
}

TEST_F(XrefRules, AttributesSortByTheirLetterWithinTheirObject)
{
    // The program uses the attributes in the order V, P, Q, so the expected P, Q, V can only come
    // from the sort. Each of them occurs once, so no operand is blanked and the prefix test finds
    // all three.
    load({"LD [%TM0.V > 3]", "ST %M0", "LD [%TM0.P > 2]", "ST %M1", "LD %TM0.Q", "ST %M2"});
    generate(everything(true));
    Rows got;
    for (const std::string& r : rows(everything(true, 0)))
        if (r.rfind("%TM", 0) == 0) got.push_back(r.substr(0, r.find('|')));
    EXPECT_EQ(got, (Rows{"%TM0.P", "%TM0.Q", "%TM0.V"}));
}

TEST_F(XrefRules, AnUnresolvedSymbolIsStoredSortedFirstAndListedAsUnresolved)
{
    // DOOR names no object: its sort order is the empty object's, which the table must accept.
    load({"LD %I0.0", "AND DOOR", "ST %Q0.0"});
    generate(everything(true));
    EXPECT_EQ(xref->recordCount(), 3);
    // The stored operand is empty and the name goes to the symbol column, so in operand order the
    // row stands before %I0.0.
    EXPECT_EQ(rows(everything(true, 0)).front(), "|DOOR|1|AND");

    CXrefOptions o = everything(true);
    // No second generate: the filter is applied anew to the same three records when they are
    // listed.
    o.allElements = 0;
    o.elements[22] = 1;  // unresolved symbols
    EXPECT_EQ(rows(o), (Rows{"|DOOR|1|AND"}));
}

TEST_F(XrefRules, ElementFlagsPassTheirKindsOnly)
{
    load({"LD %I0.0", "MPS", "AND Q", "ST %Q0.0", "MPP", "ST %M4"});
    generate(everything(true));
    // Flags count from 1 and the elements array from 0, so flag 11 sets elements[10]. Flag 23 is
    // elements[22], the unresolved symbols, and passes nothing here because no operand is an
    // unresolved name.
    struct Case {
        int flag;
        Rows rows;
    } cases[] = {
        {11, {"%I0.0||0|LD"}}, {12, {"%Q0.0||3|ST"}}, {10, {"%M4||5|ST"}}, {24, {"Q||2|AND"}}, {23, {}},
    };
    for (const Case& c : cases) {
        CXrefOptions o = everything(true);
        o.allElements = 0;
        o.elements[c.flag - 1] = 1;
        EXPECT_EQ(rows(o), c.rows) << "flag " << c.flag;
    }
    // The lines without operands come only with all elements.
    Rows all = rows(everything(true, 3));
    EXPECT_EQ(all[1], "||1|MPS");
}

TEST_F(XrefRules, RangeByLineKeepsBothEndsAndStopsAtTheLastLine)
{
    std::vector<std::string> program;
    for (int i = 0; i < 15; ++i) {
        program.push_back("LD %I0." + std::to_string(i % 10));
        program.push_back("ST %Q0." + std::to_string(i % 8));
    }
    load(program);
    CXrefOptions o = everything(true, 3);
    o.wholeProgram = 0;
    o.start = 10;
    o.end = 20;
    generate(o);
    Rows got = rows(o);
    // Both ends count: 20 - 10 + 1 = 11 rows.
    ASSERT_EQ(got.size(), 11u);
    EXPECT_EQ(got.front(), "%I0.5||10|LD");
    EXPECT_EQ(got.back(), "%I0.0||20|LD");

    o.start = 25;
    o.end = 8000;
    generate(o);
    got = rows(o);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got.back(), "%Q0.6||29|ST");
}

TEST_F(XrefRules, ProgressShowsOneThenMultiplesOfFive)
{
    std::vector<std::string> program;
    for (int i = 0; i < 200; ++i) program.push_back("LD %M" + std::to_string(i % 100));
    load(program);
    generate(everything(true));
    ASSERT_FALSE(progress.empty());
    EXPECT_NE(progress.front().find("< 1%"), std::string::npos) << progress.front();
    for (size_t i = 1; i < progress.size(); ++i) {
        const size_t at = progress[i].find('<');
        ASSERT_NE(at, std::string::npos);
        const int percent = std::atoi(progress[i].c_str() + at + 1);
        EXPECT_EQ(percent % 5, 0) << progress[i];
        EXPECT_LE(percent, 95);
    }
    // One text for "< 1%" and one for each step from 5 to 95: 1 + 19 = 20.
    EXPECT_EQ(progress.size(), 20u);
}

TEST_F(XrefRules, ARangeOfNoLinesEndsWithoutDividingByItsSpan)
{
    load({"LD %I0.0", "ST %Q0.0"});
    CXrefOptions o = everything(true);
    o.wholeProgram = 0;
    // From after the last line to the end of the program: no line in between.
    o.start = 2;
    o.end = 5;
    generate(o);
    // The lines are numbered 0 and 1, so a start of 2 lies behind both. The opening progress text
    // still appears, but no record is made.
    EXPECT_EQ(progress.size(), 1u);
    EXPECT_EQ(xref->recordCount(), 0);
}

TEST_F(XrefRules, ListingLayoutCutsLongOperandsAndMarksAnEmptyListing)
{
    load({"LD %I0.0", "ST %Q0.0"});
    generate(everything(true));
    std::vector<std::string> l = lines(listing(everything(true, 0)));
    // Two rows with a ruled line above, between and below them. Each line is 77 columns wide.
    ASSERT_EQ(l.size(), 5u);
    EXPECT_EQ(l[0], "+------------+--------------------------------------+----------+------------+");
    EXPECT_EQ(l[1], "| %I0.0      |                                      |    0     | LD         |");
    EXPECT_EQ(l.back(), l[0]);
    EXPECT_FALSE(xref->isListingEmpty());

    CXrefOptions none = everything(true);
    none.allElements = 0;
    // With every row filtered out, the listing is one blank line of full width, not an empty file,
    // so isListingEmpty has to tell the two cases apart.
    EXPECT_EQ(listing(none), std::string(77, ' ') + "\r\n");
    EXPECT_TRUE(xref->isListingEmpty());

    std::string op;
    EXPECT_TRUE(CXrefTable::operatorText(0x1800, false, op));
    EXPECT_EQ(op, "[ := SQRT ]");
    // A code without a text returns false and also empties the string, which still held the text
    // of the call before.
    EXPECT_FALSE(CXrefTable::operatorText(0x3300, false, op));
    EXPECT_EQ(op, "");
    EXPECT_TRUE(CXrefTable::operatorText(0x7700, true, op));
    EXPECT_EQ(op, "*******");
}

TEST_F(XrefRules, ListingThatCannotBeWrittenSays2505)
{
    load({"LD %I0.0"});
    generate(everything(true));
    // The folders in this path were never made, so the file cannot be created.
    vqStatus st = xref->writeListing((dir / "no" / "such" / "file").c_str(), everything(true));
    EXPECT_FALSE(st);
    EXPECT_EQ(st.errorNum(0), 2505);
}

TEST_F(XrefRules, UpToDateUntilTheProgramChanges)
{
    load({"LD %I0.0", "ST %Q0.0"});
    generate(everything(true));
    EXPECT_TRUE(xref->isComplete());
    EXPECT_TRUE(xref->isUpToDate(0));
    ASSERT_TRUE(insertAt(3, "ST %Q0.1"));
    EXPECT_FALSE(xref->isUpToDate(0));
    EXPECT_FALSE(xref->isUpToDate(0)) << "asking without clearing keeps the flag";
    CXrefOptions part = everything(true);
    // Completeness and being up to date are separate: a generation with a restricted choice of
    // elements matches the program but does not hold all of it.
    part.allElements = 0;
    generate(part);
    EXPECT_FALSE(xref->isComplete());
    EXPECT_TRUE(xref->isUpToDate(0));
}

TEST(XrefFiles, UniqueWorkTablesDeletedWithTheirOwner)
{
    // Context and table list are declared outside the inner block, so they outlive both tables.
    // The block's end runs the destructors before the files are looked for.
    CODE4St context;
    vqTableList tables(context, 6);
    std::string first, second;
    {
        CXrefTable a(nullptr, nullptr, tables);
        CXrefTable b(nullptr, nullptr, tables);
        first = a.tablePath();
        second = b.tablePath();
        EXPECT_TRUE(a.isOpen());
        EXPECT_EQ(first.rfind(vqWorkFolder::path(), 0), 0u) << first;
        EXPECT_NE(first, second);
        EXPECT_TRUE(fileExists(first + ".DBF"));
        EXPECT_TRUE(fileExists(first + ".MDX"));
    }
    for (const char* ext : {".DBF", ".DBT", ".MDX"}) {
        EXPECT_FALSE(fileExists(first + ext)) << first << ext;
        EXPECT_FALSE(fileExists(second + ext)) << second << ext;
    }
    const std::string l1 = CXrefTable::newListingPath();
    // The first path must exist as a file before the second is asked for, so that newListingPath
    // has a taken name to avoid.
    std::ofstream(l1) << "x";
    const std::string l2 = CXrefTable::newListingPath();
    EXPECT_NE(l1, l2);
    EXPECT_EQ(l1.rfind(vqWorkFolder::path(), 0), 0u);
    std::remove(l1.c_str());
}

TEST(XrefCodes, LadderCodeMapsContactsEndsAndJumps)
{
    // Pairs of code and expected result. 0x209 becomes 0x109 with its low byte kept, while 0x213
    // and 0x319 also lose the 0x10 of theirs, giving 0x103 and 0x109. The last two codes come back
    // unchanged.
    const std::pair<long, long> cases[] = {
        {0x200, 0x100},   {0x209, 0x109},   {0x213, 0x103},   {0x301, 0x101},   {0x319, 0x109}, {0x2800, 0x2700},
        {0x2900, 0x2700}, {0x2B00, 0x2A00}, {0x2C00, 0x2A00}, {0x2E00, 0x2A00}, {0x400, 0x400}, {0x20A, 0x20A},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(CXrefTable::ladderCode(in), out) << std::hex << in;
}

}  // namespace

namespace {

class XrefPrint : public XrefFixture {
protected:
    // Prints into a file and returns its bytes. The printer is closed before the file is read
    // back, and the outcome of print is kept in status for the test to check.
    std::string printed(const CXrefOptions& o)
    {
        vqPrintManager printer;
        printer.PrinterOrFile(1);
        const std::string out = (dir / "print.txt").string();
        printer.FileName(out.c_str());
        EXPECT_EQ(printer.open(), 1);
        status = xref->print(printer, o);
        printer.close();
        std::ifstream in(out, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    vqStatus status;
};

TEST_F(XrefPrint, GroupsFollowTheLinesByLineAndTheRungsByRung)
{
    load({"LD %I0.0", "ST %Q0.0"});
    const std::string sep = "+------------+--------------------------------------+----------+------------+";
    const std::string first = "| %I0.0      |                                      |    0     | LD         |";
    generate(everything(true, 3));
    std::string text = printed(everything(true, 3));
    EXPECT_TRUE(status);
    // The searched text has a blank after each line break because a printed line starts one column
    // in. By line, a ruled line parts the two rows.
    EXPECT_NE(text.find(first + "\n " + sep + "\n | %Q0.0"), std::string::npos) << text;

    // Generated anew, because merging by rung happens when the table is filled and not when it is
    // printed.
    generate(everything(false, 3));
    text = printed(everything(false, 3));
    // One rung: its two rows stay together, and the number is never blanked in print.
    EXPECT_NE(text.find("|    0     | --| |--    |\n | %Q0.0      |                                      |    0     | "
                        "--( )--    |\n " +
                        sep),
              std::string::npos)
        << text;
}

}  // namespace
