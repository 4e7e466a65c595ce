#include "model/program/vqPLCObject.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/vqTableList.h"

namespace {

const FIELD4INFO kFields[] = {
    {"RESOLVED", 'C', 20, 0, 0}, {"SYMBOLIC", 'C', 39, 0, 0}, {"COMMENT", 'M', 10, 0, 0}, {"NUMADDR", 'N', 3, 0, 0},
    {"NUMATTR", 'N', 3, 0, 0},   {"XADDRESS", 'N', 6, 0, 0},  {"YADDRESS", 'N', 6, 0, 0}, {"TYPE", 'N', 4, 0, 0},
    {"OWNEDBY", 'N', 4, 0, 0},   {"INFO", 'N', 10, 0, 0},     {"SORTORDR", 'N', 4, 0, 0}, {nullptr, 0, 0, 0, 0},
};

const TAG4INFO kTags[] = {
    {"RSLV_SEEK", "UPPER(resolved)", ".NOT. DELETED()", 0, 0},
    {"RSLV_SORT", "STR(sortordr+1001,4,0) - STR(xaddress+33001,5,0) - STR(yaddress+101,3,0) - UPPER(symbolic)",
     ".NOT. DELETED()", 0, 0},
    {"SYMB_SEEK", "UPPER(symbolic)", ".NOT. DELETED()", 0, 0},
    {"SYMB_SORT", "UPPER(symbolic) + STR(sortordr+1001,4,0) - STR(xaddress+33001,5,0) - STR(yaddress+101,3,0)",
     ".NOT. DELETED()", 0, 0},
    {nullptr, nullptr, nullptr, 0, 0},
};

int32_t clamp32(long long v)
{
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Copies at most width characters; the caller has checked the length where it matters.
void copyBounded(char* to, const char* from, int width)
{
    size_t n = from ? std::strlen(from) : 0;
    if (n > static_cast<size_t>(width)) n = static_cast<size_t>(width);
    if (n) std::memcpy(to, from, n);
    to[n] = '\0';
}

// A signed decimal number as scanf's %ld reads it: white space, one sign, digits.
bool scanLong(const char*& p, long long& value)
{
    const char* q = p;
    while (std::isspace(static_cast<unsigned char>(*q))) ++q;
    bool neg = false;
    if (*q == '+' || *q == '-') neg = (*q++ == '-');
    if (!std::isdigit(static_cast<unsigned char>(*q))) return false;
    long long v = 0;
    while (std::isdigit(static_cast<unsigned char>(*q))) {
        if (v < (1LL << 40)) v = v * 10 + (*q - '0');
        ++q;
    }
    value = neg ? -v : v;
    p = q;
    return true;
}

int trimmedField(DATA4St& t, const char* name, char* to, int width)
{
    FIELD4St f = xbField(&t, name);
    if (!f) return -1;
    std::string s = xbStr(f);
    size_t n = s.size();
    while (n > 0 && s[n - 1] == ' ') --n;
    s.resize(n);
    copyBounded(to, s.c_str(), width);
    return 0;
}

int longField(DATA4St& t, const char* name, int32_t& to)
{
    FIELD4St f = xbField(&t, name);
    if (!f) return -1;
    to = clamp32(xbLong(f));
    return 0;
}

}  // namespace

// ---- vqObjBase --------------------------------------------------------------------------

vqObjBase::vqObjBase()
{
    resolved[0] = '\0';
    symbolic[0] = '\0';
}

vqObjBase::vqObjBase(const vqObjBase& other) : vqObjBase() { copyFields(other); }

vqObjBase& vqObjBase::operator=(const vqObjBase& other)
{
    if (this != &other) copyFields(other);
    return *this;
}

vqObjBase::~vqObjBase() = default;

void vqObjBase::copyFields(const vqObjBase& o)
{
    std::memcpy(resolved, o.resolved, sizeof resolved);
    std::memcpy(symbolic, o.symbolic, sizeof symbolic);
    comment = o.comment;
    numAddr = o.numAddr;
    numAttr = o.numAttr;
    xAddr = o.xAddr;
    yAddr = o.yAddr;
    type = o.type;
    ownedByKind = o.ownedByKind;
    info = o.info;
    sortOrder = o.sortOrder;
}

int vqObjBase::readIn(DATA4St& t, CODE4St&)
{
    recno_ = clamp32(xbRecNo(&t));
    if (trimmedField(t, "RESOLVED", resolved, resolvedWidth)) return -1;
    if (trimmedField(t, "SYMBOLIC", symbolic, symbolicWidth)) return -1;
    FIELD4St f = xbField(&t, "COMMENT");
    if (!f) return -1;
    comment = xbMemoStr(f).c_str();
    if (longField(t, "NUMADDR", numAddr)) return -1;
    if (longField(t, "NUMATTR", numAttr)) return -1;
    if (longField(t, "XADDRESS", xAddr)) return -1;
    if (longField(t, "YADDRESS", yAddr)) return -1;
    if (longField(t, "TYPE", type)) return -1;
    if (longField(t, "OWNEDBY", ownedByKind)) return -1;
    if (longField(t, "INFO", info)) return -1;
    if (longField(t, "SORTORDR", sortOrder)) return -1;
    return 0;
}

int vqObjBase::readIn(vqTableHandle& h)
{
    DATA4St* t = h.use();
    if (!t) return XB_ERR_TABLE;
    CODE4St unused;
    return readIn(*t, unused);
}

int vqObjBase::setFields(DATA4St& t)
{
    const char* names[] = {"RESOLVED", "SYMBOLIC", "COMMENT", "NUMADDR", "NUMATTR", "XADDRESS",
                           "YADDRESS", "TYPE",     "OWNEDBY", "INFO",    "SORTORDR"};
    const int32_t* numbers[] = {&numAddr, &numAttr, &xAddr, &yAddr, &type, &ownedByKind, &info, &sortOrder};
    FIELD4St f[11];
    for (int i = 0; i < 11; ++i) {
        f[i] = xbField(&t, names[i]);
        if (!f[i]) return -1;
    }
    int r = xbAssign(f[0], resolved);
    if (r == 0) r = xbAssign(f[1], symbolic);
    if (r == 0) r = xbMemoAssign(f[2], comment);
    for (int i = 0; i < 8 && r == 0; ++i) r = xbAssignLong(f[3 + i], *numbers[i]);
    return r;
}

int vqObjBase::writeOut(DATA4St& t, int flush)
{
    recno_ = clamp32(xbRecNo(&t));
    int r = setFields(t);
    if (r != 0) return r;
    return flush ? xbFlush(&t) : 0;
}

int vqObjBase::writeOut(vqTableHandle& h, int flush)
{
    DATA4St* t = h.use();
    return t ? writeOut(*t, flush) : XB_ERR_TABLE;
}

int vqObjBase::append(DATA4St& t)
{
    int r = xbAppendStart(&t, 1);
    if (r != 0) return r;
    r = xbBlank(&t);
    if (r != 0) return r;
    r = setFields(t);
    if (r != 0) return r;
    r = xbAppend(&t);
    if (r == 0) recno_ = clamp32(xbRecNo(&t));
    return r;
}

int vqObjBase::append(vqTableHandle& h)
{
    DATA4St* t = h.use();
    return t ? append(*t) : XB_ERR_TABLE;
}

int vqObjBase::writeTextField(DATA4St& t, const char* field, const char* text)
{
    recno_ = clamp32(xbRecNo(&t));
    FIELD4St f = xbField(&t, field);
    if (!f) return -1;
    return xbAssign(f, text);
}

int vqObjBase::writeLongField(DATA4St& t, const char* field, int32_t value)
{
    recno_ = clamp32(xbRecNo(&t));
    FIELD4St f = xbField(&t, field);
    if (!f) return -1;
    // A number too wide for its field is the library's refusal, not a success.
    return xbAssignLong(f, value);
}

int vqObjBase::writeRESOLVED(DATA4St& t) { return writeTextField(t, "RESOLVED", resolved); }
int vqObjBase::writeSYMBOLIC(DATA4St& t) { return writeTextField(t, "SYMBOLIC", symbolic); }
int vqObjBase::writeCOMMENT(DATA4St& t)
{
    recno_ = clamp32(xbRecNo(&t));
    FIELD4St f = xbField(&t, "COMMENT");
    if (!f) return -1;
    return xbMemoAssign(f, comment);
}
int vqObjBase::writeNUMADDR(DATA4St& t) { return writeLongField(t, "NUMADDR", numAddr); }
int vqObjBase::writeNUMATTR(DATA4St& t) { return writeLongField(t, "NUMATTR", numAttr); }
int vqObjBase::writeXADDRESS(DATA4St& t) { return writeLongField(t, "XADDRESS", xAddr); }
int vqObjBase::writeYADDRESS(DATA4St& t) { return writeLongField(t, "YADDRESS", yAddr); }
int vqObjBase::writeTYPE(DATA4St& t) { return writeLongField(t, "TYPE", type); }
int vqObjBase::writeOWNEDBY(DATA4St& t) { return writeLongField(t, "OWNEDBY", ownedByKind); }
int vqObjBase::writeINFO(DATA4St& t) { return writeLongField(t, "INFO", info); }
int vqObjBase::writeSORTORDR(DATA4St& t) { return writeLongField(t, "SORTORDR", sortOrder); }

#define MZ_HANDLE_WRITER(NAME)                                                                                         \
    int vqObjBase::NAME(vqTableHandle& h)                                                                              \
    {                                                                                                                  \
        DATA4St* t = h.use();                                                                                          \
        return t ? NAME(*t) : XB_ERR_TABLE;                                                                            \
    }
MZ_HANDLE_WRITER(writeRESOLVED)
MZ_HANDLE_WRITER(writeSYMBOLIC)
MZ_HANDLE_WRITER(writeCOMMENT)
MZ_HANDLE_WRITER(writeNUMADDR)
MZ_HANDLE_WRITER(writeNUMATTR)
MZ_HANDLE_WRITER(writeXADDRESS)
MZ_HANDLE_WRITER(writeYADDRESS)
MZ_HANDLE_WRITER(writeTYPE)
MZ_HANDLE_WRITER(writeOWNEDBY)
MZ_HANDLE_WRITER(writeINFO)
MZ_HANDLE_WRITER(writeSORTORDR)
#undef MZ_HANDLE_WRITER

int vqObjBase::create(vqTableHandle& handle, const char* name)
{
    int r = handle.create(name, kFields, kTags);
    if (r == 0) handle.close();
    return r;
}

int vqObjBase::create(CODE4St& context, const char* name)
{
    std::unique_ptr<DATA4St> t = xbCreate(context, name, kFields, kTags);
    if (!t) return 0;
    xbClose(t.get());
    return 1;
}

void vqObjBase::destroy(const char* name)
{
    if (!name) return;
    for (const char* ext : {".DBF", ".DBT", ".MDX"}) std::remove((std::string(name) + ext).c_str());
}

const FIELD4INFO* vqObjBase::fieldInfo() { return kFields; }
const TAG4INFO* vqObjBase::tagInfo() { return kTags; }

// ---- vqPLCObject ------------------------------------------------------------------------

vqPLCObject::vqPLCObject() { initUndef(); }

vqPLCObject::vqPLCObject(const vqPLCObject& other) : vqObjBase(other) {}

vqPLCObject& vqPLCObject::operator=(const vqPLCObject& other)
{
    if (this != &other) copyFields(other);
    return *this;
}

vqPLCObject::~vqPLCObject() = default;

vqPLCObject::vqPLCObject(const char* res, const char* sym, const char* cmt, long nAddr, long nAttr, long x, long y,
                         long kind, long inf, long owner, long order)
{
    copyBounded(resolved, res, resolvedWidth);
    copyBounded(symbolic, sym, symbolicWidth);
    comment = cmt ? cmt : "";
    numAddr = clamp32(nAddr);
    numAttr = clamp32(nAttr);
    xAddr = clamp32(x);
    yAddr = clamp32(y);
    type = clamp32(kind);
    info = clamp32(inf);
    ownedByKind = clamp32(owner);
    sortOrder = clamp32(order);
}

void vqPLCObject::initUndef()
{
    resolved[0] = '\0';
    symbolic[0] = '\0';
    comment = "";
    numAddr = 0;
    numAttr = 0;
    xAddr = -1;
    yAddr = -1;
    type = undefinedType;
    ownedByKind = -1;
    info = 1;
    sortOrder = -1;
}

vqStatus vqPLCObject::setSymbolic(const vqString& text)
{
    vqStatus st;
    if (text.length() > symbolicWidth) {
        st.log(2005);
        return st;
    }
    copyBounded(symbolic, text, symbolicWidth);
    return st;
}

vqStatus vqPLCObject::setComment(const vqString& text)
{
    comment = text;
    return vqStatus();
}

vqStatus vqPLCObject::setResolved(const vqString& text)
{
    vqStatus st;
    if (text.length() > resolvedWidth) {
        st.log(2005);
        return st;
    }
    // "%*[%%A-Za-z] %ld %*[.:] %ld": what does not match keeps its value.
    const char* p = text;
    const char* q = p;
    while (*q == '%' || std::isalpha(static_cast<unsigned char>(*q))) ++q;
    long long v = 0;
    if (q != p && scanLong(q, v)) {
        xAddr = clamp32(v);
        while (std::isspace(static_cast<unsigned char>(*q))) ++q;
        const char* sep = q;
        while (*q == '.' || *q == ':') ++q;
        if (q != sep && scanLong(q, v)) yAddr = clamp32(v);
    }
    if (type == immediateType) {
        const char* r = text;
        long long value = 0;
        xAddr = scanLong(r, value) ? clamp32(value) : 0;
    }
    copyBounded(resolved, text, resolvedWidth);
    return st;
}

void vqPLCObject::addrRangeOf(int kind, int& xmin, int& xmax, int& ymin, int& ymax)
{
    xmin = xmax = ymin = ymax = -1;
    switch (kind) {
    case 9:
        xmin = 0;
        xmax = 31;
        break;
    case 10:
    case 28:
    case 29:
    case 33:
        xmin = 0;
        xmax = 15;
        break;
    case 11:
    case 12:
        xmin = 0;
        xmax = 3;
        break;
    case 13:
    case 14:
        xmin = 0;
        xmax = 7;
        break;
    case 15:
    case 16:
    case 19:
        xmin = 0;
        xmax = 127;
        break;
    case 17:
    case 18:
        xmin = 0;
        xmax = 5;
        ymin = 0;
        ymax = 15;
        break;
    case 20:
        xmin = 0;
        xmax = 511;
        break;
    case 21:
        xmin = 1;
        xmax = 5;
        ymin = 0;
        ymax = 3;
        break;
    case 22:
        xmin = 1;
        xmax = 5;
        ymin = 0;
        ymax = 1;
        break;
    case 23:
        xmin = 0;
        xmax = 63;
        break;
    case 30:
        xmin = -32768;
        xmax = 32767;
        break;
    case 31:
    case 32:
        xmin = 0;
        xmax = 5;
        break;
    case 35:
        xmin = 1;
        xmax = 3;
        break;
    default: break;
    }
}

void vqPLCObject::getAddrRange(int& xmin, int& xmax, int& ymin, int& ymax) const
{
    addrRangeOf(type, xmin, xmax, ymin, ymax);
}

void vqPLCObject::used(unsigned char on)
{
    if (on) info |= static_cast<int32_t>(usedBit);
    else info &= ~static_cast<int32_t>(usedBit);
}

int vqPLCObject::putDataToBuffer(char* buffer, int size) const
{
    std::string line;
    line += resolved[0] ? resolved : "$";
    line += ' ';
    line += symbolic[0] ? symbolic : "$";
    line += ' ';
    for (int32_t n : {numAddr, numAttr, xAddr, yAddr, type, ownedByKind, info, sortOrder}) {
        line += std::to_string(n);
        line += ' ';
    }
    line += static_cast<const char*>(comment);
    line += blankString;
    if (!buffer || size < 1) return -1;
    if (line.size() + 1 > static_cast<size_t>(size)) {
        buffer[0] = '\0';
        return -1;
    }
    std::memcpy(buffer, line.c_str(), line.size() + 1);
    return static_cast<int>(line.size());
}

int vqPLCObject::getDataFromBuffer(const char* buffer)
{
    if (!buffer) return -1;
    // The comment starts after the tenth blank.
    const char* cmt = buffer;
    for (int blanks = 0; blanks < cmtStartCount; ++cmt) {
        if (*cmt == '\0') return -1;
        if (*cmt == ' ') ++blanks;
    }
    size_t rest = std::strlen(cmt);
    size_t cmtLen = rest > 0 ? rest - 1 : 0;
    if (cmtLen + 1 > static_cast<size_t>(commentBufferSize)) return -1;

    // Words as scanf's %s takes them.
    auto word = [](const char*& p, std::string& out) {
        while (std::isspace(static_cast<unsigned char>(*p))) ++p;
        const char* s = p;
        while (*p && !std::isspace(static_cast<unsigned char>(*p))) ++p;
        out.assign(s, static_cast<size_t>(p - s));
        return !out.empty();
    };
    const char* p = buffer;
    std::string res, sym;
    bool haveRes = word(p, res);
    bool haveSym = haveRes && word(p, sym);
    if (res.size() > static_cast<size_t>(resolvedWidth) || sym.size() > static_cast<size_t>(symbolicWidth)) return -1;
    int32_t* fields[] = {&numAddr, &numAttr, &xAddr, &yAddr, &type, &ownedByKind, &info, &sortOrder};
    long long values[8];
    int numbers = 0;
    if (haveSym) {
        while (numbers < 8 && scanLong(p, values[numbers])) {
            if (values[numbers] > INT32_MAX || values[numbers] < INT32_MIN) return -1;
            ++numbers;
        }
    }
    if (haveRes) copyBounded(resolved, res.c_str(), resolvedWidth);
    if (haveSym) copyBounded(symbolic, sym.c_str(), symbolicWidth);
    for (int i = 0; i < numbers; ++i) *fields[i] = static_cast<int32_t>(values[i]);
    comment = std::string(cmt, cmtLen).c_str();
    if (std::strcmp(resolved, "$") == 0) resolved[0] = '\0';
    if (std::strcmp(symbolic, "$") == 0) symbolic[0] = '\0';
    return 0;
}
