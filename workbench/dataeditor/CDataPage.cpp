/*
 * Holds the rows of a data page and turns their 16-bit values into text and back. Adding, editing
 * and stepping to a neighbour all go through addObject, which resolves a name against the object
 * list and hands finished rows to addRow; that one places them after the current row. While a live
 * table is attached, names enter and leave it together with their rows. Loading and saving convert
 * rows to and from fixed records that the controller object reads and writes.
 */
#include "workbench/dataeditor/CDataPage.h"

#include <cstdio>
#include <cstring>

#include "model/program/vqAttribute.h"
#include "model/program/vqPLCObject.h"
#include "model/program/vqPLCObjectList.h"
#include "model/program/vqReference.h"
#include "model/program/vqValue.h"
#include "plc/vqPlc.h"
#include "workbench/shell/CAnimation.h"

namespace {

constexpr long kEmptyPage = 1755;
constexpr long kNoNeighbour = 1756;
constexpr long kNotDataObject = 1757;
constexpr long kNotAnimatable = 1770;
constexpr long kPageFullOfBlock = 1772;
constexpr long kDuplicate = 1773;
constexpr long kBadValue = 1776;
constexpr int kStepCounter = 14;
// This and kBit are codes compared with getSizeOfValue, not byte counts, which is why a bit can be
// 0.
constexpr int kUnsignedWord = 3;
constexpr int kBit = 0;

// Writes one byte so that parseAscii can read it back: printable characters stand as they are, a
// backslash is doubled, and the rest become four characters, so byte 10 gives \x0A.
void appendByte(std::string& out, unsigned char b)
{
    if (b >= 0x20 && b < 0x7F && b != '\\') {
        out += static_cast<char>(b);
    } else if (b == '\\') {
        out += "\\\\";
    } else {
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02X", b);
        out += hex;
    }
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One or two characters, each a byte as itself or an escape; none reads as 0.
bool parseAscii(const std::string& text, uint32_t& value)
{
    unsigned bytes[2] = {0, 0};
    int n = 0;
    for (size_t i = 0; i < text.size();) {
        unsigned b = static_cast<unsigned char>(text[i]);
        size_t used = 1;
        // A backslash that starts neither a doubled backslash nor \x with two hex digits counts as
        // an ordinary byte. So \x4 is three bytes and is refused, while \x41 is one.
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
            used = 2;
        } else if (text[i] == '\\' && i + 3 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
                   hexDigit(text[i + 2]) >= 0 && hexDigit(text[i + 3]) >= 0) {
            b = unsigned(hexDigit(text[i + 2]) * 16 + hexDigit(text[i + 3]));
            used = 4;
        }
        if (n == 2) return false;
        bytes[n++] = b;
        i += used;
    }
    // The first character is the high byte: AB gives 65 * 256 + 66 = 16706, while A alone gives
    // 65.
    value = n == 2 ? bytes[0] * 256 + bytes[1] : bytes[0];
    return true;
}

}  // namespace

namespace dataformat {

// Only the low 16 bits are shown, and decimal reads them as signed, so 0xFFFF prints as -1.
std::string valueText(uint32_t value, int format)
{
    const unsigned word = value & 0xFFFFu;
    char buffer[32];
    switch (format) {
    case Hexadecimal: std::snprintf(buffer, sizeof buffer, "%.4X", word); return buffer;
    case Binary: {
        std::string bits;
        for (int b = 15; b >= 0; --b) bits += (word >> b) & 1u ? '1' : '0';
        return bits;
    }
    case Ascii: {
        std::string out;
        // A zero high byte is left out, since a single character parses back to the same word:
        // 0x0041 prints as A. The low byte is written even when zero, so 0 prints as \x00.
        if (word >> 8) appendByte(out, static_cast<unsigned char>(word >> 8));
        appendByte(out, static_cast<unsigned char>(word));
        return out;
    }
    default: std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(static_cast<int16_t>(word))); return buffer;
    }
}

// Dresses the value for the row display. The quotes are not for parse, which would count them as
// bytes and refuse 'A' as three.
std::string rowValueText(uint32_t value, int format)
{
    if (format == Hexadecimal) return "16#" + valueText(value, format);
    if (format == Ascii) return "'" + valueText(value, format) + "'";
    return valueText(value, format);
}

bool parse(const std::string& text, int format, bool signedRange, uint32_t& value)
{
    if (format == Ascii) return parseAscii(text, value);
    vqString raw(text.c_str());
    if (format == Hexadecimal) raw.toUpper();
    vqString compressed;
    raw.compress(compressed);
    // Indexed by format, so the order must follow the format numbers: decimal 0, hexadecimal 1,
    // binary 2. ASCII has already returned above.
    static const unsigned radix[] = {10, 16, 2};
    unsigned parsed = 0;
    if (format < 0 || format > 2 || compressed.strToUint(parsed, radix[format]) != 1) return false;
    // The cast lets a wrapped negative through: 0xFFFFFFFB is -5 and passes, to be stored as
    // 0xFFFB, whereas 40000 is refused when the range is signed.
    if (format == Decimal && signedRange && static_cast<int32_t>(parsed) > 32767) return false;
    value = parsed & 0xFFFFu;
    return true;
}

// Code 0 is kept for a row without a retained value, so the formats use 1 to 4. The table must
// stay the inverse of formatOfCode.
uint32_t fileCode(int format, bool hasRetained)
{
    if (!hasRetained) return 0;
    static const uint32_t codes[] = {2, 1, 3, 4};
    return format >= 0 && format <= 3 ? codes[format] : 2;
}

int formatOfCode(uint32_t code)
{
    switch (code) {
    case 1: return Hexadecimal;
    case 3: return Binary;
    case 4: return Ascii;
    default: return Decimal;
    }
}

// Tests an entered value against the object it is meant for. A name that does not resolve, or that
// stands for a whole block, passes unchecked, so success here does not prove that the object
// exists.
vqStatus checkForObject(vqPLCObjectList& objects, const char* name, unsigned char useSymbols, const std::string& text,
                        int format, uint32_t value)
{
    vqReference ref;
    vqStatus s = objects.getReference(vqString(name), ref, 1, useSymbols);
    if (!s || ref.isBaseReference()) return vqStatus();
    vqString compressed;
    vqString(text.c_str()).compress(compressed);
    // The sign has to be looked for in the text: after parse has cut the value to 16 bits, -1 and
    // 65535 are the same number.
    if (ref.getSizeOfValue() == kUnsignedWord && format == Decimal && compressed.length() > 0 && compressed[0] == '-')
        return vqStatus(kBadValue);
    if (ref.getSizeOfValue() == kBit && value > 1) return vqStatus(kBadValue);
    return ref.write(vqValue(value, 0));
}

}  // namespace dataformat

// A row built with value size 0, a bit, takes format 0 whatever format was asked for.
CDataRow::CDataRow(const char* n, const char* s, uint32_t cur, uint32_t ret, bool hasRet, int fmt, int size)
    : name(n), symbol(s), current(cur), retained(ret), hasRetained(hasRet), format(size == 0 ? 0 : fmt), valueSize(size)
{}

// Compares row names exactly, case included, and ignores symbols; -1 means no such row.
int CDataPage::find(const char* name) const
{
    for (int i = 0; i < count(); ++i)
        if (std::strcmp(row(i).name, name) == 0) return i;
    return -1;
}

std::string CDataPage::rowText(int i) const
{
    const CDataRow& r = row(i);
    std::string currentText;
    // Both prefixes are two characters wide, so a forced value stays in line with the unforced
    // ones.
    if (!r.hasCurrent) currentText = r.format == dataformat::Ascii ? "   *  " : "   *";
    else currentText = (r.forced ? "F " : "  ") + dataformat::rowValueText(r.current, r.format);
    const std::string retainedText = r.hasRetained ? dataformat::rowValueText(r.retained, r.format) : "   *";
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, "%-12s%-22s%-22s%s", static_cast<const char*>(r.name), currentText.c_str(),
                  retainedText.c_str(), static_cast<const char*>(r.symbol));
    return buffer;
}

vqStatus CDataPage::addRow(std::unique_ptr<CDataRow> row)
{
    // A row whose name the live table refuses would fail every refresh: it is not added.
    if (live_) {
        vqStatus s = live_->addReference(row->name);
        if (!s) return s;
    }
    // With five rows and current at 2 the row goes in at index 3; an empty page or a current out
    // of range appends. The current index is left alone, which editCurrent and addAdjacent rely
    // on.
    const int at = count() == 0 || current < 0 || current >= count() ? count() : current + 1;
    rows_.insert(rows_.begin() + at, std::move(row));
    return vqStatus();
}

void CDataPage::eraseRow(int index)
{
    // The name must leave the live table first, because erasing the row destroys it.
    if (live_) live_->removeReference(row(index).name);
    rows_.erase(rows_.begin() + index);
}

// Adds one row for a single object, or one for each animatable component of a block. A failure
// part way through a block leaves the rows already added, so callers compare count() as well as
// the status.
vqStatus CDataPage::addObject(const char* name, const char* symbol, bool hasRetained, uint32_t retained, int format)
{
    vqReference ref;
    vqStatus s = objects_->getReference(vqString(name), ref, 1, 0);
    if (!s) return s;
    if (ref.isBaseReference()) {
        std::vector<vqString> components;
        // Step counter components are numbered, name.0, name.1 and so on. For other blocks the
        // listed attribute names are appended as they come, so any separator must already be part
        // of them.
        if (ref.getObjectType() == kStepCounter) {
            for (int k = 0; k < ref.objectPtr()->getNumAttributes(); ++k) {
                vqString c(name);
                c += ".";
                c.addNum(k, 10);
                components.push_back(c);
            }
        } else {
            vqString names[vqPLCObjectList::maxAttrNames];
            int n = 0;
            objects_->getAttrList(vqString(name), names, n, 0);
            for (int k = 0; k < n && k < vqPLCObjectList::maxAttrNames - 1; ++k) {
                vqString c(name);
                c += names[k];
                components.push_back(c);
            }
        }
        for (const vqString& c : components) {
            vqReference part;
            s = objects_->getReference(c, part, 1, 1);
            if (!s) return s;
            vqString resolved, partSymbol;
            part.getResolved(resolved);
            part.getSymbolic(partSymbol);
            // Both spellings are tested: block rows are stored under the resolved name, but a row
            // added singly keeps the name it was given.
            if (find(resolved) >= 0 || find(c) >= 0) {
                s.log(kDuplicate);
                return s;
            }
            // Inside a block such a component is passed over and the rest still go in; asked for
            // on its own, it is refused further down.
            if (!part.isAnimatable()) continue;
            if (full()) {
                s.log(kPageFullOfBlock);
                return s;
            }
            s = addRow(std::make_unique<CDataRow>(resolved, partSymbol, 0, 0, true, 0, part.getSizeOfValue()));
            if (!s) return s;
            modified = true;
        }
        return s;
    }
    if (find(name) >= 0) {
        s.log(kDuplicate);
        return s;
    }
    if (!ref.isAnimatable()) {
        s.log(kNotAnimatable);
        return s;
    }
    // This path does not test for a full page. addAdjacent tests before it calls, and editCurrent
    // needs the room for one extra row until the old one is erased.
    s = addRow(
        std::make_unique<CDataRow>(name, symbol ? symbol : "", 0, retained, hasRetained, format, ref.getSizeOfValue()));
    if (s) modified = true;
    return s;
}

// Deletes the current row, or the last one if current is out of range. The flag tells the caller
// that the page has just become empty while a live table was attached.
vqStatus CDataPage::deleteCurrent(bool& onlyRowWhileLive)
{
    onlyRowWhileLive = false;
    if (count() == 0 || !clickedIsRow()) return vqStatus(kEmptyPage);
    if (current < 0 || current >= count()) current = count() - 1;
    if (count() == 1) {
        onlyRowWhileLive = live_ != nullptr;
        removeAllRows();
        modified = true;
        return vqStatus();
    }
    eraseRow(current);
    // Otherwise current now points at the row that followed. After deleting index 3 of four rows
    // it would point past the end, so both indexes move to 2.
    if (current >= count()) current = clicked = count() - 1;
    modified = true;
    return vqStatus();
}

vqStatus CDataPage::editCurrent(const char* name, const char* symbol, bool hasRetained, uint32_t retained, int format)
{
    if (count() == 0 || !clickedIsRow() || current < 0 || current >= count()) return vqStatus();
    CDataRow& r = row(current);
    // With the name unchanged the row is updated in place, and the live table needs no change.
    if (std::strcmp(r.name, name) == 0) {
        r.retained = retained;
        r.hasRetained = hasRetained;
        r.format = format;
        modified = true;
        return vqStatus();
    }
    // The new object goes in right after the old row; only once it is there does the old
    // row go, so that the new one takes its place.
    const int before = count();
    vqStatus s = addObject(name, symbol, hasRetained, retained, format);
    // The count decides, not the status: a block can add some rows and then fail, and the old row
    // is replaced even then. It is still at current, since new rows go in behind it.
    if (count() > before) {
        eraseRow(current);
        modified = true;
    }
    return s;
}

// Steps the object's address like a counter, last index first. An index at its end wraps to the
// other end and carries to the one before; if nothing can take the carry, the name comes back
// empty and status holds the reason.
vqString CDataPage::adjacentName(const char* name, bool next, vqStatus& status)
{
    vqReference ref;
    status = objects_->getReference(vqString(name), ref, 1, 0);
    if (!status) return vqString();
    int index[3] = {ref.getXAddr(), ref.getYAddr(), ref.getZAddr()};
    int low[3] = {-1, -1, -1}, high[3] = {-1, -1, -1};
    objects_->getInstanceRange(ref.getObjectType(), low[0], high[0], low[1], high[1]);
    const int dimensions = ref.objectPtr()->getNumAddresses();
    // The last index takes its range from the attribute: it is the third for objects with two or
    // more addresses, the second for those with fewer. The other ranges come from
    // getInstanceRange.
    if (index[2] != -1 && dimensions >= 2) {
        ref.attribPtr()->getAddrRange(low[2], high[2]);
    } else if (index[1] != -1 && dimensions < 2) {
        ref.attribPtr()->getAddrRange(low[1], high[1]);
    }
    bool present[3];
    // An index takes part only if both its value and its range exist; -1 marks either as missing.
    for (int d = 0; d < 3; ++d) present[d] = low[d] != -1 && index[d] != -1;
    bool moved = false;
    for (int d = 2; d >= 0 && !moved; --d) {
        if (!present[d]) continue;
        const int end = next ? high[d] : low[d];
        if (index[d] == end) {
            index[d] = next ? low[d] : high[d];
        } else {
            index[d] += next ? 1 : -1;
            moved = true;
        }
    }
    if (!moved) {
        status.log(kNoNeighbour);
        return vqString();
    }
    std::string out;
    // Keeps the leading percent sign and capitals and rebuilds the numbers. With bits 0 to 15, the
    // next after %MW5:X15 wraps the bit to 0 and carries, giving %MW6:X0.
    for (const char* p = name; *p == '%' || (*p >= 'A' && *p <= 'Z'); ++p) out += *p;
    out += std::to_string(index[0]);
    if (present[2]) out += "." + std::to_string(index[1]) + ":X" + std::to_string(index[2]);
    else if (present[1]) out += (std::strchr(name, ':') ? ":X" : ".") + std::to_string(index[1]);
    return vqString(out.c_str());
}

// Adds the neighbour with the current row's format and a retained value of 0, then selects it, so
// repeated calls walk along the addresses.
vqStatus CDataPage::addAdjacent(bool next)
{
    if (full()) return vqStatus(1771, kMaxRows);
    if (count() == 0) return vqStatus(kEmptyPage);
    if (current < 0 || current >= count()) current = count() - 1;
    const int format = row(current).format;
    vqStatus s;
    const vqString neighbour = adjacentName(row(current).name, next, s);
    if (neighbour.length() == 0) return s;
    vqReference ref;
    s = objects_->getReference(neighbour, ref, 1, 1);
    if (!s) return s;
    vqString symbol;
    ref.getSymbolic(symbol);
    const int before = count();
    s = addObject(neighbour, symbol, true, 0, format);
    // Success alone is not enough to move the selection: a block without animatable components
    // adds no row and still returns success.
    if (s && count() > before) {
        ++current;
        clicked = current;
    }
    return s;
}

vqStatus CDataPage::nextFormat()
{
    if (count() == 0) return vqStatus(kEmptyPage);
    if (current < 0 || current >= count()) current = count() - 1;
    CDataRow& r = row(current);
    // Cycles decimal, hexadecimal, binary, ASCII and back to decimal; the stored values do not
    // change.
    r.format = (r.format + 1) % 4;
    modified = true;
    return vqStatus();
}

// Leaves the modified flag to the caller: deleteCurrent sets it, load clears it.
void CDataPage::removeAllRows()
{
    // The names leave the live table with their rows: a table that kept them would go on
    // reading objects the page no longer shows.
    if (live_)
        for (const auto& r : rows_) live_->removeReference(r->name);
    rows_.clear();
    current = clicked = 0;
}

std::vector<OBJECT> CDataPage::entries() const
{
    std::vector<OBJECT> out;
    for (const auto& r : rows_) {
        OBJECT o;
        // Clears the whole record so that unused name bytes and any padding hold zeros, not
        // leftover stack contents.
        std::memset(&o, 0, sizeof o);
        std::snprintf(o.name, sizeof o.name, "%s", static_cast<const char*>(r->name));
        o.value = r->hasRetained ? (r->retained & 0xFFFFu) : 0;
        o.format = dataformat::fileCode(r->format, r->hasRetained);
        out.push_back(o);
    }
    return out;
}

vqStatus CDataPage::save(vqPlc& plc, const char* file)
{
    // entries() would cut a name that does not fit with its terminator, and the record would then
    // name another object, so such a page is refused before anything is written.
    for (const auto& r : rows_)
        if (r->name.length() >= static_cast<int>(sizeof(OBJECT::name))) return vqStatus(kNotDataObject);
    const std::vector<OBJECT> e = entries();
    vqStatus s = plc.SaveKmbDataTable(e.data(), static_cast<unsigned>(e.size()), file);
    if (s) modified = false;
    return s;
}

// Builds and checks all the rows aside first, so an entry that fails to resolve, is not a single
// animatable object or repeats a name leaves the present page untouched.
vqStatus CDataPage::load(vqPlc& plc, const char* file)
{
    OBJECT table[plcpage::kMaxObjects];
    unsigned n = 0;
    vqStatus s = plc.RestoreKmbDataTable(table, &n, file);
    if (!s) return s;
    std::vector<std::unique_ptr<CDataRow>> loaded;
    for (unsigned k = 0; k < n && k < plcpage::kMaxObjects; ++k) {
        // One byte longer than the record's field and zeroed, so a name that fills the field is
        // still terminated.
        char name[sizeof table[k].name + 1] = {};
        std::memcpy(name, table[k].name, sizeof table[k].name);
        vqReference ref;
        s = objects_->getReference(vqString(name), ref, 1, 1);
        if (!s) return s;
        if (ref.isBaseReference() || !ref.isAnimatable()) return vqStatus(kNotDataObject);
        for (const auto& r : loaded)
            if (std::strcmp(r->name, name) == 0) return vqStatus(kDuplicate);
        vqString symbol;
        ref.getSymbolic(symbol);
        loaded.push_back(std::make_unique<CDataRow>(name, symbol, 0, table[k].value & 0xFFFFu, true,
                                                    dataformat::formatOfCode(table[k].format), ref.getSizeOfValue()));
    }
    removeAllRows();
    for (auto& r : loaded) {
        if (live_) {
            // A name the live table refuses drops only its own row and loading goes on. The last
            // refusal is returned, so a failing status can come with a page that has been
            // replaced.
            vqStatus a = live_->addReference(r->name);
            if (!a) {
                s = a;
                continue;
            }
        }
        rows_.push_back(std::move(r));
    }
    modified = false;
    current = clicked = 0;
    return s;
}
