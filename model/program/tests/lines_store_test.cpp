// The line record store and its record file.

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "model/program/tests/lines_fixture.h"
#include "model/program/vqFastLA.h"
#include "model/program/vqDBLine.h"

namespace {

// Adds nothing to the work folder fixture except the suite name. Each test makes its own store and
// its own record file name.
class LinesStore : public LinesWorkFolder {};

// The bound line is the buffer between caller and store: append() and writeOut() take their data
// from it, and readIn() fills it. A line number that does not exist gives 1 from readIn() and
// writeOut(), and 0 from the direct getters.
TEST_F(LinesStore, NewStoreIsEmpty)
{
    vqDBLine bound;
    vqFastLA store(10);
    ASSERT_EQ(store.create(&bound, const_cast<char*>("la1.fla")), 0);
    setLine(bound, vqCode::kLd, "%I0.1");
    EXPECT_EQ(store.numLines(), 0);
    EXPECT_EQ(store.readIn(1), 1);
    EXPECT_EQ(bound.getInstruc(), vqCode::kLd);  // left unchanged
    EXPECT_EQ(store.writeOut(1, 0), 1);
    EXPECT_EQ(store.directInstruc(1), 0);
    EXPECT_EQ(store.directInfo(0), 0);
    store.deleteRec(1);  // nothing to delete
    EXPECT_EQ(store.numLines(), 0);
}

// append(n) inserts before line n and accepts 1 to count + 1. LD goes to 1, ST to 2, then AND to 1
// pushes both up, which gives AND, LD, ST. With three lines, 5 lies beyond the last allowed
// position 4.
TEST_F(LinesStore, AppendInsertsAndMovesLinesUp)
{
    vqDBLine bound;
    vqFastLA store(4);
    ASSERT_EQ(store.create(&bound, "la2.fla"), 0);
    setLine(bound, vqCode::kLd, "%I0.1");
    EXPECT_EQ(store.append(1), 0);
    setLine(bound, vqCode::kSt, "%Q0.1");
    EXPECT_EQ(store.append(2), 0);  // at count + 1: the end
    setLine(bound, vqCode::kAnd, "%I0.2", "", "(* first *)");
    EXPECT_EQ(store.append(1), 0);  // at 1: every line moves up
    EXPECT_EQ(store.append(5), 1);  // beyond count + 1
    EXPECT_EQ(store.append(0), 1);
    ASSERT_EQ(store.numLines(), 3);
    EXPECT_EQ(store.directInstruc(1), vqCode::kAnd);
    EXPECT_EQ(store.directInstruc(2), vqCode::kLd);
    EXPECT_EQ(store.directInstruc(3), vqCode::kSt);
    // Built by setLine(): one operand gives 1, kind 3 shifted by 2 gives 12, together 0xD, and the
    // compiled flag supplies 0x00010000.
    EXPECT_EQ(store.directInfo(3), 0x0001000D);
    // The bound line still holds the AND line with its comment, so the empty comment below shows
    // that loading replaces the old text.
    ASSERT_EQ(store.readIn(2), 0);
    EXPECT_STREQ(bound.field(1), "%I0.1");
    EXPECT_STREQ(bound.getComment().charText(), "");
    ASSERT_EQ(store.readIn(1), 0);
    EXPECT_STREQ(bound.getComment().charText(), "(* first *)");
    EXPECT_EQ(store.current(), 1);
}

TEST_F(LinesStore, IndexGrowsWhenCountReachesCapacityLessOne)
{
    vqDBLine bound;
    vqFastLA store(500);
    ASSERT_EQ(store.create(&bound, "la3.fla"), 0);
    for (int i = 1; i <= 499; ++i) {
        setLine(bound, vqCode::kLd, ("%M" + std::to_string(i % 128)).c_str());
        ASSERT_EQ(store.append(i), 0);
    }
    EXPECT_EQ(store.capacity(), 500);
    setLine(bound, vqCode::kSt, "%Q0.1");
    ASSERT_EQ(store.append(500), 0);
    EXPECT_EQ(store.capacity(), 1000);
    EXPECT_EQ(store.numLines(), 500);
    ASSERT_EQ(store.readIn(499), 0);
    EXPECT_STREQ(bound.field(1), "%M115");
    EXPECT_EQ(store.directInstruc(500), vqCode::kSt);
}

TEST_F(LinesStore, LinesWithoutIndexOrCommentNeedNoRecord)
{
    vqDBLine bound;
    vqFastLA store(10);
    ASSERT_EQ(store.create(&bound, "la4.fla"), 0);
    setLine(bound, vqCode::kLd, "%I0.1");
    bound.setInfo(0xA001000D);  // a rung start: the top bit set
    ASSERT_EQ(store.append(1), 0);
    // The expected value is a positive long. Where long has 64 bits, a 32-bit value widened with
    // its sign would come back negative and fail here.
    EXPECT_EQ(store.directInfo(1), 0xA001000DL);
    // Code, info and first operand are answered without the record file; a record is written once
    // a line has an index or a comment, as the next append shows.
    EXPECT_EQ(store.recordFile()->recordCount(), 0);
    setLine(bound, vqCode::kAssign, "%MW0", "%MW1", "(* c *)");
    ASSERT_EQ(store.append(2), 0);
    EXPECT_EQ(store.recordFile()->recordCount(), 1);
    // Loading the plain line clears what the bound line held.
    ASSERT_EQ(store.readIn(1), 0);
    EXPECT_STREQ(bound.field(4), "");
    EXPECT_STREQ(bound.getComment().charText(), "");
    // Rewriting a line n times adds n records.
    ASSERT_EQ(store.readIn(2), 0);
    // A rewrite adds a new record and does not reuse the old one: one record from the append and
    // three from the loop make 4.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(store.writeOut(2, 0), 0);
    EXPECT_EQ(store.recordFile()->recordCount(), 4);
    struct stat st {};
    ASSERT_EQ(::stat(store.recordFile()->getPath(), &st), 0);
    // The size on disk is checked while the store is open, so the records must have reached the
    // file by now. The mode 0600 lets only the owner read or write it.
    EXPECT_EQ(st.st_size, 4 * vqFastLA::kRecordSize);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(LinesStore, DeleteInvalidatesTheLoadedLine)
{
    vqDBLine bound;
    vqFastLA store(10);
    ASSERT_EQ(store.create(&bound, "la5.fla"), 0);
    for (int i = 1; i <= 3; ++i) {
        setLine(bound, vqCode::kLd, ("%M" + std::to_string(i)).c_str(), "",
                ("(* " + std::to_string(i) + " *)").c_str());
        ASSERT_EQ(store.append(i), 0);
    }
    ASSERT_EQ(store.readIn(2), 0);
    store.deleteRec(2);
    ASSERT_EQ(store.numLines(), 2);
    ASSERT_EQ(store.readIn(2), 0);  // line 3 moved down and is loaded afresh
    EXPECT_STREQ(bound.field(1), "%M3");
    EXPECT_STREQ(bound.getComment().charText(), "(* 3 *)");
    // Only two lines are left, so 3 is out of range and the call changes nothing.
    store.deleteRec(3);
    EXPECT_EQ(store.numLines(), 2);
    // zap() empties the line index and the record file together.
    store.zap();
    EXPECT_EQ(store.numLines(), 0);
    EXPECT_EQ(store.readIn(1), 1);
    EXPECT_EQ(store.recordFile()->recordCount(), 0);
}

// The widest fields fit, and a line kept as typed (269 characters in its comment) reads back
// exactly as it was stored.
TEST_F(LinesStore, WidestFieldsRoundTrip)
{
    vqDBLine bound;
    vqFastLA store(10);
    ASSERT_EQ(store.create(&bound, "la6.fla"), 0);
    std::string index(37, 'I');
    std::string comment259(259, 'c');
    std::string typed(269, 't');
    // setLine() fills operand 1, index field 4 and the comment; fields 5 and 6 follow by hand. The
    // info word names one operand, yet all three index fields must come back.
    setLine(bound, vqCode::kAssign, std::string(37, 'O').c_str(), index.c_str(), comment259.c_str());
    bound.setField(5, index.c_str());
    bound.setField(6, index.c_str());
    ASSERT_EQ(store.append(1), 0);
    setLine(bound, 0, "", "", typed.c_str());
    ASSERT_EQ(store.append(2), 0);
    // Overwrites the bound line, so that the checks below see what readIn() brought and not what
    // was left over.
    setLine(bound, vqCode::kLd, "%I0.1");
    ASSERT_EQ(store.readIn(1), 0);
    EXPECT_EQ(std::string(bound.field(1)), std::string(37, 'O'));
    for (int i = 4; i <= 6; ++i) EXPECT_EQ(std::string(bound.field(i)), index);
    EXPECT_EQ(std::string(bound.getComment().charText()), comment259);
    ASSERT_EQ(store.readIn(2), 0);
    EXPECT_EQ(bound.getInstruc(), 0u);
    EXPECT_EQ(std::string(bound.getComment().charText()), typed);
    ASSERT_EQ(store.readIn(1), 0);
    ASSERT_EQ(store.readIn(2), 0);
    EXPECT_EQ(std::string(bound.getComment().charText()), typed);
}

// readIn() separates two failures: 1 for a line that does not exist, 2 for a record that cannot be
// used. In both cases the bound line keeps its content.
TEST_F(LinesStore, DamagedRecordFileIsReportedNotRead)
{
    vqDBLine bound;
    vqFastLA store(10);
    ASSERT_EQ(store.create(&bound, "la7.fla"), 0);
    setLine(bound, vqCode::kLd, "%I0.1", "", "(* kept *)");
    ASSERT_EQ(store.append(1), 0);
    setLine(bound, vqCode::kAnd, "%I0.2", "", "(* other *)");
    ASSERT_EQ(store.append(2), 0);
    // Fill record 0 with bytes that hold no terminator.
    std::string path(store.recordFile()->getPath());
    FILE* f = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    std::string junk(vqFastLA::kRecordSize, 'x');
    std::fwrite(junk.data(), 1, junk.size(), f);
    std::fclose(f);
    EXPECT_EQ(store.readIn(1), 2);
    EXPECT_STREQ(bound.getComment().charText(), "(* other *)");  // unchanged
    // A file cut short is reported the same way.
    ASSERT_EQ(::truncate(path.c_str(), 100), 0);
    EXPECT_EQ(store.readIn(1), 2);
}

TEST_F(LinesStore, RecordFileLivesInTheWorkFolderAndGoesWithTheStore)
{
    std::string path;
    {
        // The inner block ends the store's life, and its destructor removes the record file; the
        // path is copied out to be checked afterwards.
        vqDBLine bound;
        vqFastLA store(10);
        ASSERT_EQ(store.create(&bound, "la8.fla"), 0);
        path = std::string(store.recordFile()->getPath());
        EXPECT_EQ(path, workFolder() + "/la8.fla");
        EXPECT_EQ(::access(path.c_str(), F_OK), 0);
    }
    EXPECT_NE(::access(path.c_str(), F_OK), 0);
    vqDBLine bound;
    vqFastLA bad(10);
    // The name must be a plain file name inside the work folder: one that climbs out with "../" is
    // refused, and so is an empty one.
    EXPECT_NE(bad.create(&bound, "../escape.fla"), 0);
    EXPECT_NE(bad.create(&bound, ""), 0);
}

}  // namespace
