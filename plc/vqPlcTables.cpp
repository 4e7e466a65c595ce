/*
 * Holds the tables of a controller's instruction and operand codes, and converts between codes,
 * texts, operand numbers and memory places. Lookups by text and the acceptance checks depend on
 * two capability flags set through setCapabilities; the memory map and its inverse do not. An
 * operand packs up to three numbers into bytes, so makeOperand and the numberI, numberJ and
 * numberK functions have to be used as a pair. placeOf gives the address and bit of an operand,
 * and the inverse maps are built once, at their first use, by running placeOf over the operand
 * table, which keeps both directions in step.
 */
#include "plc/vqPlcTables.h"

#include <cstring>
#include <initializer_list>
#include <map>
#include <mutex>

namespace codec {

namespace {

// Both flags start as set, so everything is accepted until setCapabilities is called. They are
// plain variables without a lock and should be set before other threads use the lookups.
bool g_extended = true;
bool g_second = true;

}  // namespace

void setCapabilities(bool extended, bool second)
{
    g_extended = extended;
    g_second = second;
}
bool extendedFlag() { return g_extended; }
bool secondFlag() { return g_second; }

// A row gives the text, the code, the operand class, how many numbers the operand has and the
// limits of i and j, with -1 for no limit. So %MWi:Xj has class 6 and two numbers, i from 0 to 511
// and j from 0 to 15. Code 0xB7 has two rows, and a search by code finds the first, "16#i".
const OperandRow kOperandTable[kOperandRows] = {
    {"i", 0xA9, 9, 1, -1, -1, -1, -1},       {"%Mi", 0xC0, 6, 1, 0, 127, -1, -1},
    {"%Mi:j", 0xC1, 8, 2, 0, 127, 1, 16},    {"%Ii.j", 0xB8, 2, 2, 0, 5, 0, 15},
    {"%Ii:j", 0xB0, 7, 2, 0, 5, 1, 16},      {"%Qi.j", 0xD1, 6, 2, 0, 5, 0, 15},
    {"%Qi:j", 0xB2, 8, 2, 0, 5, 1, 16},      {"%Si", 0xDE, 6, 1, 0, 127, -1, -1},
    {"%Si:j", 0xDF, 8, 2, 0, 127, 1, 16},    {"%Ci", 0xA2, 24, 1, 0, 15, -1, -1},
    {"%Ci.D", 0xA3, 4, 1, 0, 15, -1, -1},    {"%Ci.E", 0xA4, 4, 1, 0, 15, -1, -1},
    {"%Ci.F", 0xA5, 4, 1, 0, 15, -1, -1},    {"%Ci.P", 0xA6, 18, 1, 0, 15, -1, -1},
    {"%Ci.V", 0xA7, 16, 1, 0, 15, -1, -1},   {"%DRi", 0xAC, 32, 1, 0, 3, -1, -1},
    {"%DRi.F", 0xAA, 4, 1, 0, 3, -1, -1},    {"%DRi.S", 0xAB, 41, 1, 0, 3, -1, -1},
    {"%FC", 0xAF, 35, 0, -1, -1, -1, -1},    {"%FC.F", 0xB1, 4, 0, -1, -1, -1, -1},
    {"%FC.P", 0xB3, 18, 0, -1, -1, -1, -1},  {"%FC.Si", 0xB4, 18, 1, 0, 1, -1, -1},
    {"%FC.THi", 0xB5, 4, 1, 0, 1, -1, -1},   {"%FC.V", 0xB6, 17, 0, -1, -1, -1, -1},
    {"%IWi.j", 0xB9, 16, 2, 1, 5, 0, 3},     {"%IWi.j:Xk", 0xBA, 4, 3, 1, 5, 0, 3},
    {"%KWi", 0xBB, 16, 1, 0, 63, -1, -1},    {"%KWi:j", 0xBC, 21, 2, 0, 63, 1, 64},
    {"%KWi:Xj", 0xBE, 4, 2, 0, 63, 0, 15},   {"%KWi[%MWj]", 0xBD, 19, 2, 0, 63, 0, 511},
    {"%Li", 0xBF, 37, 1, 0, 15, -1, -1},     {"%MSG", 0xC2, 38, 0, -1, -1, -1, -1},
    {"%MSG.D", 0xC3, 4, 0, -1, -1, -1, -1},  {"%MSG.E", 0xC4, 4, 0, -1, -1, -1, -1},
    {"%MWi", 0xC5, 18, 1, 0, 511, -1, -1},   {"%MWi:j", 0xC6, 22, 2, 0, 511, 1, 255},
    {"%MWi:Xj", 0xC8, 6, 2, 0, 511, 0, 15},  {"%MWi[%MWj]", 0xC7, 20, 2, 0, 511, 0, 511},
    {"%PLS", 0xC9, 40, 0, -1, -1, -1, -1},   {"%PLS.D", 0xCA, 4, 0, -1, -1, -1, -1},
    {"%PLS.N", 0xCB, 18, 0, -1, -1, -1, -1}, {"%PLS.P", 0xCC, 18, 0, -1, -1, -1, -1},
    {"%PLS.Q", 0xCD, 4, 0, -1, -1, -1, -1},  {"%PWM", 0xCE, 39, 0, -1, -1, -1, -1},
    {"%PWM.R", 0xCF, 18, 0, -1, -1, -1, -1}, {"%QWi.j", 0xD2, 18, 2, 1, 5, 0, 1},
    {"%QWi.j:Xk", 0xD3, 6, 3, 1, 5, 0, 1},   {"%Ri", 0xD5, 25, 1, 0, 3, -1, -1},
    {"%Ri.E", 0xD6, 4, 1, 0, 3, -1, -1},     {"%Ri.F", 0xD7, 4, 1, 0, 3, -1, -1},
    {"%Ri.I", 0xD8, 18, 1, 0, 3, -1, -1},    {"%Ri.O", 0xD9, 18, 1, 0, 3, -1, -1},
    {"%SBRi", 0xDA, 33, 1, 0, 7, -1, -1},    {"%SBRi.j", 0xDB, 6, 2, 0, 7, 0, 15},
    {"%SCi", 0xDC, 34, 1, 0, 7, -1, -1},     {"%SCi.j", 0xDD, 5, 2, 0, 7, 0, 255},
    {"%SWi", 0xE0, 18, 1, 0, 127, -1, -1},   {"%SWi:Xj", 0xE1, 6, 2, 0, 127, 0, 15},
    {"%SWi:j", 0xE9, 22, 2, 0, 127, 1, 128}, {"%TMi", 0xE3, 23, 1, 0, 31, -1, -1},
    {"%TMi.P", 0xE4, 18, 1, 0, 31, -1, -1},  {"%TMi.Q", 0xE5, 4, 1, 0, 31, -1, -1},
    {"%TMi.V", 0xE6, 16, 1, 0, 31, -1, -1},  {"16#i", 0xB7, 9, 1, -1, -1, -1, -1},
    {"#i", 0xB7, 9, 1, -1, -1, -1, -1},      {"D", 0xA8, 4, 0, -1, -1, -1, -1},
    {"E", 0xAD, 4, 0, -1, -1, -1, -1},       {"F", 0xAE, 4, 0, -1, -1, -1, -1},
    {"Q", 0xD0, 4, 0, -1, -1, -1, -1},       {"R", 0xD4, 4, 0, -1, -1, -1, -1},
    {"SCB", 0xA1, 1, 1, 0, 1, -1, -1},       {"THi", 0xE2, 4, 1, 0, 1, -1, -1},
    {"%Li:", 0x29, 80, 1, 0, 15, -1, -1},    {"SRi:", 0x2B, 80, 1, 0, 15, -1, -1},
    {"SRi", 0x2A, 80, 1, 0, 15, -1, -1},
};

const OperandRow* rowOfCode(uint8_t code)
{
    for (const OperandRow& r : kOperandTable)
        if (r.code == code) return &r;
    return nullptr;
}

// Drums, bit strings, word tables and indexed words need the extended flag. The word tables
// of %MW and %KW are among them, as "%MW0:4" is refused without it.
bool codeRefused(uint8_t code)
{
    if (g_extended) return false;
    switch (code) {
    case 0xE7:
    case 0xAC:
    case 0xAB:
    case 0xAA:
    case 0xC7:
    case 0xBD:
    case 0xB0:
    case 0xB2:
    case 0xC1:
    case 0xDF:
    case 0xE8:
    case 0xE9:
    case kMWTable:
    case kKWTable: return true;
    default: return false;
    }
}

// ---- instructions ------------------------------------------------------------------------

namespace {

using Classes = std::initializer_list<uint8_t>;

// The classes are those of the operand table. An initializer_list does not own its elements; these
// live as long as the constant table, so entries should be written in place there.
struct OneOperand {
    const char* text;
    uint8_t number;
    Classes classes;
};

// Instructions that stand alone. The block inputs such as IN can also come without an operand, but
// they are kept in kOneOperand and found there by mnemonicOf.
const Mnemonic kNoOperand[] = {
    {"N", 0x1A},    {"MPS", 0x24},   {"MPP", 0x23}, {"MRD", 0x25}, {")", 0x1B},       {"END", 0x1E},
    {"ENDC", 0x1F}, {"ENDCN", 0x20}, {"NOP", 0x19}, {"RET", 0x2C}, {"OUT_BLK", 0x33}, {"END_BLK", 0x34},
};

// Searched in this order. Edge instructions read %Mi too (through the edge memory).
const OneOperand kOneOperand[] = {
    {"IN", 0x35, {23, 39, 40, 35}},
    {"S", 0x04, {3, 6, 24, 35, 40}},
    {"R", 0x03, {3, 6, 24, 25, 32, 33, 34, 40, 38}},
    {"CU", 0x37, {24, 33, 34}},
    {"CD", 0x36, {24, 33, 34}},
    {"I", 0x38, {25}},
    {"O", 0x39, {25}},
    {"U", 0x3A, {32}},
    {"LD", 0x02, {1, 2, 3, 4, 6, 5}},
    {"AND", 0x46, {1, 2, 3, 4, 6}},
    {"OR", 0x47, {1, 2, 3, 4, 6}},
    {"AND(", 0x1C, {2, 3, 4, 6}},
    {"OR(", 0x1D, {2, 3, 4, 6}},
    {"ST", 0x05, {6, 5}},
    {"STN", 0x0C, {6}},
    {"LDN", 0x06, {2, 3, 4, 6}},
    {"ANDN", 0x0B, {2, 3, 4, 6}},
    {"AND(N", 0x0A, {2, 3, 4, 6}},
    {"ORN", 0x07, {2, 3, 4, 6}},
    {"OR(N", 0x08, {2, 3, 4, 6}},
    {"XOR", 0x48, {2, 3, 4, 6}},
    {"XORN", 0x09, {2, 3, 4, 6}},
    {"LDF", 0x0D, {2}},
    {"LDR", 0x13, {2}},
    {"ANDF", 0x12, {2}},
    {"ANDR", 0x18, {2}},
    {"AND(F", 0x11, {2}},
    {"AND(R", 0x17, {2}},
    {"ORF", 0x0E, {2}},
    {"ORR", 0x14, {2}},
    {"OR(F", 0x0F, {2}},
    {"OR(R", 0x15, {2}},
    {"XORF", 0x10, {2}},
    {"XORR", 0x16, {2}},
    {"BLK", 0x32, {23, 24, 25, 32, 33, 34, 38, 39, 40, 35}},
    {"%Li", 0x29, {9}},
    {"%Li:", 0x29, {9}},
    {"SRi:", 0x2B, {9}},
    {"SRi", 0x2A, {9}},
    {"JMP", 0x26, {37}},
    {"JMPC", 0x27, {37}},
    {"JMPCN", 0x28, {37}},
};

const Mnemonic kComparisons[] = {
    {">", 0x3B}, {">=", 0x3C}, {"<", 0x3D}, {"<=", 0x3E}, {"=", 0x3F}, {"<>", 0x40},
};
// AND, OR and XOR have the same numbers here as in kOneOperand, so a number alone does not name an
// instruction: the form has to go with it.
const Mnemonic kArithmetic[] = {
    {"+", 0x41}, {"-", 0x42}, {"*", 0x43}, {"/", 0x44}, {"REM", 0x45}, {"AND", 0x46}, {"OR", 0x47}, {"XOR", 0x48},
};
const Mnemonic kFunctions[] = {{"SQRT", 0x4C}, {"NOT", 0x4B}, {"BTI", 0x49}, {"ITB", 0x4A}};
const Mnemonic kShifts[] = {{"SHL", 0x52}, {"SHR", 0x53}, {"ROL", 0x50}, {"ROR", 0x51}};
const Mnemonic kBlockOne[] = {
    {"INC", 0x4E}, {"DEC", 0x4F}, {"EXCH", 0x55}, {"READ", 0x54}, {"FUNC", 0x56}, {"PID", 0x57}, {"FC2", 0x58},
};

// Edge instructions and the plain instruction of their family: falling, rising, plain.
const uint8_t kEdges[][3] = {
    {0x0D, 0x13, kLD},  {0x12, 0x18, kAND},  {0x0E, 0x14, kOR},
    {0x10, 0x16, kXOR}, {0x11, 0x17, kANDP}, {0x0F, 0x15, kORP},
};

template <size_t N> const char* find(const Mnemonic (&t)[N], uint8_t number)
{
    for (const Mnemonic& m : t)
        if (m.number == number) return m.text;
    return nullptr;
}

bool in(Classes set, uint8_t cls)
{
    for (uint8_t c : set)
        if (c == cls) return true;
    return false;
}

}  // namespace

// Where a number has two texts, the first in the table is given: 0x29 reads as "%Li", not "%Li:".
// Null means that the number does not belong to the form.
const char* mnemonicOf(int form, uint8_t number)
{
    switch (form) {
    case kFormNoOperand:
        if (const char* t = find(kNoOperand, number)) return t;
        // A block input written without an operand has its text in the one-operand table. The call
        // goes one level deep, since that form does not call back.
        return isBlockInput(number) ? mnemonicOf(kFormOneOperand, number) : nullptr;
    case kFormOneOperand:
    // A comparison is introduced by a one-operand instruction such as LD, and this is its text.
    // The sign itself comes from comparisonText.
    case kFormComparison:
        for (const OneOperand& e : kOneOperand)
            if (e.number == number) return e.text;
        return nullptr;
    case kFormArithmetic: return find(kArithmetic, number);
    case kFormFunction: return find(kFunctions, number);
    case kFormShift: return find(kShifts, number);
    case kFormBlockOne: return find(kBlockOne, number);
    case kFormAssignment: return number == kAssign ? ":=" : nullptr;
    default: return nullptr;
    }
}

const char* comparisonText(uint8_t number) { return find(kComparisons, number); }

// These are the numbers of the first eight rows of kOneOperand, from IN to U. A new block input
// has to be added in both places.
bool isBlockInput(uint8_t number)
{
    switch (number) {
    case 0x35:
    case 0x04:
    case 0x03:
    case 0x37:
    case 0x36:
    case 0x38:
    case 0x39:
    case 0x3A: return true;
    default: return false;
    }
}

// Relies on edgeFamily giving 0 for a number that is no edge, so 0 cannot be used as the number of
// a family.
bool isEdge(uint8_t number) { return edgeFamily(number) != 0; }

bool isRisingEdge(uint8_t number)
{
    for (auto& e : kEdges)
        if (e[1] == number) return true;
    return false;
}

// For example, 0x0D (LDF) and 0x13 (LDR) both give kLD. The plain instruction itself is not an
// edge and gives 0.
uint8_t edgeFamily(uint8_t number)
{
    for (auto& e : kEdges)
        if (e[0] == number || e[1] == number) return e[2];
    return 0;
}

// The way back from edgeFamily: kLD gives 0x13 for the rising edge and 0x0D for the falling one. A
// family without edges gives 0.
uint8_t edgeOf(uint8_t family, bool rising)
{
    for (auto& e : kEdges)
        if (e[2] == family) return rising ? e[1] : e[0];
    return 0;
}

// Numbers 0x21 and 0x22 need both flags, the others listed need the extended one. Of them, 0x3A
// (U) is in the tables above, so the text lookups can refuse it.
bool instructionRefused(uint8_t number)
{
    switch (number) {
    case 0x21:
    case 0x22: return !g_extended || !g_second;
    case 0x30:
    case 0x31:
    case 0x2E:
    case 0x2D:
    case 0x3A: return !g_extended;
    default: return false;
    }
}

// Lookups by text for the parser.
uint8_t lookUp(const Mnemonic* t, size_t n, const char* text)
{
    for (size_t i = 0; i < n; ++i)
        if (std::strcmp(t[i].text, text) == 0 && !instructionRefused(t[i].number)) return t[i].number;
    // 0 is not a number in any of the tables, so it can mean "not found". A refused instruction
    // gives the same result as an unknown text.
    return 0;
}
uint8_t noOperandNumber(const char* text) { return lookUp(kNoOperand, std::size(kNoOperand), text); }
// The refusal is tested with the text, so the search goes on past a refused row and could still
// find a later one with the same text.
uint8_t oneOperandNumber(const char* text)
{
    for (const OneOperand& e : kOneOperand)
        if (std::strcmp(e.text, text) == 0 && !instructionRefused(e.number)) return e.number;
    return 0;
}
uint8_t comparisonNumber(const char* text) { return lookUp(kComparisons, std::size(kComparisons), text); }
uint8_t arithmeticNumber(const char* text) { return lookUp(kArithmetic, std::size(kArithmetic), text); }
uint8_t functionNumber(const char* text) { return lookUp(kFunctions, std::size(kFunctions), text); }
uint8_t shiftNumber(const char* text) { return lookUp(kShifts, std::size(kShifts), text); }
uint8_t blockOneNumber(const char* text) { return lookUp(kBlockOne, std::size(kBlockOne), text); }

// The position counts the operands from 0, and for the forms with a target, position 0 is the
// target. The code matters for edge instructions alone; the other cases go by class.
bool classAccepted(int form, uint8_t number, int position, uint8_t cls, uint8_t code)
{
    switch (form) {
    case kFormOneOperand:
        // %Mi has class 6, which it shares with operands that have no edge memory, such as %Qi.j.
        // It is therefore accepted by its code, and the class lists of the edge instructions name
        // class 2 only.
        if (isEdge(number)) return cls == 2 || code == kM;
        for (const OneOperand& e : kOneOperand)
            if (e.number == number) return in(e.classes, cls);
        return false;
    case kFormComparison:
        // The left side takes words and the drum step (class 41). The right side also takes
        // indexed words (19 and 20) and immediates (9), but not the drum step.
        if (position == 0) return in({16, 17, 18, 41}, cls);
        return in({16, 17, 18, 19, 20, 9}, cls);
    case kFormArithmetic:
        if (position == 0) return cls == 18;
        return in({16, 17, 18, 9}, cls);
    case kFormFunction: return position == 0 ? cls == 18 : in({16, 17, 18}, cls);
    case kFormShift:
        if (position == 0) return cls == 18;
        // The value to shift is a word, while the last operand, the shift count, has to be an
        // immediate.
        return position == 1 ? in({16, 17, 18}, cls) : cls == 9;
    case kFormBlockOne:
        if (number == kEXCH) return cls == 21 || cls == 22;
        if (number == kREAD) return cls == 17;
        return cls == 18;
    case kFormAssignment:
        // The extended flag adds bit strings (7 and 8) and word tables (21 and 22), and a target
        // may then also be an indexed word or a drum step.
        if (g_extended) {
            if (position == 0) return in({8, 18, 20, 22, 41}, cls);
            return cls == 7 || cls == 8 || cls == 9 || (cls >= 16 && cls <= 22);
        }
        if (position == 0) return cls == 18;
        // Classes 19 and 20 pass here without the extended flag, but operandInRange refuses the
        // indexed codes then through codeRefused. Both checks are needed.
        return cls == 9 || (cls >= 16 && cls <= 20);
    default: return false;
    }
}

// ---- numbers of an operand ----------------------------------------------------------------

namespace {

// Codes whose i (and, indexed, j) go up to 511: the ninth bit is kept in k, which they do
// not use otherwise (bit 0 for i, bit 1 for j).
bool wide(uint8_t code)
{
    return code == kMW || code == kMWTable || code == kMWIndexed || code == kMWBit || code == kKWIndexed;
}
bool wideJ(uint8_t code) { return code == kMWIndexed || code == kKWIndexed; }

}  // namespace

int numberI(const Operand& op) { return wide(op.code) ? op.i | (op.k & 1) << 8 : op.i; }
// For %MW3[%MW400], j is kept as 0x90 with bit 1 of k set, which gives 0x90 + 256 = 400.
int numberJ(const Operand& op) { return wideJ(op.code) ? op.j | (op.k >> 1 & 1) << 8 : op.j; }
// For the wide codes k holds the ninth bits and is no number of the operand, so 0 is given.
int numberK(const Operand& op) { return wide(op.code) ? 0 : op.k; }

// Numbers are cut to the bits that can be kept, without a check: i = 512 for %MW would come out as
// %MW0. A caller has to check the range first, since operandInRange cannot see what was cut. For
// the wide codes the k argument is ignored.
Operand makeOperand(uint8_t code, int i, int j, int k)
{
    Operand op;
    op.code = code;
    op.i = uint8_t(i);
    op.j = uint8_t(j);
    if (wide(code)) op.k = uint8_t((i >> 8 & 1) | (wideJ(code) ? (j >> 8 & 1) << 1 : 0));
    else op.k = uint8_t(k);
    return op;
}

// ---- memory map --------------------------------------------------------------------------

uint16_t mwAddress(int i)
{
    // The words lie in three separate areas, so neighbours are not next to each other at 15/16 and
    // 255/256. For example, %MW15 is at 0xFF6E, %MW16 at 0xE008 and %MW300 at 0xE546 + 88 =
    // 0xE59E.
    if (i < 16) return uint16_t(0xFF50 + 2 * i);
    if (i < 256) return uint16_t(0xE008 + 2 * (i - 16));
    return uint16_t(0xE546 + 2 * (i - 256));
}

namespace {

// %M13 is bit 5 of 0xFF01: 13 / 8 = 1 and 13 % 8 = 5.
Place bitInByte(uint16_t base, int n) { return {uint16_t(base + n / 8), uint8_t(n % 8)}; }
// Bits 8-15 of a word in its first byte, 0-7 in the second.
Place bitOfWord(uint16_t word, int bit)
{
    // So %MW0:X10 is bit 2 of 0xFF50, and %MW0:X3 is bit 3 of 0xFF51.
    return bit >= 8 ? Place{word, uint8_t(bit - 8)} : Place{uint16_t(word + 1), uint8_t(bit)};
}
// i counts from 1, and each i has four input words here but two output words below. So %IW2.3 is
// at 0xE2F8 + 8 + 6 = 0xE306, and %QW2.1 at 0xE532 + 4 + 2 = 0xE538.
uint16_t ioWordIn(int i, int j) { return uint16_t(0xE2F8 + 8 * (i - 1) + 2 * j); }
uint16_t ioWordOut(int i, int j) { return uint16_t(0xE532 + 4 * (i - 1) + 2 * j); }

}  // namespace

// The areas for rising and falling edges adjoin, which limits the operands: %M has four bytes for
// each edge, so i goes up to 31, and an input has four words, so i goes up to 3. Beyond that a
// rising place would be the falling place of another operand, as %M32 rising is %M0 falling, both
// 0xE50E.
Place edgePlaceOf(const Operand& op, bool rising)
{
    if (op.code == kM) return bitInByte(rising ? 0xE50A : 0xE50E, op.i);
    if (op.code == kInput) return bitOfWord(uint16_t((rising ? 0xE4FA : 0xE502) + 2 * op.i), op.j);
    return {};
}

// An address of 0 with bit 0 means that the operand has no place in this map. Words are given with
// bit 0.
Place placeOf(const Operand& op, uint8_t instruction)
{
    const int i = numberI(op), j = numberJ(op), k = numberK(op);
    // An edge instruction looks at the edge memory and not at the bit itself, so the same operand
    // has up to three places, depending on the instruction.
    if (isEdge(instruction) && (op.code == kM || op.code == kInput)) return edgePlaceOf(op, isRisingEdge(instruction));
    switch (op.code) {
    case kM: return bitInByte(0xFF00, i);
    case 0xE5: return {uint16_t(0xFF10 + i), 0};
    case 0xA3: return {uint16_t(0xFF10 + i), 3};
    case 0xA4: return {uint16_t(0xFF10 + i), 4};
    case 0xA5: return {uint16_t(0xFF10 + i), 5};
    case 0xAA: return {uint16_t(0xFF20 + i), 6};
    case 0xD6: return {uint16_t(0xFF24 + i), 4};
    case 0xD7: return {uint16_t(0xFF24 + i), 5};
    case kS: return bitInByte(0xFF38, i);
    case 0xD4: return {0xFF71, 7};
    case 0xA8: return {0xFF71, 3};
    case 0xAD: return {0xFF71, 4};
    case 0xAE: return {0xFF71, 5};
    case 0xD0: return {0xFF71, 6};
    case 0xE2: return {0xFF71, uint8_t(i == 0 ? 2 : 1)};
    case 0xB1: return {0xFF72, 1};
    case 0xB5: return {0xFF72, uint8_t(i == 0 ? 3 : 2)};
    case 0xC4: return {0xFF72, 4};
    case 0xC3: return {0xFF72, 5};
    case 0xCA: return {0xFF72, 6};
    case 0xCD: return {0xFF72, 7};
    case kSCB: return {0xFF7D, uint8_t(i != 0 ? 1 : 0)};
    case kSW: return {uint16_t(0xE1E8 + 2 * i), 0};
    case 0xE1: return bitOfWord(uint16_t(0xE1E8 + 2 * i), j);
    case 0xDA: return {uint16_t(0xE2E8 + 2 * i), 0};
    case 0xDB: return bitOfWord(uint16_t(0xE2E8 + 2 * i), j);
    case 0xB9: return {ioWordIn(i, j), 0};
    case 0xBA: return bitOfWord(ioWordIn(i, j), k);
    case 0xD2: return {ioWordOut(i, j), 0};
    case 0xD3: return bitOfWord(ioWordOut(i, j), k);
    case 0xE4: return {uint16_t(0xE320 + 2 * i), 0};
    case 0xA6: return {uint16_t(0xE3A0 + 2 * i), 0};
    case kFastPreset: return {0xE3C0, 0};
    case kPulseP: return {0xE3C2, 0};
    case kPulseN: return {0xE3C6, 0};
    case 0xCF: return {0xE3C8, 0};
    case 0xE6: return {uint16_t(0xE3CA + 2 * i), 0};
    case 0xA7: return {uint16_t(0xE40A + 2 * i), 0};
    case 0xB6: return {0xE42A, 0};
    case kFastSetpoint: return {uint16_t(i == 1 ? 0xE42E : 0xE42C), 0};
    case 0xD8: return {uint16_t(0xE430 + 2 * i), 0};
    case 0xD9: return {uint16_t(0xE438 + 2 * i), 0};
    case kDrumStep: return {uint16_t(0xE440 + 2 * i), 0};
    // For an indexed word this is the place of word i alone. The content of the index word %MWj is
    // known when the program runs and cannot be part of the address.
    case kKW:
    case kKWIndexed:
    case kKWTable: return {uint16_t(0xC544 + 2 * i), 0};
    case 0xBE: return bitOfWord(uint16_t(0xC544 + 2 * i), j);
    case kMW:
    case kMWIndexed:
    case kMWTable: return {mwAddress(i), 0};
    case kMWBit: return bitOfWord(mwAddress(i), j);
    case kSWTable: return {uint16_t(0xE1E8 + 2 * i), 0};
    case kInput:
        // Inputs and outputs with i below 2 have no place here; categoryOf calls them module bits.
        // From i = 2 on there is one word for each i, so %I3.9 is bit 1 of 0xE4EC.
        if (i >= 2) return bitOfWord(uint16_t(0xE4EA + 2 * (i - 2)), j);
        return {};
    case kOutput:
        if (i >= 2) return bitOfWord(uint16_t(0xE4F2 + 2 * (i - 2)), j);
        return {};
    default: return {};
    }
}

// Has to agree with placeOf, because the inverse map files each place under the category given
// here.
uint8_t categoryOf(int form, uint8_t instruction, const Operand& op)
{
    const uint8_t c = op.code;
    if (form == kFormOneOperand) {
        const bool edge = isEdge(instruction);
        if (c == kInput && edge) return kInput;
        // The bit itself lies from 0xFF00 on among the status bits, but its edge memory lies from
        // 0xE50A on and is reached as a word bit.
        if (c == kM) return edge ? kCatWordBit : kCatStatusBit;
        // Follows the split in mwAddress: words 0 to 15 lie in the area from 0xFF50 on, the others
        // do not.
        if (c == kMWBit) return numberI(op) < 16 ? kCatStatusBit : kCatWordBit;
        if (c == kInput || c == kOutput) return op.i < 2 ? kCatModuleBit : kCatWordBit;
        switch (c) {
        case 0xA1:
        case 0xA3:
        case 0xA4:
        case 0xA5:
        case 0xA8:
        case 0xAA:
        case 0xAD:
        case 0xAE:
        case 0xB1:
        case 0xB5:
        case 0xC3:
        case 0xC4:
        case 0xCA:
        case 0xCD:
        case 0xD0:
        case 0xD4:
        case 0xD6:
        case 0xD7:
        case 0xDE:
        case 0xE2:
        case 0xE5:
        case 0xE7: return kCatStatusBit;
        case 0xBA:
        case 0xBE:
        case 0xD3:
        case 0xDB:
        case 0xE1: return kCatWordBit;
        default: return c;
        }
    }
    switch (c) {
    case kMWIndexed:
    case kKWIndexed: return kCatIndexed;
    case kDecimal: return kCatImmediate;
    case kHex: return kHex;
    case kMString:
    case kSString:
    case kInputString:
    case kOutputString: return kCatBitString;
    case kMWTable:
    case kKWTable:
    case kSWTable: return kCatTable;
    // Also reached by codes that are no words, as the other forms do not tell them apart. The
    // inverse map therefore checks the class too.
    default: return kCatWord;
    }
}

// ---- inverse of the memory map -----------------------------------------------------------

namespace {

// The bit number takes three bits, so each pair of address and bit has a key of its own: bit 5 of
// 0xFF01 gives 0x7F80D.
uint32_t key(Place p) { return uint32_t(p.address) << 3 | p.bit; }

// One map for each kind of place. wordBitEdge says how a word bit was reached: 2 for the rising
// edge memory of %M, 1 for the falling one, and no entry for a plain bit.
struct Inverse {
    std::map<uint32_t, Operand> status, wordBit, word, edgeRising, edgeFalling;
    std::map<uint32_t, int> wordBitEdge;
};

// Every operand of a code within its row's ranges.
template <class F> void eachOperand(uint8_t code, F f)
{
    const OperandRow* r = rowOfCode(code);
    if (!r) return;
    // A row without limits has iLow = -1 and is visited once with i = 0, not over all its values.
    int iLow = r->numbers >= 1 && r->iLow >= 0 ? r->iLow : 0;
    int iHigh = r->numbers >= 1 && r->iLow >= 0 ? r->iHigh : 0;
    int jLow = r->numbers >= 2 ? r->jLow : 0, jHigh = r->numbers >= 2 ? r->jHigh : 0;
    // The table has no limits for k; the operands with three numbers use it as a bit number of a
    // 16-bit word, so it runs from 0 to 15.
    int kHigh = r->numbers >= 3 ? 15 : 0;
    for (int i = iLow; i <= iHigh; ++i)
        for (int j = jLow; j <= jHigh; ++j)
            for (int k = 0; k <= kHigh; ++k) f(makeOperand(code, i, j, k));
}

const Inverse& inverse()
{
    static Inverse inv;
    static std::once_flag once;
    // Built by the first caller, while others that come at the same time wait. After that the maps
    // are only read, so no further lock is needed.
    std::call_once(once, [] {
        for (const OperandRow& r : kOperandTable) {
            // A code with two rows is entered for its first row alone; the second would give the
            // same operands again.
            if (rowOfCode(r.code) != &r) continue;
            eachOperand(r.code, [&](const Operand& op) {
                if (r.code == kInput || r.code == kM) {
                    // The edge areas are no larger than this. Operands beyond these limits would
                    // be entered at places that belong to others.
                    if (r.code == kInput ? op.i <= 3 : op.i <= 31) {
                        inv.edgeRising.emplace(key(edgePlaceOf(op, true)), op);
                        inv.edgeFalling.emplace(key(edgePlaceOf(op, false)), op);
                    }
                    if (r.code == kM && op.i <= 31) {
                        // The edge memory of %M is entered among the word bits as well, so
                        // wordBitAt finds it and can report the edge. The edge memory of inputs is
                        // left to edgeInputAt.
                        inv.wordBit.emplace(key(edgePlaceOf(op, true)), op);
                        inv.wordBitEdge[key(edgePlaceOf(op, true))] = 2;
                        inv.wordBit.emplace(key(edgePlaceOf(op, false)), op);
                        inv.wordBitEdge[key(edgePlaceOf(op, false))] = 1;
                    }
                }
                // Instruction 0 is not an edge, so this gives the plain place of the operand.
                uint8_t cat = categoryOf(kFormOneOperand, 0, op);
                Place p = placeOf(op, 0);
                if (p.address == 0 && p.bit == 0) return;
                if (cat == kCatStatusBit) {
                    // emplace keeps an existing entry, so if two operands share a place, the one
                    // that comes first in the operand table is returned.
                    inv.status.emplace(key(p), op);
                } else if (cat == kCatWordBit) {
                    inv.wordBit.emplace(key(p), op);
                } else if (categoryOf(kFormAssignment, 0, op) == kCatWord) {
                    // Tables and indexed words have categories of their own and do not get here,
                    // so an address leads back to the plain word. The class test keeps out bits,
                    // whose category in this form is also kCatWord.
                    if (rowOfCode(op.code)->cls >= 16) inv.word.emplace(key(p), op);
                }
            });
        }
    });
    return inv;
}

// On a miss the output is left as it was.
bool at(const std::map<uint32_t, Operand>& m, Place p, Operand& out)
{
    auto it = m.find(key(p));
    if (it == m.end()) return false;
    out = it->second;
    return true;
}

}  // namespace

bool statusBitAt(Place p, Operand& out) { return at(inverse().status, p, out); }

// The edge is 0 for a plain bit, 1 for a falling and 2 for a rising edge memory of %M. Both
// outputs are set only when the result is true.
bool wordBitAt(Place p, Operand& out, int& edge)
{
    if (!at(inverse().wordBit, p, out)) return false;
    auto it = inverse().wordBitEdge.find(key(p));
    edge = it == inverse().wordBitEdge.end() ? 0 : it->second;
    return true;
}

// The address has to be that of the first byte of the word; the address of its second byte finds
// nothing.
bool wordAt(uint16_t address, Operand& out) { return at(inverse().word, {address, 0}, out); }

bool edgeInputAt(Place p, bool rising, Operand& out)
{
    Operand op;
    // The edge maps hold %M too, which is found through wordBitAt, so a hit of that code is not
    // reported here. The local copy keeps the output unchanged in this case.
    if (!at(rising ? inverse().edgeRising : inverse().edgeFalling, p, op) || op.code != kInput) return false;
    out = op;
    return true;
}

// ---- checks ------------------------------------------------------------------------------

bool operandInRange(const Operand& op)
{
    const OperandRow* r = rowOfCode(op.code);
    if (!r || codeRefused(op.code)) return false;
    // Immediates have no limits in the table, and i and j are not checked; k has no use in them
    // and must be 0.
    if (op.code == kDecimal || op.code == kHex) return op.k == 0;
    // Unpacked first, so that the limits are compared with 300 for %MW300 and not with the stored
    // byte 44.
    const int i = numberI(op), j = numberJ(op), k = numberK(op);
    // Bits that the row's numbers leave unused stay 0, so one operand has one form.
    if (!(makeOperand(op.code, i, j, k) == op)) return false;
    if (r->numbers < 1 && (i || j || k)) return false;
    if (r->numbers < 2 && (j || k)) return false;
    if (r->numbers < 3 && k) return false;
    if (r->numbers >= 1 && r->iLow >= 0 && (i < r->iLow || i > r->iHigh)) return false;
    if (r->numbers >= 2 && (j < r->jLow || j > r->jHigh)) return false;
    if (k > 15) return false;
    // The limits of i and j are not enough for a string or table, whose end also has to fit.
    // %M120:16 has both numbers in range but would end at 136, past the 128 bits. Strings of %M
    // and %S must also start at a multiple of 8, so %M8:16 is accepted and %M4:16 is not.
    switch (op.code) {
    case kMString:
    case kSString: return i % 8 == 0 && i + j <= 128;
    case kSWTable: return i + j <= 128;
    case kKWTable: return i + j <= 64;
    case kMWTable: return i + j <= 512;
    default: return true;
    }
}

// The returned count agrees with the positions that classAccepted knows for the form. Entries of
// slots beyond it are not written, so a caller must not read them; an unknown form gives 0.
int operandSlots(int form, int slots[3])
{
    switch (form) {
    case kFormOneOperand:
    case kFormBlockOne: slots[0] = 1; return 1;
    case kFormComparison:
        slots[0] = 1;
        slots[1] = 3;
        return 2;
    case kFormArithmetic:
        slots[0] = 0;
        slots[1] = 1;
        slots[2] = 3;
        return 3;
    case kFormFunction:
        slots[0] = 0;
        slots[1] = 2;
        return 2;
    case kFormShift:
        slots[0] = 0;
        slots[1] = 2;
        slots[2] = 3;
        return 3;
    case kFormAssignment:
        slots[0] = 0;
        slots[1] = 1;
        return 2;
    default: return 0;
    }
}

}  // namespace codec
