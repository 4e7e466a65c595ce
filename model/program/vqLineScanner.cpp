#include "model/program/vqLineScanner.h"

#include <cstring>

#include "model/program/vqLineBuilder.h"

using namespace vqIL;

namespace {

// Sorted in byte order: the lookup halves it.
const vqLineScanner::Keyword kKeywords[] = {
    {"AND", BOOLEAN_OP, 0x0200},
    {"ANDF", BOOLEAN_OP, 0x0202},
    {"ANDN", BOOLEAN_OP, 0x0201},
    {"ANDR", BOOLEAN_OP, 0x0203},
    {"BCD_TO_INT", CONVERSION, 0x2300},
    {"BLK", BLK, 0x3C00},
    {"BTI", CONVERSION, 0x2300},
    {"CD", BLOCK_INPUT, 0x4200},
    {"CU", BLOCK_INPUT, 0x4100},
    {"D", BLOCK_OUTPUT, 0},
    {"DEC", INC_DEC, 0x1A00},
    {"E", BLOCK_OUTPUT, 0},
    {"END", END_RET, 0x2700},
    {"ENDC", END_RET, 0x2800},
    {"ENDCN", END_RET, 0x2900},
    {"END_BLK", BLOCK_END, 0x3E00},
    {"EXCH", EXCHANGE, 0x3100},
    {"F", F, 0x1100},
    {"FC2", FUNCTION, 0x4A00},
    {"FUNC", FUNCTION, 0x3200},
    {"I", BLOCK_INPUT, 0x4300},
    {"IN", BLOCK_INPUT, 0x3F00},
    {"INC", INC_DEC, 0x1900},
    {"INT_TO_BCD", CONVERSION, 0x2400},
    {"INT_TO_STRING", CONVERSION, 0x2600},
    {"ITB", CONVERSION, 0x2400},
    {"JMP", JUMP, 0x2A00},
    {"JMPC", JUMP, 0x2B00},
    {"JMPCN", JUMP, 0x2C00},
    {"LD", BOOLEAN_OP, 0x0100},
    {"LDF", BOOLEAN_OP, 0x0102},
    {"LDN", BOOLEAN_OP, 0x0101},
    {"LDR", BOOLEAN_OP, 0x0103},
    {"MCR", MASTER_CONTROL, 0x4500},
    {"MCS", MASTER_CONTROL, 0x4600},
    {"MPP", STACK, 0x0A00},
    {"MPS", STACK, 0x0900},
    {"MRD", STACK, 0x0B00},
    {"N", N, 0x0600},
    {"NOP", END_RET, 0x2F00},
    {"NOT", NOT, 0x1E00},
    {"O", BLOCK_INPUT, 0x4400},
    {"OR", BOOLEAN_OP, 0x0300},
    {"ORF", BOOLEAN_OP, 0x0302},
    {"ORN", BOOLEAN_OP, 0x0301},
    {"ORR", BOOLEAN_OP, 0x0303},
    {"OUT_BLK", BLOCK_END, 0x3D00},
    {"PID", FUNCTION, 0x4900},
    {"Q", BLOCK_OUTPUT, 0},
    {"R", R, 0x0700},
    {"READ", READ, 0x3000},
    {"REM", ARITH, 0x1700},
    {"RET", END_RET, 0x2D00},
    {"ROL", SHIFT, 0x2100},
    {"ROR", SHIFT, 0x2200},
    {"S", S, 0x0800},
    {"SEND", EXCHANGE, 0x3100},
    {"SHL", SHIFT, 0x1F00},
    {"SHR", SHIFT, 0x2000},
    {"SQRT", SQRT, 0x1800},
    {"SR", SUBROUTINE, 0x2E00},
    {"ST", BOOLEAN_OP, 0x0400},
    {"STN", BOOLEAN_OP, 0x0401},
    {"STRING_TO_INT", CONVERSION, 0x2500},
    {"TH0", BLOCK_OUTPUT, 0},
    {"TH1", BLOCK_OUTPUT, 0},
    {"U", BLOCK_INPUT, 0x4000},
    {"XOR", BOOLEAN_OP, 0x0500},
    {"XORF", BOOLEAN_OP, 0x0502},
    {"XORN", BOOLEAN_OP, 0x0501},
    {"XORR", BOOLEAN_OP, 0x0503},
};
constexpr int kKeywordCount = int(sizeof kKeywords / sizeof kKeywords[0]);
static_assert(kKeywordCount == 71);

// The number of a Grafcet or "#" form: the text after the marker, blanks skipped.
const char* numberAfter(const char* text, int markerLength)
{
    const char* p = text + markerLength;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
        ++p;
    return p;
}

} // namespace

const vqLineScanner::Keyword* vqLineScanner::keywords() { return kKeywords; }
int vqLineScanner::keywordCount() { return kKeywordCount; }

vqLineScanner::vqLineScanner(vqLineBuilder* owner_) : vqILScanner(512), owner(owner_) {}

void vqLineScanner::setInput(const vqString& line)
{
    input = line;
    input.toUpper();
    position = 0;
}

int vqLineScanner::getc()
{
    unsigned char c = static_cast<unsigned char>(input[position]);
    if (c == 0)
        return -1;
    ++position;
    return c;
}

void vqLineScanner::error(const char*, ...)
{
    // Syntax problems reach the user through the compiler's status only.
}

int vqLineScanner::lookupKeyword(const char* word)
{
    int lo = 0, hi = kKeywordCount - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = std::strcmp(word, kKeywords[mid].word);
        if (c == 0) {
            const Keyword& k = kKeywords[mid];
            if (owner) {
                if (k.code == 0)
                    owner->addOperand(k.word, opTypes(6), 1);
                else
                    owner->instrucInfo(k.code);
            }
            return k.token;
        }
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return SYMBOL;
}

int vqLineScanner::action(int rule)
{
    const char* t = tokenText();
    auto carry = [&](int kind) {
        shared.kind = kind;
        std::strncpy(shared.text, t, sizeof shared.text - 1);
        shared.text[sizeof shared.text - 1] = 0;
    };
    switch (rule) {
    case R_LABEL:
        if (owner)
            owner->addOperand(t + 2, opTypes(0), 1);
        return LABEL;
    case R_SUBROUTINE:
        if (owner)
            owner->addOperand(t + 2, opTypes(0), 1);
        return SUBROUTINE;
    case R_COMMENT_CLOSED:
    case R_COMMENT_OPEN:
        if (owner)
            owner->setComment(t, rule == R_COMMENT_CLOSED ? "" : " *)");
        return COMMENT;
    case R_IDENTIFIER: {
        int token = lookupKeyword(t);
        if (token == SYMBOL)
            carry(4);
        return token;
    }
    case R_OBJECT_WORD: carry(3); return OBJECT_WORD;
    case R_DOT_EXT:
        if (owner)
            owner->setExtension(t, 1);
        return DOT_EXT;
    case R_COLON_EXT:
        if (owner)
            owner->setExtension(t, 2);
        return COLON_EXT;
    case R_STEP:
    case R_INITIAL_STEP:
    case R_HASH_D:
        if (owner) {
            owner->instrucInfo(rule == R_STEP ? 0x3800 : rule == R_INITIAL_STEP ? 0x3900 : 0x3B00);
            owner->addOperand(numberAfter(t, rule == R_HASH_D ? 2 : 3), opTypes(0), 1);
        }
        return GRAFCET;
    case R_HASH:
        if (owner)
            owner->instrucInfo(0x3700);
        return GRAFCET;
    case R_POST:
        if (owner)
            owner->instrucInfo(0x3600);
        return GRAFCET;
    case R_BIT_STRING: carry(2); return BIT_STRING;
    case R_HEX16: carry(1); return HEX;
    case R_HASH_NUMBER:
        // Inside square brackets "#FF" is a constant; elsewhere "#n" is a Grafcet step.
        if (owner && !(owner->info() & 0x00400000UL)) {
            owner->instrucInfo(0x3A00);
            owner->addOperand(numberAfter(t, 1), opTypes(0), 1);
            return GRAFCET;
        }
        carry(1);
        return HEX;
    case R_DECIMAL: carry(0); return DECIMAL;
    case R_STAR: shared.code = 0x1500; return ARITH;
    case R_SLASH: shared.code = 0x1600; return ARITH;
    case R_PLUS: shared.code = 0x1300; return ARITH;
    case R_MINUS: shared.code = 0x1400; return MINUS;
    case R_LESS: shared.code = 0x8000; return COMPARE;
    case R_GREATER: shared.code = 0x8100; return COMPARE;
    case R_LESS_EQUAL: shared.code = 0x8200; return COMPARE;
    case R_GREATER_EQUAL: shared.code = 0x8300; return COMPARE;
    case R_EQUAL: shared.code = 0x8400; return COMPARE;
    case R_NOT_EQUAL: shared.code = 0x8500; return COMPARE;
    case R_LBRACKET:
        if (owner)
            owner->tokenInfo(LBRACKET);
        return LBRACKET;
    default: return vqILScanner::action(rule);
    }
}
