#pragma once
// The instruction codec: instruction-list text of one controller line to a parsed line (parser),
// a parsed line to the controller's code words (encoder, by the template table), code words back
// to a parsed line (decoder) and a parsed line to text (renderer). It reads only what the
// program's own rendering writes: addresses, no symbols, no comments.

#include <cstddef>
#include <cstdint>
#include <string>

namespace codec {

// One operand slot: j (or the low byte of a value), i (or the high byte), the operand code, k.
// Immediates (codes 0xA9 and 0xB7) hold their 16-bit value in j and i.
struct Operand {
    uint8_t j = 0;
    uint8_t i = 0;
    uint8_t code = 0;
    uint8_t k = 0;

    uint16_t value() const { return uint16_t(i << 8 | j); }
    void setValue(uint16_t v)
    {
        j = uint8_t(v);
        i = uint8_t(v >> 8);
    }
    bool operator==(const Operand&) const = default;
};

enum Form : uint16_t {
    kFormOneOperand = 1,
    kFormComparison = 2,
    kFormArithmetic = 3,  // block arithmetic or word logic
    kFormFunction = 4,
    kFormShift = 5,
    kFormAssignment = 6,
    kFormBlockOne = 7,  // block instruction with one operand
    kFormNoOperand = 9,
};

// The 22-byte parsed line: form, four slots, four free bytes. Slots are numbered 1-4 in the
// comments and 0-3 in `slot`. The instruction number stands in the code byte of a slot that
// holds no operand (slot 1 for forms 1, 2, 7, 9; slot 2 for 4 and 5; slot 3 for 3); form 2
// keeps the comparison's number in slot 3.
struct ParsedLine {
    uint16_t form = 0;
    Operand slot[4];
    bool operator==(const ParsedLine&) const = default;

    uint8_t instruction() const;
    void setInstruction(uint8_t number);
    static constexpr size_t kBytes = 22;
    void toBytes(uint8_t out[kBytes]) const;
    static ParsedLine fromBytes(const uint8_t in[kBytes]);
};

// Line record of the program-line requests: bytes 0-1 the line number, byte 2 the length in
// words (bits 0-2) and the class (bits 3-7), bytes 3-16 the code, byte 17 unused.
constexpr size_t kLineRecordSize = 18;
constexpr size_t kCodeBytes = 14;

// Parser modes.
enum ParseMode : int {
    kLenient = 0,  // prefix lookup of operands; a missing operand still counts as parsed
    kFullCheck = 1,
};
// Operand reader mode bit: decimal values read as unsigned (0..65535).
constexpr int kUnsignedMode = 2;

enum ParseResult : int {
    kParsed = 0,
    kParseRefused = 1,
    kNoBlockForm = 101,     // a block line whose operator is in no table
    kBadBlockLayout = 102,  // a block operator whose line has the wrong tokens around it
};

enum EncodeStatus : int {
    kEncoded = 192,
    kBadStepKind = 194,
    kBadGenerator = 195,
    kNoCodeBytes = 197,
    kModuleBitZero = 200,
    kAddressZero = 201,
    kNoTemplate = 207,
};

enum DecodeStatus : int {
    kDecoded = 208,
    kNoMatch = 209,     // no template matches, or the length is 0
    kOutsideMap = 210,  // a template matches but an operand address belongs to no row
};

enum OperandResult : int { kOperandRead = 0, kNotAnOperand = 1, kOutOfRange = 2 };

// Text of one line (NUL-terminated) into a parsed line.
int parseLine(const char* text, int mode, ParsedLine& out);
// Parsed line into bytes 2-16 of a line record (length in bits 0-2 of byte 2, class bits 0).
int encodeLine(const ParsedLine& line, uint8_t record[kLineRecordSize]);
// Bytes 2-16 of a line record into a parsed line. Only code that the encoder writes for a
// line that the parser accepts is decoded.
int decodeLine(const uint8_t record[kLineRecordSize], ParsedLine& out);
// Parsed line into text (forms 3 and 5 hold line breaks). 0, -1 for an operand that cannot be
// rendered, or the form number when the form is none of the codec's.
int renderLine(const ParsedLine& line, std::string& out);

// One operand text into j, i, code, k (mode: kFullCheck or kLenient, with kUnsignedMode).
int readOperand(int mode, const char* text, uint8_t out[4]);
// A 4-byte operand back to text: 0, or -1 when its code has no text form.
int writeOperand(const uint8_t op[4], std::string& out);

// The connected controller's capability flags (module-wide; both set until told otherwise).
void setCapabilities(bool extended, bool second);
bool extendedFlag();
bool secondFlag();

// The template table, "PLCCODE.TBL" of the installation folder, read and checked. The table
// is read on the first encode or decode when nobody loaded it; a table that failed to load
// leaves the encoder without templates (207) and the decoder without matches (209).
bool loadTemplates(std::string* error = nullptr);
bool loadTemplatesFrom(const char* path, std::string* error = nullptr);
// Why the last load failed ("" when it did not).
const std::string& templateError();
size_t templateCount();

}  // namespace codec
