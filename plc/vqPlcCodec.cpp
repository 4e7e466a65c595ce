// The line parser, the checks of a parsed line, the line renderer and the operand reader and
// writer.

#include "plc/vqPlcCodec.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/ByteOrder.h"
#include "plc/vqPlcTables.h"

namespace codec {

// ---- parsed line -------------------------------------------------------------------------

namespace {

int instructionSlot(int form)
{
    switch (form) {
    case kFormFunction:
    case kFormShift: return 1;
    case kFormArithmetic: return 2;
    case kFormAssignment: return -1;
    default: return 0;
    }
}

}  // namespace

uint8_t ParsedLine::instruction() const
{
    int s = instructionSlot(form);
    return s < 0 ? uint8_t(kAssign) : slot[s].code;
}

void ParsedLine::setInstruction(uint8_t number)
{
    int s = instructionSlot(form);
    if (s >= 0) slot[s].code = number;
}

void ParsedLine::toBytes(uint8_t out[kBytes]) const
{
    le::putU16(out, form);
    for (int s = 0; s < 4; ++s) {
        out[2 + 4 * s] = slot[s].j;
        out[3 + 4 * s] = slot[s].i;
        out[4 + 4 * s] = slot[s].code;
        out[5 + 4 * s] = slot[s].k;
    }
    std::memset(out + 18, 0, 4);
}

ParsedLine ParsedLine::fromBytes(const uint8_t in[kBytes])
{
    ParsedLine l;
    l.form = le::getU16(in);
    for (int s = 0; s < 4; ++s) l.slot[s] = Operand{in[2 + 4 * s], in[3 + 4 * s], in[4 + 4 * s], in[5 + 4 * s]};
    return l;
}

// ---- operands ----------------------------------------------------------------------------

namespace {

constexpr int kMaxLine = 255;
constexpr int kMaxTokens = 7;
constexpr int kMaxToken = 15;

struct Context {
    bool bit = false;    // a lone 0 or 1 is the Boolean constant
    bool unsig = false;  // decimal values are 0..65535
};

// Up to 10 rows whose pattern starts with the given one (mode 0), or the one that equals it.
int lookUpPattern(const std::string& pattern, int numbers, bool prefix, const OperandRow* rows[10])
{
    int n = 0;
    for (const OperandRow& r : kOperandTable) {
        if (codeRefused(r.code) || r.code == kDecimal || r.code == kHex || r.code == kSCB) continue;
        if (r.code == kLabelColon || r.code == kSubColon || r.code == kSub) continue;
        if (pattern == r.pattern && r.numbers == numbers) {
            rows[0] = &r;
            return 1;
        }
    }
    if (!prefix) return 0;
    for (const OperandRow& r : kOperandTable) {
        if (n == 10) break;
        if (codeRefused(r.code) || r.code == kDecimal || r.code == kHex || r.code == kSCB) continue;
        if (std::strncmp(r.pattern, pattern.c_str(), pattern.size()) == 0) rows[n++] = &r;
    }
    return n;
}

int readHex(const char* digits, Operand& out)
{
    size_t n = std::strlen(digits);
    if (n == 0) return kNotAnOperand;
    long v = 0;
    for (size_t x = 0; x < n; ++x) {
        if (!std::isxdigit(uint8_t(digits[x]))) return kNotAnOperand;
        if (x < 4)
            v = v * 16 + (std::isdigit(uint8_t(digits[x])) ? digits[x] - '0' : std::toupper(digits[x]) - 'A' + 10);
    }
    if (n > 4) return kOutOfRange;
    out = Operand{};
    out.code = kHex;
    out.setValue(uint16_t(v));
    return kOperandRead;
}

int readOperandText(const char* text, int mode, Context cx, Operand& out)
{
    const size_t len = std::strlen(text);
    if (len == 0) return kNotAnOperand;
    if (text[0] == '#') return readHex(text + 1, out);
    if (std::strncmp(text, "16#", 3) == 0) return readHex(text + 3, out);
    if ((std::isdigit(uint8_t(text[0])) || text[0] == '-') && !std::strchr(text, '#')) {
        if ((mode & kFullCheck) && cx.bit && (std::strcmp(text, "0") == 0 || std::strcmp(text, "1") == 0)) {
            out = Operand{};
            out.code = kSCB;
            out.i = uint8_t(text[0] - '0');
            return kOperandRead;
        }
        const char* d = text[0] == '-' ? text + 1 : text;
        if (!*d) return kNotAnOperand;
        long v = 0;
        for (const char* p = d; *p; ++p) {
            if (!std::isdigit(uint8_t(*p))) return kNotAnOperand;
            if (v < 1000000) v = v * 10 + (*p - '0');
        }
        if (text[0] == '-') v = -v;
        const bool unsig = cx.unsig || (mode & kUnsignedMode);
        if (unsig ? (v < 0 || v > 65535) : (v < -32768 || v > 32767)) return kOutOfRange;
        out = Operand{};
        out.code = kDecimal;
        out.setValue(uint16_t(v));
        return kOperandRead;
    }
    std::string pattern;
    long numbers[3] = {0, 0, 0};
    int runs = 0;
    for (size_t x = 0; x < len;) {
        if (!std::isdigit(uint8_t(text[x]))) {
            pattern += text[x++];
            continue;
        }
        if (runs == 3) return kNotAnOperand;
        if (runs == 0 && text[x] == '0' && x + 1 < len && text[x + 1] == '0') return kNotAnOperand;
        long v = 0;
        while (x < len && std::isdigit(uint8_t(text[x]))) {
            if (v < 100000) v = v * 10 + (text[x] - '0');
            ++x;
        }
        numbers[runs] = v;
        pattern += "ijk"[runs++];
    }
    const OperandRow* rows[10];
    if (lookUpPattern(pattern, runs, !(mode & kFullCheck), rows) == 0) return kNotAnOperand;
    const OperandRow& r = *rows[0];
    long i = numbers[0], j = numbers[1], k = numbers[2];
    if (r.numbers >= 1 && r.iLow >= 0 && (i < r.iLow || i > r.iHigh)) return kOutOfRange;
    if (r.numbers >= 2 && (j < r.jLow || j > r.jHigh)) return kOutOfRange;
    if (r.numbers >= 3 && k > 15) return kOutOfRange;
    out = makeOperand(r.code, int(i), int(j), int(k));
    return operandInRange(out) ? kOperandRead : kOutOfRange;
}

bool renderOperand(const Operand& op, bool unsig, std::string& out)
{
    char buf[16];
    if (op.code == kDecimal) {
        std::snprintf(buf, sizeof buf, "%d", unsig ? int(op.value()) : int(int16_t(op.value())));
        out += buf;
        return true;
    }
    if (op.code == kHex) {
        std::snprintf(buf, sizeof buf, "16#%04X", unsigned(op.value()));
        out += buf;
        return true;
    }
    if (op.code == kSCB) {
        out += op.i ? "1" : "0";
        return true;
    }
    const OperandRow* r = rowOfCode(op.code);
    if (!r || op.code == kLabelColon || op.code == kSubColon || op.code == kSub) return false;
    for (const char* p = r->pattern; *p; ++p) {
        int n = *p == 'i' ? numberI(op) : *p == 'j' ? numberJ(op) : *p == 'k' ? numberK(op) : -1;
        if (n < 0) {
            out += *p;
        } else {
            std::snprintf(buf, sizeof buf, "%d", n);
            out += buf;
        }
    }
    return true;
}

bool unsignedWith(const Operand& other) { return other.code == kFastPreset || other.code == kFastSetpoint; }

// ---- tokens ------------------------------------------------------------------------------

struct Tokens {
    int n = 0;
    char t[kMaxTokens][kMaxToken + 1] = {};
    bool bad = false;

    void add(const char* s, size_t len)
    {
        if (n == kMaxTokens || len > size_t(kMaxToken)) {
            bad = true;
            return;
        }
        std::memcpy(t[n], s, len);
        t[n][len] = 0;
        ++n;
    }
    const char* at(int x) const { return x < n ? t[x] : ""; }
};

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void tokenizeBlock(const char* s, Tokens& tk)
{
    tk.add("[", 1);
    auto separator = [](char c) { return std::strchr(",()] \t\r\n", c) != nullptr; };
    size_t x = 1, len = std::strlen(s);
    while (x < len && !tk.bad) {
        if (separator(s[x])) {
            ++x;
            continue;
        }
        if (s[x] == ':' && s[x + 1] == '=') {
            tk.add(":=", 2);
            x += 2;
            continue;
        }
        size_t start = x;
        int depth = 0;
        while (x < len) {
            char c = s[x];
            if (c == '[') ++depth;
            else if (c == ']' && depth > 0) --depth;
            else if (separator(c) || (c == ':' && s[x + 1] == '=')) break;
            ++x;
        }
        tk.add(s + start, x - start);
    }
}

void tokenizeOther(const char* s, Tokens& tk)
{
    size_t x = 0, len = std::strlen(s);
    auto separator = [](char c) { return c == ']' || blank(c); };
    while (x < len && !tk.bad) {
        if (separator(s[x])) {
            ++x;
            continue;
        }
        if (s[x] == ':' && s[x + 1] == '=') {
            tk.add(":=", 2);
            x += 2;
            continue;
        }
        // A "[" after a blank (or at the start) or before one stands alone.
        if (s[x] == '[' && (x == 0 || blank(s[x - 1]) || blank(s[x + 1]) || s[x + 1] == 0)) {
            tk.add("[", 1);
            ++x;
            continue;
        }
        size_t start = x;
        int depth = 0;
        while (x < len) {
            char c = s[x];
            if (c == '[' && (blank(s[x + 1]) || s[x + 1] == 0)) break;
            if (c == '[') ++depth;
            else if (c == ']' && depth > 0) --depth;
            else if (separator(c) || (c == ':' && s[x + 1] == '=')) break;
            ++x;
        }
        tk.add(s + start, x - start);
    }
    // A lone label or subroutine form: %L5: -> "%Li:" and "5", SR5 -> "SRi" and "5".
    if (tk.n == 1 && !tk.bad) {
        const char* w = tk.t[0];
        const char* d = w;
        while (*d && !std::isdigit(uint8_t(*d))) ++d;
        if (!*d) return;
        const char* e = d;
        while (std::isdigit(uint8_t(*e))) ++e;
        if (*e && std::strcmp(e, ":") != 0) {
            tk.t[0][0] = 0;
            tk.bad = true;
            return;
        }
        std::string head(w, d), digits(d, e);
        head += *e ? "i:" : "i";
        Tokens split;
        split.add(head.c_str(), head.size());
        split.add(digits.c_str(), digits.size());
        tk = split;
    }
}

bool isBlockLine(const char* s) { return s[0] == '['; }

// ---- checks ------------------------------------------------------------------------------

int signedValue(const Operand& op) { return int(int16_t(op.value())); }
bool immediate(const Operand& op) { return op.code == kDecimal || op.code == kHex; }
uint8_t classOf(const Operand& op)
{
    const OperandRow* r = rowOfCode(op.code);
    return r ? r->cls : 0;
}

// An immediate that another operand takes: its value by that operand's range.
bool immediateFits(const Operand& other, const Operand& imm)
{
    if (!immediate(imm)) return true;
    if (unsignedWith(other)) return true;
    int v = signedValue(imm);
    switch (other.code) {
    case kPulseN:
    case kPulseP: return v >= 0;
    default: return true;
    }
}

bool assignmentAccepted(const Operand& l, const Operand& r)
{
    const uint8_t lc = classOf(l), rc = classOf(r);
    auto table = [](uint8_t c) { return c == 21 || c == 22; };
    auto bits = [](uint8_t c) { return c == 7 || c == 8; };
    if (lc == 8) {
        if (table(rc)) return false;
        if (bits(rc) && numberJ(l) != numberJ(r)) return false;
    } else if (lc == 18 || lc == 20) {
        if (table(rc)) return false;
        if (immediate(r)) {
            int v = unsignedWith(l) ? int(r.value()) : signedValue(r);
            if ((l.code == 0xA6 || l.code == 0xE4) && (v < 0 || v > 9999)) return false;
            if (l.code == 0xCF && (v < 0 || v > 100)) return false;
            if ((l.code == kPulseN || l.code == kPulseP) && v < 0) return false;
        }
    } else if (lc == 22) {
        if (bits(rc) || rc == 19 || rc == 20) return false;
        if (table(rc) && numberJ(l) != numberJ(r)) return false;
    } else if (lc == 41) {
        if (!immediate(r) || signedValue(r) < 0 || signedValue(r) > 7) return false;
    }
    return true;
}

}  // namespace

bool lineAccepted(const ParsedLine& line)
{
    const int form = line.form;
    const uint8_t number = line.instruction();
    if (!mnemonicOf(form, number) || instructionRefused(number)) return false;
    if (form == kFormComparison) {
        if (number != kLD && number != kAND && number != kOR && number != kANDP && number != kORP) return false;
        if (!comparisonText(line.slot[2].code)) return false;
    }
    int slots[3];
    const int n = operandSlots(form, slots);
    for (int p = 0; p < n; ++p) {
        const Operand& op = line.slot[slots[p]];
        if (!operandInRange(op)) return false;
        if (!classAccepted(form, number, p, classOf(op), op.code)) return false;
    }
    // Unused slots stay clear, so that one line has one parsed form.
    for (int s = 0; s < 4; ++s) {
        bool used = s == instructionSlot(form) || (form == kFormComparison && s == 2);
        for (int p = 0; p < n; ++p) used = used || slots[p] == s;
        const Operand& op = line.slot[s];
        if (!used && !(op == Operand{})) return false;
        if (s == instructionSlot(form) && (op.i || op.j || op.k)) return false;
        if (form == kFormComparison && s == 2 && (op.i || op.j || op.k)) return false;
    }
    const Operand* sl = line.slot;
    switch (form) {
    case kFormOneOperand:
        if (isEdge(number)) {
            if (sl[1].code == kM && sl[1].i > 31) return false;  // 32 bits of edge memory
            if (sl[1].code == kInput && sl[1].i > 3) return false;
        }
        if (number == kLabelColon || number == kSubColon || number == kSub) {
            int v = signedValue(sl[1]);
            if (v < 0 || v > 15) return false;
        }
        return true;
    case kFormComparison: return immediateFits(sl[1], sl[3]);
    case kFormShift: {
        int v = signedValue(sl[3]);
        return v >= 1 && v <= 16;
    }
    case kFormAssignment: return immediateFits(sl[0], sl[1]) && assignmentAccepted(sl[0], sl[1]);
    default: return true;
    }
}

// ---- parser ------------------------------------------------------------------------------

namespace {

int readInto(const char* text, int mode, Context cx, Operand& out)
{
    return readOperandText(text, mode, cx, out) == kOperandRead ? kParsed : kParseRefused;
}

int parseBlock(const Tokens& tk, int mode, ParsedLine& out)
{
    if (uint8_t n = blockOneNumber(tk.at(1))) {
        out.form = kFormBlockOne;
        out.slot[0].code = n;
        if (tk.n < 3) return mode & kFullCheck ? kParseRefused : kParsed;
        if (tk.n > 3) return kParseRefused;
        return readInto(tk.at(2), mode, {}, out.slot[1]);
    }
    if (tk.n < 5) {
        out.form = kFormAssignment;
        if (tk.n < 3 || std::strcmp(tk.at(2), ":=") != 0) return kBadBlockLayout;
        if (tk.n < 4) return mode & kFullCheck ? kParseRefused : kParsed;
        if (readInto(tk.at(1), mode, {}, out.slot[0]) != kParsed) return kParseRefused;
        return readInto(tk.at(3), mode, {false, unsignedWith(out.slot[0])}, out.slot[1]);
    }
    if (uint8_t n = arithmeticNumber(tk.at(4))) {
        out.form = kFormArithmetic;
        out.slot[2].code = n;
        if (tk.n != 6 || std::strcmp(tk.at(2), ":=") != 0) return kBadBlockLayout;
        if (readInto(tk.at(1), mode, {}, out.slot[0]) != kParsed ||
            readInto(tk.at(3), mode, {}, out.slot[1]) != kParsed)
            return kParseRefused;
        return readInto(tk.at(5), mode, {}, out.slot[3]);
    }
    uint8_t f = functionNumber(tk.at(3)), sh = shiftNumber(tk.at(3));
    if (!f && !sh) return kNoBlockForm;
    out.form = f ? kFormFunction : kFormShift;
    out.slot[1].code = f ? f : sh;
    if (tk.n != (f ? 5 : 6) || std::strcmp(tk.at(2), ":=") != 0) return kBadBlockLayout;
    if (readInto(tk.at(1), mode, {}, out.slot[0]) != kParsed || readInto(tk.at(4), mode, {}, out.slot[2]) != kParsed)
        return kParseRefused;
    return sh ? readInto(tk.at(5), mode, {}, out.slot[3]) : kParsed;
}

int parseOther(const Tokens& tk, int mode, ParsedLine& out)
{
    const char* first = tk.at(0);
    if (uint8_t n = noOperandNumber(first)) {
        out.form = kFormNoOperand;
        out.slot[0].code = n;
        return tk.n == 1 ? kParsed : kParseRefused;
    }
    uint8_t n = oneOperandNumber(first);
    if (!n) return kParseRefused;
    if (isBlockInput(n) && tk.n == 1) {
        out.form = kFormNoOperand;
        out.slot[0].code = n;
        return kParsed;
    }
    const bool compares = n == kLD || n == kAND || n == kOR || n == kANDP || n == kORP;
    if (compares && std::strcmp(tk.at(1), "[") == 0 && tk.n > 2) {
        out.form = kFormComparison;
        out.slot[0].code = n;
        if (tk.n != 5) return kParseRefused;
        uint8_t c = comparisonNumber(tk.at(3));
        if (!c) return kParseRefused;
        out.slot[2].code = c;
        if (readInto(tk.at(2), mode, {}, out.slot[1]) != kParsed) return kParseRefused;
        return readInto(tk.at(4), mode, {false, unsignedWith(out.slot[1])}, out.slot[3]);
    }
    out.form = kFormOneOperand;
    out.slot[0].code = n;
    if (tk.n == 1) return mode & kFullCheck ? kParseRefused : kParsed;  // the operand is missing
    if (tk.n > 2) return kParseRefused;
    Context cx;
    cx.bit = classAccepted(kFormOneOperand, n, 0, 1, kSCB);
    return readInto(tk.at(1), mode, cx, out.slot[1]);
}

}  // namespace

int parseLine(const char* text, int mode, ParsedLine& out)
{
    out = ParsedLine{};
    if (!text) return kParseRefused;
    while (*text == ' ' || *text == '\t') ++text;
    if (std::strlen(text) > size_t(kMaxLine)) return kParseRefused;
    Tokens tk;
    const bool block = isBlockLine(text);
    if (block) tokenizeBlock(text, tk);
    else tokenizeOther(text, tk);
    if (tk.bad || tk.n == 0) return kParseRefused;
    int r = block ? parseBlock(tk, mode, out) : parseOther(tk, mode, out);
    if (r != kParsed) return r;
    // A lenient parse may leave the operand out; whatever is there is checked as in full mode.
    int slots[3];
    int n = operandSlots(out.form, slots);
    for (int p = 0; p < n; ++p)
        if (out.slot[slots[p]].code == 0) return (mode & kFullCheck) ? kParseRefused : kParsed;
    return lineAccepted(out) ? kParsed : kParseRefused;
}

// ---- renderer ----------------------------------------------------------------------------

namespace {

void padTo(std::string& s, size_t start, size_t width)
{
    while (s.size() - start < width) s += ' ';
}

// A mnemonic and the blanks that bring the operand to column 5 (one blank at least).
void mnemonicField(std::string& out, const char* mnemonic)
{
    size_t start = out.size();
    out += mnemonic;
    padTo(out, start, 4);
    if (out.back() != ' ') out += ' ';
}

}  // namespace

int renderLine(const ParsedLine& line, std::string& out)
{
    out.clear();
    const uint8_t number = line.instruction();
    const Operand* s = line.slot;
    const char* mn = mnemonicOf(line.form, number);
    if (!mn) return 1;
    auto op = [&](const Operand& o, bool unsig = false) { return renderOperand(o, unsig, out); };
    char buf[16];
    switch (line.form) {
    case kFormNoOperand:
        out += mn;
        padTo(out, 0, 4);
        return 0;
    case kFormOneOperand:
        if (number == kLabelColon || number == kSubColon || number == kSub) {
            std::snprintf(buf, sizeof buf, "%d", signedValue(s[1]));
            out += number == kLabelColon ? "%L" : "SR";
            out += buf;
            if (number != kSub) out += ':';
            return 0;
        }
        mnemonicField(out, mn);
        return op(s[1]) ? 0 : -1;
    case kFormComparison: {
        const char* cmp = comparisonText(s[2].code);
        if (!cmp) return 1;
        mnemonicField(out, mn);
        out += "[ ";
        if (!op(s[1])) return -1;
        out += ' ';
        out += cmp;
        out += ' ';
        if (!op(s[3], unsignedWith(s[1]))) return -1;
        out += " ]";
        return 0;
    }
    case kFormArithmetic: {
        out += "[   ";
        if (!op(s[0])) return -1;
        out += "\n";
        size_t second = out.size();
        out += ":=  ";
        if (!op(s[1])) return -1;
        out += "\n";
        size_t start = out.size();
        out += mn;
        padTo(out, start, 4);
        if (!op(s[3])) return -1;
        padTo(out, second, 11);
        out += "]";
        return 0;
    }
    case kFormFunction: {
        out += "[   ";
        if (!op(s[0])) return -1;
        out += ":=";
        out += mn;
        out += "(";
        size_t start = out.size();
        if (!op(s[2])) return -1;
        padTo(out, start, 8);
        out += ")]";
        return 0;
    }
    case kFormShift: {
        out += "[   ";
        if (!op(s[0])) return -1;
        out += "\n:=";
        out += mn;
        out += "(";
        if (!op(s[2])) return -1;
        out += "\n";
        size_t start = out.size();
        out += ",   ";
        if (!op(s[3])) return -1;
        padTo(out, start, 10);
        out += ")]";
        return 0;
    }
    case kFormAssignment: {
        out += "[   ";
        if (!op(s[0])) return -1;
        out += ":=";
        size_t start = out.size();
        if (!op(s[1], unsignedWith(s[0]))) return -1;
        padTo(out, start, 8);
        out += "]";
        return 0;
    }
    case kFormBlockOne: {
        out += "[";
        size_t start = out.size();
        out += mn;
        padTo(out, start, 5);
        if (out.back() != ' ') out += ' ';
        start = out.size();
        if (!op(s[1])) return -1;
        padTo(out, start, 8);
        out += "]";
        return 0;
    }
    default: return 1;
    }
}

int readOperand(int mode, const char* text, uint8_t out[4])
{
    if (!text) return kNotAnOperand;
    Operand op;
    int r = readOperandText(text, mode, {}, op);
    if (r != kOperandRead) return r;
    out[0] = op.j;
    out[1] = op.i;
    out[2] = op.code;
    out[3] = op.k;
    return kOperandRead;
}

int writeOperand(const uint8_t op[4], std::string& out)
{
    out.clear();
    Operand o{op[0], op[1], op[2], op[3]};
    if (!rowOfCode(o.code) || (o.code != kDecimal && o.code != kHex && !operandInRange(o))) return -1;
    return renderOperand(o, false, out) ? 0 : -1;
}

}  // namespace codec
