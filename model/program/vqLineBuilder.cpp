#include "model/program/vqLineBuilder.h"

#include <bitset>
#include <cstring>

#include "model/program/vqILParser.h"
#include "model/program/vqLine.h"
#include "model/program/vqLineScanner.h"
#include "model/program/vqPLCObjectList.h"
#include "model/program/vqReference.h"

namespace {

constexpr uint32_t kBitOperandWord = 0x00004000;
constexpr uint32_t kBitUnresolved = 0x00008000;
constexpr uint32_t kBitCompiled = 0x00010000;
constexpr uint32_t kBitBracket = 0x00400000;
constexpr uint32_t kBitParen = 0x00800000;
constexpr uint32_t kBitNoLadder = 0x02000000;
constexpr uint32_t kBitComment = 0x04000000;

// Leading digits of a decimal text, as atol reads them, without overflow.
long leadingDecimal(const char* text)
{
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    long long v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + (*p - '0');
        if (v > 999999999999LL)
            v = 999999999999LL; // far outside every range: refused later, never wrapped
    }
    return long(negative ? -v : v);
}

// Sets of attribute types allowed as an operand, by row (opcode) and position.
using TypeSet = std::bitset<128>;

TypeSet setOf(std::initializer_list<int> types)
{
    TypeSet s;
    for (int t : types)
        s.set(size_t(t));
    return s;
}

struct Allowed {
    TypeSet rows[256][3];

    Allowed()
    {
        const TypeSet bitRead = setOf({37, 38, 39, 48, 49, 56, 61, 62, 63, 70, 75, 76, 77, 78, 79, 80, 82, 84,
                                       86, 88, 90, 91, 92, 93, 94, 109, 121, 127});
        const TypeSet bitWrite = setOf({77, 78, 80, 82, 84, 88, 91, 92});
        const TypeSet wordWrite = setOf({33, 35, 36, 46, 47, 54, 59, 73, 74, 81, 83, 87, 100});
        const TypeSet wordRead = wordWrite | setOf({34, 55, 60, 85, 89});
        const TypeSet bitStrings = setOf({101, 102, 103, 104, 105});
        const TypeSet wordTables = setOf({106, 107, 108});
        const TypeSet constants = setOf({125, 126, 127});
        const TypeSet sc = setOf({92});
        const TypeSet indexed = setOf({122});

        rows[0x01][0] = bitRead;
        rows[0x02][0] = rows[0x03][0] = bitRead & ~sc;
        rows[0x05][0] = bitRead & ~sc & ~setOf({127});
        rows[0x04][0] = bitWrite;
        rows[0x07][0] = (bitWrite & ~sc) | setOf({109, 111, 112, 113, 115, 116, 117, 119});
        rows[0x08][0] = (bitWrite & ~sc) | setOf({109, 111, 118, 119});
        for (int r : {0x0C, 0x0D, 0x2A, 0x2B, 0x2C, 0x2E, 0x38, 0x39, 0x3A, 0x3B})
            rows[r][0] = setOf({127});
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
        rows[0x47][0] = wordRead | setOf({69});
        rows[0x47][1] = wordRead | indexed | constants;
        rows[0x48][0] = setOf({78, 79});

        versionSet = setOf({69, 70, 101, 102, 103, 104, 105, 106, 107, 108, 109, 112, 122});
        wordSources = wordRead | setOf({69}) | bitStrings | indexed | constants;
        tableSources = wordRead | setOf({69}) | wordTables | constants;
        wordDestinations = wordWrite | setOf({101, 103, 104, 105, 122});
    }

    bool assignmentAllowed(int destination, int source) const
    {
        if (destination < 0 || destination >= 128 || source < 0 || source >= 128)
            return false;
        if (wordDestinations.test(size_t(destination)))
            return wordSources.test(size_t(source));
        if (destination == 106 || destination == 107)
            return tableSources.test(size_t(source));
        if (destination == 69)
            return source == 127;
        return false;
    }

    TypeSet versionSet, wordSources, tableSources, wordDestinations;
};

const Allowed& allowed()
{
    static const Allowed a;
    return a;
}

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

Found lookUp(vqPLCObjectList* objects, const char* text, vqReference* keep = nullptr)
{
    Found f;
    if (!objects)
        return f;
    vqReference ref;
    vqStatus st = objects->getReference(vqString(text), ref, 1, 1);
    f.found = st;
    f.attr = ref.getAttrType();
    f.x = ref.getXAddr();
    f.y = ref.getYAddr();
    ref.getResolved(f.resolved);
    ref.getSymbolic(f.symbol);
    if (keep)
        *keep = ref;
    return f;
}

} // namespace

vqLineBuilder::vqLineBuilder(vqPLCObjectList* objects_) : objects(objects_)
{
    scanner = std::make_unique<vqLineScanner>(this);
    parser = std::make_unique<vqILParser>(150, this);
}

vqLineBuilder::~vqLineBuilder() = default;

unsigned long vqLineBuilder::info() const { return line ? line->info : 0; }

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

vqStatus vqLineBuilder::compileLine(vqLine* target, vqString& text)
{
    if (!target)
        return status;
    if (text.length() > 269)
        text.setChars(0, 268, 1);
    line = target;
    reset();
    scanner->reset();
    scanner->setInput(text);
    parser->setReinitialise();
    parser->parse(scanner.get());

    // A recognised but refused form (Grafcet, MCS, MCR) still gets its operands checked,
    // so the user learns every problem of the line at once.
    if (status || (refusals > 0 && status.numErrors() == refusals))
        validateOperands();

    // A line is kept as compiled when nothing but unresolved symbols (5042) went wrong; one
    // real error anywhere makes it a line kept as typed.
    bool onlyUnresolved = status.code() == 5042;
    for (int i = 0; onlyUnresolved && i < status.numErrors(); ++i)
        onlyUnresolved = status.errorNum(i) == 5042;
    if (!status && !onlyUnresolved) {
        line->info = 0;
        line->instruc = 0;
        for (int i = 1; i <= 6; ++i)
            line->setField(i, "");
        line->setComment(text);
    } else {
        if (status)
            line->info |= kBitCompiled;
        if (commentCut)
            status.log(5060);
    }
    return status;
}

vqStatus vqLineBuilder::revalidateOperands(vqLine* target)
{
    status.flush();
    refusals = 0;
    if (!target)
        return status;
    line = target;
    length1 = length2 = -1;
    attr1 = attr2 = 0;
    // The compiled bit must tell the outcome of this check, not of an earlier one.
    line->info &= ~(kBitUnresolved | kBitCompiled);
    validateOperands();
    if (status)
        line->info |= kBitCompiled;
    return status;
}

bool vqLineBuilder::storeField(int i, const char* text)
{
    if (std::strlen(text) > size_t(vqDBLine::kFieldMax)) {
        status.log(5067);
        return false;
    }
    line->setField(i, text);
    return true;
}

void vqLineBuilder::addOperand(const char* text, opTypes kind, int sign)
{
    if (!line)
        return;
    ++operandCount;
    if (std::strlen(text) >= 33) {
        status.log(5067);
        return;
    }
    if (kind == opInvalid) {
        status.log(2009);
        return;
    }
    vqString value;
    switch (kind) {
    case opDecimal: value.addNum(leadingDecimal(text) * sign, 10); break;
    case opHex: value = text; break;
    case opBitString:
        value = text;
        status.log(5016);
        break;
    default:
        value = text;
        value += dotExtension;
        value += colonExtension;
        if (value[0] == '%')
            value.removeLeadingZeros();
        break;
    }
    unsigned long code = line->instruc;
    if (kind <= opBitString && code >= 0x0200 && code <= 0x03FF && ((line->info & kBitParen) || (code & 1)))
        status.log(5171);
    if (operandCount > 3) {
        status.log(5017);
        return;
    }
    // Operand text plus its extensions must fit its field.
    if (!storeField(operandCount, value)) {
        dotExtension = "";
        colonExtension = "";
        return;
    }
    if (kind == opWord)
        line->info |= kBitOperandWord;
    line->info = (line->info & ~3u) | uint32_t(operandCount);
    line->info |= uint32_t(kind) << (3 * operandCount - 1);
    if (code >= 0x3F00 && code <= 0x4400 && (code & 0xFF) == 0) {
        line->info &= ~kBitOperandWord;
        line->info |= kBitNoLadder;
    } else if (code == 0x0700 || code == 0x0800) {
        line->info &= ~kBitOperandWord;
        AddressInfo f = lookUpAddress(value);
        if (f.found && f.attr >= 110 && f.attr <= 119)
            line->info |= kBitNoLadder;
    }
    dotExtension = "";
    colonExtension = "";
}

void vqLineBuilder::addIndex(const char* text, opTypes kind)
{
    if (!line)
        return;
    if (kind == opInvalid) {
        status.log(5197, text);
        status.log(2009);
        return;
    }
    if (operandCount < 1 || operandCount > 3) {
        status.log(5017);
        return;
    }
    if (!storeField(operandCount + 3, text))
        return;
    int shift = 3 * operandCount - 1;
    line->info = (line->info & ~(7u << shift)) | (uint32_t(opIndexed) << shift);
}

void vqLineBuilder::setExtension(const char* text, int which)
{
    if (which == 1)
        dotExtension = text;
    else if (which == 2)
        colonExtension = text;
}

void vqLineBuilder::setComment(const char* text, const char* suffix)
{
    if (!line)
        return;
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

void vqLineBuilder::instrucInfo(unsigned long code)
{
    if (!line || line->instruc != 0)
        return;
    uint32_t bits = 0;
    unsigned long opcode = code & 0xFF00;
    auto refuse = [&](bool grafcet) {
        if (grafcet && version == 0) {
            status.log(5097);
            ++refusals;
        }
        status.log(5016);
        ++refusals;
    };
    switch (opcode) {
    case 0x0100: bits = 0xA0000000; break;
    case 0x0200:
    case 0x0300:
    case 0x0500:
        if (line->info & kBitBracket) {
            bits = 0x10000000;
            code = opcode == 0x0200 ? 0x1B00 : opcode == 0x0300 ? 0x1C00 : 0x1D00;
        } else if (opcode == 0x0300) {
            bits = 0x00000400;
        }
        break;
    case 0x0400: bits = 0x10000000; break;
    case 0x0600: bits = 0x02000000; break;
    case 0x0700:
    case 0x0800: bits = 0x10004000; break;
    case 0x0900: bits = 0x20000200; break;
    case 0x0A00: bits = 0x20000100; break;
    case 0x0B00: bits = 0x20000300; break;
    case 0x0C00: bits = 0x21080000; break;
    case 0x0D00: bits = 0x21000000; break;
    case 0x0E00: bits = 0x00100000; break;
    case 0x0F00: bits = 0x04100000; break;
    case 0x1000: bits = 0x20040000; break;
    case 0x2700: bits = 0xF0000000; break;
    case 0x2800: bits = 0x10000000; break;
    case 0x2900: bits = 0x22000000; break;
    case 0x2A00: bits = 0xC0000800; break;
    case 0x2B00: bits = 0x10000800; break;
    case 0x2C00: bits = 0x22000800; break;
    case 0x2D00: bits = 0xC0020000; break;
    case 0x2E00: bits = 0x10000800; break;
    case 0x2F00: bits = 0x02000000; break;
    case 0x3600:
    case 0x3800:
    case 0x3900: bits = 0x21200000; break;
    case 0x3700: bits = 0x30200000; break;
    case 0x3A00:
    case 0x3B00: bits = 0x30200800; break;
    case 0x3C00: bits = 0x60000000; break;
    case 0x3D00: bits = 0x20001000; break;
    case 0x3E00: bits = 0x20002000; break;
    case 0x4500: bits = 0xF0000080; break;
    case 0x4600: bits = 0x30000080; break;
    case 0x4900:
    case 0x4A00: bits = 0x10000000; break;
    default:
        if (opcode >= 0x1200 && opcode <= 0x2600)
            bits = 0x10000000;
        else if (opcode >= 0x3000 && opcode <= 0x3500)
            bits = 0x10000000;
        else if (opcode >= 0x3F00 && opcode <= 0x4400)
            bits = 0x10004000;
        break;
    }
    line->instruc = uint32_t(code);
    line->info |= bits;
    if (opcode >= 0x3600 && opcode <= 0x3B00)
        refuse(true);
    else if (opcode == 0x4500 || opcode == 0x4600)
        refuse(false);
}

void vqLineBuilder::tokenInfo(int token)
{
    if (!line)
        return;
    if (token == vqIL::LBRACKET)
        line->info |= kBitBracket;
    else if (token == vqIL::LPAREN)
        line->info |= 0x20800000;
    else if (token == vqIL::COMMENT)
        line->info |= kBitComment;
}

void vqLineBuilder::modifyInstruc(unsigned long modifier)
{
    if (!line)
        return;
    uint32_t& code = line->instruc;
    uint32_t low = code & 0xFF;
    bool paren = (line->info & kBitParen) != 0;
    auto constantCheck = [&]() {
        unsigned long family = code & 0xFF00;
        if (line->numOperands() >= 1 && line->opType(1) < 3 && (family == 0x0200 || family == 0x0300))
            status.log(5171);
    };
    switch (modifier) {
    case 0x8000:
    case 0x8100:
    case 0x8200:
    case 0x8300:
    case 0x8400:
    case 0x8500: {
        if (low != 0) {
            status.log(5170);
            return;
        }
        static const uint32_t add[6] = {4, 5, 8, 9, 7, 6}; // <, >, <=, >=, =, <>
        code += add[(modifier - 0x8000) >> 8] + (paren ? 16 : 0);
        break;
    }
    case 0:
        if (paren)
            code += 16;
        constantCheck();
        break;
    case 1:
        if (low != 0)
            status.log(5001, "N");
        else
            code += 17;
        constantCheck();
        break;
    case 2:
        if (low != 0)
            status.log(5001, "F");
        else
            code += 18;
        break;
    case 3:
        if (low != 0)
            status.log(5001, "R");
        else
            code += 19;
        break;
    default: errorLog(666); break;
    }
    uint32_t family = code & 0xFF00;
    low = code & 0xFF;
    if (family == 0x0400 && (low & ~1u))
        status.log(5151);
    else if (family == 0x0100 && (low & 0xF0))
        status.log(5172);
    else if (family == 0x0500 && low >= 4)
        status.log(5152);
}

void vqLineBuilder::errorLog(long)
{
    unsigned long opcode = line ? (line->instruc & 0xFF00) : 0;
    long id = 5016;
    switch (opcode) {
    case 0x0100: id = 5012; break;
    case 0x0200: id = 5023; break;
    case 0x0300: id = 5024; break;
    case 0x0400: id = 5013; break;
    case 0x0500: id = 5025; break;
    case 0x0C00:
    case 0x2E00: id = 5018; break;
    case 0x0D00:
    case 0x2A00: id = 5026; break;
    case 0x1200: id = 5051; break;
    case 0x1300:
    case 0x1400:
    case 0x1500:
    case 0x1600: id = 5052; break;
    case 0x1800: id = 5053; break;
    case 0x1900:
    case 0x1A00: id = 5054; break;
    case 0x1B00:
    case 0x1C00:
    case 0x1D00: id = 5055; break;
    case 0x1E00: id = 5056; break;
    case 0x1F00:
    case 0x2000:
    case 0x2100:
    case 0x2200: id = 5057; break;
    case 0x2300:
    case 0x2400: id = 5058; break;
    case 0x3C00: id = 5059; break;
    default: break;
    }
    status.log(id);
}

vqLineBuilder::AddressInfo vqLineBuilder::lookUpAddress(const char* text)
{
    AddressInfo info;
    if (!objects || !text)
        return info;
    bool cacheable = text[0] == '%';
    if (cacheable) {
        auto hit = addressCache.find(text);
        if (hit != addressCache.end())
            return hit->second;
    }
    vqReference ref;
    vqStatus st = objects->getReference(vqString(text), ref, 1, 1);
    info.found = st;
    info.attr = ref.getAttrType();
    info.x = ref.getXAddr();
    info.y = ref.getYAddr();
    ref.getTrueRangeForValue(info.low, info.high);
    if (cacheable) {
        if (addressCache.size() >= 4096)
            addressCache.clear();
        addressCache.emplace(text, info);
    }
    return info;
}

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
            keep(k, 127 - t, -1);
            checkType(k, text, index, 127 - t);
            checkRange(text, t);
            break;
        case opObject: {
            AddressInfo f = lookUpAddress(text);
            bool tableOk = true;
            if (f.found && (code & 0xFF00) == 0x4900)
                tableOk = (f.x >= 16 && f.x <= 232) || (f.x >= 256 && f.x <= 488);
            else if (f.found && (code & 0xFF00) == 0x4A00)
                tableOk = (f.x >= 0 && f.x <= 12) || (f.x >= 16 && f.x <= 252) || (f.x >= 256 && f.x <= 508);
            if (!f.found || !tableOk) {
                status.log(5041, text);
                break;
            }
            keep(k, f.attr, f.attr >= 101 && f.attr <= 108 ? f.y : -1);
            checkType(k, text, index, f.attr);
            break;
        }
        case opSymbol: {
            keep(k, 0, -1);
            vqReference ref;
            Found f = lookUp(objects, text, &ref);
            if (!f.found) {
                line->info |= kBitUnresolved;
                if (objects)
                    objects->add(ref);
                status.log(5042, text);
                break;
            }
            if (f.resolved.length() == 0) {
                line->info |= kBitUnresolved;
                status.log(5042, text);
                break;
            }
            if (!storeField(k, f.resolved))
                break;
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
                vqString& p = part == 0 ? text : index;
                vqReference ref;
                Found f = lookUp(objects, p, &ref);
                if (p[0] == '%') {
                    if (!f.found)
                        status.log(5041, p);
                    continue;
                }
                if (!f.found || f.resolved.length() == 0) {
                    line->info |= kBitUnresolved;
                    if (!f.found && objects)
                        objects->add(ref);
                    status.log(5042, p);
                    continue;
                }
                vqString address = f.resolved;
                if (!storeField(part == 0 ? k : k + 3, address))
                    continue;
                p = address;
                if (f.attr != 83 && f.attr != 89 && (part == 0 || !logged5019)) {
                    status.log(5019);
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

void vqLineBuilder::checkRange(const char* text, unsigned long kind)
{
    long v = kind == 0 ? leadingDecimal(text) : kind == 1 ? aHtol(text) : aBtol(text);
    unsigned long code = line->instruc;
    unsigned long op = (code >> 8) & 0xFF;
    unsigned long nibble = code & 0xF;
    bool compare = nibble >= 4 && nibble <= 9;
    if ((op == 0x01 || op == 0x02 || op == 0x03 || op == 0x05) && !compare) {
        if (code == 0x0101)
            status.log(5155);
        else if (v != 0 && v != 1)
            status.log(5000);
    } else if (op >= 0x1F && op <= 0x22) {
        if (v < 1 || v > 16)
            status.log(5143);
    } else if ((op >= 0x2A && op <= 0x2C) || op == 0x0D) {
        if (v < 0 || v > 15)
            status.log(5005);
    } else if (op == 0x2E || op == 0x0C) {
        if (v < 0 || v > 15)
            status.log(5006);
    } else if (op >= 0x38 && op <= 0x3B) {
        if (v < 1 || v > 62)
            status.log(5004);
    } else if (op == 0x12) {
        if (status) {
            AddressInfo f = lookUpAddress(line->field(1));
            if (f.found && (v < f.low || v > f.high))
                status.log(5145, line->field(1), f.low, f.high);
        }
    } else if (v < -32768 || v > 32767) {
        status.log(5003);
    }
}

void vqLineBuilder::checkType(int k, const char* text, const char* index, unsigned long a)
{
    if (k < 1 || k > 3)
        return;
    unsigned long code = line->instruc;
    int row = int((code >> 8) & 0xFF);
    int modifier = int(code & 0x1F);
    if (row == 0x01 || row == 0x02 || row == 0x03 || row == 0x05) {
        int nibble = modifier & 0xF;
        if (nibble == 2 || nibble == 3)
            row = 0x48;
        else if (nibble >= 4 && nibble <= 9)
            row = 0x47;
    }
    const Allowed& al = allowed();
    if (row == 0x48 && a == 78) {
        AddressInfo f = lookUpAddress(text);
        if (f.x > 31)
            status.log(5065, k, text);
    }
    if (!inSet(al.rows[row][k - 1], a)) {
        if (row == 0x48) {
            status.log(5065);
        } else if (!index || !*index) {
            Found f = lookUp(objects, text);
            if (f.symbol.length() == 0)
                status.log(5021, text);
            else
                status.log(5195, text, f.symbol); // address first, as the message reads
        } else if (text[0] == '%' || index[0] == '%') {
            Found fb = lookUp(objects, text);
            Found fi = lookUp(objects, index);
            if (fb.symbol.length() == 0 && fi.symbol.length() == 0) {
                status.log(5022, text, index);
            } else {
                vqString sb = fb.symbol.length() ? fb.symbol : vqString(text);
                vqString si = fi.symbol.length() ? fi.symbol : vqString(index);
                status.log(5196, text, index, sb, si);
            }
        }
    }
    if (version == 0 && inSet(al.versionSet, a))
        status.log(5098, k);
    if (a == 105 || a == 109)
        status.log(5098, k);
    if (a == 92 && (code & 0xFF) != 0)
        status.log(5173);
    if (k == 2) {
        if (length1 != -1 && length2 != -1 && a >= 101 && a <= 108 && length1 != length2)
            status.log(5174);
        if ((code & 0xFF00) == 0x1200 && attr1 != 0 && attr2 != 0 && !al.assignmentAllowed(attr1, attr2))
            status.log(5175, line->field(1), line->field(2));
    }
}

long vqLineBuilder::aBtol(const char* text)
{
    if (!text)
        return 0;
    int n = int(std::strlen(text));
    if (n > 30)
        return 999999;
    long value = 0, weight = 1;
    for (int i = n - 1; i >= 0 && text[i] != '#'; --i) {
        if (text[i] == '1')
            value += weight;
        weight *= 2;
    }
    return value;
}

long vqLineBuilder::aHtol(const char* text)
{
    if (!text)
        return 0;
    int n = int(std::strlen(text));
    if (n > 12)
        return 99999;
    long value = 0;
    int position = 0;
    for (int i = n - 1; i >= 0 && text[i] != '#'; --i, ++position) {
        if (position >= 4)
            return 99999;
        char c = text[i];
        int digit = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : 0;
        value |= long(digit) << (4 * position);
    }
    return long(int16_t(uint16_t(value)));
}
