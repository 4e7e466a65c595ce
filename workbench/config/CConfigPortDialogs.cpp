/*
 * Holds the settings of one communication port as numbers indexed by Attribute, and loads, edits,
 * compares and stores them. order() gives the attributes the port has and their sequence, nameOf()
 * the object behind each, and loading, comparing and storing all go through these two. Clicks and
 * typed texts change just the held values; writeValues later brings them to the object list, after
 * the port has been validated as a whole.
 */
#include "workbench/config/CConfigPortDialogs.h"

#include <cstdlib>

#include "model/program/vqPLCObjectList.h"
#include "model/program/vqReference.h"
#include "model/program/vqValue.h"
#include "workbench/config/CConfigSystemDialogs.h"

namespace {

enum : long { msgOutOfRange = 1750 };

// Indexed by Attribute, so the entries must keep the order of that enumeration.
const char* const suffixes[CConfigPortFrame::Count] = {".TYP",     ".BAUD", ".DATA", ".STOP", ".PARITY", ".SLVADDR",
                                                       ".TIMEOUT", ".EXT",  ".IO",   ".STWO", ".STHREE", ".SFOUR"};

enum : long { baud9600 = 0, baud19200 = 1, progOdd = 0, progEven = 1 };
enum : long { progAscii = 0, progLinkSlave = 1, progLinkMaster = 2, progModbusSlave = 3, progModbusMaster = 4 };

// Accepts digits alone, without sign or blank, and leaves out untouched on failure. The limit of
// nine digits keeps the value within a 32-bit long, so strtol cannot overflow; leading zeros pass,
// "007" giving 7.
bool readDecimal(const std::string& text, long low, long high, long& out)
{
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    const long v = std::strtol(text.c_str(), nullptr, 10);
    if (v < low || v > high) return false;
    out = v;
    return true;
}

void showStatus(vqStatus& st)
{
    st.show(vqStatus::last);
    st.flush();
}

}  // namespace

// The base gets one entry per attribute with an empty name, because the real names depend on the
// port and are built by nameOf when needed.
CConfigPortFrame::CConfigPortFrame(Port port)
    : CConfigDialogFrame("", 0, std::vector<CConfigAttribute>(Count, CConfigAttribute{"", 0, 0xFFFF})), port_(port)
{}

vqString CConfigPortFrame::nameOf(Attribute a) const
{
    vqString name(port_ == Port::Programming ? "%PROG" : "%XBNET");
    name += suffixes[a];
    return name;
}

// The sequence matters to loadValues, which stops at the first failure: if .EXT cannot be read on
// the extension port, TYP and BAUD are already set and the later attributes keep their former
// values.
std::vector<CConfigPortFrame::Attribute> CConfigPortFrame::order() const
{
    if (port_ == Port::Programming) return {TYP, BAUD, DATA, STOP, PARITY, SLVADDR, TIMEOUT};
    return {TYP, BAUD, EXT, IO, STWO, STHREE, SFOUR, DATA, STOP, PARITY, SLVADDR, TIMEOUT};
}

void CConfigPortFrame::loadValues()
{
    for (Attribute a : order()) {
        long v = 0;
        // The first object that cannot be had ends the loading.
        if (!cfgsys::readValue(objects(), nameOf(a), v)) return;
        setValue(a, v);
    }
}

// On the programming port the ASCII and link slave types change nothing but TYP. Choosing
// progModbusSlave sets BAUD, DATA and STOP to 0, PARITY to 1 and SLVADDR to 1; earlier entries in
// these fields are overwritten.
void CConfigPortFrame::chooseType(long type)
{
    setValue(TYP, type);
    if (port_ == Port::Extension) {
        setValue(BAUD, type == 0 ? baud19200 : baud9600);
        return;
    }
    if (type == progLinkMaster || type == progModbusSlave || type == progModbusMaster) {
        setValue(BAUD, baud9600);
        setValue(DATA, 0);
        setValue(PARITY, type == progLinkMaster ? progOdd : progEven);
        setValue(STOP, 0);
    }
    if (type == progModbusSlave) setValue(SLVADDR, 1);
}

bool CConfigPortFrame::enabling(Enabling& out) const
{
    const long type = value(TYP);
    // Cleared before the type is examined, so out is all false when false is returned; a caller
    // must look at the result before applying it to the controls.
    out = Enabling{};
    if (port_ == Port::Extension) {
        if (type != 0 && type != 1) return false;
        const bool modbus = type == 1;
        out.slaveAddress = out.timeout = out.serial = out.lowRates = modbus;
        out.stations = !modbus;
        return true;
    }
    switch (type) {
    case progAscii: out.serial = true; break;
    case progLinkSlave:
    case progModbusSlave: out.slaveAddress = out.timeout = out.serial = true; break;
    case progLinkMaster: out.timeout = true; break;
    case progModbusMaster: out.timeout = out.serial = true; break;
    default: return false;
    }
    out.lowRates = out.serial;
    return true;
}

// Returns the text the field must show. An empty text is held as -1, so the user can clear the
// field before typing. A refused number falls back to the value held: with address 5 on the
// programming port, "98" exceeds 97, brings the message and shows "5" again. After an empty field
// there is nothing to fall back to, so "0" becomes the lowest value, 1.
std::string CConfigPortFrame::numberChanged(Attribute a, long low, long high, const std::string& text)
{
    if (text.empty()) {
        setValue(a, -1);
        return text;
    }
    long n = 0;
    if (readDecimal(text, low, high, n)) {
        setValue(a, n);
        return text;
    }
    vqStatus st(msgOutOfRange);
    showStatus(st);
    // No address or time-out is 0: a blank field takes the lowest the field allows.
    if (text == " " || value(a) == -1) setValue(a, low);
    return std::to_string(value(a));
}

std::string CConfigPortFrame::slaveAddressChanged(const std::string& text)
{
    return numberChanged(SLVADDR, slaveLow(), slaveHigh(), text);
}

std::string CConfigPortFrame::timeoutChanged(const std::string& text)
{
    if (port_ == Port::Programming) {
        // Read as it stands; checked when stored.
        long n = 0;
        // An unreadable text is held as -1 without a message. The range cannot be enforced while
        // typing, as the first digit of 120 is already below the minimum of 30 that
        // takeProgTimeout asks for.
        setValue(TIMEOUT, readDecimal(text, 0, 99999, n) ? n : -1);
        return text;
    }
    return numberChanged(TIMEOUT, 1, 127, text);
}

// The held time-out changes only when the text is accepted.
bool CConfigPortFrame::takeProgTimeout(const std::string& text)
{
    long n = 0;
    if (readDecimal(text, 30, 255, n)) {
        setValue(TIMEOUT, n);
        return true;
    }
    vqStatus st(msgOutOfRange);
    showStatus(st);
    return false;
}

// A group with no button checked and an attribute that cannot be read do not count as a
// difference, so neither causes a store by itself.
bool CConfigPortFrame::differs()
{
    for (Attribute a : order()) {
        long v = 0;
        if (value(a) != unchecked && cfgsys::readValue(objects(), nameOf(a), v) && v != value(a)) return true;
    }
    return false;
}

// Works in three passes: the new values are first put into local references, the whole set is then
// validated, and only after that are the changed references written to the object list. A
// combination that validation refuses therefore never reaches the list.
bool CConfigPortFrame::writeValues()
{
    const std::vector<Attribute> attributes = order();
    std::vector<vqReference> refs(attributes.size());
    std::vector<bool> changed(attributes.size(), false);
    vqStatus st;
    for (size_t i = 0; i < attributes.size() && st; ++i) {
        // Fetched for unchanged attributes too, because validateConfig receives the complete array
        // and judges the settings together.
        st = objects()->getReference(nameOf(attributes[i]), refs[i], 2, 0);
        const long v = value(attributes[i]);
        if (st && v != unchecked && static_cast<long>(refs[i].getValueAsUInt()) != v) {
            changed[i] = true;
            st = refs[i].write(vqValue(static_cast<unsigned>(v), 0));
        }
    }
    // The whole port is checked against the other users of the discrete I/O.
    if (st) st = objects()->validateConfig(refs.data(), static_cast<int>(refs.size()));
    // Unchanged attributes are skipped, and the first write that fails ends the loop with its
    // status kept in st.
    for (size_t i = 0; i < refs.size() && st; ++i)
        if (changed[i]) st = objects()->write(refs[i]);
    const bool stored = st;
    // Shown, then flushed: the outcome is taken before.
    if (!stored) showStatus(st);
    return stored;
}
