#include "model/program/vqLineScanner.h"

#include <cstring>

#include "model/program/vqILCodes.h"
#include "model/program/vqLineInfo.h"
#include "model/program/vqLineBuilder.h"

using namespace vqIL;

namespace {

// Sorted in byte order: the lookup halves it.
const vqLineScanner::Keyword kKeywords[] = {
    {"AND", BOOLEAN_OP, vqCode::kAnd},
    {"ANDF", BOOLEAN_OP, (vqCode::kAnd | vqCode::kFalling)},
    {"ANDN", BOOLEAN_OP, (vqCode::kAnd | vqCode::kNegated)},
    {"ANDR", BOOLEAN_OP, (vqCode::kAnd | vqCode::kRising)},
    {"BCD_TO_INT", CONVERSION, vqCode::kBti},
    {"BLK", BLK, vqCode::kBlk},
    {"BTI", CONVERSION, vqCode::kBti},
    {"CD", BLOCK_INPUT, vqCode::kCountDown},
    {"CU", BLOCK_INPUT, vqCode::kCountUp},
    {"D", BLOCK_OUTPUT, 0},
    {"DEC", INC_DEC, vqCode::kDec},
    {"E", BLOCK_OUTPUT, 0},
    {"END", END_RET, vqCode::kEnd},
    {"ENDC", END_RET, vqCode::kEndc},
    {"ENDCN", END_RET, vqCode::kEndcn},
    {"END_BLK", BLOCK_END, vqCode::kEndBlk},
    {"EXCH", EXCHANGE, vqCode::kExch},
    {"F", F, vqCode::kOperandF},
    {"FC2", FUNCTION, vqCode::kFc2},
    {"FUNC", FUNCTION, vqCode::kFunc},
    {"I", BLOCK_INPUT, vqCode::kInput},
    {"IN", BLOCK_INPUT, vqCode::kIn},
    {"INC", INC_DEC, vqCode::kInc},
    {"INT_TO_BCD", CONVERSION, vqCode::kItb},
    {"INT_TO_STRING", CONVERSION, vqCode::kIts},
    {"ITB", CONVERSION, vqCode::kItb},
    {"JMP", JUMP, vqCode::kJmp},
    {"JMPC", JUMP, vqCode::kJmpc},
    {"JMPCN", JUMP, vqCode::kJmpcn},
    {"LD", BOOLEAN_OP, vqCode::kLd},
    {"LDF", BOOLEAN_OP, (vqCode::kLd | vqCode::kFalling)},
    {"LDN", BOOLEAN_OP, (vqCode::kLd | vqCode::kNegated)},
    {"LDR", BOOLEAN_OP, (vqCode::kLd | vqCode::kRising)},
    {"MCR", MASTER_CONTROL, vqCode::kMcr},
    {"MCS", MASTER_CONTROL, vqCode::kMcs},
    {"MPP", STACK, vqCode::kMpp},
    {"MPS", STACK, vqCode::kMps},
    {"MRD", STACK, vqCode::kMrd},
    {"N", N, vqCode::kNot},
    {"NOP", END_RET, vqCode::kNop},
    {"NOT", NOT, vqCode::kWordNot},
    {"O", BLOCK_INPUT, vqCode::kOutput},
    {"OR", BOOLEAN_OP, vqCode::kOr},
    {"ORF", BOOLEAN_OP, (vqCode::kOr | vqCode::kFalling)},
    {"ORN", BOOLEAN_OP, (vqCode::kOr | vqCode::kNegated)},
    {"ORR", BOOLEAN_OP, (vqCode::kOr | vqCode::kRising)},
    {"OUT_BLK", BLOCK_END, vqCode::kOutBlk},
    {"PID", FUNCTION, vqCode::kPid},
    {"Q", BLOCK_OUTPUT, 0},
    {"R", R, vqCode::kReset},
    {"READ", READ, vqCode::kRead},
    {"REM", ARITH, vqCode::kRem},
    {"RET", END_RET, vqCode::kRet},
    {"ROL", SHIFT, vqCode::kRol},
    {"ROR", SHIFT, vqCode::kRor},
    {"S", S, vqCode::kSet},
    {"SEND", EXCHANGE, vqCode::kExch},
    {"SHL", SHIFT, vqCode::kShl},
    {"SHR", SHIFT, vqCode::kShr},
    {"SQRT", SQRT, vqCode::kSqrt},
    {"SR", SUBROUTINE, vqCode::kSubroutineCall},
    {"ST", BOOLEAN_OP, vqCode::kSt},
    {"STN", BOOLEAN_OP, (vqCode::kSt | vqCode::kNegated)},
    {"STRING_TO_INT", CONVERSION, vqCode::kSti},
    {"TH0", BLOCK_OUTPUT, 0},
    {"TH1", BLOCK_OUTPUT, 0},
    {"U", BLOCK_INPUT, vqCode::kUp},
    {"XOR", BOOLEAN_OP, vqCode::kXor},
    {"XORF", BOOLEAN_OP, (vqCode::kXor | vqCode::kFalling)},
    {"XORN", BOOLEAN_OP, (vqCode::kXor | vqCode::kNegated)},
    {"XORR", BOOLEAN_OP, (vqCode::kXor | vqCode::kRising)},
};
constexpr int kKeywordCount = int(sizeof kKeywords / sizeof kKeywords[0]);
static_assert(kKeywordCount == 71);

// The number of a Grafcet or "#" form: the text after the marker, blanks skipped.
const char* numberAfter(const char* text, int markerLength)
{
    const char* p = text + markerLength;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
    return p;
}

}  // namespace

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
    if (c == 0) return -1;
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
                if (k.code == 0) owner->addOperand(k.word, opTypes(6), 1);
                else owner->instrucInfo(k.code);
            }
            return k.token;
        }
        if (c < 0) hi = mid - 1;
        else lo = mid + 1;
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
        if (owner) owner->addOperand(t + 2, opTypes(0), 1);
        return LABEL;
    case R_SUBROUTINE:
        if (owner) owner->addOperand(t + 2, opTypes(0), 1);
        return SUBROUTINE;
    case R_COMMENT_CLOSED:
    case R_COMMENT_OPEN:
        if (owner) owner->setComment(t, rule == R_COMMENT_CLOSED ? "" : " *)");
        return COMMENT;
    case R_IDENTIFIER: {
        int token = lookupKeyword(t);
        if (token == SYMBOL) carry(4);
        return token;
    }
    case R_OBJECT_WORD: carry(3); return OBJECT_WORD;
    case R_DOT_EXT:
        if (owner) owner->setExtension(t, 1);
        return DOT_EXT;
    case R_COLON_EXT:
        if (owner) owner->setExtension(t, 2);
        return COLON_EXT;
    case R_STEP:
    case R_INITIAL_STEP:
    case R_HASH_D:
        if (owner) {
            owner->instrucInfo(rule == R_STEP           ? vqCode::kGrafcetStep
                               : rule == R_INITIAL_STEP ? vqCode::kGrafcetInitialStep
                                                        : vqCode::kGrafcetDeactivate);
            owner->addOperand(numberAfter(t, rule == R_HASH_D ? 2 : 3), opTypes(0), 1);
        }
        return GRAFCET;
    case R_HASH:
        if (owner) owner->instrucInfo(vqCode::kGrafcetJump);
        return GRAFCET;
    case R_POST:
        if (owner) owner->instrucInfo(vqCode::kGrafcetPost);
        return GRAFCET;
    case R_BIT_STRING: carry(2); return BIT_STRING;
    case R_HEX16: carry(1); return HEX;
    case R_HASH_NUMBER:
        // Inside square brackets "#FF" is a constant; elsewhere "#n" is a Grafcet step.
        if (owner && !(owner->info() & vqInfo::kBracket)) {
            owner->instrucInfo(vqCode::kGrafcetJumpTo);
            owner->addOperand(numberAfter(t, 1), opTypes(0), 1);
            return GRAFCET;
        }
        carry(1);
        return HEX;
    case R_DECIMAL: carry(0); return DECIMAL;
    case R_STAR: shared.code = vqCode::kMul; return ARITH;
    case R_SLASH: shared.code = vqCode::kDiv; return ARITH;
    case R_PLUS: shared.code = vqCode::kAdd; return ARITH;
    case R_MINUS: shared.code = vqCode::kSub; return MINUS;
    case R_LESS: shared.code = vqCode::kCompareLess; return COMPARE;
    case R_GREATER: shared.code = vqCode::kCompareGreater; return COMPARE;
    case R_LESS_EQUAL: shared.code = vqCode::kCompareLessEqual; return COMPARE;
    case R_GREATER_EQUAL: shared.code = vqCode::kCompareGreaterEqual; return COMPARE;
    case R_EQUAL: shared.code = vqCode::kCompareEqual; return COMPARE;
    case R_NOT_EQUAL: shared.code = vqCode::kCompareNotEqual; return COMPARE;
    case R_LBRACKET:
        if (owner) owner->tokenInfo(LBRACKET);
        return LBRACKET;
    default: return vqILScanner::action(rule);
    }
}
