#include "model/program/vqPLCObjectList.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "common/vqDataFile.h"
#include "common/vqFindFile.h"
#include "common/vqTableList.h"
#include "common/vqWorkFolder.h"

long vqPLCObjectList::MKTEMPREFCOUNT = -1;

namespace {

constexpr const char* kSymbolFileTitle = "MZ462 SYMBOL TABLE";
constexpr int kSymbolFileVersion = 100;
constexpr const char* kSymbolFileMarker = "RIZOZARED";
constexpr int kTempNameTries = 50;

vqPlcHooks& hooks()
{
    static vqPlcHooks h;
    return h;
}

bool isUpper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
// The accented capitals of the Latin-1 byte range, and the small y with diaeresis.
bool isAccented(unsigned char c) { return (c >= 0xC0 && c <= 0xDF && c != 0xD7) || c == 0xFF; }
bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string upper(const char* s)
{
    vqString u(s);
    u.toUpper();
    return std::string(u);
}

bool fileExists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// "#" or "16#" and hexadecimal digits only; the value saturates beyond 32 bits.
bool hexConstant(const std::string& text, long long& value)
{
    size_t start;
    if (text.rfind("16#", 0) == 0) start = 3;
    else if (text.rfind("#", 0) == 0) start = 1;
    else return false;
    if (start >= text.size()) return false;
    long long v = 0;
    for (size_t i = start; i < text.size(); ++i) {
        int c = static_cast<unsigned char>(text[i]);
        if (!std::isxdigit(c)) return false;
        int d = std::isdigit(c) ? c - '0' : std::toupper(c) - 'A' + 10;
        if (v < (1LL << 36)) v = v * 16 + d;
    }
    value = v;
    return true;
}

// Skips "%*[set]" (at least one character of the set) and the white space after it.
bool skipSet(const char*& p, bool (*in)(char))
{
    const char* q = p;
    while (*q && in(*q)) ++q;
    if (q == p) return false;
    while (std::isspace(static_cast<unsigned char>(*q))) ++q;
    p = q;
    return true;
}

bool readInt(const char*& p, int& value)
{
    const char* q = p;
    while (std::isspace(static_cast<unsigned char>(*q))) ++q;
    bool neg = false;
    if (*q == '+' || *q == '-') neg = *q++ == '-';
    if (!isDigit(static_cast<unsigned char>(*q))) return false;
    long long v = 0;
    while (isDigit(static_cast<unsigned char>(*q))) {
        if (v < INT_MAX) v = v * 10 + (*q - '0');
        ++q;
    }
    if (v > INT_MAX) v = INT_MAX;
    value = static_cast<int>(neg ? -v : v);
    p = q;
    return true;
}

bool notPoint(char c) { return c != '.'; }
bool point(char c) { return c == '.'; }
bool notColon(char c) { return c != ':'; }
bool colon(char c) { return c == ':'; }
bool letter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool xLetter(char c) { return c == 'x' || c == 'X'; }

// The index of an attribute text by the form its type reads it in; -1 when it has none.
int attributeIndex(int type, const char* text)
{
    int n = -1;
    const char* p = text;
    switch (type) {
    case 13:
    case 18:
    case 25:
    case 35:
    case 37:
    case 64:
    case 65:
        if (skipSet(p, notPoint) && skipSet(p, point) && skipSet(p, letter)) readInt(p, n);
        break;
    case 82:
    case 84:
    case 86:
    case 88:
    case 90:
        if (skipSet(p, notColon) && skipSet(p, colon) && skipSet(p, xLetter)) readInt(p, n);
        break;
    case 91:
    case 92:
        if (skipSet(p, notPoint) && skipSet(p, point)) readInt(p, n);
        break;
    case 101:
    case 102:
    case 103:
    case 104:
    case 105:
    case 106:
    case 107:
    case 108:
        if (skipSet(p, notColon) && skipSet(p, colon)) readInt(p, n);
        break;
    default: break;
    }
    return n;
}

}  // namespace

void vqPLCObjectList::setPlcHooks(const vqPlcHooks& h) { hooks() = h; }
const vqPlcHooks& vqPLCObjectList::plcHooks() { return hooks(); }

// ---- life -------------------------------------------------------------------------------

vqPLCObjectList::vqPLCObjectList(unsigned int number, const vqUserProfile* profile, vqTableList* tables, vqPlc* plc,
                                 vqApplication* application)
    : application_(application), number_(number), profile_(profile), plc_(plc)
{
    if (!tables) {
        ownContext_ = std::make_unique<CODE4St>();
        ownTables_ = std::make_unique<vqTableList>(*ownContext_, 6);
        tables = ownTables_.get();
    }
    table_ = std::make_unique<vqTableHandle>(*tables);
    makeTempDB();
    vqFindFile words("RESWORD.TBL", "MZ462WIN");
    fillInReservedWordList(words.realPath());
    createDefault();
    if (DATA4St* t = table()) {
        rslvSeek_ = xbTag(t, "RSLV_SEEK");
        symbSeek_ = xbTag(t, "SYMB_SEEK");
        xbTagSelect(t, rslvSeek_);
    }
}

vqPLCObjectList::~vqPLCObjectList() { close(); }

void vqPLCObjectList::makeTempDB()
{
    auto nameOf = [](long n) {
        char base[32];
        std::snprintf(base, sizeof base, "VQ%06ld", n);
        return vqWorkFolder::file(base);
    };
    std::string name = nameOf(++MKTEMPREFCOUNT);
    for (int i = 0; i < kTempNameTries && fileExists(name + ".DBF"); ++i) name = nameOf(++MKTEMPREFCOUNT);
    tableName_ = name.c_str();
    int created = vqObjBase::create(*table_, name.c_str());
    if (created != 0 || table_->open(name.c_str()) != 0) {
        vqStatus st;
        st.log(2000);
        st.show(0);
    }
}

void vqPLCObjectList::removeTempDB()
{
    table_->close();
    if (tableName_.length() > 0) vqObjBase::destroy(tableName_);
}

void vqPLCObjectList::fillInReservedWordList(const char* path)
{
    reservedWords_.clear();
    std::ifstream in(path ? path : "");
    if (!in) {
        vqStatus st;
        st.log(2012);
        st.show(0);
        return;
    }
    std::string token;
    if (!(in >> token)) return;
    // A count that is not a plain number makes no room for words.
    if (token.empty() || token.size() > 9 ||
        !std::all_of(token.begin(), token.end(), [](char c) { return isDigit(static_cast<unsigned char>(c)); }))
        return;
    size_t count = std::stoul(token);
    reservedWords_.reserve(std::min<size_t>(count, 4096));
    while (reservedWords_.size() < count && in >> token) {
        if (token.size() > static_cast<size_t>(maxReservedWord)) {
            vqStatus st;
            st.log(1013);
            st.show(0);
            return;
        }
        reservedWords_.push_back(token);
    }
}

vqStatus vqPLCObjectList::createDefault()
{
    lastKind_ = undefined_;
    lastPattern_ = "";
    modified_ = changedForXref_ = changedForSymedt_ = changedForApp_ = 0;
    if (plc_ && hooks().createDefaultApp) return hooks().createDefaultApp(*plc_);
    return vqStatus();
}

vqStatus vqPLCObjectList::close()
{
    removeTempDB();
    return vqStatus();
}

DATA4St* vqPLCObjectList::table() { return table_->use(); }

void vqPLCObjectList::setAllChanged() { modified_ = changedForXref_ = changedForSymedt_ = changedForApp_ = 1; }

unsigned char vqPLCObjectList::isChangedForXref(unsigned char clear)
{
    unsigned char f = changedForXref_;
    if (clear) changedForXref_ = 0;
    return f;
}

unsigned char vqPLCObjectList::isChangedForSymedt(unsigned char clear)
{
    unsigned char f = changedForSymedt_;
    if (clear) changedForSymedt_ = 0;
    return f;
}

unsigned char vqPLCObjectList::isChangedForVQAPP(unsigned char clear)
{
    unsigned char f = changedForApp_;
    if (clear) changedForApp_ = 0;
    return f;
}

// ---- table helpers ----------------------------------------------------------------------

bool vqPLCObjectList::seek(const TAG4St& tag, const char* key)
{
    DATA4St* t = table();
    if (!t || !key) return false;
    // A key wider than its field would be cut by the seek and match a shorter entry.
    size_t width = tag == symbSeek_ ? vqObjBase::symbolicWidth : vqObjBase::resolvedWidth;
    if (std::strlen(key) > width) return false;
    xbTagSelect(t, tag);
    std::string k = upper(key) + " ";
    return xbSeek(t, k.c_str()) == 0;
}

unsigned char vqPLCObjectList::checkPresenceOfSymbols()
{
    DATA4St* t = table();
    return t && xbRecCount(t) > 0;
}

vqStatus vqPLCObjectList::appendObject(vqPLCObject& object)
{
    vqStatus st;
    if (object.append(*table_) != 0) st.log(2001);
    return st;
}

vqStatus vqPLCObjectList::deleteRecord(long recno)
{
    vqStatus st;
    DATA4St* t = table();
    if (!t || xbGo(t, recno) != 0 || xbDelete(t) != 0 || xbPack(t) != 0) st.log(2001);
    return st;
}

vqStatus vqPLCObjectList::rewrite(vqPLCObject& object, long recno)
{
    vqStatus st;
    DATA4St* t = table();
    if (!t || xbGo(t, recno) != 0 || object.writeOut(*t, 1) != 0) st.log(2001);
    return st;
}

// ---- resolving texts --------------------------------------------------------------------

void vqPLCObjectList::removeWhiteSpace(const vqString& in, vqString& out)
{
    const char* p = in;
    while (*p && isWhite(*p)) ++p;
    const char* e = p;
    while (*e && !isWhite(*e)) ++e;
    out = std::string(p, static_cast<size_t>(e - p)).c_str();
}

void vqPLCObjectList::removeNumerics(const vqString& in, vqString& out)
{
    static const char letters[] = {'i', 'j', 'k'};
    std::string r;
    int runs = 0;
    for (const char* p = in; *p;) {
        if (isDigit(static_cast<unsigned char>(*p))) {
            while (isDigit(static_cast<unsigned char>(*p))) ++p;
            if (runs < 3) r += letters[runs];
            ++runs;
            continue;
        }
        if (*p == '.') r += '_';
        else if (*p != '+' && *p != '-') r += *p;
        ++p;
    }
    out = r.c_str();
}

int vqPLCObjectList::isAllDigits(const vqString& text)
{
    for (const char* p = text; *p; ++p)
        if (!isDigit(static_cast<unsigned char>(*p)) && *p != ' ' && *p != '+' && *p != '-') return 0;
    return 1;
}

int vqPLCObjectList::objRangeCheck(const vqPLCObject& o)
{
    int xmin, xmax, ymin, ymax;
    o.getAddrRange(xmin, xmax, ymin, ymax);
    bool ok = o.getXAddr() >= xmin && o.getXAddr() <= xmax && o.getYAddr() >= ymin && o.getYAddr() <= ymax;
    return ok ? 0 : 1;
}

int vqPLCObjectList::retrieveObjectFromTempDB(const vqString& text, vqPLCObject& object)
{
    if (!checkPresenceOfSymbols()) return 1;
    const TAG4St& tag = text[0] == '%' ? rslvSeek_ : symbSeek_;
    if (!seek(tag, text)) return 1;
    return object.readIn(*table_) == 0 ? 0 : 1;
}

int vqPLCObjectList::retrieveObjectFromObjectDB(const vqString& text, vqPLCObject& object)
{
    const char* s = text;
    bool srLabel = false;
    if (s[0] == 'S' && s[1] == 'R') {
        const char* p = s + 2;
        while (isDigit(static_cast<unsigned char>(*p))) ++p;
        srLabel = *p == ':' || *p == '\0';
    }
    if (s[0] != '%' && !isAllDigits(text) && !srLabel) {
        object.setSymbolic(text);  // an undefined symbol
        return 1;
    }
    vqString pattern;
    removeNumerics(text, pattern);
    if (pattern.length() == 0 || pattern != lastPattern_) {
        const vqPLCObject* kind = nullptr;
        for (const vqPLCObject& o : objectTable)
            if (pattern == o.resolvedText()) {
                kind = &o;
                break;
            }
        if (!kind) return 1;
        lastKind_ = *kind;
        lastPattern_ = pattern;
    }
    object = lastKind_;
    if (!object.setResolved(text)) return 1;
    return objRangeCheck(object);
}

vqStatus vqPLCObjectList::retrieveObject(const vqString& text, vqPLCObject& object, unsigned char useSymbols)
{
    vqStatus st;
    vqString u(text);
    u.toUpper();
    if (u.length() == 0) {
        st.log(2005);
        return st;
    }
    std::string kept;
    if (u[0] == '%') {
        u.removeLeadingZeros();
        bool io = u[1] == 'I' || u[1] == 'Q';
        for (const char* p = u; *p; ++p) {
            unsigned char c = static_cast<unsigned char>(*p);
            bool in = c == '%' || isUpper(c) || isDigit(c) ||
                      (io ? c == '.' : (isAccented(c) || c == '_' || c == '+' || c == '#' || c == '-'));
            if (!in) break;
            kept += *p;
        }
    } else {
        for (const char* p = u; *p; ++p) {
            unsigned char c = static_cast<unsigned char>(*p);
            if (!(c == '%' || isUpper(c) || isAccented(c) || isDigit(c) || c == '_' || c == '+' || c == '#' ||
                  c == '-'))
                break;
            kept += *p;
        }
    }
    vqString key(kept.c_str());
    if (useSymbols && kept.size() > 0 && retrieveObjectFromTempDB(key, object) == 0) return st;
    long long value = 0;
    if (hexConstant(kept, value)) key = std::to_string(value).c_str();
    if (retrieveObjectFromObjectDB(key, object) != 0) st.log(2005);
    return st;
}

vqStatus vqPLCObjectList::retrieveAttr(const vqString& text, vqAttribute& attribute)
{
    vqStatus st;
    vqString u(text), pattern;
    u.toUpper();
    removeNumerics(u, pattern);
    const vqAttribute* def = nullptr;
    for (const vqAttribute& a : attributeTable)
        if (pattern == a.name()) {
            def = &a;
            break;
        }
    if (!def) {
        st.log(2003);
        return st;
    }
    attribute = *def;
    int type = attribute.getAttribType();
    int n = attributeIndex(type, text);
    attribute.setXAddr(n);
    int first, last;
    attribute.getAddrRange(first, last);
    if (n < first || n > last) st.log(2003);
    if (!st) return st;
    switch (type) {
    case 13:
    case 18:
    case 25:
    case 35:
    case 37:
        attribute.setAttrType(type + n);
        attribute.setPosition(attribute.getPosition() + n);
        break;
    case 64:
    case 65: attribute.setPosition(attribute.getPosition() + n); break;
    default: break;
    }
    return st;
}

vqAttribute vqPLCObjectList::retrieveAttr(int kind, int position)
{
    for (const vqAttribute& a : attributeTable)
        if (a.getOwner() == kind && a.getPosition() == position) return a;
    return vqAttribute();
}

vqStatus vqPLCObjectList::bsWtRangeCheck(vqReference& ref)
{
    vqStatus st;
    int x = ref.getXAddr(), y = ref.getYAddr();
    int kind = ref.getObjectType();
    int xmin, xmax, ymin, ymax;
    vqPLCObject::addrRangeOf(kind, xmin, xmax, ymin, ymax);
    const vqAttribute& a = *ref.attribPtr();
    if (a.isBitChain()) {
        int t = a.getAttribType();
        if (y < 1 || y > 16 || ((t == 101 || t == 104 || t == 105) && x % 8 != 0)) {
            st.log(2005);
            return st;
        }
    }
    long limit;
    switch (kind) {
    case 15:
    case 16:
    case 19:
    case 23:
    case 26: limit = xmax + 1L; break;
    case 20: limit = x != 0 ? xmax + 1L : xmax; break;
    case 31:
    case 32: limit = 21; break;
    default: limit = xmax; break;
    }
    if (static_cast<long>(x) + y > limit) st.log(2005);
    return st;
}

vqStatus vqPLCObjectList::getReference(const vqString& text, vqReference& out, int mode, unsigned char useSymbols)
{
    vqStatus st;
    vqString word;
    removeWhiteSpace(text, word);
    if (word.length() > maxReferenceText) {
        out = vqReference();
        st.log(2005);
        return st;
    }
    vqPLCObject object;
    vqAttribute attribute;
    st = retrieveObject(word, object, useSymbols);
    if (st) {
        if (word[0] == '%') {
            st = retrieveAttr(word, attribute);
        } else {
            std::string full = object.resolvedText();
            const char* w = word;
            const char* dot = std::strchr(w, '.');
            const char* col = std::strchr(w, ':');
            if (dot || col) {
                const char* p = dot ? dot : col;
                char sep = *p;
                full += *p++;
                while (isUpper(static_cast<unsigned char>(*p)) || isDigit(static_cast<unsigned char>(*p)) || *p == sep)
                    full += *p++;
            }
            if (!full.empty()) st = retrieveAttr(vqString(full.c_str()), attribute);
        }
    }
    out = vqReference(&object, &attribute);
    if (st && (attribute.isWordTable() || attribute.isBitChain())) st = bsWtRangeCheck(out);
    if (st && mode == 2) {
        if (plc_ && hooks().readReference) st = hooks().readReference(*plc_, out);
        else st.log(2006);
    }
    return st;
}

int vqPLCObjectList::getAttrList(const vqString& objectText, vqString* names, int& count, unsigned char configOnly)
{
    int& p = count;
    p = 0;
    vqPLCObject object;
    if (!retrieveObject(objectText, object, 0)) return -1;
    int stored = 0;
    const int numAttr = object.getNumAttributes();
    auto store = [&](const char* name) {
        int at = configOnly ? stored : p;
        if (names && at < maxAttrNames) names[at] = name;
        ++stored;
        ++p;
    };
    while (p < numAttr) {
        vqAttribute a = retrieveAttr(object.getType(), p);
        if (configOnly && !a.isExtConfigAttr()) {
            ++p;
            continue;
        }
        const char* suffix = a.suffix();
        const char* q = suffix;
        while (*q == '.' || isUpper(static_cast<unsigned char>(*q)) || isDigit(static_cast<unsigned char>(*q))) ++q;
        int first, last;
        a.getAddrRange(first, last);
        if ((*q == 'i' || *q == 'j' || *q == 'k') && first >= 0) {
            std::string base(suffix, std::strlen(suffix) - 1);
            bool full = false;
            for (int n = first; n <= last; ++n) {
                if (p > maxAttrNames - 1 || stored >= maxAttrNames) {
                    full = true;
                    break;
                }
                store((base + std::to_string(n)).c_str());
            }
            if (full) {
                p = numAttr;
                break;
            }
        } else {
            if (p > maxAttrNames - 1 || stored >= maxAttrNames) break;
            store(suffix);
        }
    }
    if (configOnly) count = stored;
    return 0;
}

int vqPLCObjectList::getConfigAttrList(const vqString& object, vqString* names, int& count)
{
    return getAttrList(object, names, count, 1);
}

int vqPLCObjectList::getInstanceRange(int type, int& xmin, int& xmax, int& ymin, int& ymax)
{
    for (const vqPLCObject& o : objectTable)
        if (o.getType() == type) {
            lastKind_ = o;
            lastPattern_ = o.resolvedText();
            o.getAddrRange(xmin, xmax, ymin, ymax);
            return 0;
        }
    xmin = xmax = ymin = ymax = -1;
    return -1;
}

// ---- values -----------------------------------------------------------------------------

vqStatus vqPLCObjectList::read(vqReference& ref)
{
    vqStatus st;
    if (!ref.defined()) st.log(2007);
    else if (plc_ && hooks().readReference) st = hooks().readReference(*plc_, ref);
    else st.log(2006);
    return st;
}

vqStatus vqPLCObjectList::write(vqReference& ref)
{
    vqStatus st;
    if (!ref.defined()) st.log(2007);
    else if (plc_ && hooks().writeReference) st = hooks().writeReference(*plc_, ref);
    else st.log(2006);
    return st;
}

// ---- symbols ----------------------------------------------------------------------------

unsigned char vqPLCObjectList::isReservedWord(vqString& word) const
{
    std::string w = upper(word);
    auto less = [](const std::string& a, const std::string& b) { return std::strcmp(a.c_str(), b.c_str()) < 0; };
    return std::binary_search(reservedWords_.begin(), reservedWords_.end(), w, less);
}

vqStatus vqPLCObjectList::isValidSymbolic(vqString& symbol)
{
    vqStatus st;
    vqString u(symbol);
    u.toUpper();
    if (u.length() == 0) return st;
    if (u.length() > vqObjBase::symbolicWidth) {
        st.log(2005);
        return st;
    }
    unsigned char c0 = static_cast<unsigned char>(u[0]);
    if (!isUpper(c0) && !isAccented(c0)) {
        st.log(2008);
        return st;
    }
    if (isReservedWord(u)) {
        st.log(2010);
        return st;
    }
    const char* p = u;
    while (isUpper(static_cast<unsigned char>(*p)) || isAccented(static_cast<unsigned char>(*p)) ||
           isDigit(static_cast<unsigned char>(*p)) || *p == '_')
        ++p;
    while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
    if (*p) st.log(2009);
    return st;
}

unsigned char vqPLCObjectList::SymbolIsExisting(vqString& symbol)
{
    symbol.toUpper();
    return symbol.length() > 0 && seek(symbSeek_, symbol);
}

unsigned char vqPLCObjectList::AddressIsExisting(vqString& address)
{
    address.toUpper();
    return address.length() > 0 && seek(rslvSeek_, address);
}

namespace {
// A comment the text form of its record cannot carry is refused before anything changes.
bool commentFits(const vqPLCObject& o, const vqString& comment)
{
    vqPLCObject probe(o);
    probe.setComment(comment);
    char line[vqPLCObject::lineBufferSize];
    return probe.putDataToBuffer(line, sizeof line) >= 0 && comment.length() < vqPLCObject::commentBufferSize;
}
}  // namespace

vqStatus vqPLCObjectList::updateEntry(vqString& A, vqString& S, vqString& C)
{
    vqStatus st;
    A.toUpper();
    S.toUpper();
    if (A.length() > vqObjBase::resolvedWidth || S.length() > vqObjBase::symbolicWidth) {
        st.log(2005);
        return st;
    }
    vqPLCObject RS, RA, NA;
    bool sInTable = false, aInTable = false;
    if (S.length() > 0) {
        if (seek(symbSeek_, S) && RS.readIn(*table_) == 0) sInTable = true;
        else st = isValidSymbolic(S);
    }
    if (st && A.length() > 0) {
        if (seek(rslvSeek_, A) && RA.readIn(*table_) == 0) {
            aInTable = true;
        } else {
            vqReference ref;
            st = getReference(A, ref, 1, 0);
            if (st) {
                NA = *ref.objectPtr();
                if (!ref.isCommentable()) st.log(2109);
            }
        }
    }
    if (!st) return st;
    if (!commentFits(aInTable ? RA : NA, C)) {
        st.log(1013);
        return st;
    }

    bool changed = false;
    if (!aInTable && !sInTable) {
        if (A.length() == 0 && S.length() == 0) {
            st.log(2108);
            return st;
        }
        NA.setSymbolic(S);
        NA.setComment(C);
        st = appendObject(NA);
        changed = true;
    } else if (!aInTable && sInTable) {
        st = deleteRecord(RS.recno());
        if (st) {
            NA.setSymbolic(S);
            NA.setComment(C);
            st = appendObject(NA);
        }
        changed = true;
    } else if (aInTable && !sInTable) {
        RA.setSymbolic(S);
        RA.setComment(C);
        st = rewrite(RA, RA.recno());
        changed = true;
    } else {
        vqString rsAddr, raSym, rsSym;
        RS.getResolved(rsAddr);
        RA.getSymbolic(raSym);
        RS.getSymbolic(rsSym);
        if (rsAddr.length() == 0 && raSym.length() == 0) {
            st = deleteRecord(RS.recno());
            // Packing renumbers the records: find the address again.
            if (st && seek(rslvSeek_, A) && RA.readIn(*table_) == 0) {
                RA.setSymbolic(S);
                RA.setComment(C);
                st = rewrite(RA, RA.recno());
            } else if (st) {
                st.log(2001);
            }
            changed = true;
        } else if (rsAddr == A && raSym == S) {
            RA.setComment(C);
            st = rewrite(RA, RA.recno());
            changed = true;
        } else if (rsAddr.length() == 0) {
            st.log(2106, raSym, A);
        } else {
            st.log(2106, rsSym, rsAddr);
        }
    }
    if (changed) setAllChanged();
    return st;
}

vqStatus vqPLCObjectList::add(vqReference& ref)
{
    vqStatus st;
    vqString key;
    ref.getResolved(key);
    bool found;
    if (key[0] == '%') {
        found = seek(rslvSeek_, key);
    } else {
        ref.getSymbolic(key);
        found = seek(symbSeek_, key);
    }
    if (found) return st;
    if (ref.append(*table_) != 0) {
        st.log(2001);
        return st;
    }
    setAllChanged();
    return st;
}

vqStatus vqPLCObjectList::writeSymbolic(vqReference& ref, vqString& symbol)
{
    vqStatus st = isValidSymbolic(symbol);
    if (!st) return st;
    st = ref.setSymbolic(symbol);
    if (!st) return st;
    vqPLCObject& o = *ref.objectPtr();
    if (o.resolvedText()[0] != '%') return st;
    if (seek(rslvSeek_, o.resolvedText())) {
        DATA4St* t = table();
        if (o.writeSYMBOLIC(*table_) != 0 || !t || xbFlush(t) != 0) st.log(2001);
    } else {
        st = appendObject(o);
    }
    return st;
}

vqStatus vqPLCObjectList::writeComment(vqReference& ref, vqString& comment)
{
    vqStatus st;
    vqPLCObject& o = *ref.objectPtr();
    if (!commentFits(o, comment)) {
        st.log(1013);
        return st;
    }
    o.setComment(comment);
    bool byAddress = o.resolvedText()[0] == '%';
    const char* key = byAddress ? o.resolvedText() : o.symbolicText();
    if (!key[0]) {
        st.log(2005);
        return st;
    }
    if (seek(byAddress ? rslvSeek_ : symbSeek_, key)) {
        DATA4St* t = table();
        if (o.writeCOMMENT(*table_) != 0 || !t || xbFlush(t) != 0) st.log(2001);
    } else {
        st = appendObject(o);
    }
    return st;
}

// ---- sections ---------------------------------------------------------------------------

vqStatus vqPLCObjectList::readIn(vqDataFile& file, unsigned char merge, unsigned char header)
{
    vqStatus st;
    if (header) {
        vqString title, marker;
        int version = 0;
        if (!(st = file.read(title))) return st;
        if (title != kSymbolFileTitle) {
            st.log(1004);
            return st;
        }
        if (!(st = file.read(version))) return st;
        if (version != kSymbolFileVersion) {
            st.log(1004);
            return st;
        }
        if (!(st = file.read(marker))) return st;
        if (marker != kSymbolFileMarker) {
            st.log(1004);
            return st;
        }
    }
    long count = 0;
    // At the end of the file a read gives 0 and no error: a count that is not there is no count.
    if (!file.read(count) || file.eof()) {
        st.log(1004);
        return st;
    }
    DATA4St* t = table();
    if (!t) {
        st.log(2001);
        return st;
    }
    if (!merge && xbRecCount(t) > 0) xbZap(t, 1, xbRecCount(t));

    bool appendFailed = false;
    int skipped = 0;
    for (long i = 0; i < count && !file.eof(); ++i) {
        vqString line;
        st = file.read(line);
        if (!st) break;
        if (line.length() == 0 && file.eof()) break;  // fewer records than counted
        vqPLCObject o;
        if (line.length() >= vqPLCObject::lineBufferSize || o.getDataFromBuffer(line) != 0) {
            st.log(1004);
            break;
        }
        if (merge) {
            vqString res, sym;
            o.getResolved(res);
            o.getSymbolic(sym);
            if ((res.length() > 0 && seek(rslvSeek_, res)) || (sym.length() > 0 && seek(symbSeek_, sym))) {
                ++skipped;
                continue;
            }
        }
        if (o.append(*table_) != 0) {
            appendFailed = true;
            break;
        }
        if (merge) setAllChanged();
    }
    if (!merge && st && plc_ && hooks().readIn) st = hooks().readIn(*plc_, file);
    if (appendFailed) st.log(2001);
    else if (merge && st) st.log(2107, skipped);
    return st;
}

vqStatus vqPLCObjectList::writeOut(vqDataFile& file, unsigned char header)
{
    vqStatus st;
    if (header) {
        if (!(st = file.write(kSymbolFileTitle))) return st;
        if (!(st = file.write(kSymbolFileVersion))) return st;
        if (!(st = file.write(kSymbolFileMarker))) return st;
    }
    DATA4St* t = table();
    if (!t) {
        st.log(2002);
        return st;
    }
    if (!(st = file.write(static_cast<long>(xbRecCount(t))))) return st;
    bool readFailed = false;
    xbTagSelect(t, symbSeek_);
    CODE4St unused;
    for (int r = xbTop(t); r == 0 && !xbEof(t); r = xbSkip(t, 1)) {
        vqPLCObject o;
        char line[vqPLCObject::lineBufferSize];
        if (o.readIn(*t, unused) != 0) {
            readFailed = true;
            break;
        }
        if (o.putDataToBuffer(line, sizeof line) < 0) {
            st.log(1013);
            break;
        }
        if (!(st = file.write(line))) break;
    }
    xbTagSelect(t, rslvSeek_);
    if (!header && st && !readFailed && plc_ && hooks().writeOut) st = hooks().writeOut(*plc_, file);
    if (readFailed) st.log(2002);
    else if (!header && st) changedForApp_ = 0;
    return st;
}
