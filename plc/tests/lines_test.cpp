// Program lines on the local image through the PLC object and the offline emulation: line
// numbers, encoding into the image and back, the batched download and upload, and clearing the
// program around the scheduler blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "plc/vqPlc.h"
#include "plc/vqPlcEmulate.h"
#include "plc/tests/SampleProgram.h"
#include "plc/vqPlcExchange.h"
#include "plc/vqPlcImage.h"
#include "plc/vqPlcLines.h"
#include "plc/vqPlcRequests.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Strips the layout, so that a line read back can be compared with the text that was entered
// whatever columns the decoder puts it in.
std::string squeezed(const std::string& s)
{
    std::string out;
    for (char c : s)
        if (c != ' ' && c != '\n' && c != '\r') out += c;
    return out;
}

// Passes every request on to the process's emulation and keeps what went by; a refusal can be
// put in place of the answer to one sub-code.
class Recorder : public plcx::vqPlcEmulation {
public:
    std::vector<Bytes> sent;
    // A request byte cannot equal -1, so by default nothing is refused.
    int refuseSub = -1;
    int refuseAfter = 0;  // requests of that sub-code answered before the refusal
    uint8_t reason = 2;

    uint8_t Answer(uint8_t* request, int length, int* replyLength) override
    {
        // The copy must be taken before the answer, because the reply is written into the same
        // buffer.
        sent.emplace_back(request, request + length);
        // The counter goes down only for requests of the chosen sub-code. With refuseAfter at 1
        // the first is answered and the second refused, and so are later ones until refuseSub
        // changes.
        if (length >= 3 && request[2] == refuseSub && refuseAfter-- <= 0) {
            // A refusal is four bytes long, with 0xFD in front and the reason in the last. The
            // function still returns 0, since the exchange itself succeeded.
            request[0] = 0xFD;
            request[3] = reason;
            *replyLength = 4;
            return 0;
        }
        return plcemu::localEmulation().Answer(request, length, replyLength);
    }
    int count(uint8_t sub) const
    {
        int n = 0;
        for (const Bytes& b : sent) n += b.size() >= 3 && b[2] == sub;
        return n;
    }
};

class Lines : public ::testing::Test {
protected:
    void SetUp() override
    {
        plcx::SetTargetPlc(false);
        // The object is made before the recorder is put in place, so requests from its constructor
        // would not appear in what a test counts.
        plc_ = std::make_unique<vqPlc>();  // the default application in the local image
        previous_ = plcx::SetPlcEmulation(&recorder_);
    }
    void TearDown() override
    {
        // The recorder dies with the fixture, so it is taken out first. A batch that a failed test
        // left open then ends without passing through its refusals.
        plcx::SetPlcEmulation(previous_);
        plc_->EndOptimizeUpload();
        plc_->EndOptimizeDownload();
    }
    unsigned lines()
    {
        unsigned n = 0;
        EXPECT_TRUE(plc_->NumberOfLine(n));
        return n;
    }
    std::string read(unsigned line)
    {
        char text[plclines::kTextSize];
        vqStatus s = plc_->ReadLine(text, line);
        EXPECT_TRUE(s) << line << ": " << s.code();
        return text;
    }

    Recorder recorder_;
    plcx::vqPlcEmulation* previous_ = nullptr;
    std::unique_ptr<vqPlc> plc_;
};

// Lines are numbered from 0. An insert at the current count appends, and one below it moves the
// later lines up, so the AND lands between the two lines entered before it.
TEST_F(Lines, NumbersInsertReadModifyDelete)
{
    EXPECT_EQ(lines(), 0u);
    ASSERT_TRUE(plc_->InsertLine("LD %I0.3", 0));
    ASSERT_TRUE(plc_->InsertLine("   ST %Q0.1", 1));  // appended at N
    ASSERT_TRUE(plc_->InsertLine("AND %M3", 1));      // in between
    EXPECT_EQ(lines(), 3u);
    EXPECT_EQ(squeezed(read(0)), "LD%I0.3");
    EXPECT_EQ(squeezed(read(1)), "AND%M3");
    EXPECT_EQ(squeezed(read(2)), "ST%Q0.1");

    // With three lines, 3 is still a valid place to insert, so 4 is the first one refused. Modify,
    // read and delete need an existing line and already refuse 3. The count afterwards shows that
    // no refused call changed the program.
    const struct {
        const char* what;
        std::function<vqStatus()> call;
        long id;
    } refused[] = {
        {"insert past the end", [&] { return plc_->InsertLine("LD %I0.1", 4); }, 3004},
        {"modify at N", [&] { return plc_->ModifyLine("LD %I0.1", 3); }, 3004},
        {"read at N", [&] { return plc_->ReadLine(nullptr, 3); }, 3004},
        {"delete at N", [&] { return plc_->DeleteLine(nullptr, 3); }, 3004},
        {"a text that does not parse", [&] { return plc_->InsertLine("LD %XYZ", 0); }, 3001},
    };
    for (const auto& r : refused) EXPECT_EQ(r.call().code(), r.id) << r.what;
    EXPECT_EQ(lines(), 3u);

    ASSERT_TRUE(plc_->ModifyLine("[ %MW4 := %MW5 + %MW6 ]", 1));
    // Deleting hands back the text of the removed line, here the one that ModifyLine has just put
    // in place.
    char text[plclines::kTextSize];
    ASSERT_TRUE(plc_->DeleteLine(text, 1));
    EXPECT_EQ(squeezed(text), "[%MW4:=%MW5+%MW6]");
    EXPECT_EQ(std::strchr(text, '\n'), nullptr) << "line breaks become blanks";
    EXPECT_EQ(lines(), 2u);
    EXPECT_EQ(squeezed(read(1)), "ST%Q0.1");

    EXPECT_EQ(plc_->IsLineCorrect("  LD %I0.2"), 1);
    EXPECT_EQ(plc_->IsLineCorrect("LD %Q"), 0);
}

TEST_F(Lines, RefusedEditIsAFailure)
{
    ASSERT_TRUE(plc_->InsertLine("%L5:", 0));
    const vqStatus s = plc_->InsertLine("%L5:", 1);
    EXPECT_EQ(s.code(), 3006) << "the label exists";
    EXPECT_EQ(lines(), 1u);
}

TEST_F(Lines, BatchedDownloadAndUploadOfThreeHundredLines)
{
    plc_->StartOptimizeDownload();
    for (unsigned k = 0; k < 300; ++k) {
        vqStatus s = plc_->InsertLine(programLine(k).c_str(), k);
        ASSERT_TRUE(s) << k << ": " << s.code();
    }
    // Ending the batch sends the lines that have not yet filled a block; without it the tail of
    // the program would be missing.
    ASSERT_TRUE(plc_->EndOptimizeDownload());
    EXPECT_FALSE(plclines::IsBatchedDownload());

    // Blocks only, each within 120 bytes of information and words.
    EXPECT_EQ(recorder_.count(3), 0);
    ASSERT_GT(recorder_.count(7), 1);
    unsigned next = 0;
    for (const Bytes& b : recorder_.sent) {
        if (b[2] != 7) continue;
        // The first line number and the count travel low byte first, unlike the words inside the
        // image.
        const unsigned first = b[4] | b[5] << 8, n = b[6] | b[7] << 8;
        EXPECT_EQ(first, next) << "blocks follow each other";
        unsigned bytes = n;
        // The low three bits of an information byte give the number of words that follow for its
        // line. Three lines with 2, 1 and 3 words take 3 + 2 * 6 = 15 bytes.
        for (unsigned i = 0; i < n; ++i) bytes += 2u * (b[8 + i] & 7u);
        EXPECT_LE(bytes, 120u);
        next = first + n;
    }
    EXPECT_EQ(next, 300u);
    EXPECT_EQ(lines(), 300u);
    EXPECT_EQ(plcimage::localAppState(plcimage::localImage()) != plcimage::kNoApplication, true);

    // Clears the download's requests so that the counts below belong to the upload alone.
    recorder_.sent.clear();
    plc_->StartOptimizeUpload();
    for (unsigned k = 0; k < 300; ++k) EXPECT_EQ(squeezed(read(k)), squeezed(programLine(k))) << k;
    ASSERT_TRUE(plc_->EndOptimizeUpload());
    EXPECT_EQ(recorder_.count(1), 0);
    EXPECT_EQ(recorder_.count(8), 38) << "blocks of eight lines, the last of four";
}

TEST_F(Lines, BatchedUploadAsksForWhatIsLeft)
{
    for (unsigned k = 0; k < 10; ++k) ASSERT_TRUE(plc_->InsertLine(programLine(k).c_str(), k));
    recorder_.sent.clear();
    plc_->StartOptimizeUpload();
    EXPECT_EQ(squeezed(read(7)), squeezed(programLine(7)));
    EXPECT_EQ(squeezed(read(9)), squeezed(programLine(9)));
    ASSERT_EQ(recorder_.count(8), 1);
    for (const Bytes& b : recorder_.sent) {
        if (b[2] != 8) continue;
        EXPECT_EQ(b[4] | b[5] << 8, 7);
        EXPECT_EQ(b[6] | b[7] << 8, 3);
    }
    EXPECT_EQ(plc_->ReadLine(nullptr, 10).code(), 3004);
}

TEST_F(Lines, FailedBatchedDownloadEndsTheBatch)
{
    recorder_.refuseSub = 7;
    recorder_.refuseAfter = 1;  // the second block is refused: memory full
    plc_->StartOptimizeDownload();
    // A fresh status must read as success, or the loop below would not start.
    vqStatus failed;
    unsigned k = 0;
    // The counter still advances after the failing insert, so k ends one past the line that
    // reported the error. Since lines are held until a block is full, the error appears on a later
    // insert than the first line of the refused block.
    for (; k < 100 && failed; ++k) failed = plc_->InsertLine(programLine(k).c_str(), k);
    EXPECT_EQ(failed.code(), 3005);
    EXPECT_FALSE(plclines::IsBatchedDownload()) << "the emulation checks again";
    // The batch is over, but its error stays until EndOptimizeDownload reports it. Until then
    // further inserts must fail, or they would follow a gap left by the lost block.
    EXPECT_EQ(plc_->InsertLine(programLine(k).c_str(), k).code(), 3005) << "nothing lands out of place";
    EXPECT_EQ(plc_->EndOptimizeDownload().code(), 3005);
    // A program would exceed 1000 lines.
    plc_->StartOptimizeDownload();
    // Line number 1000 would be the 1001st line, so it is refused by number, however few lines the
    // program has.
    EXPECT_EQ(plc_->InsertLine("LD %I0.1", 1000).code(), 3025);
    plc_->EndOptimizeDownload();

    // The next edit is a plain one again.
    recorder_.refuseSub = -1;
    // Only the lines of the first block arrived, so the place to append is asked for and not taken
    // from k.
    const unsigned n = lines();
    ASSERT_TRUE(plc_->InsertLine("LD %I0.1", n));
    EXPECT_EQ(lines(), n + 1);
}

TEST_F(Lines, ClearingKeepsTheSchedulerBlocks)
{
    for (unsigned k = 0; k < 5; ++k) ASSERT_TRUE(plc_->InsertLine(programLine(k).c_str(), k));
    uint8_t block[14] = {3, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    ASSERT_LE(plcx::SendSubRequest(18, block, 14), 1);

    // The buffer starts with only its first byte set, so a 5 at index 5 can come only from the
    // block stored above. Results 0 and 1 both count as success.
    auto blockThere = [] {
        uint8_t b[14] = {3};
        return plcx::SendSubRequestRead(16, b, 14) <= 1 && b[5] == 5;
    };
    // Clearing refused: the program stays, and so does the block.
    recorder_.refuseSub = 24;
    recorder_.reason = 8;
    EXPECT_EQ(plc_->ClearAllLine().code(), 3010);
    EXPECT_TRUE(blockThere());
    EXPECT_EQ(lines(), 5u);

    recorder_.refuseSub = -1;
    ASSERT_TRUE(plc_->ClearAllLine());
    EXPECT_EQ(lines(), 0u);
    EXPECT_TRUE(blockThere());
}

// The class depends on more than the instruction: 3 gives 0x20, but 0x10 with operand code 0xA8,
// and 7 gives 0x08 in form 1 but 0 in form 8. An unknown instruction such as 99 gives 0. The
// values are multiples of 8, which keeps the low three bits free for the word count.
TEST(LineClass, ClassesOfTheInformationByte)
{
    const struct {
        uint16_t form;
        uint8_t instruction, operandCode, cls;
    } cases[] = {
        {1, 5, 0, 0x00},  {1, 7, 0, 0x08},  {1, 53, 0, 0x10}, {1, 3, 0, 0x20},  {1, 3, 0xA8, 0x10}, {9, 4, 0, 0x10},
        {1, 30, 0, 0x28}, {1, 2, 0, 0x30},  {2, 2, 0, 0x38},  {2, 70, 0, 0x18}, {2, 71, 0, 0x18},   {1, 52, 0, 0x40},
        {1, 51, 0, 0x48}, {1, 38, 0, 0x50}, {1, 42, 0, 0x58}, {1, 41, 0, 0x60}, {1, 43, 0, 0x68},   {1, 28, 0, 0x70},
        {1, 27, 0, 0x78}, {1, 44, 0, 0x80}, {1, 36, 0, 0x88}, {1, 37, 0, 0x90}, {1, 35, 0, 0x98},   {1, 46, 0, 0xA0},
        {1, 49, 0, 0xA8}, {1, 47, 0, 0xB0}, {1, 50, 0, 0xB8}, {3, 50, 0, 0x00}, {8, 7, 0, 0x00},    {1, 99, 0, 0x00},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plclines::InstructionClass(c.form, c.instruction, c.operandCode), c.cls)
            << c.form << " " << int(c.instruction);
}

}  // namespace
