#include "model/program/vqLine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "model/program/vqPLCObjectList.h"
#include "model/program/vqReference.h"

int vqLine::printColumns = 70;
int vqLine::lineIndent = 5;
char vqLine::buffer[vqLine::kBufferSize] = {};

namespace {

const char* const kCompare[6] = {" < ", " > ", " <> ", " = ", " <= ", " >= "};

void pad(vqString& out, int column)
{
    while (out.length() < column)
        out.addChar(' ');
}

vqString blanks(int n)
{
    vqString s;
    for (int i = 0; i < n; ++i)
        s.addChar(' ');
    return s;
}

} // namespace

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

vqString vqLine::symbolOf(const char* address) const
{
    vqString symbol;
    if (!objList || !address || !*address)
        return symbol;
    vqReference ref;
    objList->getReference(vqString(address), ref, 1, 1);
    ref.getSymbolic(symbol);
    return symbol;
}

char* vqLine::op(unsigned long i, unsigned char symbolic)
{
    if (i < 1 || i > 6)
        return buffer;
    if (!symbolic)
        return const_cast<char*>(field(int(i)));
    vqString symbol = symbolOf(field(int(i)));
    const char* shown = symbol.length() > 0 ? symbol.charText() : field(int(i));
    std::strncpy(buffer, shown, kBufferSize - 1);
    buffer[kBufferSize - 1] = 0;
    return buffer;
}

void vqLine::setOp(int i, vqString& value)
{
    setField(i, value);
}

void vqLine::addOperand(vqString& out, int i, unsigned char symbolic)
{
    if (numOperands() == 0 || i < 1 || i > 3)
        return;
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
        if (s.length() > 0)
            a = s;
    } else if (symbolic && t == 5) {
        if (a[0] == '%') {
            vqString s = symbolOf(a);
            if (s.length() > 0)
                a = s;
        }
        if (b[0] == '%') {
            vqString s = symbolOf(b);
            if (s.length() > 0)
                b = s;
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

void vqLine::addModifier(vqString& out, unsigned char symbolic, unsigned char bodyOnly)
{
    int modifier = int(instruc & 0x1F);
    unsigned long opcode = instruc & 0xFF00;
    if (modifier <= 3) {
        static const char* const texts[4] = {"   ", "N  ", "F  ", "R  "};
        out += texts[modifier];
        if (out.length() == 5)
            out.addChar(' ');
        addOperand(out, 1, symbolic);
    } else if (modifier <= 9) {
        if (!bodyOnly) {
            if (opcode != 0x0200)
                out.addChar(' ');
            out += "   [ ";
        }
        addOperand(out, 1, symbolic);
        out += kCompare[modifier - 4];
        addOperand(out, 2, symbolic);
        if (!bodyOnly)
            out += " ]";
    } else if (modifier >= 16 && modifier <= 19) {
        static const char* const texts[4] = {"(  ", "(N ", "(F ", "(R "};
        out += texts[modifier - 16];
        if (opcode == 0x0300)
            out.addChar(' ');
        addOperand(out, 1, symbolic);
    } else if (modifier >= 20 && modifier <= 25) {
        if (!bodyOnly)
            out += opcode == 0x0300 ? "(   [ " : "(  [ ";
        addOperand(out, 1, symbolic);
        out += kCompare[modifier - 20];
        addOperand(out, 2, symbolic);
        if (!bodyOnly)
            out += " ]";
    }
    // 10-15 and above 25 are not used: the mnemonic stands alone.
}

void vqLine::buildText(vqString& out, unsigned char symbolic, unsigned char bodyOnly)
{
    unsigned long code = instruc & ~0x1FUL;
    vqString body; // body of a block form
    bool block = false;
    auto withOperand = [&](const char* mnemonic, const char* gap) {
        out = mnemonic;
        if (numOperands() > 0) {
            out += gap;
            addOperand(out, 1, symbolic);
        }
    };
    auto blockForm = [&](const char* opText, const char* middle, const char* tail, int operands) {
        block = true;
        addOperand(body, 1, symbolic);
        body += opText;
        if (operands >= 2)
            addOperand(body, 2, symbolic);
        if (middle) {
            body += middle;
            if (operands >= 3)
                addOperand(body, 3, symbolic);
        }
        if (tail)
            body += tail;
    };
    auto prefixBlock = [&](const char* mnemonic) {
        block = true;
        body = mnemonic;
        addOperand(body, 1, symbolic);
    };
    switch (code) {
    case 0x0100:
    case 0x0200:
    case 0x0300:
        if (bodyOnly) {
            addModifier(out, symbolic, bodyOnly);
        } else {
            out = code == 0x0100 ? "LD" : code == 0x0200 ? "AND" : "OR";
            addModifier(out, symbolic, bodyOnly);
        }
        return;
    case 0x0400: out = "ST"; addModifier(out, symbolic, bodyOnly); return;
    case 0x0500: out = "XOR"; addModifier(out, symbolic, bodyOnly); return;
    case 0x0600: out = "N"; return;
    case 0x0700: withOperand("R", "     "); return;
    case 0x0800: withOperand("S", "     "); return;
    case 0x0900: out = "MPS"; return;
    case 0x0A00: out = "MPP"; return;
    case 0x0B00: out = "MRD"; return;
    case 0x0C00: out = "SR"; addOperand(out, 1, symbolic); out += ":"; return;
    case 0x0D00: out = "%L"; addOperand(out, 1, symbolic); out += ":"; return;
    case 0x0E00:
    case 0x0F00: out = ""; return;
    case 0x1000: out = ")"; return;
    case 0x1200: blockForm(" := ", nullptr, nullptr, 2); break;
    case 0x1300: blockForm(" := ", " + ", nullptr, 3); break;
    case 0x1400: blockForm(" := ", " - ", nullptr, 3); break;
    case 0x1500: blockForm(" := ", " * ", nullptr, 3); break;
    case 0x1600: blockForm(" := ", " / ", nullptr, 3); break;
    case 0x1700: blockForm(" := ", " REM ", nullptr, 3); break;
    case 0x1800: blockForm(" := SQRT( ", nullptr, " )", 2); break;
    case 0x1900: prefixBlock("INC "); break;
    case 0x1A00: prefixBlock("DEC "); break;
    case 0x1B00: blockForm(" := ", " AND ", nullptr, 3); break;
    case 0x1C00: blockForm(" := ", " OR ", nullptr, 3); break;
    case 0x1D00: blockForm(" := ", " XOR ", nullptr, 3); break;
    case 0x1E00: blockForm(" := NOT( ", nullptr, " )", 2); break;
    case 0x1F00: blockForm(" := SHL( ", ", ", " )", 3); break;
    case 0x2000: blockForm(" := SHR( ", ", ", " )", 3); break;
    case 0x2100: blockForm(" := ROL( ", ", ", " )", 3); break;
    case 0x2200: blockForm(" := ROR( ", ", ", " )", 3); break;
    case 0x2300: blockForm(" := BTI( ", nullptr, " )", 2); break;
    case 0x2400: blockForm(" := ITB( ", nullptr, " )", 2); break;
    case 0x2500: blockForm(" := STI( ", nullptr, " )", 2); break;
    case 0x2600: blockForm(" := ITS( ", nullptr, " )", 2); break;
    case 0x2700: out = "END"; return;
    case 0x2800: out = "ENDC"; return;
    case 0x2900: out = "ENDCN"; return;
    case 0x2A00: out = "JMP   %L"; addOperand(out, 1, symbolic); return;
    case 0x2B00: out = "JMPC  %L"; addOperand(out, 1, symbolic); return;
    case 0x2C00: out = "JMPCN %L"; addOperand(out, 1, symbolic); return;
    case 0x2D00: out = "RET"; return;
    case 0x2E00: out = "SR"; addOperand(out, 1, symbolic); return;
    case 0x2F00: out = "NOP"; return;
    case 0x3000: prefixBlock("READ "); break;
    case 0x3100: prefixBlock("EXCH "); break;
    case 0x3200: prefixBlock("FUNC "); break;
    case 0x3300: out = "[ WRTC "; addOperand(out, 1, symbolic); out += " ]"; return;
    case 0x3400: out = "[ PTC "; addOperand(out, 1, symbolic); out += " ]"; return;
    case 0x3500:
        out = "[ ";
        addOperand(out, 1, symbolic);
        out += " := DELTA( ";
        addOperand(out, 2, symbolic);
        out += ", ";
        addOperand(out, 3, symbolic);
        out += " ) ]";
        return;
    case 0x3600: out = "=*= POST"; return;
    case 0x3700: out = "#"; return;
    case 0x3800: out = "-*- "; addOperand(out, 1, symbolic); return;
    case 0x3900: out = "=*= "; addOperand(out, 1, symbolic); return;
    case 0x3A00: out = "# "; addOperand(out, 1, symbolic); return;
    case 0x3B00: out = "#D "; addOperand(out, 1, symbolic); return;
    case 0x3C00: out = "BLK   "; addOperand(out, 1, symbolic); return;
    case 0x3D00: out = "OUT_BLK"; return;
    case 0x3E00: out = "END_BLK"; return;
    case 0x3F00: withOperand("IN", "    "); return;
    case 0x4000: withOperand("U", "     "); return;
    case 0x4100: withOperand("CU", "    "); return;
    case 0x4200: withOperand("CD", "    "); return;
    case 0x4300: withOperand("I", "     "); return;
    case 0x4400: withOperand("O", "     "); return;
    case 0x4500: out = "MCR"; return;
    case 0x4600: out = "MCS"; return;
    case 0x4900: prefixBlock("PID "); break;
    case 0x4A00: prefixBlock("FC2 "); break;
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
    if (instruc != 0 && (info & 0x04000000) && withComment) {
        if (instruc == 0x0F00) {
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
    const char* s = out;
    int len = out.length();
    auto find = [&](char c, int after) -> int {
        for (int p = after + 1; p < len; ++p)
            if (s[p] == c)
                return p;
        return -1;
    };
    auto renderedLength = [&](int i) {
        vqString r;
        addOperand(r, i, symbolic);
        return r.length();
    };
    std::vector<int> breaks;
    unsigned long code = instruc & ~0xFFUL;
    switch (code) {
    case 0x0100:
    case 0x0200:
    case 0x0300: {
        int p = find('=', 0);
        if (p < 0)
            p = find('>', 0);
        if (p < 0)
            p = find('<', 0);
        if (p < 0)
            break;
        breaks.push_back(p + 2);
        if (opType(2) == 5 && 7 + renderedLength(2) > 70) {
            int q = find('[', p + 2);
            if (q >= 0)
                breaks.push_back(q);
        }
        break;
    }
    case 0x1200: {
        if (opType(1) == 5 && 10 + renderedLength(1) > 70) {
            int q = find('[', 5);
            if (q >= 0)
                breaks.push_back(q);
        }
        int p = find('=', -1);
        if (p >= 0) {
            breaks.push_back(p + 2);
            if (opType(2) == 5 && 10 + renderedLength(2) > 70) {
                int q = find('[', p);
                if (q >= 0)
                    breaks.push_back(q);
            }
        }
        break;
    }
    case 0x1300: case 0x1400: case 0x1500: case 0x1600: case 0x1700:
    case 0x1B00: case 0x1C00: case 0x1D00: {
        int p = find('=', -1);
        if (p >= 0) {
            breaks.push_back(p + 2);
            // Operand 2 begins after the blank that follows ":=".
            int blank = find(' ', p + 1 + renderedLength(2));
            if (blank >= 0)
                breaks.push_back(blank + 1);
        }
        break;
    }
    case 0x1800:
    case 0x1E00: case 0x1F00: case 0x2000: case 0x2100: case 0x2200:
    case 0x2300: case 0x2400: case 0x2500: case 0x2600: {
        int p = find('=', -1);
        if (p >= 0)
            breaks.push_back(p + 2);
        break;
    }
    default:
        out = "Internal Print Error";
        return;
    }
    std::sort(breaks.begin(), breaks.end());
    breaks.erase(std::unique(breaks.begin(), breaks.end()), breaks.end());
    vqString broken;
    vqString cut = "\n";
    cut += blanks(lineIndent);
    int from = 0;
    for (int b : breaks) {
        if (b <= from || b > len)
            continue;
        vqString piece(out);
        piece.subString(from, b - from);
        broken += piece;
        broken += cut;
        from = b;
    }
    vqString rest(out);
    rest.subString(from, -1);
    if (from < len)
        broken += rest;
    out = broken;
}

void vqLine::print(vqString& out, unsigned char symbolic, unsigned char full, unsigned char noComment)
{
    vqString t;
    buildText(t, symbolic, full ? 0 : 1);
    if (out.length() + t.length() > printColumns)
        breakUpInstruc(t, symbolic, full);
    out += t;
    if (!(full && !noComment && (info & 0x04000000)))
        return;
    vqString indent = blanks(lineIndent);
    if (instruc != 0x0F00 && instruc != 0) {
        out.addChar(' ');
        pad(out, commentColumn);
        indent = blanks(commentColumn);
    }
    // The comment goes in as text, never as a format.
    vqString rest(commentText);
    if (out.length() + rest.length() > 70 && rest.length() + indent.length() > 70) {
        bool first = true;
        while (rest.length() + indent.length() > 70) {
            int hard = 70 - indent.length() - 2;
            int bound = 70 - 70 / 5 - indent.length();
            int k = hard;
            while (k > bound && rest[k] != ' ')
                --k;
            if (k <= bound)
                k = hard;
            if (k < 1)
                k = 1;
            vqString head(rest);
            head.subString(0, k);
            out += head;
            out += "\n";
            while (rest[k] == ' ')
                ++k;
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
