/*
 * Turns one stored instruction line into its source text and lays that text out for printing. The
 * instruction code selects a mnemonic or a bracketed block form in buildText, which fetches the
 * operands through addOperand and the contact, comparison and parenthesis variants through
 * addModifier. With symbolic set, addresses are replaced by names found through objList. The text
 * method adds the comment at a fixed column, while print also breaks long instructions and wraps
 * long comments. Building appends to the caller's string in places, so buildText expects an empty
 * one. The widths and the result buffer of op are static and shared by all lines.
 */
#include "model/program/vqLine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "model/program/vqILCodes.h"
#include "model/program/vqLineInfo.h"
#include "model/program/vqPLCObjectList.h"
#include "model/program/vqReference.h"

// Width beyond which print has an instruction broken up. The wrapping of comments and the tests on
// long indexed operands use their own constant 70, so changing this value does not move them.
int vqLine::printColumns = 70;
int vqLine::lineIndent = 5;
// Holds the last symbolic result of op. The next symbolic call overwrites it, even when made on
// another line object.
char vqLine::buffer[vqLine::kBufferSize] = {};

namespace {

// In the order of the comparison modifiers, which start at 4 for the plain form and at 20 for the
// form with a parenthesis. Modifiers 7 and 23 both give entry 3, the equals sign.
const char* const kCompare[6] = {" < ", " > ", " <> ", " = ", " <= ", " >= "};

// Only ever lengthens: text already at or past the column is left as it is.
void pad(vqString& out, int column)
{
    while (out.length() < column) out.addChar(' ');
}

vqString blanks(int n)
{
    vqString s;
    for (int i = 0; i < n; ++i) s.addChar(' ');
    return s;
}

}  // namespace

vqLine::vqLine() = default;

vqLine::vqLine(const vqLine& other) : vqDBLine(other), objList(other.objList) {}

vqLine& vqLine::operator=(const vqLine& other)
{
    if (this != &other) {
        copyFields(other);
        objList = other.objList;
    }
    return *this;
}

vqLine::~vqLine() = default;

// An empty result means that there is no name to show: no object list, no address or no symbol
// found. Callers then keep the address itself.
vqString vqLine::symbolOf(const char* address) const
{
    vqString symbol;
    if (!objList || !address || !*address) return symbol;
    vqReference ref;
    objList->getReference(vqString(address), ref, 1, 1);
    ref.getSymbolic(symbol);
    return symbol;
}

char* vqLine::op(unsigned long i, unsigned char symbolic)
{
    // Numbers 1 to 3 are the operands and 4 to 6 their index parts, the pairing that addOperand
    // uses.
    if (i < 1 || i > 6) return buffer;
    if (!symbolic) return const_cast<char*>(field(int(i)));
    vqString symbol = symbolOf(field(int(i)));
    const char* shown = symbol.length() > 0 ? symbol.charText() : field(int(i));
    // The symbol is a local string that ends with this call, so the text is copied out. strncpy
    // writes no terminator when the source fills the space, hence the explicit zero.
    std::strncpy(buffer, shown, kBufferSize - 1);
    buffer[kBufferSize - 1] = 0;
    return buffer;
}

void vqLine::setOp(int i, vqString& value) { setField(i, value); }

// Appends operand i as it is written in the source. Type 2 is held in decimal and shown after 2#,
// type 3 may be replaced by its symbol, type 5 is an indexed address and type 7 shows nothing. For
// type 5 with %MW10 in field 1 and %MW2 in field 4, operand 1 reads %MW10[%MW2].
void vqLine::addOperand(vqString& out, int i, unsigned char symbolic)
{
    if (numOperands() == 0 || i < 1 || i > 3) return;
    int t = opType(i);
    vqString a(field(i));
    vqString b(field(i + 3));
    if (t == 2) {
        out += "2#";
        long v = std::atol(a);
        a = "";
        a.addNum(v, 2);
    }
    if (symbolic && t == 3) {
        vqString s = symbolOf(a);
        if (s.length() > 0) a = s;
    } else if (symbolic && t == 5) {
        // The base and the index are looked up separately, and only where they begin with a
        // percent sign, so an index that is a plain number stays as it is.
        if (a[0] == '%') {
            vqString s = symbolOf(a);
            if (s.length() > 0) a = s;
        }
        if (b[0] == '%') {
            vqString s = symbolOf(b);
            if (s.length() > 0) b = s;
        }
    }
    if (t == 5) {
        out += a;
        out += "[";
        out += b;
        out += "]";
    } else if (t != 7) {
        out += a;
    }
}

// Appends what follows the mnemonic, chosen by the low five bits of the code: 0 to 3 plain or with
// N, F or R, 4 to 9 a comparison, 16 to 19 an opening parenthesis, 20 to 25 a parenthesis with a
// comparison. The blanks depend on the mnemonic already standing in the string.
void vqLine::addModifier(vqString& out, unsigned char symbolic, unsigned char bodyOnly)
{
    int modifier = int(instruc & 0x1F);
    unsigned long opcode = instruc & vqCode::kFamilyMask;
    if (modifier <= 3) {
        static const char* const texts[4] = {"   ", "N  ", "F  ", "R  "};
        out += texts[modifier];
        // Brings two-letter mnemonics level with AND: LD and three characters make 5, so one more
        // blank starts the operand after six characters, as it does for AND.
        if (out.length() == 5) out.addChar(' ');
        addOperand(out, 1, symbolic);
    } else if (modifier <= 9) {
        if (!bodyOnly) {
            // For LD and OR the extra blank puts the bracket after six characters, where AND has
            // it without one.
            if (opcode != vqCode::kAnd) out.addChar(' ');
            out += "   [ ";
        }
        addOperand(out, 1, symbolic);
        out += kCompare[modifier - 4];
        addOperand(out, 2, symbolic);
        if (!bodyOnly) out += " ]";
    } else if (modifier >= 16 && modifier <= 19) {
        static const char* const texts[4] = {"(  ", "(N ", "(F ", "(R "};
        out += texts[modifier - 16];
        if (opcode == vqCode::kOr) out.addChar(' ');
        addOperand(out, 1, symbolic);
    } else if (modifier >= 20 && modifier <= 25) {
        // OR has one letter fewer than AND, so its text carries one blank more and both brackets
        // line up.
        if (!bodyOnly) out += opcode == vqCode::kOr ? "(   [ " : "(  [ ";
        addOperand(out, 1, symbolic);
        out += kCompare[modifier - 20];
        addOperand(out, 2, symbolic);
        if (!bodyOnly) out += " ]";
    }
    // 10-15 and above 25 are not used: the mnemonic stands alone.
}

void vqLine::buildText(vqString& out, unsigned char symbolic, unsigned char bodyOnly)
{
    // The low five bits are the modifier and are cleared, so the variants of an instruction meet
    // in one case. Cases that return have finished the text; those that break have filled the body
    // of a block, which gets its brackets at the end.
    unsigned long code = instruc & ~0x1FUL;
    vqString body;  // body of a block form
    bool block = false;
    // The gap fills the mnemonic up to six characters. Without an operand the gap is left out too,
    // and the mnemonic stands alone.
    auto withOperand = [&](const char* mnemonic, const char* gap) {
        out = mnemonic;
        if (numOperands() > 0) {
            out += gap;
            addOperand(out, 1, symbolic);
        }
    };
    // Operand 1 is the target and stands before the operator text. The middle text separates
    // operands 2 and 3, and the tail closes a function call. With operands A, B and 3, kAdd gives
    // A := B + 3 and kShl gives A := SHL( B, 3 ).
    auto blockForm = [&](const char* opText, const char* middle, const char* tail, int operands) {
        block = true;
        addOperand(body, 1, symbolic);
        body += opText;
        if (operands >= 2) addOperand(body, 2, symbolic);
        if (middle) {
            body += middle;
            if (operands >= 3) addOperand(body, 3, symbolic);
        }
        if (tail) body += tail;
    };
    auto prefixBlock = [&](const char* mnemonic) {
        block = true;
        body = mnemonic;
        addOperand(body, 1, symbolic);
    };
    switch (code) {
    case vqCode::kLd:
    case vqCode::kAnd:
    case vqCode::kOr:
        // For these three the body is the operand or the comparison, so the mnemonic is left out;
        // kSt and kXor keep theirs in either mode.
        if (bodyOnly) {
            addModifier(out, symbolic, bodyOnly);
        } else {
            out = code == vqCode::kLd ? "LD" : code == vqCode::kAnd ? "AND" : "OR";
            addModifier(out, symbolic, bodyOnly);
        }
        return;
    case vqCode::kSt:
        out = "ST";
        addModifier(out, symbolic, bodyOnly);
        return;
    case vqCode::kXor:
        out = "XOR";
        addModifier(out, symbolic, bodyOnly);
        return;
    case vqCode::kNot: out = "N"; return;
    case vqCode::kReset: withOperand("R", "     "); return;
    case vqCode::kSet: withOperand("S", "     "); return;
    case vqCode::kMps: out = "MPS"; return;
    case vqCode::kMpp: out = "MPP"; return;
    case vqCode::kMrd: out = "MRD"; return;
    case vqCode::kSubroutineLabel:
        out = "SR";
        addOperand(out, 1, symbolic);
        out += ":";
        return;
    case vqCode::kLabel:
        out = "%L";
        addOperand(out, 1, symbolic);
        out += ":";
        return;
    case vqCode::kEmptyLine:
    // A comment line has no instruction text; text and print add the comment itself.
    case vqCode::kCommentLine: out = ""; return;
    case vqCode::kCloseParen: out = ")"; return;
    case vqCode::kAssign: blockForm(" := ", nullptr, nullptr, 2); break;
    case vqCode::kAdd: blockForm(" := ", " + ", nullptr, 3); break;
    case vqCode::kSub: blockForm(" := ", " - ", nullptr, 3); break;
    case vqCode::kMul: blockForm(" := ", " * ", nullptr, 3); break;
    case vqCode::kDiv: blockForm(" := ", " / ", nullptr, 3); break;
    case vqCode::kRem: blockForm(" := ", " REM ", nullptr, 3); break;
    case vqCode::kSqrt: blockForm(" := SQRT( ", nullptr, " )", 2); break;
    case vqCode::kInc: prefixBlock("INC "); break;
    case vqCode::kDec: prefixBlock("DEC "); break;
    case vqCode::kWordAnd: blockForm(" := ", " AND ", nullptr, 3); break;
    case vqCode::kWordOr: blockForm(" := ", " OR ", nullptr, 3); break;
    case vqCode::kWordXor: blockForm(" := ", " XOR ", nullptr, 3); break;
    case vqCode::kWordNot: blockForm(" := NOT( ", nullptr, " )", 2); break;
    case vqCode::kShl: blockForm(" := SHL( ", ", ", " )", 3); break;
    case vqCode::kShr: blockForm(" := SHR( ", ", ", " )", 3); break;
    case vqCode::kRol: blockForm(" := ROL( ", ", ", " )", 3); break;
    case vqCode::kRor: blockForm(" := ROR( ", ", ", " )", 3); break;
    case vqCode::kBti: blockForm(" := BTI( ", nullptr, " )", 2); break;
    case vqCode::kItb: blockForm(" := ITB( ", nullptr, " )", 2); break;
    case vqCode::kSti: blockForm(" := STI( ", nullptr, " )", 2); break;
    case vqCode::kIts: blockForm(" := ITS( ", nullptr, " )", 2); break;
    case vqCode::kEnd: out = "END"; return;
    case vqCode::kEndc: out = "ENDC"; return;
    case vqCode::kEndcn: out = "ENDCN"; return;
    case vqCode::kJmp:
        // The operand follows %L directly, so operand 5 gives %L5, the form in which kLabel writes
        // the label itself.
        out = "JMP   %L";
        addOperand(out, 1, symbolic);
        return;
    case vqCode::kJmpc:
        out = "JMPC  %L";
        addOperand(out, 1, symbolic);
        return;
    case vqCode::kJmpcn:
        out = "JMPCN %L";
        addOperand(out, 1, symbolic);
        return;
    case vqCode::kRet: out = "RET"; return;
    case vqCode::kSubroutineCall:
        out = "SR";
        addOperand(out, 1, symbolic);
        return;
    case vqCode::kNop: out = "NOP"; return;
    case vqCode::kRead: prefixBlock("READ "); break;
    case vqCode::kExch: prefixBlock("EXCH "); break;
    case vqCode::kFunc: prefixBlock("FUNC "); break;
    case vqCode::kWrtc:
        out = "[ WRTC ";
        addOperand(out, 1, symbolic);
        out += " ]";
        return;
    case vqCode::kPtc:
        out = "[ PTC ";
        addOperand(out, 1, symbolic);
        out += " ]";
        return;
    case vqCode::kDelta:
        out = "[ ";
        addOperand(out, 1, symbolic);
        out += " := DELTA( ";
        addOperand(out, 2, symbolic);
        out += ", ";
        addOperand(out, 3, symbolic);
        out += " ) ]";
        return;
    case vqCode::kGrafcetPost: out = "=*= POST"; return;
    case vqCode::kGrafcetJump: out = "#"; return;
    case vqCode::kGrafcetStep:
        out = "-*- ";
        addOperand(out, 1, symbolic);
        return;
    case vqCode::kGrafcetInitialStep:
        out = "=*= ";
        addOperand(out, 1, symbolic);
        return;
    case vqCode::kGrafcetJumpTo:
        out = "# ";
        addOperand(out, 1, symbolic);
        return;
    case vqCode::kGrafcetDeactivate:
        out = "#D ";
        addOperand(out, 1, symbolic);
        return;
    case vqCode::kBlk:
        out = "BLK   ";
        addOperand(out, 1, symbolic);
        return;
    case vqCode::kOutBlk: out = "OUT_BLK"; return;
    case vqCode::kEndBlk: out = "END_BLK"; return;
    case vqCode::kIn: withOperand("IN", "    "); return;
    case vqCode::kUp: withOperand("U", "     "); return;
    case vqCode::kCountUp: withOperand("CU", "    "); return;
    case vqCode::kCountDown: withOperand("CD", "    "); return;
    case vqCode::kInput: withOperand("I", "     "); return;
    case vqCode::kOutput: withOperand("O", "     "); return;
    case vqCode::kMcr: out = "MCR"; return;
    case vqCode::kMcs: out = "MCS"; return;
    case vqCode::kPid: prefixBlock("PID "); break;
    case vqCode::kFc2: prefixBlock("FC2 "); break;
    // A code without a case is shown by its stored comment text.
    default: out = commentText; return;
    }
    if (block) {
        if (bodyOnly) {
            out += body;
        } else {
            out = "[ ";
            out += body;
            out += " ]";
        }
    }
}

void vqLine::text(vqString& out, unsigned char symbolic, unsigned char withComment, unsigned char bodyOnly)
{
    buildText(out, symbolic, bodyOnly);
    if (instruc != 0 && (info & vqInfo::kComment) && withComment) {
        // A comment line starts with its comment at once. Elsewhere the comment begins at column
        // 25, or one blank after an instruction that already reaches that far: after 11 characters
        // it is padded to 25, after 30 it starts at 31.
        if (instruc == vqCode::kCommentLine) {
            out += commentText;
        } else {
            out.addChar(' ');
            pad(out, 25);
            out += commentText;
        }
    }
}

void vqLine::breakUpInstruc(vqString& out, unsigned char symbolic, unsigned char full)
{
    (void)full;
    // Points into the string of the caller, so that string must stay unchanged until the last
    // break position has been found.
    const char* s = out;
    int len = out.length();
    // The search starts one past the given position, so -1 covers the whole text. The result is -1
    // when the character is not found.
    auto find = [&](char c, int after) -> int {
        for (int p = after + 1; p < len; ++p)
            if (s[p] == c) return p;
        return -1;
    };
    // Measures the operand as it was printed, so symbolic must have the value that was used to
    // build the text.
    auto renderedLength = [&](int i) {
        vqString r;
        addOperand(r, i, symbolic);
        return r.length();
    };
    std::vector<int> breaks;
    unsigned long code = instruc & ~0xFFUL;
    switch (code) {
    case vqCode::kLd:
    case vqCode::kAnd:
    case vqCode::kOr: {
        // The order matters: an equals sign is the last character of <= and >=, and > is the last
        // of <>. Two further on, past the blank, the second operand begins. In A <= B the sign is
        // at 3 and the break at 5, just before B.
        int p = find('=', 0);
        if (p < 0) p = find('>', 0);
        if (p < 0) p = find('<', 0);
        if (p < 0) break;
        breaks.push_back(p + 2);
        // An indexed operand that is still too long for a line of its own is broken again before
        // its index bracket.
        if (opType(2) == 5 && 7 + renderedLength(2) > 70) {
            int q = find('[', p + 2);
            if (q >= 0) breaks.push_back(q);
        }
        break;
    }
    case vqCode::kAssign: {
        if (opType(1) == 5 && 10 + renderedLength(1) > 70) {
            // Starting past position 5 skips the bracket that opens the block, so the one found
            // belongs to the index of operand 1.
            int q = find('[', 5);
            if (q >= 0) breaks.push_back(q);
        }
        int p = find('=', -1);
        if (p >= 0) {
            breaks.push_back(p + 2);
            if (opType(2) == 5 && 10 + renderedLength(2) > 70) {
                int q = find('[', p);
                if (q >= 0) breaks.push_back(q);
            }
        }
        break;
    }
    case vqCode::kAdd:
    case vqCode::kSub:
    case vqCode::kMul:
    case vqCode::kDiv:
    case vqCode::kRem:
    case vqCode::kWordAnd:
    case vqCode::kWordOr:
    case vqCode::kWordXor: {
        int p = find('=', -1);
        if (p >= 0) {
            // In [ A := B + C ] the equals sign is at 5, so the first break is at 7, before B. The
            // search then starts at 7 plus the length of B, finds the blank at 8 and breaks at 9,
            // before the plus. Going by the length keeps blanks inside a symbol from being taken
            // for the end of the operand.
            breaks.push_back(p + 2);
            // Operand 2 begins after the blank that follows ":=".
            int blank = find(' ', p + 1 + renderedLength(2));
            if (blank >= 0) breaks.push_back(blank + 1);
        }
        break;
    }
    case vqCode::kSqrt:
    case vqCode::kWordNot:
    case vqCode::kShl:
    case vqCode::kShr:
    case vqCode::kRol:
    case vqCode::kRor:
    case vqCode::kBti:
    case vqCode::kItb:
    case vqCode::kSti:
    case vqCode::kIts: {
        int p = find('=', -1);
        // Function forms break only before the function name, so the arguments stay together on
        // the second line.
        if (p >= 0) breaks.push_back(p + 2);
        break;
    }
    default: out = "Internal Print Error"; return;
    }
    // The loop below cuts from left to right and needs the positions in rising order.
    std::sort(breaks.begin(), breaks.end());
    breaks.erase(std::unique(breaks.begin(), breaks.end()), breaks.end());
    vqString broken;
    vqString cut = "\n";
    cut += blanks(lineIndent);
    int from = 0;
    for (int b : breaks) {
        // A position at or before the last cut would give an empty piece.
        if (b <= from || b > len) continue;
        // subString cuts the string in place, so each piece is taken from a fresh copy of the
        // whole text.
        vqString piece(out);
        piece.subString(from, b - from);
        broken += piece;
        broken += cut;
        from = b;
    }
    vqString rest(out);
    rest.subString(from, -1);
    if (from < len) broken += rest;
    out = broken;
}

void vqLine::print(vqString& out, unsigned char symbolic, unsigned char full, unsigned char noComment)
{
    // Built apart from the output so that its length is known before anything is added. The output
    // may already hold text, which counts towards the width.
    vqString t;
    buildText(t, symbolic, full ? 0 : 1);
    if (out.length() + t.length() > printColumns) breakUpInstruc(t, symbolic, full);
    out += t;
    if (!(full && !noComment && (info & vqInfo::kComment))) return;
    vqString indent = blanks(lineIndent);
    // Comment lines and lines with code 0 have nothing in front of the comment, so they start at
    // once and continue at lineIndent. Other comments start and continue at commentColumn.
    if (instruc != vqCode::kCommentLine && instruc != 0) {
        out.addChar(' ');
        pad(out, commentColumn);
        indent = blanks(commentColumn);
    }
    // The comment goes in as text, never as a format.
    vqString rest(commentText);
    // A comment that fits on a line of its own at the indent is never wrapped, even if it runs
    // past the width where it stands.
    if (out.length() + rest.length() > 70 && rest.length() + indent.length() > 70) {
        bool first = true;
        while (rest.length() + indent.length() > 70) {
            // The cut goes to the last blank between bound and hard, or to hard when there is
            // none. With an indent of 30, hard is 38 and bound 26, so a blank is sought from 38
            // down to 27.
            int hard = 70 - indent.length() - 2;
            int bound = 70 - 70 / 5 - indent.length();
            int k = hard;
            while (k > bound && rest[k] != ' ') --k;
            if (k <= bound) k = hard;
            // A wide indent can bring the length to 0 or below; one character is still taken, so
            // that the rest gets shorter.
            if (k < 1) k = 1;
            // The head ends before the blank at the cut, and the blanks there are skipped, so the
            // next line starts with a word.
            vqString head(rest);
            head.subString(0, k);
            out += head;
            out += "\n";
            while (rest[k] == ' ') ++k;
            rest.subString(k, -1);
            out += indent;
            // The first continuation stands at the indent, later ones three further in.
            if (first) {
                indent += "   ";
                first = false;
            }
        }
    }
    out += rest;
}
