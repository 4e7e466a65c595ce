/*
 * Encodes instruction-list text into line records, sends them as sub-requests to the current
 * target and decodes returned records into text. Outside a batch the line operations first fetch
 * the line count to check the number, and a change the controller took is repeated on the local
 * image. Between a start and an end call, with the local image as target, lines go through a block
 * in g_batch: inserts fill it until the next line does not fit, reads are served from the last
 * block fetched. Both directions share g_batch, so a download and an upload must not overlap.
 */
#include "plc/vqPlcLines.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "plc/vqPlcCodec.h"
#include "plc/vqPlcEmulate.h"
#include "plc/vqPlcExchange.h"
#include "plc/vqPlcImage.h"
#include "plc/vqPlcRequests.h"
#include "plc/vqPlcTransfer.h"

namespace plclines {

namespace {

// Line number in two bytes, low byte first, then the information byte, whose low three bits count
// the 16-bit words that follow from byte 3 on.
constexpr int kRecord = 18;
// Four bytes of first line and line count, then the information bytes of all its lines together,
// then all their words. It is sent at full size even when partly filled.
constexpr int kBlock = 124;
constexpr int kBlockRoom = 119;  // information and word bytes a block may hold (120 with a spare)
// Eight lines of seven words, the most three bits can count, just fit: 4 + 8 + 8 * 14 = 124.
constexpr unsigned kUploadLines = 8;

struct Batch {
    bool batching = false;
    bool download = false;   // a batched download, from its start to its end
    bool skipCheck = false;  // the emulation leaves its program check to the end
    int failed = 0;          // the block send that broke the download off
    unsigned total = 0;
    unsigned first = 0;
    unsigned count = 0;
    unsigned wordBytes = 0;
    uint8_t words[120] = {};
    uint8_t infos[60] = {};

    void clearBlock()
    {
        first = count = wordBytes = 0;
        std::memset(words, 0, sizeof words);
        std::memset(infos, 0, sizeof infos);
    }
};
Batch g_batch;

const char* skipBlanks(const char* text)
{
    // At most five blanks are dropped; a sixth is left for the parser.
    for (int i = 0; i < 5 && *text == ' '; ++i) ++text;
    return text;
}

void putLine(uint8_t* record, unsigned line)
{
    record[0] = uint8_t(line);
    record[1] = uint8_t(line >> 8);
}

// The target's line count, or a failure.
int lineCount(unsigned& count)
{
    plcimage::IdentRecord record;
    // The status is returned as it came, not through the transfer table, and count is then left
    // unchanged.
    if (const uint8_t r = plcx::ReadIdentApp(record)) return r;
    count = record.lines;
    return 0;
}

// The same request to the local image, for a change the controller took.
template <class F> int alsoLocally(F&& request)
{
    // The request runs while the switch is in scope, so its sends go to the local image.
    plcx::TargetSwitch local(false);
    return request();
}

int sendBlock()
{
    // An empty block is a success without a request, which lets EndOptimizeDownload() call this
    // unconditionally after a download without lines.
    if (g_batch.count == 0) return 0;
    uint8_t data[kBlock] = {};
    putLine(data, g_batch.first);
    putLine(data + 2, g_batch.count);
    std::memcpy(data + 4, g_batch.infos, g_batch.count);
    std::memcpy(data + 4 + g_batch.count, g_batch.words, g_batch.wordBytes);
    const int r = plcx::TranslateTransfer(plcx::SendSubRequest(7, data, kBlock));
    // Emptied after a failed send too, so the same lines are not sent twice.
    g_batch.clearBlock();
    return r;
}

int programCheck()
{
    uint8_t data[4];
    const uint8_t status = plcx::CheckProgram(data);
    // Status 1 is handed on as result 1 instead of going through the transfer table.
    return status == 1 ? 1 : plcx::TranslateTransfer(status);
}

int batchedInsert(const char* text, unsigned line)
{
    // Once a block send has failed, later inserts return the same code without encoding anything,
    // until the next start or end call resets it.
    if (g_batch.failed) return g_batch.failed;
    if (line >= kMaxLines) return kTooManyLines;
    uint8_t record[kRecord];
    // A line that does not encode is reported at once and leaves the block as it was; the download
    // is not broken off.
    if (const int r = EncodeLine(text, line, record)) return r;
    const unsigned bytes = 2u * (record[2] & 7u);
    // The 1 is this line's information byte. With two-word lines, 23 take 23 + 92 = 115 bytes; the
    // next would make 120, so the block is sent first and the line opens a new one.
    if (g_batch.count + g_batch.wordBytes + 1 + bytes > kBlockRoom) {
        if (const int r = sendBlock()) {
            // Broken off: the lines after it would land in the wrong place, and the emulation
            // checks the program again from here on.
            g_batch.failed = r;
            g_batch.skipCheck = false;
            plcemu::localEmulation().SetBatchedDownload(false);
            return r;
        }
    }
    // The block carries just this number and a count, so the caller must insert lines in
    // consecutive order.
    if (g_batch.count == 0) g_batch.first = line;
    std::memcpy(g_batch.words + g_batch.wordBytes, record + 3, bytes);
    g_batch.wordBytes += bytes;
    g_batch.infos[g_batch.count++] = record[2];
    return 0;
}

int batchedRead(char* text, unsigned line, std::size_t size)
{
    if (line >= kMaxLines || line >= g_batch.total) return kLineOutOfRange;
    // A line inside the block held is served without a request. The image must therefore stay
    // unchanged during an upload, as total is also counted once at its start.
    if (g_batch.count == 0 || line < g_batch.first || line >= g_batch.first + g_batch.count) {
        g_batch.clearBlock();
        uint8_t data[kBlock] = {};
        // At least 1, since line is below total; near the end it shrinks, so with 20 lines a block
        // starting at 16 asks for 4.
        const unsigned count = std::min(kUploadLines, g_batch.total - line);
        putLine(data, line);
        putLine(data + 2, count);
        // Status 0 and 1 both count as an answer here, as in clearKeepingSchedulers().
        if (const uint8_t r = plcx::SendSubRequestRead(8, data, kBlock); r > 1) return plcx::TranslateTransfer(r);
        // A block that is not the one asked for, or whose words overrun it, is not used.
        unsigned words = 0;
        for (unsigned i = 0; i < count; ++i) words += 2u * (data[4 + i] & 7u);
        if (unsigned(data[0] | data[1] << 8) != line || unsigned(data[2] | data[3] << 8) != count ||
            4 + count + words > unsigned(kBlock))
            return plcx::TranslateTransfer(plcx::RequestUnexpected);
        g_batch.first = line;
        g_batch.count = count;
        std::memcpy(g_batch.infos, data + 4, count);
        g_batch.wordBytes = words;
        std::memcpy(g_batch.words, data + 4 + count, words);
    }
    unsigned at = 0;
    // Lines have different lengths, so the start is found by adding up the words of the lines
    // before it: information bytes 0x0A and 0x23 ahead of it give 4 + 6 = 10.
    for (unsigned i = g_batch.first; i < line; ++i) at += 2u * (g_batch.infos[i - g_batch.first] & 7u);
    uint8_t record[kRecord] = {};
    putLine(record, line);
    record[2] = g_batch.infos[line - g_batch.first];
    // May take along words of the following line; the count in the information byte tells which
    // belong to this one. The limit keeps the copy inside the words received.
    std::memcpy(record + 3, g_batch.words + at, std::min<unsigned>(14, g_batch.wordBytes - at));
    return DecodeLine(record, text, size);
}

}  // namespace

// The classes are multiples of 8, so adding one to the information byte leaves the word count in
// its low three bits alone: 0x20 with two words gives 0x22.
uint8_t InstructionClass(uint16_t form, uint8_t n, uint8_t firstOperandCode)
{
    if (form >= 3 && form <= 8) return 0;
    // Must come before the table, which puts 70 and 71 under 0x08; other numbers of this form go
    // on to the table.
    if (form == codec::kFormComparison) {
        if (n == 2) return 0x38;
        if (n == 70 || n == 71) return 0x18;
    }
    static const struct {
        uint8_t cls;
        uint8_t numbers[13];
    } kTable[] = {
        {0x00, {5, 12, 33, 34}},
        {0x08, {7, 9, 11, 14, 16, 18, 20, 22, 24, 25, 70, 71, 72}},
        {0x10, {53, 54, 55, 56, 57, 58}},
        {0x20, {3, 4, 26}},
        {0x28, {30, 31, 32}},
        {0x30, {2, 6, 13, 19}},
        {0x40, {52}},
        {0x48, {51}},
        {0x50, {38, 39, 40}},
        {0x58, {42}},
        {0x60, {41}},
        {0x68, {43}},
        {0x70, {8, 10, 15, 17, 21, 23, 28, 29}},
        {0x78, {27}},
        {0x80, {44}},
        {0x88, {36}},
        {0x90, {37}},
        {0x98, {35}},
        {0xA0, {45, 46}},
        {0xA8, {48, 49}},
        {0xB0, {47}},
        {0xB8, {50}},
    };
    // An instruction number outside the table has no class of its own: 0.
    uint8_t cls = 0;
    for (const auto& row : kTable) {
        const uint8_t* end = row.numbers + sizeof row.numbers;
        // Numbers are nonzero: the zeros pad the row.
        if (std::find(row.numbers, end, n) != end && n != 0) {
            cls = row.cls;
            break;
        }
    }
    // Overrides the 0x20 the table gives for 3 and 4 when there is no operand or its code is one
    // of these.
    if (n == 3 || n == 4) {
        static const uint8_t kCodes[] = {0xA2, 0xA8, 0xAF, 0xC9, 0xD4, 0xDA, 0xDC};
        if (form == codec::kFormNoOperand ||
            std::find(std::begin(kCodes), std::end(kCodes), firstOperandCode) != std::end(kCodes))
            cls = 0x10;
    }
    return cls;
}

int EncodeLine(const char* text, unsigned line, uint8_t record[kRecord])
{
    if (!text) return 28;
    codec::ParsedLine parsed;
    const int p = codec::parseLine(skipBlanks(text), codec::kFullCheck, parsed);
    if (p != 0) return p == 1 ? 27 : 28;
    uint8_t out[kRecord] = {};
    const int e = codec::encodeLine(parsed, out);
    // Codec errors 193 to 201 become 10 to 18, so 195 gives 12; a missing template gives 19 and
    // the rest 20.
    if (e != codec::kEncoded) return e >= 193 && e <= 201 ? e - 183 : e == codec::kNoTemplate ? 19 : 20;
    // The operand after the instruction's own slot.
    const int first = parsed.form == codec::kFormFunction || parsed.form == codec::kFormShift ? 0
                      : parsed.form == codec::kFormArithmetic                                 ? 0
                                                                                              : 1;
    out[2] = uint8_t(out[2] + InstructionClass(parsed.form, parsed.instruction(), parsed.slot[first].code));
    putLine(out, line);
    // Copied last, so the caller's record is untouched when the line fails to encode.
    std::memcpy(record, out, kRecord);
    return 0;
}

int DecodeLine(const uint8_t record[kRecord], char* text, std::size_t size)
{
    if (text && size) text[0] = 0;
    codec::ParsedLine parsed;
    const int d = codec::decodeLine(record, parsed);
    if (d != codec::kDecoded) return d == 209 ? 21 : d == 210 ? 22 : d == 223 ? 23 : 24;
    std::string out;
    const int r = codec::renderLine(parsed, out);
    if (r == -1) return 25;
    if (r != 0) return 26;
    std::replace(out.begin(), out.end(), '\r', ' ');
    std::replace(out.begin(), out.end(), '\n', ' ');
    if (text && size) {
        // Longer text is cut to size - 1 characters and the result is still 0. With no buffer the
        // record is decoded all the same, for its result code.
        const std::size_t n = std::min(out.size(), size - 1);
        std::memcpy(text, out.data(), n);
        text[n] = 0;
    }
    return 0;
}

uint8_t IsLineCorrect(const char* text)
{
    uint8_t record[kRecord];
    // Uses line number 0 and a scratch record, so nothing is sent and the target's line count
    // plays no part.
    return EncodeLine(text, 0, record) == 0 ? 1 : 0;
}

int NumberOfLine(unsigned& count)
{
    count = 0;
    return lineCount(count);
}

int InsertLine(const char* text, unsigned line)
{
    // This path skips the line count request and its position check. With the controller as
    // target, lines go one by one even during a download.
    if (g_batch.batching && g_batch.download && !plcx::IsTargetPlc()) return batchedInsert(text, line);
    unsigned n = 0;
    if (const int r = lineCount(n)) return r;
    if (n >= kMaxLines) return kTooManyLines;
    // line equal to n is accepted and appends; ModifyLine() and DeleteLine() need an existing line
    // and refuse it.
    if (line > n) return kLineOutOfRange;
    if (line >= kMaxLines) return kTooManyLines;
    uint8_t record[kRecord];
    if (const int r = EncodeLine(text, line, record)) return r;
    const int r = plcx::TranslateTransfer(plcx::SendSubRequest(3, record, kRecord));
    if (r != 0 || !plcx::IsTargetPlc()) return r;
    // From here the result is that of the local image, which is reached only after the controller
    // has taken the line.
    return alsoLocally([&] { return int(plcx::TranslateTransfer(plcx::SendSubRequest(3, record, kRecord))); });
}

int ModifyLine(const char* text, unsigned line)
{
    unsigned n = 0;
    if (const int r = lineCount(n)) return r;
    if (line >= n || line >= kMaxLines) return kLineOutOfRange;
    uint8_t record[kRecord];
    if (const int r = EncodeLine(text, line, record)) return r;
    const int r = plcx::TranslateTransfer(plcx::SendSubRequest(2, record, kRecord));
    if (r != 0 || !plcx::IsTargetPlc()) return r;
    return alsoLocally([&] { return int(plcx::TranslateTransfer(plcx::SendSubRequest(2, record, kRecord))); });
}

int DeleteLine(char* text, unsigned line, std::size_t size)
{
    if (text && size) text[0] = 0;
    unsigned n = 0;
    if (const int r = lineCount(n)) return r;
    if (line >= n || line >= kMaxLines) return kLineOutOfRange;
    uint8_t record[kRecord] = {};
    putLine(record, line);
    // The request carries the line number and the deleted record comes back in the same buffer,
    // which is where the returned text is from.
    int r = plcx::TranslateTransfer(plcx::SendSubRequestRead(4, record, kRecord));
    if (r == 0 && plcx::IsTargetPlc()) {
        uint8_t local[kRecord] = {};
        putLine(local, line);
        r = alsoLocally([&] { return int(plcx::TranslateTransfer(plcx::SendSubRequestRead(4, local, kRecord))); });
        // When both were changed, the text comes from the local image's record.
        if (r == 0) std::memcpy(record, local, kRecord);
    }
    if (r != 0) return r;
    return DecodeLine(record, text, size);
}

int ReadLine(char* text, unsigned line, std::size_t size)
{
    if (text && size) text[0] = 0;
    if (g_batch.batching && !g_batch.download && !plcx::IsTargetPlc()) return batchedRead(text, line, size);
    unsigned n = 0;
    if (const int r = lineCount(n)) return r;
    if (line >= n || line >= kMaxLines) return kLineOutOfRange;
    uint8_t record[kRecord] = {};
    putLine(record, line);
    if (const int r = plcx::TranslateTransfer(plcx::SendSubRequestRead(1, record, kRecord))) return r;
    return DecodeLine(record, text, size);
}

namespace {

int clearKeepingSchedulers()
{
    uint8_t blocks[16][14] = {};
    bool exists[16] = {};
    for (int b = 0; b < 16; ++b) {
        blocks[b][0] = uint8_t(b);
        // A status above 1 is taken to mean that there is no such block, so it is neither removed
        // nor restored.
        exists[b] = plcx::SendSubRequestRead(16, blocks[b], 14) <= 1;
    }
    for (int b = 0; b < 16; ++b) {
        if (!exists[b]) continue;
        uint8_t removed[14] = {uint8_t(b)};
        if (const uint8_t r = plcx::SendSubRequestRead(19, removed, 14); r > 1) return plcx::TranslateTransfer(r);
    }
    // Kept rather than returned at once, so that the blocks removed above are put back first.
    const int cleared = plcx::TranslateTransfer(plcx::ClearProgram());
    // The blocks go back whether or not the program could be cleared.
    for (int b = 0; b < 16; ++b) {
        if (!exists[b]) continue;
        // A failed restore ends the loop only after a successful clear. If the clearing failed,
        // the remaining blocks are still tried and the clearing error is reported below.
        if (const uint8_t r = plcx::SendSubRequest(18, blocks[b], 14); r > 1 && cleared == 0)
            return plcx::TranslateTransfer(r);
    }
    if (cleared) return cleared;
    return programCheck();
}

}  // namespace

int ClearAllLine()
{
    const int r = clearKeepingSchedulers();
    // The local image follows the controller, as for every other line change.
    if (r != 0 || !plcx::IsTargetPlc()) return r;
    // The second run reads and restores the local image's own scheduler blocks, not those of the
    // controller.
    return alsoLocally([] { return clearKeepingSchedulers(); });
}

void StartOptimizeDownload()
{
    g_batch.batching = true;
    g_batch.download = true;
    g_batch.skipCheck = true;
    // Kept in step with skipCheck, here, when a block send fails and at the end.
    plcemu::localEmulation().SetBatchedDownload(true);
    g_batch.failed = 0;
    g_batch.total = 0;
    g_batch.clearBlock();
}

int EndOptimizeDownload()
{
    g_batch.batching = false;
    // The last, partly filled block goes out while skipCheck is still set. After a broken-off
    // download nothing more is sent.
    int r = g_batch.failed ? g_batch.failed : g_batch.download ? sendBlock() : 0;
    g_batch.clearBlock();
    g_batch.download = false;
    g_batch.skipCheck = false;
    plcemu::localEmulation().SetBatchedDownload(false);
    g_batch.failed = 0;
    // Runs after the flags are cleared, and only if all blocks were taken; otherwise the send
    // error is the result.
    if (r == 0) r = programCheck();
    return r;
}

void StartOptimizeUpload()
{
    unsigned n = 0;
    {
        plcx::TargetSwitch local(false);
        // The count is taken from the local image whatever the target is. If it cannot be read,
        // total is 0 and batched reads give kLineOutOfRange.
        if (lineCount(n) != 0) n = 0;
    }
    g_batch.total = n;
    g_batch.batching = true;
    g_batch.download = false;
    g_batch.skipCheck = false;
    g_batch.failed = 0;
    g_batch.clearBlock();
}

void EndOptimizeUpload()
{
    g_batch.batching = false;
    g_batch.clearBlock();
}

// Tests skipCheck and not download: after a failed block send the download is still open, but the
// check is due again.
bool IsBatchedDownload() { return g_batch.skipCheck; }

}  // namespace plclines
