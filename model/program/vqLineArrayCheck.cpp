// The program checker: the rules a program must pass before it goes to the controller, and the
// lighter reversibility rules that decide whether a rung can be shown as ladder. Findings go to
// the line array's error log with the line they concern.
#include <cstdlib>
#include <cstring>

#include "model/ladder/vqRungArray.h"
#include "model/program/vqLineInfo.h"
#include "model/ladder/vqRungBuilder.h"
#include "model/program/vqILCodes.h"
#include "model/program/vqLine.h"
#include "model/program/vqLineArray.h"
#include "model/program/vqPLCObjectList.h"
#include "model/program/vqReference.h"

namespace {

// Info bits the checker reads.
constexpr unsigned long kPlainOr = 1ul << 10;
constexpr unsigned long kLabelOperand = 1ul << 11;
constexpr unsigned long kOutBlk = 1ul << 12;
constexpr unsigned long kEndBlk = 1ul << 13;
constexpr unsigned long kBlockElement = 1ul << 14;
constexpr unsigned long kUnresolved = 1ul << 15;
constexpr unsigned long kCompiled = 1ul << 16;
constexpr unsigned long kRet = 1ul << 17;
constexpr unsigned long kCloseParen = 1ul << 18;
constexpr unsigned long kSubroutineLabel = 1ul << 19;
constexpr unsigned long kNoInstruction = vqInfo::kNotController;
constexpr unsigned long kGrafcet = 1ul << 21;
constexpr unsigned long kOpenParen = 1ul << 23;
constexpr unsigned long kHead = vqInfo::kHeadLine;
constexpr unsigned long kIrreversible = 1ul << 25;
constexpr unsigned long kAction = 1ul << 28;
// The top bit is also the upper half of topBits(), so the tests for kContactStart hold for lines
// with top bits 2 and with top bits 3.
constexpr unsigned long kContactStart = 1ul << 31;

constexpr int kLogLimit = vqLineArray::kMaxLoggedErrors;
constexpr int kMaxNesting = 8;
constexpr int kMaxStack = 8;

// Splits the two highest bits off the 32-bit info word as a line class from 0 to 3. The rules
// below take 1 as a BLK line, 2 as a line that starts a contact rung and 3 as a head line, so the
// values are compared whole and not bit by bit.
int topBits(unsigned long info) { return int((info >> 30) & 3); }

// Expects a code already masked by opcode(); a full instruction code with operand bits would not
// match.
bool isStackCode(uint32_t op) { return op == vqCode::kMps || op == vqCode::kMrd || op == vqCode::kMpp; }

// The number in an operand such as "%L3" or "SR12"; -1 without digits.
int trailingNumber(const char* text)
{
    // Steps back from the end over the digits: "%L3" stops at "3" and gives 3, "SR12" gives 12.
    // With no digit at the end p stays on the terminating null, which gives -1, and callers must
    // test for that before they use the number as an index.
    const char* p = text + std::strlen(text);
    while (p > text && p[-1] >= '0' && p[-1] <= '9') --p;
    return *p ? std::atoi(p) : -1;
}

}  // namespace

// One pass of the checker over a line array, used either for the full check (mode 0) or for the
// reversibility check (other modes). The rung rules are shared and mode switches single rules on
// or off. Block and subroutine state lives in the members because a block or subroutine can run
// over several rungs, so rungs must be visited in rising order after resetState(). The checker
// reads the array's private counts and flags as its friend and reports through its log alone.
class vqProgramChecker {
public:
    explicit vqProgramChecker(vqLineArray& lines) : la(lines), ra(*lines.getRA()), rb(*lines.getRB()) {}

    void validateForRun();
    void checkWarnings();
    void programStackCheck();
    void validateRung(int r, int mode, int specialStart);
    void checkMultipleLabels(int withLines);
    void checkReversibilityMultiple(int r1, int r2, int mode, int specialStart);

private:
    // Goes through uint32_t so that an info word with bit 31 set is not sign-extended where long
    // has 64 bits; topBits() and the mask tests then see the same 32 bits on every platform.
    unsigned long info(int line) const { return static_cast<unsigned long>(uint32_t(la.Info(line))); }
    uint32_t code(int line) const { return uint32_t(la.Instruc(line)); }
    uint32_t opcode(int line) const { return code(line) & vqCode::kFamilyMask; }
    // Counts logged errors and not warnings. The rule passes return early once this holds, so a
    // badly broken program stops being checked at 50 errors.
    bool full() const { return la.loggedErrors() >= kLogLimit; }
    // The line or the user rung a message names, as the log shows positions.
    int where(int line) const { return la.errorsAsLines ? la.mapLine(line) : rb.userRung(line); }
    // An empty status writes nothing, so callers collect findings in one status per line and pass
    // it on without testing it. Line -1 is used for findings that belong to no single line.
    void log(int line, vqStatus& s, unsigned char kind)
    {
        if (s.numErrors()) la.LAlog(line, s, kind);
    }
    // What the rung rules find is an error in the full check and a reversibility warning in
    // the reversibility modes.
    static unsigned char findingKind(int mode) { return mode == 0 ? 1 : 2; }
    void resetState();
    void resolveAddrs(int a, int b);
    void openBlockMessage(vqStatus& s) const
    {
        if (la.errorsAsLines) s.log(5102, la.mapLine(openBlockLine));
        else s.log(5177, rb.userRung(openBlockLine));
    }
    void openSubroutineMessage(vqStatus& s) const
    {
        if (la.errorsAsLines) s.log(5103, la.mapLine(openSubroutineLine));
        else s.log(5178, rb.userRung(openSubroutineLine));
    }
    void validateNormalRung(int header, int first, int last, int r, int mode);
    void checkFcnBlkIn(vqStatus& s, unsigned long& last, int line, int attributeType);
    void checkFcnBlkOut(vqStatus& s, int& last, int line, int attributeType);
    int nextInst(int line) const;
    // The info word of the controller line before `line`, OUT_BLK and END_BLK passed over; 0
    // when there is none from `lowest` on.
    unsigned long prevInfo(int line, int lowest) const;
    uint32_t prevOpcode(int line, int lowest) const;
    bool checkReversibility(int r);
    void checkNormalRung(int r, int first, int last);

    vqLineArray& la;
    vqRungArray& ra;
    vqRungBuilder& rb;

    // 0 means no block is open, 1 that BLK was seen and inputs are expected, 2 that OUT_BLK was
    // seen and outputs are expected. END_BLK sets it back to 0.
    int openBlock = 0;
    int openSubroutines = 0;
    // RETs since the last subroutine label. It lets a further RET pass after the first has closed
    // the subroutine, and tells the next label that the one before it was ended.
    int retCount = 0;
    int blockAttrType = 0;
    int lastOutput = 0;
    // Full code of the last accepted input of the open block, 0 before the first one; BLK clears
    // it so that order is judged within one block.
    unsigned long lastInput = 0;
    int openBlockLine = 0;
    int openSubroutineLine = 0;
    // The block position for the ladder rules alone, kept apart from openBlock: 1 after a BLK
    // rung, 2 after OUT_BLK, 0 after END_BLK.
    int blockPart = 0;
};

void vqProgramChecker::resetState()
{
    openBlock = openSubroutines = retCount = blockAttrType = lastOutput = 0;
    lastInput = 0;
    openBlockLine = openSubroutineLine = blockPart = 0;
}

// Recompiles the lines in a..b that are controller lines but not yet compiled and stores the
// result. It runs before the rung rules, which depend on the info bits a compiled line carries.
void vqProgramChecker::resolveAddrs(int a, int b)
{
    // Symbols defined since a line was typed resolve now; this is no edit of the program.
    const unsigned char modified = la.modifiedFlag;
    for (int i = a; i <= b && i <= la.NumLines(); ++i) {
        const unsigned long f = info(i);
        if ((f & kCompiled) || (f & kNoInstruction)) continue;
        vqString text;
        la[i].text(text, 0, 1, 0);
        // The text was copied out first because compiling overwrites the current line that la[i]
        // has just loaded. The status is dropped on purpose: a line that still fails is compiled
        // again, and its error logged, when its rung is checked.
        la.compileAndReplace(i, text, 0, nullptr, nullptr);
    }
    la.modifiedFlag = modified;
}

// The order matters: symbols are resolved first, then the rungs are walked from the lead-in (rung
// 0) upwards so that the open block and subroutine carry over, and only after the last rung can a
// block or subroutine still open be reported as never closed.
void vqProgramChecker::validateForRun()
{
    resetState();
    resolveAddrs(1, la.NumLines());
    // Anything before the first rung that the controller would run cannot start a program.
    const int leadInEnd = ra.NumRungs() >= 1 ? ra.beginHeader(1) - 1 : la.NumLines();
    // Without rungs the whole program is lead-in. Only the first offending line is logged, since
    // the ones after it have the same cause.
    for (int l = 1; l <= leadInEnd; ++l)
        if (!(info(l) & kNoInstruction)) {
            vqStatus s(5088);
            log(l, s, 1);
            break;
        }
    for (int r = 0; r <= ra.NumRungs(); ++r) validateRung(r, 0, 0);
    programStackCheck();
    vqStatus s;
    if (openBlock) openBlockMessage(s);
    if (openSubroutines) openSubroutineMessage(s);
    log(-1, s, 1);
    checkMultipleLabels(1);
}

// Returns the line itself when no controller line follows, so callers must compare the result with
// their argument before they read it as the next instruction. The search runs to the end of the
// program and does not stop at the rung's end.
int vqProgramChecker::nextInst(int line) const
{
    for (int l = line + 1; l <= la.NumLines(); ++l)
        if (!(info(l) & kNoInstruction)) return l;
    return line;
}

unsigned long vqProgramChecker::prevInfo(int line, int lowest) const
{
    for (int l = line - 1; l >= lowest && l >= 1; --l) {
        const unsigned long f = info(l);
        if ((f & kNoInstruction) || (f & (kOutBlk | kEndBlk))) continue;
        return f;
    }
    return 0;
}

// Must skip exactly the same lines as prevInfo(), because the stack rules combine the two answers
// as facts about one line.
uint32_t vqProgramChecker::prevOpcode(int line, int lowest) const
{
    for (int l = line - 1; l >= lowest && l >= 1; --l) {
        const unsigned long f = info(l);
        if ((f & kNoInstruction) || (f & (kOutBlk | kEndBlk))) continue;
        return opcode(l);
    }
    return 0;
}

// Applies the rules that concern a rung as a whole, then hands its lines to validateNormalRung().
// Rung 0 has no rung object and is therefore typed as lead-in without asking the array.
void vqProgramChecker::validateRung(int r, int mode, int specialStart)
{
    if (full() || r < 0 || r > ra.NumRungs()) return;
    const int first = ra.beginLine(r), last = ra.endLine(r);
    const RUNG_TYPE kind = r == 0 ? rungLeadIn : ra[r]->rungType();
    if (kind == rungBlock) {
        const int next = nextInst(first);
        // A block rung must be followed by a controller line that starts a contact rung; a BLK at
        // the very end of the program fails as well, as nextInst() then returns first.
        if (next == first || topBits(info(next)) != 2) {
            vqStatus s(5141);
            log(first, s, findingKind(mode));
        }
    } else if (kind == rungGrafcet && opcode(first) != vqCode::kGrafcetPost && mode == 0) {
        vqStatus s;
        // A Grafcet rung other than POST needs a rung behind it that has no header of its own and
        // is a contact or block rung. The bounds test comes first so that ra[r + 1] is not read
        // past the last rung.
        if (r + 1 > ra.NumRungs() || ra[r + 1]->hasHeader() ||
            (ra[r + 1]->rungType() != rungContact && ra[r + 1]->rungType() != rungBlock))
            s.log(5095);
        if (openBlock) s.log(5093);
        log(first, s, 1);
    }
    // While a special block is checked, only the lines from its start to the rung's end are looked
    // at, and parenthesis messages then name specialStart as the first line.
    if (mode != 0 && specialStart > 0 && kind != rungGrafcet)
        validateNormalRung(specialStart, specialStart, last, r, mode);
    else validateNormalRung(ra.beginHeader(r), first, last, r, mode);
}

// Walks the lines once, keeping the parenthesis depth locally and the block and subroutine state
// in the members. The branches form one chain, so their order decides which rule a line with
// several info bits falls under. The rung is marked validated only when the log has not grown
// during the walk.
void vqProgramChecker::validateNormalRung(int header, int first, int last, int r, int mode)
{
    if (full()) return;
    const int before = la.loggedCount();
    int depth = 0;
    if (header < 1) header = 1;
    if (last > la.NumLines()) last = la.NumLines();
    for (int k = header; k <= last && !full(); ++k) {
        unsigned long f = info(k);
        if (f & kNoInstruction) continue;
        vqStatus s;
        if (mode == 0 && !(f & kCompiled)) {
            vqString text;
            la[k].text(text, 0, 1, 0);
            // Compiled for checking only, so the stored line stays as it is; the compiler's own
            // error is logged at once, apart from the findings in s.
            vqStatus c = la.compileAndReplace(k, text, 1, nullptr, nullptr);
            f = info(k);
            if ((f & kUnresolved) && r >= 0) ra.rungUnresolved(r);
            if (!c) log(k, c, 1);
        }
        // A line that is neither compiled nor waiting for a symbol has no reliable structure bits,
        // so it takes no part in the nesting and block rules.
        if (!(f & (kUnresolved | kCompiled))) continue;
        const uint32_t op = opcode(k);
        // Tested outside the chain below, because a line that opens a parenthesis can also be
        // subject to one of its rules. Eight levels pass; the ninth logs 5011.
        if (f & kOpenParen)
            if (++depth > kMaxNesting) s.log(5011);
        if (f & kCloseParen) {
            // The depth is left negative, so a single surplus ")" gives 5014 here and 5027 at the
            // end of the rung.
            if (--depth < 0) s.log(5014);
        } else if ((f & kRet) && mode == 0) {
            // A RET is refused only when no subroutine is open and none was closed since the last
            // label.
            if (!openSubroutines && !retCount) s.log(5033);
            ++retCount;
            openSubroutines = 0;
            if (depth > 0) s.log(5034);
        } else if (topBits(f) == 1) {  // BLK
            if (mode == 0 && openBlock) {
                // Must come before openBlockLine is overwritten, since the message names the BLK
                // that is still open.
                openBlockMessage(s);
                s.log(5038);
            }
            openBlockLine = k;
            openBlock = 1;
            lastInput = 0;
            lastOutput = 0;
            vqString name(la[k].op(1, 0));
            vqReference ref;
            vqStatus g = la.objectList ? la.objectList->getReference(name, ref, 1, 1) : vqStatus(5075);
            if (g) {
                blockAttrType = ref.getAttrType();
            } else {
                // Type 0 matches no case in the input and output checks, so a block that can't be
                // looked up gives this one error and not a further one for every line in it.
                blockAttrType = 0;
                s.log(5075);
            }
        } else if (f & kOutBlk) {
            // In mode 2 a missing BLK is tolerated and the block counts as being in its output
            // part from here on.
            if (!openBlock && mode <= 1) s.log(5039);
            else openBlock = 2;
        } else if (f & kEndBlk) {
            if (!openBlock && mode <= 1) s.log(5040);
            openBlock = 0;
            blockAttrType = 0;
        } else if ((f & kHead) && mode <= 1) {
            const bool step =
                op == vqCode::kGrafcetPost || op == vqCode::kGrafcetStep || op == vqCode::kGrafcetInitialStep;
            const int next = nextInst(k);
            const int nb = next == k ? 0 : topBits(info(next));
            // A head line must lead to a line that starts a contact rung or to a BLK. Other
            // Grafcet heads than POST, step and initial step are let through.
            if (nb != 2 && nb != 1) {
                if (!(f & kGrafcet)) s.log(5009);
                else if (step) s.log(5095);
            }
            if (openBlock) s.log(step ? 5093 : 5091);
            if (depth > 0) s.log(step ? 5072 : 5007);
            if ((f & kSubroutineLabel) && mode == 0) {
                // A RET since the last label means that subroutine has ended, so both counts
                // restart. For SR1, RET, SR2 nothing is logged; for SR1, SR2 retCount is 0 and
                // openSubroutines 1, so SR1 is reported as open before SR2 takes its place.
                if (retCount) retCount = openSubroutines = 0;
                if (openSubroutines) {
                    vqStatus now;
                    openSubroutineMessage(now);
                    log(k, now, 1);
                    s.log(5031);
                }
                openSubroutineLine = k;
                ++openSubroutines;
            }
        } else if (f & kLabelOperand) {
            const int n = trailingNumber(la[k].op(1, 0));
            if (op == vqCode::kSubroutineCall) {
                // The range is tested before the count is read, which keeps -1 and numbers from 16
                // up away from the array. A count of 0 means the program has no such label.
                if (mode == 0 && (n < 0 || n >= vqLineArray::kLabels || la.subroutines[n] == 0)) s.log(5030, n);
                if (depth > 0) s.log(5134);
                if (openSubroutines) s.log(5031);
            } else if (op == vqCode::kJmp || op == vqCode::kJmpc || op == vqCode::kJmpcn) {
                if (mode == 0 && (n < 0 || n >= vqLineArray::kLabels || la.labels[n] == 0)) s.log(5028, n);
                if (depth > 0) s.log(5029);
            }
        } else if ((!(f & kContactStart) || mode != 0) && (f & kBlockElement) && mode != 2) {
            if (!(f & kAction)) {
                if (!openBlock) s.log(5167);
            } else if (openBlock == 1) {
                checkFcnBlkIn(s, lastInput, k, blockAttrType);
            } else {
                s.log(5080);
            }
        } else if (topBits(f) == 2 && mode == 0) {
            if (f & kBlockElement) {
                if (openBlock == 2) checkFcnBlkOut(s, lastOutput, k, blockAttrType);
                else s.log(5076);
            } else if (openBlock == 2) {
                // After OUT_BLK a rung may start only with an output of the block, not with an
                // ordinary contact.
                s.log(5094);
            }
        }
        log(k, s, findingKind(mode));
    }
    vqStatus s;
    if (depth < 0) s.log(5027, la.mapLine(first));
    if (depth > 0) s.log(5015, la.mapLine(first));
    log(last, s, findingKind(mode));
    if (la.loggedCount() == before && r >= 0) ra.rungValidated(r);
}

// Checks one input line against the block's type. The full instruction code serves as the sort
// key, so the allowed order follows the numeric values of the codes, and renumbering them would
// change which programs pass.
void vqProgramChecker::checkFcnBlkIn(vqStatus& s, unsigned long& last, int line, int type)
{
    using namespace vqCode;
    const unsigned long key = code(line);
    // Allowed inputs and their order: 0 one only, 1 rising, -1 falling.
    auto allowed = [&](std::initializer_list<uint32_t> codes) {
        for (uint32_t c : codes)
            if (c == key) return true;
        return false;
    };
    bool ok;
    int order;
    switch (type) {
    case 110: ok = allowed({kIn}), order = 0; break;
    case 111: ok = allowed({kReset, kSet, kCountUp, kCountDown}), order = 1; break;
    case 112: ok = allowed({kReset, kUp}), order = 1; break;
    case 113: ok = allowed({kReset, kInput, kOutput}), order = 1; break;
    case 114: ok = allowed({kIn}), order = 0; break;
    case 115:
    case 116: ok = allowed({kReset, kCountUp, kCountDown}), order = 1; break;
    case 117: ok = allowed({kReset}), order = 0; break;
    case 118: ok = allowed({kIn, kSet}), order = -1; break;
    case 119: ok = allowed({kIn, kReset}), order = -1; break;
    default: return;
    }
    // A refused input returns before last is set, so it has no influence on the order check of the
    // inputs after it.
    if (!ok) {
        s.log(5081);
        return;
    }
    if (last != 0 && (order == 0 || (order > 0 && key <= last) || (order < 0 && key >= last))) s.log(5082);
    last = key;
}

void vqProgramChecker::checkFcnBlkOut(vqStatus& s, int& last, int line, int type)
{
    vqString name(la[line].op(1, 0));
    static const char* const names[] = {"Q", "E", "D", "F", "TH0", "TH1"};
    // Stands for a name outside the table; it is in none of the allowed lists, so such an output
    // ends in 5077.
    int key = 30000;
    for (int i = 0; i < 6; ++i)
        if (name == names[i]) key = i;
    // A key is the name's position in the table, so the table's order is part of the rule. Type
    // 111 wants rising keys: "D" (2) followed by "E" (1) gives 5079. Type 117 wants falling keys,
    // and there the same pair passes.
    auto allowed = [&](std::initializer_list<int> keys) {
        for (int k : keys)
            if (k == key) return true;
        return false;
    };
    bool ok;
    int order;
    switch (type) {
    case 110: ok = allowed({0}), order = 0; break;
    case 111: ok = allowed({1, 2, 3}), order = 1; break;
    case 112: ok = allowed({3}), order = 0; break;
    case 113: ok = allowed({1, 3}), order = 1; break;
    case 114:
    case 115:
    case 116: s.log(5078); return;
    case 117: ok = allowed({1, 2}), order = -1; break;
    case 118: ok = allowed({3, 4, 5}), order = 1; break;
    case 119: ok = allowed({0, 2}), order = 1; break;
    default: return;
    }
    if (!ok) {
        s.log(5077, name);
        return;
    }
    if (last != 0 && (order == 0 || (order > 0 && key <= last) || (order < 0 && key >= last))) s.log(5079);
    last = key;
}

// Follows MPS and MPP through the whole program without a restart at rung borders, so an
// unbalanced rung also affects the RET and call tests further down. A ninth level is reported once
// only.
void vqProgramChecker::programStackCheck()
{
    if (full()) return;
    int depth = 0;
    bool tooDeep = false;
    const int n = la.NumLines();
    for (int l = 1; l <= n; ++l) {
        if (info(l) & kNoInstruction) continue;
        const uint32_t op = opcode(l);
        vqStatus s;
        if (op == vqCode::kMps) {
            if (++depth > kMaxStack && !tooDeep) {
                tooDeep = true;
                s.log(5035);
            }
        } else if (op == vqCode::kMrd) {
            if (depth == 0) s.log(5036);
        } else if (op == vqCode::kMpp) {
            // The depth may go below zero and stay there: MPS, MPP, MPP logs 5037 on the third
            // line and 5187 at the end of the program.
            if (--depth < 0) s.log(5037);
        } else if (op == vqCode::kRet) {
            if (depth != 0) s.log(5135);
        } else if (op == vqCode::kSubroutineCall) {
            if (depth != 0) s.log(5133);
        }
        log(l, s, 1);
    }
    vqStatus s;
    if (depth > 0) s.log(5186);
    if (depth < 0) s.log(5187);
    log(n, s, 1);
}

// Reports jumps taken while the stack is not empty. They are logged as kind 0 and do not prevent a
// program from being validated, because validate() calls this after it has set the flag.
void vqProgramChecker::checkWarnings()
{
    int depth = 0;
    for (int l = 1; l <= la.NumLines(); ++l) {
        if (info(l) & kNoInstruction) continue;
        const uint32_t op = opcode(l);
        if (op == vqCode::kMps) ++depth;
        else if (op == vqCode::kMpp) --depth;
        else if ((op == vqCode::kJmp || op == vqCode::kJmpc || op == vqCode::kJmpcn) && depth != 0) {
            vqStatus s(5132);
            log(l, s, 0);
        }
    }
}

// Uses the label counts kept by the line array to find duplicates and scans the lines only for a
// number used more than once. Steps and initial steps share one set of numbers, hence the second
// code in the table.
void vqProgramChecker::checkMultipleLabels(int withLines)
{
    if (full()) return;
    struct Kind {
        const int* counts;
        int from, to;
        uint32_t code, code2;
        long many, lineMsg, rungMsg;
    } kinds[] = {
        {la.subroutines, 0, 15, vqCode::kSubroutineLabel, vqCode::kSubroutineLabel, 5109, 5104, 5179},
        {la.labels, 0, 15, vqCode::kLabel, vqCode::kLabel, 5108, 5105, 5180},
        {la.steps, 1, 62, vqCode::kGrafcetStep, vqCode::kGrafcetInitialStep, 5110, 5106, 5181},
    };
    for (const Kind& k : kinds)
        for (int n = k.from; n <= k.to; ++n) {
            if (k.counts[n] <= 1) continue;
            vqStatus s(k.many, n);
            if (withLines)
                for (int l = 1; l <= la.NumLines(); ++l) {
                    const uint32_t op = opcode(l);
                    if ((op != k.code && op != k.code2) || !(info(l) & kCompiled)) continue;
                    if (vqLineArray::labelNumber(la[l]) != n) continue;
                    if (la.errorsAsLines) s.log(k.lineMsg, n, la.mapLine(l));
                    else s.log(k.rungMsg, n, rb.userRung(l));
                }
            log(-1, s, 1);
        }
}

void vqProgramChecker::checkReversibilityMultiple(int r1, int r2, int mode, int specialStart)
{
    // Done once and not per rung, as a block opened in one rung is continued in the following
    // ones.
    resetState();
    for (int r = r1; r <= r2 && r <= ra.NumRungs(); ++r) {
        if (r < 0) continue;
        // Taken before the shared rung rules run, so a finding from them makes the rung
        // irreversible just as one from the ladder rules does.
        const int before = la.loggedCount();
        validateRung(r, mode, specialStart);
        if (r == r2 && openBlock) {
            vqStatus s;
            openBlockMessage(s);
            log(-1, s, findingKind(mode));
        }
        const bool ok = checkReversibility(r);
        ra.rungReversible(r, ok && la.loggedCount() == before ? 1 : 0);
    }
}

// Chooses the ladder rules by the class of the rung's first line. The result comes from the growth
// of the log, because checkNormalRung() writes its findings there and returns nothing.
bool vqProgramChecker::checkReversibility(int r)
{
    const int before = la.loggedCount();
    const int b = ra.beginLine(r), e = ra.endLine(r);
    const unsigned long f = r == 0 ? 0 : info(b);
    vqStatus s;
    switch (r == 0 ? 0 : topBits(f)) {
    case 3:
        if (f & kGrafcet) {
            s.log(5309);
        } else if (blockPart) {
            vqString text;
            la[b].text(text, 0, 0, 0);
            s.log(5343, text);
        } else {
            // A head line must stand alone in its rung; the first further controller line is
            // reported and the search ends.
            for (int l = b + 1; l <= e && l <= la.NumLines(); ++l)
                if (!(info(l) & kNoInstruction)) {
                    vqStatus further(5301);
                    log(l, further, 2);
                    break;
                }
        }
        break;
    case 2: checkNormalRung(r, b, e); break;
    case 1: blockPart = 1; break;
    default: s.log(5182); break;
    }
    log(b, s, 2);
    return la.loggedCount() == before;
}

// Checks whether the lines of a contact rung can be drawn as ladder: where stack instructions, ORs
// and actions may stand, and that the rung ends in an action. Depth, stack and action counts start
// afresh for each rung, while blockPart comes from the rungs before it.
void vqProgramChecker::checkNormalRung(int r, int first, int last)
{
    int depth = 0, stack = 0, actions = 0, mcs = 0, jumps = 0;
    bool afterEndBlk = false, xorSeen = false, tooDeep = false;
    int lastInst = first;
    if (last > la.NumLines()) last = la.NumLines();
    for (int k = first; k <= last; ++k) {
        const unsigned long f = info(k);
        if (f & kNoInstruction) continue;
        const uint32_t op = opcode(k);
        // OUT_BLK and END_BLK are left out, so the test for a closing action looks at the last
        // line before them.
        if (!(f & (kOutBlk | kEndBlk))) lastInst = k;
        vqStatus s;
        if (afterEndBlk) s.log(5166);
        const bool paren = f & kOpenParen;
        if (paren) ++depth;
        // The depth has already been raised for this line, so an instruction that itself opens the
        // first parenthesis still counts as standing outside.
        auto outside = [&] { return depth == 0 || (depth == 1 && paren); };
        // MRD and MPP must directly follow an action or another stack instruction. As the search
        // stops at first, one that opens the rung finds 0 and is refused.
        auto prevAllows = [&] {
            const unsigned long p = prevInfo(k, first);
            return (p & kAction) || isStackCode(prevOpcode(k, first));
        };
        if (f & kCloseParen) {
            --depth;
        } else if (!(f & (kUnresolved | kCompiled))) {
            s.log(5138);
        } else if (f & kIrreversible) {
            s.log(5312);
        } else if (op == vqCode::kMps) {
            if (++stack > kMaxStack && !tooDeep) {
                tooDeep = true;
                s.log(5035);
            }
            if (depth > 0) s.log(5302);
        } else if (op == vqCode::kMrd) {
            if (depth > 0) s.log(5302);
            if (!prevAllows()) s.log(5303);
            if (stack == 0) s.log(5036);
        } else if (op == vqCode::kMpp) {
            if (stack == 0) s.log(5037);
            --stack;
            if (depth > 0) s.log(5302);
            if (!prevAllows()) s.log(5303);
        } else if (f & kAction) {
            const bool isMcs = op == vqCode::kMcs;
            const bool isCall = op == vqCode::kSubroutineCall;
            if (depth > 0) s.log(5306);
            if (blockPart == 1 && !(f & kBlockElement)) s.log(5160);
            // MCS must be the only action of its rung: one before it and one after it are both
            // refused.
            if (mcs > 0 || (isMcs && actions > 0)) s.log(5324);
            // Tested before the counter is raised, so the call or JMPC itself passes and only an
            // action after it is reported.
            if (jumps > 0) s.log(5325);
            if (isCall && stack > 0) s.log(5133);
            if (isCall || op == vqCode::kJmpc) ++jumps;
            if (isMcs) ++mcs;
            // Seven actions fit. Testing for equality reports the eighth once and stays silent for
            // the ninth and later ones.
            if (++actions == 8) s.log(5314);
        } else if (f & kPlainOr) {
            if (stack > 0 && outside()) s.log(5307);
            if (actions > 0) s.log(5308);
            if (isStackCode(prevOpcode(k, first))) s.log(5322);
            if ((f & kBlockElement) && !(f & kContactStart)) s.log(5176);
            if (blockPart == 2 && outside()) s.log(5342);
        } else if ((f & kBlockElement) && !(f & kContactStart)) {
            s.log(5176);
        } else if (f & kOutBlk) {
            blockPart = 2;
            const int next = nextInst(k);
            // OUT_BLK must be followed by a line that starts a contact rung or by END_BLK.
            if (next == k || !(topBits(info(next)) == 2 || (info(next) & kEndBlk))) s.log(5344);
        } else if (f & kEndBlk) {
            blockPart = 0;
            afterEndBlk = true;
        } else if (op == vqCode::kXor) {
            xorSeen = true;
        }
        log(k, s, 2);
    }
    vqStatus s;
    if (xorSeen) {
        // The node list is needed only for the XOR test, so it is built just for rungs that
        // contain one, and before xorCheck() is called.
        rb.buildNodeList(r, first, last);
        vqStatus x = rb.xorCheck();
        log(last, x, 2);
    }
    if (stack > 0) s.log(5050, la.mapLine(first));
    if (stack < 0) s.log(5107, la.mapLine(first));
    if (!(info(lastInst) & kAction)) s.log(5310);
    log(last, s, 2);
}

// With keepLog zero the log is cleared and the program checked anew; otherwise nothing is checked
// and the flag is derived from what the log already holds.
vqStatus vqLineArray::validate(int keepLog)
{
    vqProgramChecker checker(*this);
    if (!keepLog) {
        LAlogClear();
        checker.validateForRun();
    }
    // Taken before the warnings are added, so that they don't count against validation. With 3
    // errors and 2 warnings n is 3 and logged is 5, and 5045 reports 3 and 2.
    const int n = logged;
    validatedFlag = n == 0 ? 1 : 0;
    if (!keepLog) checker.checkWarnings();
    vqStatus s;
    if (loggedErrorCount < kMaxLoggedErrors) s.log(5045, n, logged - n);
    else s.log(5192);
    s.log(n > 0 ? 5046 : 5047);
    if (logged > 0) s.log(5147);
    return s;
}

// Starts with a new checker, so no block state is carried over from an earlier call; the log is
// not cleared, and new findings are added to it.
void vqLineArray::checkReversibilityMultiple(int firstRung, int lastRung, int mode, int specialStart)
{
    vqProgramChecker checker(*this);
    checker.checkReversibilityMultiple(firstRung, lastRung, mode, specialStart);
}
