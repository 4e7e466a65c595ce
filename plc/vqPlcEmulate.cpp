/*
 * Answers controller requests from an in-memory image, rewriting the request buffer into the
 * reply. EmulateRequest picks a handler by the sub-code in byte 2, and the handlers work through a
 * Session, which keeps a running sum so that the checksum word can be renewed without summing the
 * image again. Line changes load the whole program, edit the copy, lay it out, and only then write
 * it back with its tables and check it. Requests carry words low byte first, while the image holds
 * them high byte first. Changes need Session::finish before the checksums are right again.
 */
#include "plc/vqPlcEmulate.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "platform/ByteOrder.h"

namespace plcemu {

namespace {

using plcimage::Image;

constexpr uint8_t kAnswerCode = uint8_t(plcx::kSubRequest + plcx::kReplyOffset);
constexpr int kLineRequest = 22;  // 4 header bytes and the 18-byte line record
// Seven words, the largest count the three length bits of an info byte can give, so a line's code
// cannot overrun this.
constexpr int kCodeBytes = 14;
constexpr int kMaxWords = 7;
constexpr uint8_t kEndMarker[4] = {0x5B, 0x52, 0x00, 0x00};
constexpr uint8_t kContinuationMarker[4] = {0x5A, 0x00, 0xC7, 0xDE};
constexpr uint16_t kUpperEnd = plcimage::kHighLast + 1;  // 0xFF00, one past the upper window

// One request's hold on the image: every byte changed through set() is taken out of and put
// into the running sum, which starts from the stored checksum word, so that an image whose
// checksum was right stays right.
class Session {
public:
    // The stored word is the complement of the sum: a sum of 0x1234 is stored as 0xEDCB.
    explicit Session(Image& image) : image_(image), sum_(uint16_t(~plcimage::storedChecksum(image))) {}

    Image& image() { return image_; }
    // Reads 0 outside both windows.
    uint8_t get(uint32_t address) const
    {
        // The range test comes before the cast; otherwise 0x10000 would be narrowed to address 0.
        const long at = address <= 0xFFFF ? plcimage::offsetOf(uint16_t(address)) : -1;
        return at < 0 ? 0 : image_[size_t(at)];
    }
    uint16_t getWord(uint32_t address) const { return uint16_t(get(address) << 8 | get(address + 1)); }
    uint8_t identByte(size_t offset) const { return image_[offset]; }
    uint16_t identWord(size_t offset) const { return plcimage::getBE16(image_.data() + offset); }

    void set(uint32_t address, uint8_t value)
    {
        const long at = address <= 0xFFFF ? plcimage::offsetOf(uint16_t(address)) : -1;
        if (at < 0) return;
        uint8_t& b = image_[size_t(at)];
        // Writing an equal value does not count as a change, so a request that alters nothing
        // leaves the checksums as they were.
        if (b == value) return;
        changed_ = true;
        // The checksum word is outside the sum and is stored again at the end.
        const bool checksum = size_t(at) == plcimage::kChecksumOffset || size_t(at) == plcimage::kChecksumOffset + 1;
        // Works modulo 65536: with a sum of 5, replacing 0x10 by 0x01 gives 0xFFF6, just as a
        // fresh sum would.
        if (!checksum) sum_ = uint16_t(sum_ - b + value);
        b = value;
    }
    // A run of bytes inside one window (the program areas), at the cost of one lookup.
    void setRange(uint32_t address, const uint8_t* bytes, size_t count)
    {
        // The lookup is negative when the run does not lie within one window; the bytes then go
        // through set() one by one, which drops those outside.
        const long at = count && address <= 0xFFFF ? plcimage::offsetOf(uint16_t(address), count) : -1;
        if (at < 0) {
            for (size_t k = 0; k < count; ++k) set(address + uint32_t(k), bytes[k]);
            return;
        }
        uint8_t* b = image_.data() + at;
        for (size_t k = 0; k < count; ++k) {
            if (b[k] == bytes[k]) continue;
            const size_t offset = size_t(at) + k;
            // The checksum word must stay out of the sum, so its two bytes take the path through
            // set(), which knows that exception.
            if (offset == plcimage::kChecksumOffset || offset == plcimage::kChecksumOffset + 1) {
                set(address + uint32_t(k), bytes[k]);
                continue;
            }
            changed_ = true;
            sum_ = uint16_t(sum_ - b[k] + bytes[k]);
            b[k] = bytes[k];
        }
    }
    void setWord(uint32_t address, uint16_t value)
    {
        set(address, uint8_t(value >> 8));
        set(address + 1, uint8_t(value));
    }
    // Addresses the block through the lower window, while identByte indexes the image directly;
    // the two agree only because that window starts at the image's first byte.
    void setIdent(size_t offset, uint8_t value) { set(plcimage::kLowFirst + uint32_t(offset), value); }
    void setIdentWord(size_t offset, uint16_t value) { setWord(plcimage::kLowFirst + uint32_t(offset), value); }
    // A change that the running sum does not see.
    void setIdentUncounted(size_t offset, uint8_t value)
    {
        changed_ = changed_ || image_[offset] != value;
        image_[offset] = value;
    }

    // Bytes 25 and 26 are set together, so that they keep adding up to 1.
    void setChecked(bool passed)
    {
        setIdent(plcimage::ident::kCheckState, passed ? 1 : 0);
        setIdent(plcimage::ident::kAppState, passed ? 0 : 1);
    }

    void restartSum() { sum_ = uint16_t(~plcimage::storedChecksum(image_)); }
    // After changes made behind the running sum's back.
    void setSum(uint16_t sum)
    {
        sum_ = sum;
        changed_ = true;
    }

    // Byte 63 of the identification block, then the checksum word, when anything changed.
    void finish()
    {
        // Byte 63 has to be renewed first: it goes through setIdent, so its own change enters the
        // running sum before the checksum word is made from it. The sum is kept afterwards, so
        // finish may be called again after further changes.
        if (!changed_) return;
        setIdent(plcimage::ident::kSum, plcimage::blockSum(image_.data()));
        plcimage::putBE16(image_.data() + plcimage::kChecksumOffset, uint16_t(~sum_));
    }

private:
    Image& image_;
    uint16_t sum_;
    bool changed_ = false;
};

// A program line: the low three bits of info are the length in words and the upper five its kind.
// Info 0xA3 is kind 0xA0 with three words, so six code bytes count. Code bytes past the length
// stay zero.
struct Line {
    uint8_t info = 0;
    uint8_t code[kCodeBytes] = {};

    int words() const { return info & 7; }
    uint8_t kind() const { return info & 0xF8; }
};

// A line as a request carries it: bytes past its length are not part of it.
Line lineFrom(uint8_t info, const uint8_t* code)
{
    Line line;
    line.info = info;
    std::memcpy(line.code, code, size_t(2 * line.words()));
    return line;
}

int lineCount(const Session& s)
{
    const uint16_t last = s.identWord(plcimage::ident::kLastLine);
    // The image holds the index of the last line, not a count, so an empty program needs its own
    // mark. The result is capped at kMaxLines to keep directory reads within the table, whatever
    // the word says.
    if (last == plcimage::kNoLine) return 0;
    return std::min(int(last) + 1, kMaxLines);
}

// The lowest scheduler record bounds the program in the lower window.
uint32_t recordsLow(const Session& s)
{
    const uint32_t e = s.identWord(plcimage::ident::kRecordsLow);
    // The clamp keeps a stray word from making the lower area's size, lowLimit - kContinuation,
    // negative in writeProgram.
    return std::clamp<uint32_t>(e, kContinuation, kNoRecords);
}

// Where each line of a program goes. Line addresses are stored nowhere as a list; they follow from
// the lengths alone, so the same directory gives the same layout on loading and on writing.
struct Layout {
    std::vector<uint32_t> address;
    uint32_t end = kProgramFirst;  // where the end marker goes
    bool wrapped = false;
    int lastUpper = -1;
    uint32_t upperEnd = kProgramFirst;  // where the upper part ends (continuation marker)
    bool fits = true;
};

// Lines follow each other from 0xFB80; the first that would end beyond 0xFEFC starts the
// lower part at 0xC7DE, and the end marker must still fit below the scheduler records.
Layout layoutOf(const std::vector<Line>& lines, uint32_t lowLimit)
{
    Layout l;
    uint32_t a = kProgramFirst;
    for (size_t i = 0; i < lines.size(); ++i) {
        const uint32_t bytes = uint32_t(2 * lines[i].words());
        // A line is not split. At 0xFEF8 a three-word line would end at 0xFEFE, so it moves to
        // 0xC7DE and the continuation marker takes its place at 0xFEF8. Later lines follow it,
        // even short ones that would have fitted above. The limit leaves four bytes, 0xFEFC to
        // 0xFEFF, for whichever marker ends the upper part.
        if (!l.wrapped && a + bytes > kUpperLimit) {
            l.wrapped = true;
            l.upperEnd = a;
            l.lastUpper = int(i) - 1;
            a = kContinuation;
        }
        l.address.push_back(a);
        a += bytes;
    }
    l.end = a;
    if (!l.wrapped) {
        l.lastUpper = int(lines.size()) - 1;
        l.upperEnd = a;
    } else {
        // Only a program that reaches the lower part can run into the scheduler records; the four
        // bytes are the end marker.
        l.fits = a + 4 <= lowLimit;
    }
    return l;
}

std::vector<Line> loadProgram(const Session& s)
{
    const int n = lineCount(s);
    std::vector<Line> lines(static_cast<size_t>(n));
    // All lengths are needed before any code can be found, so the directory is read in a first
    // pass and the code in a second, at the addresses the layout gives.
    for (int i = 0; i < n; ++i) lines[size_t(i)].info = s.get(kDirectory + uint32_t(i));
    const Layout l = layoutOf(lines, recordsLow(s));
    for (int i = 0; i < n; ++i) {
        Line& line = lines[size_t(i)];
        for (int k = 0; k < 2 * line.words(); ++k) line.code[k] = s.get(l.address[size_t(i)] + uint32_t(k));
    }
    return lines;
}

// The element entry a line makes in the tables.
struct Element {
    enum Kind { None, Slot, Counter, OutOfRange } kind = None;
    uint16_t at = 0;
    uint8_t offset = 0;  // added to the line's address in a slot
    uint8_t reason = 0;  // refusal when the slot is taken
    int step = -1;       // a step definition also has its bit
};

// Derives the entry from the line's kind and number only, without looking at the image. Label 3
// (kind 0x60) gives the word at kLabelSlots + 6, since slots are two bytes wide; a counter is one
// byte, so number 3 adds just 3.
Element elementOf(const Line& line)
{
    Element e;
    auto slot = [&](int number, int last, uint16_t base, uint8_t offset, uint8_t reason) {
        if (number > last) {
            e.kind = Element::OutOfRange;
            return;
        }
        e.kind = Element::Slot;
        e.at = uint16_t(base + 2 * number);
        e.offset = offset;
        e.reason = reason;
    };
    auto counter = [&](int number, int first, int last, uint16_t base) {
        if (number < first || number > last) {
            e.kind = Element::OutOfRange;
            return;
        }
        e.kind = Element::Counter;
        e.at = uint16_t(base + number);
    };
    switch (line.kind()) {
    case 0x60: slot(line.code[3], 15, kLabelSlots, 0, kLabelDefined); break;
    case 0x68: slot(line.code[3], 15, kSubroutineSlots, 0, kSubroutineDefined); break;
    case 0xA0:
        slot(line.code[3], 62, kStepSlots, 4, kStepDefined);
        // Set only for a valid number, so that stepBit is not given a step beyond its table.
        if (e.kind == Element::Slot) e.step = line.code[3];
        break;
    case 0xB0: slot(line.code[2], 0, kPostSlot, 4, kPostDefined); break;
    case 0x50: counter(line.code[5], 0, 15, kJumpCounts); break;
    case 0x58: counter(line.code[5], 0, 15, kCallCounts); break;
    case 0xA8:
        // Number 0 refers to no step and is not counted; scanProgram exempts it in the same way.
        if (line.code[5] != 0) counter(line.code[5], 1, 62, kStepUseCounts);
        break;
    default: break;
    }
    return e;
}

// 0 when the new lines' entries can be made once the removed lines' are gone (a number beyond
// its table is out of range; a slot taken, by the image or by an earlier new line, is the
// slot's reason).
uint8_t checkElements(const Session& s, const std::vector<Line>& added, const std::vector<Line>& removed)
{
    // freed lets a line be replaced by one that defines the same label, whose slot is still
    // occupied at this point. taken catches two lines of one block that define the same label,
    // which the image cannot show yet.
    std::set<uint16_t> freed, taken;
    for (const Line& line : removed) {
        const Element e = elementOf(line);
        if (e.kind == Element::Slot) freed.insert(e.at);
    }
    for (const Line& line : added) {
        const Element e = elementOf(line);
        if (e.kind == Element::OutOfRange) return kOutOfRange;
        if (e.kind != Element::Slot) continue;
        const bool inImage = s.getWord(e.at) != 0 && !freed.count(e.at);
        if (inImage || taken.count(e.at)) return e.reason;
        taken.insert(e.at);
    }
    return 0;
}

void stepBit(Session& s, int step, bool add)
{
    const uint32_t at = kStepBits + uint32_t(step / 8);
    const uint8_t bit = uint8_t(1 << (step % 8));
    // Step 9 is bit 0x02 of the second byte. The bit is added or subtracted, not masked, so it
    // must be clear before an add and set before a removal; otherwise the arithmetic carries into
    // neighbouring steps.
    s.set(at, uint8_t(add ? s.get(at) + bit : s.get(at) - bit));
}

// Counters and step bits of a line; its slot is written with the program's layout.
void addElement(Session& s, const Line& line)
{
    const Element e = elementOf(line);
    // Counts one more reference to the element; slots are left out here because the line's address
    // is not settled until the layout is written.
    if (e.kind == Element::Counter) s.set(e.at, uint8_t(s.get(e.at) + 1));
    if (e.step >= 0) stepBit(s, e.step, true);
}

void removeElement(Session& s, const Line& line)
{
    const Element e = elementOf(line);
    if (e.kind == Element::Counter) s.set(e.at, uint8_t(s.get(e.at) - 1));
    // The slot must be cleared here, since writeProgram fills in the slots of lines that exist but
    // does not empty those of lines that are gone.
    if (e.kind == Element::Slot) s.setWord(e.at, 0);
    if (e.step >= 0) stepBit(s, e.step, false);
}

// Directory, words, markers, identification pointers and the slots of the lines' elements;
// whatever else lies in the program areas becomes 0.
void writeProgram(Session& s, const std::vector<Line>& lines, const Layout& l)
{
    const size_t n = lines.size();
    // Covers the full table, so entries beyond the last line become 0 after a deletion.
    uint8_t directory[kMaxLines] = {};
    for (size_t i = 0; i < n; ++i) directory[i] = lines[i].info;
    s.setRange(kDirectory, directory, kMaxLines);

    const uint32_t lowLimit = recordsLow(s);
    // Both areas are composed in memory first. setRange then touches only bytes that differ, so
    // leftovers of a longer program are cleared and the running sum stays right.
    std::vector<uint8_t> upper(kUpperEnd - kProgramFirst, 0);
    // The buffer stops at the lowest scheduler record, so writing the program cannot reach the
    // records.
    std::vector<uint8_t> lower(lowLimit - kContinuation, 0);
    auto place = [&](uint32_t address, const uint8_t* bytes, size_t count) {
        for (size_t k = 0; k < count; ++k, ++address) {
            if (address >= kProgramFirst && address < kUpperEnd) upper[address - kProgramFirst] = bytes[k];
            else if (address >= kContinuation && address < lowLimit) lower[address - kContinuation] = bytes[k];
        }
    };
    for (size_t i = 0; i < n; ++i) place(l.address[i], lines[i].code, size_t(2 * lines[i].words()));
    if (l.wrapped) place(l.upperEnd, kContinuationMarker, 4);
    place(l.end, kEndMarker, 4);
    s.setRange(kProgramFirst, upper.data(), upper.size());
    s.setRange(kContinuation, lower.data(), lower.size());

    const bool empty = n == 0;
    s.setIdentWord(ident::kLastUpperLine, empty ? plcimage::kNoLine : uint16_t(l.lastUpper));
    // lastUpper is a valid index whenever there are lines: the first line takes at most 14 bytes
    // and so always fits in the upper part.
    s.setIdentWord(ident::kLastUpperAddress, empty ? 0 : uint16_t(l.address[size_t(l.lastUpper)]));
    s.setIdentWord(plcimage::ident::kLastLine, empty ? plcimage::kNoLine : uint16_t(n - 1));
    s.setIdentWord(plcimage::ident::kProgramEnd, uint16_t(l.end));
    s.setIdentWord(ident::kUpperEnd, uint16_t(l.upperEnd));

    // Every slot is written again, not just the changed line's, because one insertion or deletion
    // shifts the address of each line after it.
    for (size_t i = 0; i < n; ++i) {
        const Element e = elementOf(lines[i]);
        if (e.kind == Element::Slot) s.setWord(e.at, uint16_t(l.address[i] + e.offset));
    }
}

// The structure check over the lines; data gets the broken rule's code and line.
struct CheckFailure {
    uint8_t code;
    int line;
};

bool slotDefined(const Session& s, uint16_t base, int number, int last)
{
    return number <= last && s.getWord(uint32_t(base) + uint32_t(2 * number)) != 0;
}

// Walks the lines once, tracking open nestings, open blocks and the section state, and stops at
// the first broken rule. Rule codes start at 0, so success is told by the return value and not by
// the code. Definitions are looked up in the image's slots, which must therefore be written before
// the scan.
bool scanProgram(const Session& s, const std::vector<Line>& lines, CheckFailure& failure)
{
    constexpr int kDepthLimit = 8;
    // section is 0 when none is open, 1 after a 0xB8 line and 3 once a 0x48 line has followed. The
    // sequence 0xB8, 0x48, 0x40 runs 1, 3, 0. State 1 may neither meet another 0xB8 nor end the
    // program, while state 3 may do both.
    int nesting = 0, blocks = 0, section = 0;
    bool subroutinePart = false, steps = false, post = false;
    int lastSubroutine = -1, lastReturn = -1, lastBlockOpen = -1, lastSection = -1;
    const int n = int(lines.size());
    auto fail = [&](uint8_t code, int line) {
        failure = {code, line};
        return false;
    };
    for (int i = 0; i < n; ++i) {
        const Line& line = lines[size_t(i)];
        const uint8_t next = i + 1 < n ? lines[size_t(i + 1)].kind() : 0;
        // A definition heads a rung: a line of class 0x30-0x3F or a section line follows it.
        const bool headsRung = i + 1 < n && ((next >= 0x30 && next <= 0x3F) || next == 0xB8);
        switch (line.kind()) {
        case 0x40:
            if (!(section & 1)) return fail(11, i);
            section = 0;
            break;
        case 0x48:
            if (!(section & 1)) return fail(11, i);
            section |= 2;
            break;
        case 0x50:
            if (!slotDefined(s, kLabelSlots, line.code[5], 15)) return fail(0, i);
            if (nesting > 0) return fail(3, i);
            break;
        case 0x58:
            if (!slotDefined(s, kSubroutineSlots, line.code[5], 15)) return fail(1, i);
            break;
        case 0x60:
            if (nesting > 0) return fail(4, i);
            if (!headsRung) return fail(12, i);
            break;
        case 0x68:
            if (nesting > 0) return fail(5, i);
            if (!headsRung) return fail(13, i);
            subroutinePart = true;
            lastSubroutine = i;
            break;
        case 0x70:
            // Eight levels may be open at once; the ninth opening is refused.
            if (++nesting > kDepthLimit) return fail(6, i);
            break;
        case 0x78:
            if (nesting == 0) return fail(7, i);
            --nesting;
            break;
        case 0x80:
            if (nesting > 0) return fail(8, i);
            if (!subroutinePart) return fail(14, i);
            lastReturn = i;
            break;
        case 0x88:
            if (++blocks > kDepthLimit) return fail(15, i);
            lastBlockOpen = i;
            break;
        case 0x90:
            if (blocks == 0) return fail(16, i);
            break;
        case 0x98:
            if (blocks == 0) return fail(17, i);
            --blocks;
            break;
        case 0xA0:
            if (!headsRung) return fail(19, i);
            if (post) return fail(18, i);
            steps = true;
            break;
        case 0xA8:
            // An undefined step is reported before a misplaced line, so a line that breaks both
            // rules gives code 2, not 18.
            if (line.code[5] != 0 && !slotDefined(s, kStepSlots, line.code[5], 62)) return fail(2, i);
            if (!steps || post) return fail(18, i);
            break;
        case 0xB0: post = true; break;
        case 0xB8:
            if (section == 1) return fail(10, i);
            section = 1;
            lastSection = i;
            break;
        default: break;
        }
    }
    if (nesting > 0) return fail(9, n - 1);
    if (section == 1) return fail(10, lastSection);
    if (blocks > 0) return fail(20, lastBlockOpen);
    if (subroutinePart && lastReturn < lastSubroutine) return fail(21, lastSubroutine);
    return true;
}

// The program check: 0 when the program passes (byte 25 set) or is not checked now, 1 with
// the broken rule in data (4 bytes, or none).
int checkProgram(Session& s, const std::vector<Line>& lines, bool batched, uint8_t* data)
{
    // During a batched download nothing is scanned and byte 25 keeps the value the change gave it.
    if (batched) return 0;
    // A set byte 25 is taken as proof of an earlier pass and skips the scan, which is why each
    // line change must call setChecked(false) first.
    if (s.identByte(plcimage::ident::kCheckState) == 1 || lines.empty()) {
        s.setChecked(true);
        return 0;
    }
    CheckFailure failure{};
    if (!scanProgram(s, lines, failure)) {
        if (data) {
            data[0] = failure.code;
            data[1] = 0;
            le::putU16(data + 2, uint16_t(failure.line));
        }
        return 1;
    }
    s.setChecked(true);
    return 0;
}

// A line change made: the program written out, the sums renewed and the program checked.
void commonEnding(Session& s, const std::vector<Line>& lines, const Layout& l, bool batched)
{
    // The order matters: the scan reads label, subroutine and step slots from the image, so they
    // have to be written beforehand. The second finish takes in bytes 25 and 26, which a passed
    // check changes after the first.
    writeProgram(s, lines, l);
    s.finish();
    checkProgram(s, lines, batched, nullptr);
    s.finish();
}

void putLine(uint8_t* record, const Line& line)
{
    record[0] = line.info;
    // The unused code bytes are cleared, so nothing of the request shows through in the reply: a
    // two-word line gives four code bytes and ten zeros.
    std::memset(record + 1, 0, kCodeBytes);
    std::memcpy(record + 1, line.code, size_t(2 * line.words()));
}

// What a handler hands back to EmulateRequest. Results 0 and 1 mean acceptance there, and any
// other value is sent as a refusal, so a refusal reason must be neither.
struct Outcome {
    int result;       // the handler's status, or a refusal reason
    int replyLength;  // for an accepted reply
};

Outcome refuse(uint8_t reason) { return {reason, 4}; }

// A line of no words would occupy no address and is not accepted from a request.
bool validLength(uint8_t info) { return (info & 7) != 0; }

// Reads, replaces, inserts or deletes one line. The record is the index in bytes 4 and 5, the info
// in byte 6 and the code from byte 7. Every refusal comes before the first write, so a refused
// request leaves the image as it was. The status after a change is byte 26, read once the check
// has run: 0 when it passed, 1 when it did not.
Outcome lineOperation(Session& s, uint8_t sub, uint8_t* r, int length, bool batched)
{
    if (length < kLineRequest) return refuse(kOutOfRange);
    const int at = le::getU16(r + 4);
    const int n = lineCount(s);
    constexpr size_t state = plcimage::ident::kAppState;
    std::vector<Line> lines;
    std::vector<Line> next;
    switch (sub) {
    case 1: {
        if (at >= n) return refuse(kOutOfRange);
        lines = loadProgram(s);
        putLine(r + 6, lines[size_t(at)]);
        return {s.identByte(state), kLineRequest};
    }
    case 2: {
        if (at >= n || !validLength(r[6])) return refuse(kOutOfRange);
        lines = loadProgram(s);
        const Line line = lineFrom(r[6], r + 7);
        // The line being replaced is passed as removed, so its own slot does not count as taken.
        if (const uint8_t reason = checkElements(s, {line}, {lines[size_t(at)]})) return refuse(reason);
        next = lines;
        next[size_t(at)] = line;
        const Layout l = layoutOf(next, recordsLow(s));
        if (!l.fits) return refuse(kMemoryFull);
        s.setChecked(false);
        removeElement(s, lines[size_t(at)]);
        addElement(s, line);
        commonEnding(s, next, l, batched);
        return {s.identByte(state), kLineRequest};
    }
    case 3: {
        // An index equal to the line count is allowed and appends.
        if (at >= kMaxLines || at > n || !validLength(r[6])) return refuse(kOutOfRange);
        if (n >= kMaxLines) return refuse(kMemoryFull);
        lines = loadProgram(s);
        const Line line = lineFrom(r[6], r + 7);
        next = lines;
        next.insert(next.begin() + at, line);
        const Layout l = layoutOf(next, recordsLow(s));
        if (!l.fits) return refuse(kMemoryFull);
        // The room is tested first here, so a line that neither fits nor has a free slot is
        // refused as kMemoryFull; a replacement tests in the opposite order.
        if (const uint8_t reason = checkElements(s, {line}, {})) return refuse(reason);
        s.setChecked(false);
        addElement(s, line);
        commonEnding(s, next, l, batched);
        return {s.identByte(state), kLineRequest};
    }
    default: {  // 4
        if (at >= n) return refuse(kOutOfRange);
        lines = loadProgram(s);
        next = lines;
        next.erase(next.begin() + at);
        const Layout l = layoutOf(next, recordsLow(s));
        if (!l.fits) return refuse(kMemoryFull);
        // The reply carries the deleted line.
        putLine(r + 6, lines[size_t(at)]);
        s.setChecked(false);
        removeElement(s, lines[size_t(at)]);
        commonEnding(s, next, l, batched);
        return {s.identByte(state), kLineRequest};
    }
    }
}

// Reads or inserts a run of lines. After the first index and the count come all info bytes
// together, then all code without padding: lines of two words and one word take 2 + 4 + 2 = 8
// bytes, with the code starting at byte 10.
Outcome blockOperation(Session& s, uint8_t sub, uint8_t* r, int length, bool batched)
{
    constexpr int kBlockReply = plcx::kRequestMax;
    if (length < 8) return refuse(kOutOfRange);
    const int first = le::getU16(r + 4);
    const int count = le::getU16(r + 6);
    const int n = lineCount(s);
    uint8_t* info = r + 8;
    if (sub == 8) {
        if (count == 0 || first >= n || first + count > n) return refuse(kOutOfRange);
        const std::vector<Line> lines = loadProgram(s);
        int bytes = count;
        for (int i = 0; i < count; ++i) bytes += 2 * lines[size_t(first + i)].words();
        if (bytes > kBlockBytes) return refuse(kOutOfRange);
        uint8_t* words = info + count;
        for (int i = 0; i < count; ++i) {
            const Line& line = lines[size_t(first + i)];
            info[i] = line.info;
            std::memcpy(words, line.code, size_t(2 * line.words()));
            words += 2 * line.words();
        }
        // Clears the rest up to the full reply size, so bytes of the request do not remain behind
        // the last line.
        std::memset(words, 0, size_t(r + kBlockReply - words));
        return {s.identByte(plcimage::ident::kAppState), kBlockReply};
    }

    // 7: as that many single inserts, verified as a whole before anything moves.
    if (count == 0 || first >= kMaxLines || first > n || 8 + count > length) return refuse(kOutOfRange);
    if (n + count > kMaxLines) return refuse(kMemoryFull);
    std::vector<Line> added;
    const uint8_t* words = info + count;
    int bytes = count;
    for (int i = 0; i < count; ++i) {
        if (!validLength(info[i])) return refuse(kOutOfRange);
        bytes += 2 * (info[i] & 7);
        // Tested before the line is copied, so lineFrom does not read beyond the request's length.
        if (bytes > kBlockBytes || 8 + bytes > length) return refuse(kOutOfRange);
        added.push_back(lineFrom(info[i], words));
        words += 2 * (info[i] & 7);
    }
    // Checked as a set, so two new lines that claim the same slot are refused even though each
    // alone would pass.
    if (const uint8_t reason = checkElements(s, added, {})) return refuse(reason);
    std::vector<Line> next = loadProgram(s);
    next.insert(next.begin() + first, added.begin(), added.end());
    const Layout l = layoutOf(next, recordsLow(s));
    if (!l.fits) return refuse(kMemoryFull);
    s.setChecked(false);
    for (const Line& line : added) addElement(s, line);
    commonEnding(s, next, l, batched);
    return {s.identByte(plcimage::ident::kAppState), kBlockReply};
}

// Works on the 14-byte records, which are packed from kNoRecords downwards and found by their
// first byte. The lowest record's address is kept in the identification block, and equals
// kNoRecords when there are none.
Outcome schedulerBlock(Session& s, uint8_t sub, uint8_t* r, int length)
{
    constexpr int kSchedulerReply = 18;
    if (length < kSchedulerReply) return refuse(kOutOfRange);
    const uint32_t low = s.identWord(plcimage::ident::kRecordsLow);
    // Records fill whole 14-byte places up to the checksum word.
    if (low < kContinuation || low > kNoRecords || (kNoRecords - low) % kRecordSize != 0) return refuse(kOutOfRange);
    uint8_t* block = r + 4;
    // 0 can stand for "not found" because no record lies below kContinuation.
    uint32_t found = 0;
    for (uint32_t at = low; at < kNoRecords; at += kRecordSize)
        if (s.get(at) == block[0]) {
            found = at;
            break;
        }
    constexpr size_t state = plcimage::ident::kAppState;
    switch (sub) {
    case 16:
        if (!found) return refuse(kOutOfRange);
        for (int k = 0; k < kRecordSize; ++k) block[k] = s.get(found + uint32_t(k));
        return {s.identByte(state), kSchedulerReply};
    case 17:
        if (!found) return refuse(kOutOfRange);
        for (int k = 0; k < kRecordSize; ++k) s.set(found + uint32_t(k), block[k]);
        s.finish();
        return {s.identByte(state), kSchedulerReply};
    case 18: {
        if (found) return refuse(kSchedulerPresent);
        const uint16_t end = s.identWord(plcimage::ident::kProgramEnd);
        const uint16_t upperEnd = s.identWord(ident::kUpperEnd);
        int freeWords;
        // Two words are kept back for the end marker. With the end at 0xC800 and the records at
        // 0xC812 there are 18 / 2 - 2 = 7 words, just enough for one record.
        if (end < kProgramFirst && low < kProgramFirst) freeWords = int(uint16_t(low - end)) / 2 - 2;
        else freeWords = int(uint16_t(uint16_t(upperEnd - end) + uint16_t(low - kContinuation))) / 2;
        // The words say how much room there is; the program's own layout says where it ends,
        // which also holds when those words were overwritten.
        const Layout l = layoutOf(loadProgram(s), kNoRecords);
        // A program that stays in the upper part leaves the lower area free from its start;
        // otherwise the end marker's four bytes count as occupied. The limit passed to layoutOf
        // plays no part, since fits is not read.
        const uint32_t programTop = l.wrapped ? l.end + 4 : kContinuation;
        if (freeWords < kMaxWords || low < programTop + kRecordSize) return refuse(kMemoryFull);
        const uint32_t at = low - kRecordSize;
        // The record is stored below the others and the pointer follows it down, so the records
        // stay without gaps.
        for (int k = 0; k < kRecordSize; ++k) s.set(at + uint32_t(k), block[k]);
        s.setIdentWord(plcimage::ident::kRecordsLow, uint16_t(at));
        s.finish();
        return {s.identByte(state), kSchedulerReply};
    }
    default: {  // 19
        if (!found) return refuse(kOutOfRange);
        // Saved for the reply before the place is overwritten.
        for (int k = 0; k < kRecordSize; ++k) block[k] = s.get(found + uint32_t(k));
        for (int k = 0; k < kRecordSize; ++k) {
            // The lowest record moves into the gap and its old place is cleared, which keeps the
            // records packed but not in their order: deleting C from A, B, C leaves B, A.
            s.set(found + uint32_t(k), s.get(low + uint32_t(k)));
            s.set(low + uint32_t(k), 0);
        }
        // found == low: the copy was onto itself and the zeros stand.
        s.setIdentWord(plcimage::ident::kRecordsLow, uint16_t(low + kRecordSize));
        s.finish();
        return {s.identByte(state), kSchedulerReply};
    }
    }
}

Outcome identificationWrite(Session& s, uint8_t* r, int length)
{
    constexpr int kIdentRequest = 50;
    if (length < kIdentRequest) return refuse(kOutOfRange);
    const uint8_t* d = r + 4;
    // Takes the request's bytes in three stretches. Bytes 25 to 28 of the block are not supplied,
    // so the check state in 25 and 26 survives, and from there on the request runs four bytes
    // behind the block.
    for (size_t k = 0; k <= 24; ++k) s.setIdent(k, d[k]);
    // Writes bytes 2 and 3 a second time, now in the image's order: 0x34, 0x12 in the request
    // become 0x12, 0x34.
    s.setIdentWord(2, le::getU16(d + 2));
    for (size_t k = 0; k < 15; ++k) s.setIdent(29 + k, d[25 + k]);
    for (size_t k = 0; k < 3; ++k) s.setIdentWord(44 + 2 * k, le::getU16(d + 40 + 2 * k));
    s.finish();
    return {s.identByte(plcimage::ident::kAppState), kIdentRequest};
}

// Address and length of a memory request, or false when they leave a window or the request.
bool memoryRange(const uint8_t* r, int length, bool write, uint16_t& address, int& count)
{
    if (length < 7) return false;
    address = le::getU16(r + 4);
    count = r[6];
    // The seven leading bytes and the data must fit one reply, which bounds a read as well; a
    // count of 0 is refused.
    if (count < 1 || 7 + count > plcx::kRequestMax) return false;
    // Only a write has to bring its data along; a read needs just the seven leading bytes.
    if (write && 7 + count > length) return false;
    return plcimage::offsetOf(address, size_t(count)) >= 0;
}

Outcome memoryRead(Session& s, uint8_t* r, int length)
{
    uint16_t address;
    int count;
    if (!memoryRange(r, length, false, address, count)) return refuse(kOutOfRange);
    for (int k = 0; k < count; ++k) r[7 + k] = s.get(uint32_t(address) + uint32_t(k));
    // The status is 0 whatever byte 26 holds, unlike the other handlers' replies, and the data
    // follows the echoed address and count: five bytes give a reply of 12.
    return {0, 7 + count};
}

Outcome memoryWrite(Session& s, uint8_t* r, int length)
{
    uint16_t address;
    int count;
    if (!memoryRange(r, length, true, address, count)) return refuse(kOutOfRange);
    // A write may cover the identification block or the checksum word, but finish then computes
    // byte 63 and the checksum afresh, so values sent for those do not last. Program lines are not
    // checked again here.
    for (int k = 0; k < count; ++k) s.set(uint32_t(address) + uint32_t(k), r[7 + k]);
    s.finish();
    return {s.identByte(plcimage::ident::kAppState), 7};
}

Outcome clearProgram(Session& s)
{
    s.setChecked(false);
    // Written through set(), as an empty program still needs its end marker at the first address.
    for (int k = 0; k < 4; ++k) s.set(kProgramFirst + uint32_t(k), kEndMarker[k]);
    s.setIdentWord(plcimage::ident::kLastLine, plcimage::kNoLine);
    s.setIdentWord(ident::kLastUpperLine, plcimage::kNoLine);
    s.setIdentWord(ident::kLastUpperAddress, 0);
    s.setIdentWord(ident::kUpperEnd, kProgramFirst);
    s.setIdentWord(plcimage::ident::kProgramEnd, kProgramFirst);
    Image& image = s.image();
    // Clears image bytes directly, without the running sum, which is why the sum has to be rebuilt
    // below before finish may store it.
    auto zero = [&](uint32_t from, uint32_t to) {
        if (from >= to) return;
        const long at = plcimage::offsetOf(uint16_t(from), to - from);
        if (at >= 0) std::memset(image.data() + at, 0, to - from);
    };
    zero(kProgramFirst + 4, kUpperEnd);
    // Stops the clearing at the lowest scheduler record; the clamp keeps a stray pointer from
    // reaching below the tables or up to the checksum word.
    const uint32_t records = std::clamp<uint32_t>(s.identWord(plcimage::ident::kRecordsLow), kStepBits, kNoRecords);
    zero(kStepBits, records);
    zero(kDirectory, kTablesLast + 1);
    // The sum of what is left: the lower window up to the program, and the end marker.
    uint16_t sum = 0xAD;
    // The starting value is the end marker's share: 0x5B + 0x52 = 0xAD, its other two bytes being
    // 0.
    for (uint32_t a = plcimage::kLowFirst; a < kContinuation; ++a) sum = uint16_t(sum + s.get(a));
    s.setSum(sum);
    // Comes after setSum, so that the change to bytes 25 and 26 is carried into the new sum.
    s.setChecked(true);
    s.finish();
    return {0, 4};
}

// Resets state bytes and moves the record pointer back to kNoRecords, so the records are no longer
// found. The program's lines, directory and tables stay in the image; clearProgram is what erases
// them.
Outcome deleteApplication(Session& s)
{
    // Only the autoload byte is counted into the checksum word: when one of the others
    // changed, the image fails its checksum until the program is cleared.
    s.setIdentUncounted(plcimage::ident::kCheckState, 0);
    s.setIdentUncounted(plcimage::ident::kAppState, 1);
    s.setIdentUncounted(ident::kCleared, 0);
    s.setIdentUncounted(plcimage::ident::kProtected, 0);
    s.setIdentUncounted(plcimage::ident::kRecordsLow, uint8_t(kNoRecords >> 8));
    s.setIdentUncounted(plcimage::ident::kRecordsLow + 1, uint8_t(kNoRecords));
    s.restartSum();
    s.setIdent(plcimage::ident::kAutoload, 0);
    s.finish();
    return {1, 4};
}

Outcome programCheck(Session& s, uint8_t* r, bool batched)
{
    // The four data bytes stay 0 when the check passes or is put off. A broken rule is still an
    // accepted reply, with status 1.
    std::memset(r + 4, 0, 4);
    const int result = checkProgram(s, loadProgram(s), batched, r + 4);
    s.finish();
    return {result, 8};
}

}  // namespace

// Returns kNotHandled with the request unchanged when it is malformed or its sub-code is not
// listed, and 0 whenever a reply was made, refusals included. The buffer needs room for
// plcx::kRequestMax bytes whatever the request's length, because a block read fills that many.
int EmulateRequest(Image& image, uint8_t* request, int length, int* replyLength, bool batchedDownload)
{
    if (replyLength) *replyLength = 4;
    if (!request || length < 3 || length > plcx::kRequestMax || request[0] != plcx::kSubRequest) return kNotHandled;
    const uint8_t sub = request[2];
    const bool listed =
        (sub >= 1 && sub <= 4) || sub == 7 || sub == 8 || (sub >= 16 && sub <= 20) || (sub >= 22 && sub <= 26);
    if (!listed) return kNotHandled;

    Session s(image);
    Outcome o;
    // Protection covers reading as well as writing, but not sub-codes 24 to 26; deleting the
    // application is thus still possible and clears the protection byte. The tests below can
    // compare upper bounds only because unlisted codes were turned away above.
    if (sub <= 23 && image[plcimage::ident::kProtected] == 1) o = refuse(kProtected);
    else if (sub <= 4) o = lineOperation(s, sub, request, length, batchedDownload);
    else if (sub <= 8) o = blockOperation(s, sub, request, length, batchedDownload);
    else if (sub <= 19) o = schedulerBlock(s, sub, request, length);
    else if (sub == 20) o = identificationWrite(s, request, length);
    else if (sub == 22) o = memoryRead(s, request, length);
    else if (sub == 23) o = memoryWrite(s, request, length);
    else if (sub == 24) o = clearProgram(s);
    else if (sub == 25) o = deleteApplication(s);
    else o = programCheck(s, request, batchedDownload);

    const bool accepted = o.result == 0 || o.result == 1;
    request[0] = accepted ? kAnswerCode : plcx::kRefusal;
    // Byte 3 carries the status or the refusal reason; bytes 1 and 2 stay as the request had them.
    request[3] = uint8_t(o.result);
    if (replyLength) *replyLength = accepted ? o.replyLength : 4;
    return 0;
}

// Runs one request against the local image and has the reply judged by plcx::CheckReply, whose
// verdict it returns. A request that EmulateRequest does not handle gives RequestUnexpected and a
// reply length of 0.
uint8_t vqPlcLocalEmulation::Answer(uint8_t* request, int length, int* replyLength)
{
    if (replyLength) *replyLength = 0;
    if (!request || length < 1 || length > plcx::kRequestMax) return plcx::RequestUnexpected;
    // The reply replaces the request: what it must echo is kept aside.
    uint8_t asked[plcx::kRequestMax];
    std::memcpy(asked, request, size_t(length));
    int n = 0;
    if (EmulateRequest(plcimage::localImage(), request, length, &n, batched_) != 0) return plcx::RequestUnexpected;
    if (replyLength) *replyLength = n;
    return plcx::CheckReply(asked, length, request, n);
}

vqPlcLocalEmulation& localEmulation()
{
    // Created on the first call and shared by all callers, so its batched setting is common to
    // them too.
    static vqPlcLocalEmulation emulation;
    return emulation;
}

}  // namespace plcemu
