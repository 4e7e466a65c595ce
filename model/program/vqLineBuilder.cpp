/*
 * Compiles one instruction-list text line into a program line record and checks its operands
 * against the object list. compileLine clears the shared state and runs the parser over the
 * scanner; both hold a pointer to this builder and report what they read through its building
 * operations, which fill the code word, the info word and the fields. validateOperands then reads
 * that record back, turns resolved symbols into addresses and applies the type and range checks.
 * revalidateOperands repeats just this second half on a line built earlier. The current line, the
 * status and the types and lengths of the first two operands are members carried between these
 * calls, so one builder handles one line at a time.
 */
#include "model/program/vqLineBuilder.h"

#include <bitset>
#include <cstring>

#include "model/program/vqILCodes.h"
#include "model/program/vqILMessages.h"
#include "model/program/vqILParser.h"
#include "model/program/vqLineInfo.h"
#include "model/program/vqLine.h"
#include "model/program/vqLineScanner.h"
#include "model/program/vqPLCObjectList.h"
#include "model/program/vqReference.h"

namespace {

// Leading digits of a decimal text, as atol reads them, without overflow.
long leadingDecimal(const char* text)
{
    // Reading stops at the first character that is not a digit, so " -12x" gives -12 and a text
    // without leading digits gives 0.
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    // The pointer moves past either sign, but '-' alone makes the value negative.
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    long long v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + (*p - '0');
        if (v > 999999999999LL) v = 999999999999LL;  // far outside every range: refused later, never wrapped
    }
    return long(negative ? -v : v);
}

// Sets of attribute types allowed as an operand, by row (opcode) and position.
using TypeSet = std::bitset<128>;

// bitset::set throws std::out_of_range for a number of 128 or more, so a type beyond the set's
// width fails when the table is built instead of being dropped silently.
TypeSet setOf(std::initializer_list<int> types)
{
    TypeSet s;
    for (int t : types) s.set(size_t(t));
    return s;
}

// Operand rules as a table: rows[r][p] holds the attribute types that opcode byte r accepts at
// position p, counted from 0. A row that the constructor does not fill stays empty and so refuses
// whatever operand is checked against it. The extra sets at the end serve rules that do not depend
// on a single position.
struct Allowed {
    TypeSet rows[256][3];

    Allowed()
    {
        const TypeSet bitRead = setOf({37, 38, 39, 48, 49, 56, 61, 62, 63, 70, 75, 76,  77,  78,
                                       79, 80, 82, 84, 86, 88, 90, 91, 92, 93, 94, 109, 121, 127});
        const TypeSet bitWrite = setOf({77, 78, 80, 82, 84, 88, 91, 92});
        const TypeSet wordWrite = setOf({33, 35, 36, 46, 47, 54, 59, 73, 74, 81, 83, 87, 100});
        const TypeSet wordRead = wordWrite | setOf({34, 55, 60, 85, 89});
        const TypeSet bitStrings = setOf({101, 102, 103, 104, 105});
        const TypeSet wordTables = setOf({106, 107, 108});
        // These are the pseudo-types attrBitString, attrHex and attrDecimal. bitRead lists 127 but
        // neither 125 nor 126, so a bit operand may be a decimal constant but not a hexadecimal
        // one; checkRange then narrows it to 0 or 1.
        const TypeSet constants = setOf({125, 126, 127});
        const TypeSet sc = setOf({92});
        const TypeSet indexed = setOf({122});

        rows[0x01][0] = bitRead;
        rows[0x02][0] = rows[0x03][0] = bitRead & ~sc;
        rows[0x05][0] = bitRead & ~sc & ~setOf({127});
        rows[0x04][0] = bitWrite;
        rows[0x07][0] = (bitWrite & ~sc) | setOf({109, 111, 112, 113, 115, 116, 117, 119});
        rows[0x08][0] = (bitWrite & ~sc) | setOf({109, 111, 118, 119});
        for (int r : {0x0C, 0x0D, 0x2A, 0x2B, 0x2C, 0x2E, 0x38, 0x39, 0x3A, 0x3B}) rows[r][0] = setOf({127});
        rows[0x12][0] = wordWrite | setOf({69}) | (bitStrings & ~setOf({102})) | setOf({106, 107}) | indexed;
        rows[0x12][1] = wordRead | bitStrings | wordTables | indexed | constants;
        for (int r : {0x13, 0x14, 0x15, 0x16, 0x17, 0x1B, 0x1C, 0x1D}) {
            rows[r][0] = wordWrite;
            rows[r][1] = rows[r][2] = wordRead | constants;
        }
        for (int r : {0x18, 0x1E, 0x23, 0x24}) {
            rows[r][0] = wordWrite;
            rows[r][1] = wordRead;
        }
        rows[0x19][0] = rows[0x1A][0] = wordWrite;
        for (int r : {0x1F, 0x20, 0x21, 0x22}) {
            rows[r][0] = wordWrite;
            rows[r][1] = wordRead;
            // The third operand is the shift count: a decimal or hexadecimal constant here, whose
            // value checkRange holds to 1 to 16.
            rows[r][2] = setOf({126, 127});
        }
        rows[0x30][0] = setOf({34});
        rows[0x31][0] = wordTables;
        rows[0x32][0] = rows[0x49][0] = rows[0x4A][0] = setOf({83});
        rows[0x3C][0] = setOf({110, 111, 112, 113, 114, 115, 116, 117, 118, 119});
        rows[0x3F][0] = setOf({110, 114, 118, 119});
        rows[0x40][0] = setOf({112});
        rows[0x41][0] = rows[0x42][0] = setOf({111, 115, 116});
        rows[0x43][0] = rows[0x44][0] = setOf({113});
        // Rows 0x47 and 0x48 are the ones checkType switches to when a bit instruction carries a
        // comparison or an F or R modifier. A change here therefore affects rows 0x01, 0x02, 0x03
        // and 0x05 in those forms.
        rows[0x47][0] = wordRead | setOf({69});
        rows[0x47][1] = wordRead | indexed | constants;
        rows[0x48][0] = setOf({78, 79});

        versionSet = setOf({69, 70, 101, 102, 103, 104, 105, 106, 107, 108, 109, 112, 122});
        wordSources = wordRead | setOf({69}) | bitStrings | indexed | constants;
        tableSources = wordRead | setOf({69}) | wordTables | constants;
        wordDestinations = wordWrite | setOf({101, 103, 104, 105, 122});
    }

    // Judges destination and source as a pair, which the per-position rows cannot do. Row 0x12
    // accepts type 69 as destination and type 126 as source, yet together they are refused,
    // because 69 takes nothing but 127. Types outside 0 to 127 are refused before the sets are
    // indexed, since test would throw on them.
    bool assignmentAllowed(int destination, int source) const
    {
        if (destination < 0 || destination >= 128 || source < 0 || source >= 128) return false;
        if (wordDestinations.test(size_t(destination))) return wordSources.test(size_t(source));
        if (destination == 106 || destination == 107) return tableSources.test(size_t(source));
        if (destination == 69) return source == 127;
        return false;
    }

    TypeSet versionSet, wordSources, tableSources, wordDestinations;
};

// The table is built on the first call and shared from then on; C++ guarantees that a
// function-local static is initialised once, even when threads race to it.
const Allowed& allowed()
{
    static const Allowed a;
    return a;
}

// The bound is tested first because bitset::test throws on a position outside the set.
bool inSet(const TypeSet& s, unsigned long a) { return a < 128 && s.test(size_t(a)); }

// What the object list tells of one text.
struct Found {
    bool found = false;
    int attr = 0;
    int x = -1;
    int y = -1;
    vqString resolved;
    vqString symbol;
};

// Asks the object list afresh on each call, unlike lookUpAddress, because a symbol's meaning can
// change between lines. Without an object list the result is simply not found. Through keep the
// caller receives the reference itself, which validateOperands needs to add an unknown symbol to
// the list.
Found lookUp(vqPLCObjectList* objects, const char* text, vqReference* keep = nullptr)
{
    Found f;
    if (!objects) return f;
    vqReference ref;
    vqStatus st = objects->getReference(vqString(text), ref, 1, 1);
    f.found = st;
    f.attr = ref.getAttrType();
    f.x = ref.getXAddr();
    f.y = ref.getYAddr();
    ref.getResolved(f.resolved);
    ref.getSymbolic(f.symbol);
    if (keep) *keep = ref;
    return f;
}

}  // namespace

vqLineBuilder::vqLineBuilder(vqPLCObjectList* objects_) : objects(objects_)
{
    // Scanner and parser are created in the body, when the other members are already initialised,
    // because they are given a pointer to this object. They call back into it while a line is
    // read.
    scanner = std::make_unique<vqLineScanner>(this);
    parser = std::make_unique<vqILParser>(150, this);
}

// Defined here and not in the header because unique_ptr needs the complete scanner and parser
// types to delete them, and the header merely declares those.
vqLineBuilder::~vqLineBuilder() = default;

unsigned long vqLineBuilder::info() const { return line ? line->info : 0; }

// Clears what one line leaves behind for the next; line must already be set, since its record is
// cleared too. The address cache is deliberately not touched, so lookups carry over from line to
// line. Lengths of -1 and types of 0 mean "not known" to the pair checks in checkType.
void vqLineBuilder::reset()
{
    status.flush();
    operandCount = 0;
    refusals = 0;
    line->clearRecord();
    dotExtension = "";
    colonExtension = "";
    commentCut = 0;
    length1 = length2 = -1;
    attr1 = attr2 = 0;
}

// Parses first, validates second, then decides what to keep. vqStatus converts to true while no
// error has been logged, which is what the tests on status rely on. A refused line ends with zero
// code and info words, empty fields and the typed text as its comment; a line with unresolved
// symbols alone keeps its record but not the compiled bit, so revalidateOperands can try it again
// later.
vqStatus vqLineBuilder::compileLine(vqLine* target, vqString& text)
{
    if (!target) return status;
    if (text.length() > 269) text.setChars(0, 268, 1);
    line = target;
    reset();
    scanner->reset();
    scanner->setInput(text);
    parser->setReinitialise();
    parser->parse(scanner.get());

    // A recognised but refused form (Grafcet, MCS, MCR) still gets its operands checked,
    // so the user learns every problem of the line at once.
    if (status || (refusals > 0 && status.numErrors() == refusals)) validateOperands();

    // A line is kept as compiled when nothing but unresolved symbols (5042) went wrong; one
    // real error anywhere makes it a line kept as typed.
    bool onlyUnresolved = status.code() == vqMsg::kUnresolvedSymbol;
    for (int i = 0; onlyUnresolved && i < status.numErrors(); ++i)
        onlyUnresolved = status.errorNum(i) == vqMsg::kUnresolvedSymbol;
    if (!status && !onlyUnresolved) {
        line->info = 0;
        line->instruc = 0;
        for (int i = 1; i <= 6; ++i) line->setField(i, "");
        line->setComment(text);
    } else {
        // The cut-comment message is logged last on purpose: logged earlier, it would count in the
        // decisions above and could cost the line its compiled bit or its record.
        if (status) line->info |= vqInfo::kCompiled;
        if (commentCut) status.log(vqMsg::kCommentCut);
    }
    return status;
}

// Works from the stored fields and types, without scanner or parser. A symbol still unresolved
// kept its opSymbol type, so it is looked up again here; once it resolves, validateOperands puts
// the address in its place.
vqStatus vqLineBuilder::revalidateOperands(vqLine* target)
{
    status.flush();
    refusals = 0;
    if (!target) return status;
    line = target;
    // Values left from the line handled before would otherwise enter the length and assignment
    // checks of this one.
    length1 = length2 = -1;
    attr1 = attr2 = 0;
    // The compiled bit must tell the outcome of this check, not of an earlier one.
    line->info &= ~(vqInfo::kUnresolved | vqInfo::kCompiled);
    validateOperands();
    if (status) line->info |= vqInfo::kCompiled;
    return status;
}

// Fields 1 to 3 hold the operands and 4 to 6 their indexes. On failure the field keeps its former
// content and the message is already logged, so callers just stop.
bool vqLineBuilder::storeField(int i, const char* text)
{
    if (std::strlen(text) > size_t(vqDBLine::kFieldMax)) {
        status.log(vqMsg::kOperandTooLong);
        return false;
    }
    line->setField(i, text);
    return true;
}

// Adds the next operand: normalises its text, stores it in the field numbered by operandCount, and
// records count and type in the info word. Extensions must have been set before this call, as they
// are appended here and then cleared so that they cannot stick to the next operand.
void vqLineBuilder::addOperand(const char* text, opTypes kind, int sign)
{
    if (!line) return;
    ++operandCount;
    if (std::strlen(text) >= 33) {
        status.log(vqMsg::kOperandTooLong);
        return;
    }
    if (kind == opInvalid) {
        status.log(2009);
        return;
    }
    vqString value;
    switch (kind) {
    // Rewriting the number drops leading zeros and applies the separately read sign: "007" with
    // sign -1 is stored as -7.
    case opDecimal: value.addNum(leadingDecimal(text) * sign, 10); break;
    case opHex: value = text; break;
    case opBitString:
        value = text;
        status.log(vqMsg::kBadInstruction);
        break;
    default:
        value = text;
        value += dotExtension;
        value += colonExtension;
        if (value[0] == '%') value.removeLeadingZeros();
        break;
    }
    unsigned long code = line->instruc;
    unsigned long family = code & vqCode::kFamilyMask;
    // Constants are the kinds 0 to 2, so this comparison depends on the order of opTypes.
    // modifyInstruc repeats the test for an operand that was stored before its modifier became
    // known.
    if (kind <= opBitString && (family == vqCode::kAnd || family == vqCode::kOr) &&
        ((line->info & vqInfo::kParen) || (code & vqCode::kNegated)))
        status.log(vqMsg::kConstantWithParen);
    if (operandCount > 3) {
        status.log(vqMsg::kTooManyOperands);
        return;
    }
    // Operand text plus its extensions must fit its field.
    if (!storeField(operandCount, value)) {
        dotExtension = "";
        colonExtension = "";
        return;
    }
    if (kind == opWord) line->info |= vqInfo::kOperandWord;
    // Bits 0 and 1 hold the count, and operand n has its three type bits from position 3n - 1. An
    // object followed by a hexadecimal constant gives 3 << 2 = 0x0C and 1 << 5 = 0x20, with the
    // count 0x2E in total. The type is ORed in, so its bits must still be clear.
    line->info = (line->info & ~3u) | uint32_t(operandCount);
    line->info |= uint32_t(kind) << (3 * operandCount - 1);
    if (code >= vqCode::kIn && code <= vqCode::kOutput && (code & 0xFF) == 0) {
        line->info &= ~vqInfo::kOperandWord;
        line->info |= vqInfo::kNoLadder;
    } else if (code == vqCode::kReset || code == vqCode::kSet) {
        // Undoes the word mark that may have been set a few lines above. The lookup then finds out
        // whether the target has one of the types 110 to 119, which mark the line as having no
        // ladder form.
        line->info &= ~vqInfo::kOperandWord;
        AddressInfo f = lookUpAddress(value);
        if (f.found && f.attr >= 110 && f.attr <= 119) line->info |= vqInfo::kNoLadder;
    }
    dotExtension = "";
    colonExtension = "";
}

// Attaches an index to the operand added last, so addOperand must come first. For operand 2 the
// index goes to field 5, and bits 5 to 7 are cleared before opIndexed is written, because the base
// operand has already put its own type there.
void vqLineBuilder::addIndex(const char* text, opTypes kind)
{
    if (!line) return;
    if (kind == opInvalid) {
        status.log(vqMsg::kBadIndexName, text);
        status.log(2009);
        return;
    }
    if (operandCount < 1 || operandCount > 3) {
        status.log(vqMsg::kTooManyOperands);
        return;
    }
    if (!storeField(operandCount + 3, text)) return;
    int shift = 3 * operandCount - 1;
    line->info = (line->info & ~(7u << shift)) | (uint32_t(opIndexed) << shift);
}

// Holds the text back until addOperand appends it, the dot part before the colon part whichever
// came first. Other values of which are ignored.
void vqLineBuilder::setExtension(const char* text, int which)
{
    if (which == 1) dotExtension = text;
    else if (which == 2) colonExtension = text;
}

// Expects text to begin with its two-character opening mark, which is replaced by "(* " when no
// space follows: "(*abc" becomes "(* abc". Up to 128 characters including the suffix are kept
// whole; a longer comment loses its tail and is closed again, and commentCut leaves the message to
// compileLine.
void vqLineBuilder::setComment(const char* text, const char* suffix)
{
    if (!line) return;
    vqString c;
    if (std::strlen(text) < 3 || text[2] != ' ') {
        c = "(* ";
        c += std::strlen(text) >= 2 ? text + 2 : "";
    } else {
        c = text;
    }
    if (c.length() + int(std::strlen(suffix)) < 129) {
        c += suffix;
    } else {
        c.subString(0, 125);
        c += " *)";
        commentCut = 1;
    }
    line->setComment(c);
}

// Stores the code word and its info bits. The first code wins: once instruc is non-zero, later
// calls for the same line change nothing.
void vqLineBuilder::instrucInfo(unsigned long code)
{
    if (!line || line->instruc != 0) return;
    uint32_t bits = 0;
    unsigned long opcode = code & vqCode::kFamilyMask;
    // refusals must rise once per message logged here. compileLine compares it with the number of
    // errors to learn whether the line failed for these reasons alone, and then still checks the
    // operands. With version 0 a Grafcet code logs two messages and counts two.
    auto refuse = [&](bool grafcet) {
        if (grafcet && version == 0) {
            status.log(vqMsg::kGrafcetNotConfigured);
            ++refusals;
        }
        status.log(vqMsg::kBadInstruction);
        ++refusals;
    };
    switch (opcode) {
    case vqCode::kLd: bits = 0xA0000000; break;
    case vqCode::kAnd:
    case vqCode::kOr:
    case vqCode::kXor:
        // Inside a bracket the logic names mean word operations, so the code is exchanged for its
        // word counterpart. This works only if tokenInfo has reported the bracket before the
        // instruction arrives.
        if (line->info & vqInfo::kBracket) {
            bits = 0x10000000;
            code = opcode == vqCode::kAnd  ? vqCode::kWordAnd
                   : opcode == vqCode::kOr ? vqCode::kWordOr
                                           : vqCode::kWordXor;
        } else if (opcode == vqCode::kOr) {
            bits = 0x00000400;
        }
        break;
    case vqCode::kSt: bits = 0x10000000; break;
    case vqCode::kNot: bits = 0x02000000; break;
    case vqCode::kReset:
    case vqCode::kSet: bits = 0x10004000; break;
    case vqCode::kMps: bits = 0x20000200; break;
    case vqCode::kMpp: bits = 0x20000100; break;
    case vqCode::kMrd: bits = 0x20000300; break;
    case vqCode::kSubroutineLabel: bits = 0x21080000; break;
    case vqCode::kLabel: bits = 0x21000000; break;
    case vqCode::kEmptyLine: bits = 0x00100000; break;
    case vqCode::kCommentLine: bits = 0x04100000; break;
    case vqCode::kCloseParen: bits = 0x20040000; break;
    case vqCode::kEnd: bits = 0xF0000000; break;
    case vqCode::kEndc: bits = 0x10000000; break;
    case vqCode::kEndcn: bits = 0x22000000; break;
    case vqCode::kJmp: bits = 0xC0000800; break;
    case vqCode::kJmpc: bits = 0x10000800; break;
    case vqCode::kJmpcn: bits = 0x22000800; break;
    case vqCode::kRet: bits = 0xC0020000; break;
    case vqCode::kSubroutineCall: bits = 0x10000800; break;
    case vqCode::kNop: bits = 0x02000000; break;
    case vqCode::kGrafcetPost:
    case vqCode::kGrafcetStep:
    case vqCode::kGrafcetInitialStep: bits = 0x21200000; break;
    case vqCode::kGrafcetJump: bits = 0x30200000; break;
    case vqCode::kGrafcetJumpTo:
    case vqCode::kGrafcetDeactivate: bits = 0x30200800; break;
    case vqCode::kBlk: bits = 0x60000000; break;
    case vqCode::kOutBlk: bits = 0x20001000; break;
    case vqCode::kEndBlk: bits = 0x20002000; break;
    case vqCode::kMcr: bits = 0xF0000080; break;
    case vqCode::kMcs: bits = 0x30000080; break;
    case vqCode::kPid:
    case vqCode::kFc2: bits = 0x10000000; break;
    default:
        if (opcode >= vqCode::kAssign && opcode <= vqCode::kIts) bits = 0x10000000;
        else if (opcode >= vqCode::kRead && opcode <= vqCode::kDelta) bits = 0x10000000;
        else if (opcode >= vqCode::kIn && opcode <= vqCode::kOutput) bits = 0x10004000;
        break;
    }
    line->instruc = uint32_t(code);
    line->info |= bits;
    // Refusal comes after code and bits are stored, because validateOperands needs the code word
    // to pick the right row.
    if (opcode >= vqCode::kGrafcetPost && opcode <= vqCode::kGrafcetDeactivate) refuse(true);
    else if (opcode == vqCode::kMcr || opcode == vqCode::kMcs) refuse(false);
}

// Marks set here steer later calls: the bracket makes instrucInfo choose the word form, and the
// parenthesis affects how modifyInstruc and addOperand treat modifiers and constants.
void vqLineBuilder::tokenInfo(int token)
{
    if (!line) return;
    if (token == vqIL::LBRACKET) line->info |= vqInfo::kBracket;
    else if (token == vqIL::LPAREN) line->info |= 0x20800000;
    else if (token == vqIL::COMMENT) line->info |= vqInfo::kComment;
}

// Adds the modifier to the low byte of the code word. The low nibble tells which one it is (1 for
// N, 2 for F, 3 for R, 4 to 9 for comparisons) and 16 stands for the parenthesis. The byte must be
// zero before a modifier goes in, as a second addition would turn it into a different one.
void vqLineBuilder::modifyInstruc(unsigned long modifier)
{
    if (!line) return;
    uint32_t& code = line->instruc;
    uint32_t low = code & 0xFF;
    bool paren = (line->info & vqInfo::kParen) != 0;
    auto constantCheck = [&]() {
        unsigned long family = code & vqCode::kFamilyMask;
        if (line->numOperands() >= 1 && line->opType(1) <= opBitString &&
            (family == vqCode::kAnd || family == vqCode::kOr))
            status.log(vqMsg::kConstantWithParen);
    };
    switch (modifier) {
    case vqCode::kCompareLess:
    case vqCode::kCompareGreater:
    case vqCode::kCompareLessEqual:
    case vqCode::kCompareGreaterEqual:
    case vqCode::kCompareEqual:
    case vqCode::kCompareNotEqual: {
        if (low != 0) {
            status.log(vqMsg::kCompareWithModifier);
            return;
        }
        static const uint32_t add[6] = {4, 5, 8, 9, 7, 6};  // <, >, <=, >=, =, <>
        // Comparison codes lie 0x100 apart, so the shift turns the distance from kCompareLess into
        // a table index. A "<=" has index 2 and adds 8, or 24 inside a parenthesis.
        code += add[(modifier - vqCode::kCompareLess) >> 8] + (paren ? 16 : 0);
        break;
    }
    case 0:
        if (paren) code += 16;
        constantCheck();
        break;
    case 1:
        if (low != 0) status.log(vqMsg::kSecondModifier, "N");
        else code += 17;
        constantCheck();
        break;
    case 2:
        if (low != 0) status.log(vqMsg::kSecondModifier, "F");
        else code += 18;
        break;
    case 3:
        if (low != 0) status.log(vqMsg::kSecondModifier, "R");
        else code += 19;
        break;
    default: errorLog(666); break;
    }
    uint32_t family = code & vqCode::kFamilyMask;
    low = code & 0xFF;
    // What each family tolerates in the low byte: ST takes 0 or 1, LD takes anything without the
    // parenthesis bit, so comparisons pass, and XOR takes 0 to 3, which shuts out both comparisons
    // and parentheses.
    if (family == vqCode::kSt && (low & ~1u)) status.log(vqMsg::kParenWithSt);
    else if (family == vqCode::kLd && (low & 0xF0)) status.log(vqMsg::kParenWithLd);
    else if (family == vqCode::kXor && low >= 4) status.log(vqMsg::kParenWithXor);
}

// The argument is not used: the message follows from the instruction already stored in the line,
// so a syntax error is reported in terms of what was being written. Opcodes without a case get the
// general message.
void vqLineBuilder::errorLog(long)
{
    unsigned long opcode = line ? (line->instruc & vqCode::kFamilyMask) : 0;
    long id = vqMsg::kBadInstruction;
    switch (opcode) {
    case vqCode::kLd: id = vqMsg::kSyntaxLd; break;
    case vqCode::kAnd: id = vqMsg::kSyntaxAnd; break;
    case vqCode::kOr: id = vqMsg::kSyntaxOr; break;
    case vqCode::kSt: id = vqMsg::kSyntaxSt; break;
    case vqCode::kXor: id = vqMsg::kSyntaxXor; break;
    case vqCode::kSubroutineLabel:
    case vqCode::kSubroutineCall: id = vqMsg::kSyntaxSubroutine; break;
    case vqCode::kLabel:
    case vqCode::kJmp: id = vqMsg::kSyntaxLabel; break;
    case vqCode::kAssign: id = vqMsg::kSyntaxAssign; break;
    case vqCode::kAdd:
    case vqCode::kSub:
    case vqCode::kMul:
    case vqCode::kDiv: id = vqMsg::kSyntaxArithmetic; break;
    case vqCode::kSqrt: id = vqMsg::kSyntaxSqrt; break;
    case vqCode::kInc:
    case vqCode::kDec: id = vqMsg::kSyntaxIncDec; break;
    case vqCode::kWordAnd:
    case vqCode::kWordOr:
    case vqCode::kWordXor: id = vqMsg::kSyntaxWordLogic; break;
    case vqCode::kWordNot: id = vqMsg::kSyntaxNot; break;
    case vqCode::kShl:
    case vqCode::kShr:
    case vqCode::kRol:
    case vqCode::kRor: id = vqMsg::kSyntaxShift; break;
    case vqCode::kBti:
    case vqCode::kItb: id = vqMsg::kSyntaxConversion; break;
    case vqCode::kBlk: id = vqMsg::kSyntaxBlk; break;
    default: break;
    }
    status.log(id);
}

// Caches answers for texts starting with '%', including "not found"; symbols go to the object list
// each time because they can be redefined.
vqLineBuilder::AddressInfo vqLineBuilder::lookUpAddress(const char* text)
{
    AddressInfo info;
    if (!objects || !text) return info;
    bool cacheable = text[0] == '%';
    if (cacheable) {
        auto hit = addressCache.find(text);
        if (hit != addressCache.end()) return hit->second;
    }
    vqReference ref;
    vqStatus st = objects->getReference(vqString(text), ref, 1, 1);
    info.found = st;
    info.attr = ref.getAttrType();
    info.x = ref.getXAddr();
    info.y = ref.getYAddr();
    ref.getTrueRangeForValue(info.low, info.high);
    if (cacheable) {
        // Dropping the whole cache bounds its size without tracking age; the entries are just
        // looked up again.
        if (addressCache.size() >= 4096) addressCache.clear();
        addressCache.emplace(text, info);
    }
    return info;
}

// Remembers type and length for the pair checks that checkType makes at operand 2. It must
// therefore run before checkType for the same operand; a third operand is not recorded.
void vqLineBuilder::keep(int k, int attributeType, int length)
{
    if (k == 1) {
        attr1 = attributeType;
        length1 = length;
    } else if (k == 2) {
        attr2 = attributeType;
        length2 = length;
    }
}

// Goes through the stored operands in order, which matters because the checks at operand 2 use
// what was kept for operand 1. An error in one operand does not stop the loop, so the others are
// reported as well.
void vqLineBuilder::validateOperands()
{
    int count = line->numOperands();
    unsigned long code = line->instruc;
    for (int k = 1; k <= count; ++k) {
        int t = line->opType(k);
        vqString text(line->field(k));
        vqString index(line->field(k + 3));
        switch (t) {
        case opDecimal:
        case opHex:
        case opBitString:
            // Maps the constant kinds to their attribute types: decimal 0 to 127, hexadecimal 1 to
            // 126, bit string 2 to 125.
            keep(k, 127 - t, -1);
            checkType(k, text, index, 127 - t);
            checkRange(text, t);
            break;
        case opObject: {
            AddressInfo f = lookUpAddress(text);
            bool tableOk = true;
            // These two instructions accept certain address ranges only, and an address outside
            // them is reported like an unknown object. Address 240 is refused for kPid, which
            // stops at 232 and resumes at 256, but accepted for kFc2.
            if (f.found && (code & vqCode::kFamilyMask) == vqCode::kPid)
                tableOk = (f.x >= 16 && f.x <= 232) || (f.x >= 256 && f.x <= 488);
            else if (f.found && (code & vqCode::kFamilyMask) == vqCode::kFc2)
                tableOk = (f.x >= 0 && f.x <= 12) || (f.x >= 16 && f.x <= 252) || (f.x >= 256 && f.x <= 508);
            if (!f.found || !tableOk) {
                status.log(vqMsg::kUnknownObject, text);
                break;
            }
            keep(k, f.attr, f.attr >= 101 && f.attr <= 108 ? f.y : -1);
            checkType(k, text, index, f.attr);
            break;
        }
        case opSymbol: {
            // Starts as unknown, so that a symbol that stays unresolved switches off the
            // assignment check instead of failing it.
            keep(k, 0, -1);
            vqReference ref;
            Found f = lookUp(objects, text, &ref);
            if (!f.found) {
                line->info |= vqInfo::kUnresolved;
                // An unknown symbol is entered in the object list; one that is found but has no
                // address yet is already there and is merely reported.
                if (objects) objects->add(ref);
                status.log(vqMsg::kUnresolvedSymbol, text);
                break;
            }
            if (f.resolved.length() == 0) {
                line->info |= vqInfo::kUnresolved;
                status.log(vqMsg::kUnresolvedSymbol, text);
                break;
            }
            // The symbol is replaced by its address and the type bits change from opSymbol to
            // opObject, so a later check of this line takes the address branch.
            if (!storeField(k, f.resolved)) break;
            int shift = 3 * k - 1;
            line->info = (line->info & ~(7u << shift)) | (uint32_t(opObject) << shift);
            keep(k, f.attr, f.attr >= 101 && f.attr <= 108 ? f.y : -1);
            checkType(k, f.resolved, index, f.attr);
            break;
        }
        case opIndexed: {
            keep(k, attrIndexed, -1);
            bool logged5019 = false;
            for (int part = 0; part < 2; ++part) {
                // p is a reference, so replacing it below also changes what checkType receives
                // after the loop: the address, not the symbol. Base is handled first, then index.
                vqString& p = part == 0 ? text : index;
                vqReference ref;
                Found f = lookUp(objects, p, &ref);
                if (p[0] == '%') {
                    if (!f.found) status.log(vqMsg::kUnknownObject, p);
                    continue;
                }
                if (!f.found || f.resolved.length() == 0) {
                    line->info |= vqInfo::kUnresolved;
                    if (!f.found && objects) objects->add(ref);
                    status.log(vqMsg::kUnresolvedSymbol, p);
                    continue;
                }
                vqString address = f.resolved;
                if (!storeField(part == 0 ? k : k + 3, address)) continue;
                p = address;
                // A symbol used as base or index must have type 83 or 89. The flag limits this
                // message to one per operand, even when both parts are wrong.
                if (f.attr != 83 && f.attr != 89 && (part == 0 || !logged5019)) {
                    status.log(vqMsg::kBadIndexedWord);
                    logged5019 = true;
                }
            }
            checkType(k, text, index, attrIndexed);
            break;
        }
        case opWord:
            keep(k, attrWord, -1);
            checkType(k, text, index, attrWord);
            break;
        default: status.log(2009); break;
        }
    }
}

// Converts the constant by its kind and tests it against the limits of the instruction. The
// branches go by opcode byte, and instructions without one of their own get the signed 16-bit
// range.
void vqLineBuilder::checkRange(const char* text, unsigned long kind)
{
    long v = kind == 0 ? leadingDecimal(text) : kind == 1 ? aHtol(text) : aBtol(text);
    unsigned long code = line->instruc;
    unsigned long op = (code >> 8) & 0xFF;
    unsigned long nibble = code & 0xF;
    // A comparison in the low nibble turns a bit instruction into one on words, so its constant
    // skips the 0 or 1 rule and falls through to the 16-bit range.
    bool compare = nibble >= 4 && nibble <= 9;
    if ((op == 0x01 || op == 0x02 || op == 0x03 || op == 0x05) && !compare) {
        if (code == (vqCode::kLd | vqCode::kNegated)) status.log(vqMsg::kConstantWithLdn);
        else if (v != 0 && v != 1) status.log(vqMsg::kBitConstantNotBoolean);
    } else if (op >= 0x1F && op <= 0x22) {
        if (v < 1 || v > 16) status.log(vqMsg::kShiftCountRange);
    } else if ((op >= 0x2A && op <= 0x2C) || op == 0x0D) {
        if (v < 0 || v > 15) status.log(vqMsg::kLabelRange);
    } else if (op == 0x2E || op == 0x0C) {
        if (v < 0 || v > 15) status.log(vqMsg::kSubroutineRange);
    } else if (op >= 0x38 && op <= 0x3B) {
        if (v < 1 || v > 62) status.log(vqMsg::kGrafcetStepRange);
    } else if (op == 0x12) {
        // The destination's own limits apply only while the line has no error; after one, field 1
        // may not name a usable object and the wide test below takes over. There 65535 passes and
        // 70000 is refused.
        AddressInfo f = status ? lookUpAddress(line->field(1)) : AddressInfo{};
        if (f.found) {
            if (v < f.low || v > f.high) status.log(vqMsg::kAssignedValueRange, line->field(1), f.low, f.high);
        } else if (v < -32768 || v > 65535) {
            // No destination known yet: a number that none could hold is refused now, not kept
            // as the reader's cut value until the symbol resolves.
            status.log(vqMsg::kConstantOutOfRange);
        }
    } else if (v < -32768 || v > 32767) {
        status.log(vqMsg::kConstantOutOfRange);
    }
}

// Checks one operand's type against the row for the instruction, then the rules on version,
// modifier and operand pairs. These later rules run even after a type message, so one operand can
// yield several.
void vqLineBuilder::checkType(int k, const char* text, const char* index, unsigned long a)
{
    if (k < 1 || k > 3) return;
    unsigned long code = line->instruc;
    int row = int((code >> 8) & 0xFF);
    int modifier = int(code & 0x1F);
    if (row == 0x01 || row == 0x02 || row == 0x03 || row == 0x05) {
        int nibble = modifier & 0xF;
        // The same opcode takes other operands with a modifier: F and R lead to the edge row,
        // comparisons to the word row. An AND with low byte 0x14, "<" in a parenthesis, has nibble
        // 4 and is checked as row 0x47.
        if (nibble == 2 || nibble == 3) row = 0x48;
        else if (nibble >= 4 && nibble <= 9) row = 0x47;
    }
    const Allowed& al = allowed();
    if (row == 0x48 && a == 78) {
        AddressInfo f = lookUpAddress(text);
        if (f.x > 31) status.log(vqMsg::kEdgeNotAllowed, k, text);
    }
    if (!inSet(al.rows[row][k - 1], a)) {
        if (row == 0x48) {
            status.log(vqMsg::kEdgeNotAllowed);
        } else if (!index || !*index) {
            Found f = lookUp(objects, text);
            if (f.symbol.length() == 0) status.log(vqMsg::kAddressNotAllowed, text);
            else
                // The address first, as the message reads.
                status.log(vqMsg::kSymbolAddressNotAllowed, text, f.symbol);
        } else if (text[0] == '%' || index[0] == '%') {
            Found fb = lookUp(objects, text);
            Found fi = lookUp(objects, index);
            if (fb.symbol.length() == 0 && fi.symbol.length() == 0) {
                status.log(vqMsg::kIndexedAddressNotAllowed, text, index);
            } else {
                vqString sb = fb.symbol.length() ? fb.symbol : vqString(text);
                vqString si = fi.symbol.length() ? fi.symbol : vqString(index);
                status.log(vqMsg::kIndexedSymbolAddressNotAllowed, text, index, sb, si);
            }
        }
    }
    if (version == 0 && inSet(al.versionSet, a)) status.log(vqMsg::kNotInThisVersion, k);
    if (a == 105 || a == 109) status.log(vqMsg::kNotInThisVersion, k);
    if (a == 92 && (code & 0xFF) != 0) status.log(vqMsg::kModifierOnSc);
    if (k == 2) {
        // A length of -1 means the operand has none to compare, as with constants and single
        // words, so two lengths must be known before they can disagree.
        if (length1 != -1 && length2 != -1 && a >= 101 && a <= 108 && length1 != length2)
            status.log(vqMsg::kLengthMismatch);
        if ((code & vqCode::kFamilyMask) == vqCode::kAssign && attr1 != 0 && attr2 != 0 &&
            !al.assignmentAllowed(attr1, attr2))
            status.log(vqMsg::kSourceKindNotAccepted, line->field(1), line->field(2));
    }
}

// Adds up the bits from the right and stops at '#', so "2#101" gives 1 + 4 = 5. The limit of 30
// characters keeps the weight at 2^30 or less, which fits a 32-bit long; longer texts return a
// number beyond the 16-bit range so that checkRange refuses them.
long vqLineBuilder::aBtol(const char* text)
{
    if (!text) return 0;
    int n = int(std::strlen(text));
    if (n > 30) return 999999;
    long value = 0, weight = 1;
    for (int i = n - 1; i >= 0 && text[i] != '#'; --i) {
        if (text[i] == '1') value += weight;
        weight *= 2;
    }
    return value;
}

// Reads up to four digits from the right, stopping at '#': "16#FF" gives 15 + 240 = 255. A fifth
// digit or an over-long text returns 99999, outside the 16-bit range. Lower-case letters count as
// 0.
long vqLineBuilder::aHtol(const char* text)
{
    if (!text) return 0;
    int n = int(std::strlen(text));
    if (n > 12) return 99999;
    long value = 0;
    int position = 0;
    for (int i = n - 1; i >= 0 && text[i] != '#'; --i, ++position) {
        if (position >= 4) return 99999;
        char c = text[i];
        int digit = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : 0;
        value |= long(digit) << (4 * position);
    }
    // Four digits are taken as a signed 16-bit pattern, so 16#8000 becomes -32768 and 16#FFFF
    // becomes -1, and both pass the signed range test in checkRange.
    return long(int16_t(uint16_t(value)));
}
