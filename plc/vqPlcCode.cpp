// The template table (read from PLCCODE.TBL), the line encoder and the line decoder.

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "common/vqFindFile.h"
#include "plc/vqPlcTables.h"

namespace codec {

namespace {

// Bounds Template::step. parseTemplate refuses a thirteenth step before storing it, so runSteps
// and capture can index the array by t.steps without a check.
constexpr int kMaxSteps = 12;
// As an instruction number it matches any instruction. As a category it only marks a position the
// form does not use, because matches() stops at operandCount.
constexpr int kAny = -1;

// Bits combined in Template::conditions, and all the set ones must hold. They are tested against
// the current flags at each lookup, not at load time.
enum Condition : int {
    kNeedExtended = 1,
    kNeedNoExtended = 2,
    kNeedSecond = 4,
    kNeedNoSecond = 8,
};

// In a literal word a byte of FF stands for "no byte here": 12FF writes the single byte 12 and
// 1234 writes two. FFFF is the exception and writes one FF.
struct Step {
    bool generator = false;
    uint16_t value = 0;  // a literal word, or a generator code
};

// bytes is the total length the steps produce, worked out while parsing. decodeLine compares it
// with the record's length before it reads any code through the template.
struct Template {
    int form = 0;
    int instruction = kAny;
    int categories[3] = {kAny, kAny, kAny};
    int conditions = 0;
    int bytes = 0;
    int steps = 0;
    Step step[kMaxSteps];
};

// tried is set by a failed load too, which keeps ensureLoaded from reading the file again for
// every line. error keeps the text of the last load and is empty after a successful one.
struct Table {
    bool tried = false;
    bool loaded = false;
    std::vector<Template> templates;
    std::string error;
};

// One table for the process, built on first use, so it does not depend on the order in which other
// static objects are constructed.
Table& table()
{
    static Table t;
    return t;
}

// Search order of the encoder and the decoder.
constexpr int kFormOrder[] = {kFormNoOperand, kFormOneOperand, kFormComparison, kFormAssignment,
                              kFormBlockOne,  kFormFunction,   kFormShift,      kFormArithmetic};

int operandCount(int form)
{
    int slots[3];
    return operandSlots(form, slots);
}

// Form numbers index nothing here, but decodeLine walks kFormOrder. A template with a form outside
// that list would never be tried, so the parser refuses it.
bool validForm(int form)
{
    for (int f : kFormOrder)
        if (f == form) return true;
    return false;
}

// Generators 163-171 write a whole address, the others one byte. This must agree with the put2
// cases of runSteps, since capture uses it to step through the code.
int generatorBytes(int g) { return g >= 163 && g <= 171 ? 2 : 1; }

// Must count exactly what runSteps writes for a literal: FFFF gives 1, 12FF gives 1, 1234 gives 2.
int literalBytes(uint16_t w)
{
    if (w == 0xFFFF) return 1;
    return ((w >> 8) != 0xFF) + ((w & 0xFF) != 0xFF);
}

bool hexByte(const std::string& s, int& out)
{
    if (s.size() != 2) return false;
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 16);
    // strtol alone would take a sign or a leading blank, so "+5" would pass as 5; the digit tests
    // refuse it. The cast keeps isxdigit defined for characters above 127.
    if (*end || !std::isxdigit(uint8_t(s[0])) || !std::isxdigit(uint8_t(s[1]))) return false;
    out = int(v);
    return true;
}

bool parseStep(const std::string& s, Step& out)
{
    // G is not a hexadecimal digit, so a four-character word starting with it cannot be a literal.
    // G163 becomes generator 163.
    if (s.size() == 4 && s[0] == 'G') {
        for (int n = 1; n < 4; ++n)
            if (!std::isdigit(uint8_t(s[n]))) return false;
        int g = std::atoi(s.c_str() + 1);
        // This range also protects Captured, whose arrays have 196 entries indexed directly by the
        // generator code.
        if (g < 160 || g > 195) return false;
        out = {true, uint16_t(g)};
        return true;
    }
    if (s.size() != 4) return false;
    for (char c : s)
        if (!std::isxdigit(uint8_t(c))) return false;
    out = {false, uint16_t(std::strtoul(s.c_str(), nullptr, 16))};
    return true;
}

// Conditions belong to the key, so an "ext" and a "noext" template may share everything else.
// Unused categories are kAny on both sides and compare equal.
bool sameKey(const Template& a, const Template& b)
{
    return a.form == b.form && a.instruction == b.instruction && a.conditions == b.conditions &&
           std::equal(std::begin(a.categories), std::end(a.categories), std::begin(b.categories));
}

// One template line: form, instruction, the categories of the form's operands, conditions,
// ":" and the steps.
bool parseTemplate(const std::string& line, Template& t, std::string& why)
{
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word.size() != 1 || !std::isdigit(uint8_t(word[0])) || !validForm(word[0] - '0')) {
        why = "no form number";
        return false;
    }
    t.form = word[0] - '0';
    if (!(in >> word)) {
        why = "no instruction number";
        return false;
    }
    // The star leaves t.instruction at kAny. Only block arithmetic can afford this, because its
    // decoder recovers the number from generator 188.
    if (word == "*") {
        if (t.form != kFormArithmetic) {
            why = "only block arithmetic takes any instruction number";
            return false;
        }
    } else if (!hexByte(word, t.instruction)) {
        why = "instruction number '" + word + "' is not two hexadecimal digits";
        return false;
    }
    for (int n = 0; n < operandCount(t.form); ++n) {
        if (!(in >> word) || !hexByte(word, t.categories[n])) {
            why = "the form needs " + std::to_string(operandCount(t.form)) + " operand categories";
            return false;
        }
    }
    while (in >> word && word != ":") {
        if (word == "ext") t.conditions |= kNeedExtended;
        else if (word == "noext") t.conditions |= kNeedNoExtended;
        else if (word == "second") t.conditions |= kNeedSecond;
        else if (word == "nosecond") t.conditions |= kNeedNoSecond;
        else {
            why = "unknown word '" + word + "' before ':'";
            return false;
        }
    }
    // When the line runs out, word still holds the last word read, which is not ":", so a line
    // without the colon ends up here.
    if (word != ":") {
        why = "no ':' before the steps";
        return false;
    }
    while (in >> word) {
        if (t.steps == kMaxSteps) {
            why = "more than 12 steps";
            return false;
        }
        Step s;
        if (!parseStep(word, s)) {
            why = "step '" + word + "' is neither a literal word nor a generator 160-195";
            return false;
        }
        t.step[t.steps++] = s;
        t.bytes += s.generator ? generatorBytes(s.value) : literalBytes(s.value);
    }
    // The length must be even because a record stores it as a count of 16-bit words, and at most
    // 14 because the decoder keeps three bits of that count (7 words).
    if (t.bytes < 2 || t.bytes > int(kCodeBytes) || t.bytes % 2) {
        why = "the steps make " + std::to_string(t.bytes) + " bytes (an even 2-14 needed)";
        return false;
    }
    return true;
}

// Drops the old templates first and collects the new ones in a local vector, which is moved into
// the table only after the END line has been checked. A load that fails therefore leaves the table
// empty, not half filled.
bool load(const char* path, std::string& error)
{
    Table& tb = table();
    tb.tried = true;
    tb.loaded = false;
    tb.templates.clear();
    std::ifstream in(path ? path : "", std::ios::binary);
    if (!in) {
        error = std::string(path ? path : "") + ": cannot be read";
        return false;
    }
    std::vector<Template> templates;
    std::string line;
    int number = 0;
    bool header = false, ended = false;
    while (std::getline(in, line)) {
        ++number;
        // Captures number by reference, so the message names the line being read; blank and
        // comment lines are counted too.
        auto fail = [&](const std::string& why) {
            error = std::string(path) + " line " + std::to_string(number) + ": " + why;
            return false;
        };
        if (line.size() > 200) return fail("line longer than 200 characters");
        // The comment is cut after the length test, so its characters count towards the 200.
        if (size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t')) line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        if (ended) return fail("text after the END line");
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (!header) {
            std::string version, rest;
            words >> version;
            if (first != "PLCCODE" || version != "1" || (words >> rest))
                return fail("the table must start with 'PLCCODE 1'");
            header = true;
            continue;
        }
        // The count on the END line must equal the number of templates read, so a table that lost
        // or gained a line is refused as a whole.
        if (first == "END") {
            long count = -1;
            std::string rest;
            if (!(words >> count) || (words >> rest)) return fail("END needs the number of templates");
            if (count != long(templates.size()))
                return fail("END counts " + std::to_string(count) + " templates, the table holds " +
                            std::to_string(templates.size()));
            ended = true;
            continue;
        }
        Template t;
        std::string why;
        if (!parseTemplate(line, t, why)) return fail(why);
        for (const Template& o : templates)
            if (sameKey(o, t)) return fail("a second template with the same key");
        templates.push_back(t);
    }
    if (!header) {
        error = std::string(path) + ": empty, no 'PLCCODE 1' line";
        return false;
    }
    if (!ended) {
        error =
            std::string(path) + ": ends after " + std::to_string(templates.size()) + " templates without its END line";
        return false;
    }
    tb.templates = std::move(templates);
    tb.loaded = true;
    error.clear();
    return true;
}

// Loads at most once on demand. After a failure the table stays empty and encodeLine answers
// kNoTemplate and decodeLine kNoMatch until someone calls a load function again.
void ensureLoaded()
{
    if (!table().tried) loadTemplates(nullptr);
}

// Template choice depends on flags held elsewhere, so the same line can encode differently once a
// flag changes. Encoding and decoding must run under the same flags to agree.
bool conditionsHold(const Template& t)
{
    if ((t.conditions & kNeedExtended) && !extendedFlag()) return false;
    if ((t.conditions & kNeedNoExtended) && extendedFlag()) return false;
    if ((t.conditions & kNeedSecond) && !secondFlag()) return false;
    if ((t.conditions & kNeedNoSecond) && secondFlag()) return false;
    return true;
}

// ---- encoding ------------------------------------------------------------------------------

struct Key {
    int form = 0;
    int instruction = 0;
    int categories[3] = {0, 0, 0};
};

Key keyOf(const ParsedLine& line)
{
    Key k;
    k.form = line.form;
    k.instruction = line.instruction();
    int slots[3];
    int n = operandSlots(line.form, slots);
    // p counts the operands in the order of the template's categories, while slots[p] is the place
    // of that operand in the line; the two differ. The category is taken with the original
    // instruction number, before the edge replacement below.
    for (int p = 0; p < n; ++p) k.categories[p] = categoryOf(line.form, uint8_t(k.instruction), line.slot[slots[p]]);
    // An edge instruction on a bit reached through a word (%Mi) takes its family's template:
    // the edge memory's address tells the two apart.
    if (line.form == kFormOneOperand && k.categories[0] == kCatWordBit && isEdge(uint8_t(k.instruction)))
        k.instruction = edgeFamily(uint8_t(k.instruction));
    return k;
}

bool matches(const Template& t, const Key& k)
{
    if (t.form != k.form || !conditionsHold(t)) return false;
    if (t.instruction != kAny && t.instruction != k.instruction) return false;
    for (int p = 0; p < operandCount(t.form); ++p)
        if (t.categories[p] != k.categories[p]) return false;
    return true;
}

// The first match in file order wins, so a "*" template placed before one with a specific number
// takes its lines. The pointer refers into the table's vector and is invalid after a reload.
const Template* chooseTemplate(const ParsedLine& line)
{
    Key k = keyOf(line);
    for (const Template& t : table().templates)
        if (matches(t, k)) return &t;
    return nullptr;
}

bool isImmediate(const Operand& op) { return op.code == kDecimal || op.code == kHex; }
// Address 0 with bit 0 means that no place was found; runSteps turns it into kAddressZero instead
// of writing zeros into the code.
bool placed(Place p) { return p.address != 0 || p.bit != 0; }

// Bits 4-6 hold j modulo 8, the low nibble holds the kind, i and the half of j. Output with i 1
// and j 10: low is 1 + 2 + 1 = 4, and 2 << 4 | 4 gives 0x24. The low nibble is at least 1, so 0 is
// free to mean "not encodable".
uint8_t moduleBit(const Operand& op)
{
    if ((op.code != kInput && op.code != kOutput) || op.i > 1 || op.j > 15) return 0;
    int low = (op.j < 8 ? 9 : 1) + (op.code == kOutput ? 2 : 0) + op.i;
    return uint8_t((op.j % 8) << 4 | low);
}

// The steps between the values are uneven (166 is followed by 182), hence a list. rebuild inverts
// it by trying 0x41 to 0x48, so the values must stay distinct.
uint8_t wordOperationSelector(uint8_t number)
{
    switch (number) {
    case 0x41: return 150;
    case 0x42: return 154;
    case 0x43: return 158;
    case 0x44: return 162;
    case 0x45: return 166;
    case 0x46: return 182;
    case 0x47: return 186;
    case 0x48: return 190;
    default: return 0;
    }
}

// Inputs and outputs have two selectors, chosen by whether i is zero. i is also written by its own
// generator, so the decoder can read it from there.
uint8_t bitStringSelector(const Operand& op)
{
    switch (op.code) {
    case kSString: return 16;
    case 0xE8: return 17;
    case kMString: return 18;
    case kInputString: return op.i ? 21 : 19;
    case kOutputString: return op.i ? 22 : 20;
    default: return 0;
    }
}

// Runs the template's steps. Returns the encoder status.
int runSteps(const Template& t, const ParsedLine& line, uint8_t* out, size_t& n)
{
    const uint8_t number = line.instruction();
    const Operand* s = line.slot;
    // Counts bytes past the end of the buffer without storing them, so n reports the full length
    // and encodeWith can refuse it.
    auto put = [&](uint8_t b) {
        if (n < kCodeBytes) out[n] = b;
        ++n;
    };
    auto put2 = [&](uint16_t w) {
        put(uint8_t(w >> 8));
        put(uint8_t(w));
    };
    n = 0;
    for (int x = 0; x < t.steps; ++x) {
        const Step& st = t.step[x];
        if (!st.generator) {
            uint8_t hi = uint8_t(st.value >> 8), lo = uint8_t(st.value);
            if (st.value == 0xFFFF) {
                put(0xFF);
            } else {
                if (hi != 0xFF) put(hi);
                if (lo != 0xFF) put(lo);
            }
            continue;
        }
        const int g = st.value;
        switch (g) {
        case 160:
        case 161: {
            Place p = edgePlaceOf(s[1], g == 161);
            if (!placed(p)) return kAddressZero;
            put(uint8_t(p.address));
            break;
        }
        // Only the low byte of the address is written. The decoder puts the page 0xFF back when it
        // rebuilds a status bit.
        case 162: {
            Place p = placeOf(s[1], number);
            if (!placed(p)) return kAddressZero;
            put(uint8_t(p.address));
            break;
        }
        // For an indexed operand this writes the address of the index word, while 168-171 write
        // the base. For any other operand it writes the operand's own address.
        case 163:
        case 164:
        case 165: {
            const Operand& op = s[g == 163 ? 0 : g == 164 ? 1 : 3];
            if (op.code == kMWIndexed || op.code == kKWIndexed) {
                put2(mwAddress(numberJ(op)));
            } else {
                Place p = placeOf(op, number);
                if (!placed(p)) return kAddressZero;
                put2(p.address);
            }
            break;
        }
        case 166:
        case 167:
        case 168:
        case 169:
        case 170:
        case 171: {
            // Two ranges reach the same slots: 166 and 167 give slots 0 and 1, 168 to 171 give
            // slots 0 to 3. Both 167 and 169 thus mean slot 1.
            const Operand& op = s[g <= 167 ? g - 166 : g - 168];
            Place p = placeOf(op, number);
            if (!placed(p)) return kAddressZero;
            put2(p.address);
            break;
        }
        case 172:
        case 173: {
            Place p = edgePlaceOf(s[1], g == 173);
            if (!placed(p)) return kAddressZero;
            put(uint8_t(p.bit * 16));
            break;
        }
        // The bit number goes to bits 4-6 and the rest depends on the generator. Bit 5 gives 0x5D
        // for 174, 0x50 for 175, 0xDD for 183 and 0x5F for 184. bitOf undoes exactly these forms.
        case 174:
        case 175:
        case 183:
        case 184: {
            Place p = placeOf(s[1], number);
            if (!placed(p)) return kAddressZero;
            uint8_t b = uint8_t((p.bit & 7) << 4);
            if (g == 174) b = uint8_t(b + 13);
            if (g == 183) b = uint8_t(b + 0x8D);
            if (g == 184) b |= 0x0F;
            put(b);
            break;
        }
        case 176:
        case 185: {
            uint8_t b = moduleBit(s[1]);
            if (!b) return kModuleBitZero;
            put(g == 185 ? uint8_t(b | 0x80) : b);
            break;
        }
        case 177:
        case 191: put(s[0].i); break;
        case 178: put(s[1].i); break;
        case 179: put(s[3].i); break;
        case 180: put(s[0].j); break;
        case 181: put(s[1].j); break;
        case 182:
        case 192: put(s[3].j); break;
        case 188: put(wordOperationSelector(number)); break;
        case 189:
        case 190: put(bitStringSelector(s[g - 189])); break;
        // The comparisons 0x3B to 0x40 become 0 to 5 and are spaced by 2 or by 4: 0x3D gives 84 +
        // 4 = 88 for 193 and 152 + 8 = 160 for 194.
        case 193:
        case 194: {
            uint8_t c = s[2].code;
            int n6 = c >= 0x3B && c <= 0x40 ? c - 0x3B : -1;
            put(n6 < 0 ? 0 : uint8_t(g == 193 ? 84 + 2 * n6 : 152 + 4 * n6));
            break;
        }
        // Writes the bit as a mask, not a number: bit 5 gives 0x20. bitOf does not read it, so
        // decoding relies on another generator for the bit.
        case 195: {
            Place p = placeOf(s[1], number);
            if (!placed(p)) return kAddressZero;
            put(uint8_t(1u << (p.bit & 7)));
            break;
        }
        case 186:
        case 187: put(isImmediate(s[g == 186 ? 1 : 3]) ? 'A' : 'B'); break;
        default: return kBadGenerator;  // the loader lets none through
        }
    }
    return kEncoded;
}

// The length can be judged only after the run, because put keeps counting beyond the buffer. code
// holds a usable result only with kEncoded.
int encodeWith(const Template& t, const ParsedLine& line, uint8_t* code, size_t& n)
{
    int status = runSteps(t, line, code, n);
    if (status != kEncoded) return status;
    if (n == 0) return kNoCodeBytes;
    if (n < 2 || n > kCodeBytes) return kNoTemplate;
    return kEncoded;
}

// ---- decoding ------------------------------------------------------------------------------

struct Captured {
    // Indexed by the generator code itself, so the last entry used is 195. get leaves v untouched
    // when the generator was absent, and callers preset v to -1 to detect that.
    bool has[196] = {};
    int value[196] = {};
    bool get(int g, int& v) const
    {
        if (!has[g]) return false;
        v = value[g];
        return true;
    }
};

// Literal bytes fixed, generator bytes taken from the code.
bool capture(const Template& t, const uint8_t* code, Captured& c)
{
    // There is no length check here: decodeLine passes only templates whose byte total equals the
    // record's length.
    size_t at = 0;
    for (int x = 0; x < t.steps; ++x) {
        const Step& st = t.step[x];
        if (!st.generator) {
            uint8_t hi = uint8_t(st.value >> 8), lo = uint8_t(st.value);
            if (st.value == 0xFFFF) {
                if (code[at++] != 0xFF) return false;
                continue;
            }
            // The order inside the condition matters: at advances only for a byte the literal
            // really has, so a skipped FF half consumes no code.
            if (hi != 0xFF && code[at++] != hi) return false;
            if (lo != 0xFF && code[at++] != lo) return false;
            continue;
        }
        int v = code[at++];
        if (generatorBytes(st.value) == 2) v = v << 8 | code[at++];
        // A generator used twice in a template must have produced the same value both times;
        // otherwise the code does not come from this template.
        if (c.has[st.value] && c.value[st.value] != v) return false;
        c.has[st.value] = true;
        c.value[st.value] = v;
    }
    return true;
}

int bitOf(const Captured& c)
{
    for (int g : {174, 175, 183, 184}) {
        int v;
        if (!c.get(g, v)) continue;
        // 183 was added, not merged, so it has to be subtracted before shifting: 0xDD - 0x8D =
        // 0x50, bit 5. For the other three the shift and mask drop the low nibble.
        if (g == 183) v -= 0x8D;
        return v >> 4 & 7;
    }
    return -1;
}

// The i and j generators of each slot.
int iOf(const Captured& c, int slot)
{
    int v = -1;
    if (slot == 0 && !c.get(177, v)) c.get(191, v);
    if (slot == 1) c.get(178, v);
    if (slot == 3) c.get(179, v);
    return v;
}
int jOf(const Captured& c, int slot)
{
    int v = -1;
    if (slot == 0) c.get(180, v);
    if (slot == 1) c.get(181, v);
    if (slot == 3 && !c.get(182, v)) c.get(192, v);
    return v;
}
int addressOf(const Captured& c, int slot)
{
    int v = -1;
    // 168 + slot comes first because, beside it, 163-165 may hold an index word's address. They
    // count as the operand's own address only when it is absent.
    if (c.get(168 + slot, v)) return v;
    if (slot == 0 && c.get(163, v)) return v;
    if (slot == 1 && c.get(164, v)) return v;
    if (slot == 3 && c.get(165, v)) return v;
    if (slot <= 1 && c.get(166 + slot, v)) return v;
    return -1;
}
int indexOf(const Captured& c, int slot)
{
    int v = -1;
    // Slot 2 has no index generator. It asks for code 0, which capture never sets, so the result
    // stays -1.
    c.get(slot == 0 ? 163 : slot == 1 ? 164 : slot == 3 ? 165 : 0, v);
    return v;
}

// kUnplaced means the bytes fit the template but name no operand, and makes decodeLine answer
// kOutsideMap if nothing else fits. kUnmatched means a value the template must supply is missing
// or has no meaning.
enum Rebuilt { kRebuilt, kUnplaced, kUnmatched };

// Needs the line's instruction number set beforehand, since a word bit may turn it from an edge
// family into the concrete edge instruction. position selects the template's category, slot the
// operand of the line.
Rebuilt rebuildOperand(const Template& t, const Captured& c, int position, int slot, ParsedLine& line)
{
    const int cat = t.categories[position];
    Operand op;
    int edge = 0;
    switch (cat) {
    case kCatStatusBit: {
        int lo, bit = bitOf(c);
        if (!c.get(162, lo) || bit < 0) return kUnmatched;
        if (!statusBitAt({uint16_t(0xFF00 | lo), uint8_t(bit)}, op)) return kUnplaced;
        break;
    }
    case kCatWordBit: {
        int a = addressOf(c, slot), bit = bitOf(c);
        if (a < 0 || bit < 0) return kUnmatched;
        if (!wordBitAt({uint16_t(a), uint8_t(bit)}, op, edge)) return kUnplaced;
        // Reverses the replacement made in keyOf: the template carries the family number, and the
        // address found tells which edge it was.
        if (edge) {
            uint8_t e = edgeOf(line.instruction(), edge == 2);
            if (!e) return kUnplaced;
            line.setInstruction(e);
        }
        break;
    }
    case kCatModuleBit: {
        int b;
        if (!c.get(176, b) && !c.get(185, b)) return kUnmatched;
        // Inverse of moduleBit. For 0x3A low is 10, so sel is 1: an input with i 1 and j 3. The
        // mask on the upper nibble drops the 0x80 that generator 185 adds.
        int low = b & 0x0F;
        bool high = low >= 1 && low <= 4;
        if (!high && (low < 9 || low > 12)) return kUnplaced;
        int sel = high ? low - 1 : low - 9;
        op = makeOperand(sel >= 2 ? kOutput : kInput, sel % 2, (b >> 4 & 7) + (high ? 8 : 0), 0);
        break;
    }
    case kCatWord: {
        int a = addressOf(c, slot);
        if (a < 0) return kUnmatched;
        if (!wordAt(uint16_t(a), op)) return kUnplaced;
        break;
    }
    case kCatIndexed: {
        int base = -1, index = indexOf(c, slot);
        c.get(168 + slot, base);
        Operand b, x;
        if (base < 0 || index < 0) return kUnmatched;
        // The index must be a %MW word and the base a %MW or %KW word; another pair of addresses
        // has no indexed operand to stand for it.
        if (!wordAt(uint16_t(base), b) || !wordAt(uint16_t(index), x) || x.code != kMW ||
            (b.code != kMW && b.code != kKW))
            return kUnplaced;
        op = makeOperand(b.code == kMW ? kMWIndexed : kKWIndexed, numberI(b), numberI(x), 0);
        break;
    }
    case kCatImmediate:
    case kHex: {
        // i is the high byte and j the low one: 1 and 2 give 258. A template without an i
        // generator describes values below 256, so a missing i counts as 0, while j is required.
        int i = iOf(c, slot), j = jOf(c, slot);
        if (j < 0) return kUnmatched;
        op.code = uint8_t(cat == kHex ? kHex : kDecimal);
        op.setValue(uint16_t((i < 0 ? 0 : i) << 8 | j));
        break;
    }
    case kCatBitString: {
        int sel = -1, i = iOf(c, slot), j = jOf(c, slot);
        c.get(189 + slot, sel);
        if (sel < 0 || i < 0 || j < 0) return kUnmatched;
        uint8_t code = sel == 16                ? kSString
                       : sel == 18              ? kMString
                       : sel == 19 || sel == 21 ? kInputString
                       : sel == 20 || sel == 22 ? kOutputString
                                                : 0;
        if (!code) return kUnplaced;
        op = makeOperand(code, i, j, 0);
        break;
    }
    case kCatTable: {
        int a = addressOf(c, slot), j = jOf(c, slot);
        Operand w;
        if (a < 0 || j < 0) return kUnmatched;
        if (!wordAt(uint16_t(a), w)) return kUnplaced;
        uint8_t code = w.code == kMW ? kMWTable : w.code == kKW ? kKWTable : w.code == kSW ? kSWTable : 0;
        if (!code) return kUnplaced;
        op = makeOperand(code, numberI(w), j, 0);
        break;
    }
    case kInput: {
        // The presence of generator 161 tells a rising edge from a falling one; low byte and bit
        // must then come from the matching pair, 161 with 173 or 160 with 172.
        bool rising = c.has[161];
        int lo = -1, bit = -1;
        c.get(rising ? 161 : 160, lo);
        c.get(rising ? 173 : 172, bit);
        if (lo < 0 || bit < 0) return kUnmatched;
        // The low byte of an edge address: its page is the one whose edge range holds it.
        if (!edgeInputAt({uint16_t(0xE400 | lo), uint8_t(bit >> 4 & 7)}, rising, op) &&
            !edgeInputAt({uint16_t(0xE500 | lo), uint8_t(bit >> 4 & 7)}, rising, op))
            return kUnplaced;
        break;
    }
    default: {
        // Here the category is itself the operand code. Absent numbers become 0 without complaint,
        // and the comparison with the re-encoded line in decodeLine catches a wrong guess.
        int i = iOf(c, slot), j = jOf(c, slot);
        op = makeOperand(uint8_t(cat), i < 0 ? 0 : i, j < 0 ? 0 : j, 0);
        if (cat == kDecimal) op.setValue(uint16_t((i < 0 ? 0 : i) << 8 | (j < 0 ? 0 : j)));
        break;
    }
    }
    line.slot[slot] = op;
    return kRebuilt;
}

Rebuilt rebuild(const Template& t, const Captured& c, ParsedLine& line)
{
    line = ParsedLine{};
    line.form = uint16_t(t.form);
    int number = t.instruction;
    // The instruction comes from the selector byte, even if the template names a number, so an
    // arithmetic template without generator 188 cannot be decoded.
    if (t.form == kFormArithmetic) {
        int sel;
        if (!c.get(188, sel)) return kUnmatched;
        number = 0;
        for (int n = 0x41; n <= 0x48; ++n)
            if (wordOperationSelector(uint8_t(n)) == sel) number = n;
        if (!number) return kUnmatched;
    }
    line.setInstruction(uint8_t(number));
    if (t.form == kFormComparison) {
        int sel, cmp = 0;
        // Reverses the spacing used in runSteps: 88 and 160 both lead back to 0x3D. Values between
        // the steps, such as 87, leave cmp at 0 and are refused.
        if (c.get(193, sel)) {
            if (sel >= 84 && sel <= 94 && sel % 2 == 0) cmp = 0x3B + (sel - 84) / 2;
        } else if (c.get(194, sel)) {
            if (sel >= 152 && sel <= 172 && sel % 4 == 0) cmp = 0x3B + (sel - 152) / 4;
        }
        if (!cmp) return kUnmatched;
        line.slot[2].code = uint8_t(cmp);
    }
    int slots[3];
    int n = operandSlots(t.form, slots);
    for (int p = 0; p < n; ++p) {
        Rebuilt r = rebuildOperand(t, c, p, slots[p], line);
        if (r != kRebuilt) return r;
    }
    return kRebuilt;
}

}  // namespace

// The message is kept in the table for templateError and also copied to the caller, who may pass
// null.
bool loadTemplatesFrom(const char* path, std::string* error)
{
    bool ok = load(path, table().error);
    if (error) *error = table().error;
    return ok;
}

// Reads the file again at every call, unlike ensureLoaded, and replaces whatever was loaded
// before.
bool loadTemplates(std::string* error)
{
    vqFindFile file("PLCCODE.TBL", "MZ462WIN");
    return loadTemplatesFrom(file.realPath(), error);
}

// A reference to the live text, which the next load overwrites. Neither this nor templateCount
// triggers a load.
const std::string& templateError() { return table().error; }
size_t templateCount() { return table().templates.size(); }

int encodeLine(const ParsedLine& line, uint8_t record[kLineRecordSize])
{
    ensureLoaded();
    const Template* t = chooseTemplate(line);
    if (!t) return kNoTemplate;
    // The code is built in a local buffer, so a failure leaves the caller's record unchanged. On
    // success bytes 0 and 1 are still left to the caller.
    uint8_t code[kCodeBytes] = {};
    size_t n = 0;
    int status = encodeWith(*t, line, code, n);
    if (status != kEncoded) return status;
    // The length is stored in words: 6 bytes of code are stored as 3.
    record[2] = uint8_t(n / 2);
    std::memcpy(record + 3, code, n);
    // Clears the unused tail, so a reused record keeps no bytes of a longer earlier line.
    std::memset(record + 3 + n, 0, kCodeBytes - n);
    return kEncoded;
}

int decodeLine(const uint8_t record[kLineRecordSize], ParsedLine& out)
{
    ensureLoaded();
    const size_t length = size_t(record[2] & 7) * 2;
    if (length == 0) return kNoMatch;
    const uint8_t* code = record + 3;
    // Remembered rather than returned at once, because a later template may still decode the same
    // bytes.
    bool unplaced = false;
    // Forms are tried in this fixed order, so the order of the file matters only among templates
    // of one form.
    for (int form : kFormOrder) {
        for (const Template& t : table().templates) {
            if (t.form != form || size_t(t.bytes) != length || !conditionsHold(t)) continue;
            Captured c;
            if (!capture(t, code, c)) continue;
            ParsedLine line;
            Rebuilt r = rebuild(t, c, line);
            if (r == kUnplaced) unplaced = true;
            if (r != kRebuilt || !lineAccepted(line)) continue;
            // Only the code that the encoder writes for this line is taken for it.
            const Template* chosen = chooseTemplate(line);
            uint8_t again[kCodeBytes] = {};
            size_t n = 0;
            // This catches what rebuild does not verify, such as the 'A' or 'B' of generators 186
            // and 187. A bit-string selector 21 with i 0 is refused too, because the encoder would
            // write 19.
            if (!chosen || encodeWith(*chosen, line, again, n) != kEncoded || n != length ||
                std::memcmp(again, code, length) != 0)
                continue;
            out = line;
            return kDecoded;
        }
    }
    return unplaced ? kOutsideMap : kNoMatch;
}

}  // namespace codec
