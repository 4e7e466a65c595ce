/*
 * Keeps the logic of several system configuration dialogs, each a frame that loads objects by
 * name, holds the edited values and writes them back. The four frames for latch inputs, filters,
 * run/stop input and safety output only hand their object names to CConfigChoiceFrame, which does
 * the work; the scan period and the application name have frames of their own. Writing follows one
 * path: get a reference, put the value into it, validate it where the frame asks for that, then
 * write it to the object list and show a failure.
 */
#include "workbench/config/CConfigSystemDialogs.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "model/program/vqApplication.h"
#include "model/program/vqPLCObjectList.h"
#include "model/program/vqReference.h"
#include "model/program/vqValue.h"

namespace {

enum : long { msgOutOfRange = 1750 };

// Only the number of names matters here: each gets an unnamed attribute with the range 0 to high,
// at the same index as its name in names_.
std::vector<CConfigAttribute> attributesOf(const std::vector<std::string>& names, long high)
{
    std::vector<CConfigAttribute> out;
    for (size_t i = 0; i < names.size(); ++i) out.push_back({"", 0, high});
    return out;
}

// Numbering starts at 0: "%FILT.BLK" with a count of 3 gives "%FILT.BLK0" to "%FILT.BLK2".
std::vector<std::string> numbered(const char* prefix, int count)
{
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back(prefix + std::to_string(i));
    return out;
}

// A whole unsigned decimal number, nothing around it.
bool readDecimal(const std::string& text, long& out)
{
    // At most nine digits, so that strtol cannot overflow a long.
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    out = std::strtol(text.c_str(), nullptr, 10);
    return true;
}

void showStatus(vqStatus& st)
{
    st.show(vqStatus::last);
    st.flush();
}

}  // namespace

namespace cfgsys {

// value is left untouched when false is returned.
bool readValue(vqPLCObjectList* objects, const char* name, long& value)
{
    vqReference ref;
    if (!objects || !objects->getReference(vqString(name), ref, 2, 0)) return false;
    value = static_cast<long>(ref.getValueAsUInt());
    return true;
}

// Puts the value into ref only; the caller still has to write ref to the object list. objects must
// not be null here, whereas readValue accepts null.
vqStatus prepare(vqPLCObjectList* objects, const char* name, long v, vqReference& ref)
{
    vqStatus st = objects->getReference(vqString(name), ref, 2, 0);
    if (st) st = ref.write(vqValue(static_cast<unsigned>(v), 0));
    return st;
}

}  // namespace cfgsys

// The base class is initialised before the members, so attributesOf reads names before names_
// takes its content. The order matters, as a moved-from vector would no longer give the right
// count.
CConfigChoiceFrame::CConfigChoiceFrame(std::vector<std::string> names, bool validate)
    : CConfigDialogFrame("", 0, attributesOf(names, 0xFFFF)), names_(std::move(names)), validate_(validate)
{}

void CConfigChoiceFrame::loadValues()
{
    for (size_t i = 0; i < names_.size(); ++i) {
        long v = 0;
        if (cfgsys::readValue(objects(), names_[i].c_str(), v)) setValue(i, v);
    }
}

bool CConfigChoiceFrame::differs()
{
    // An object that cannot be read counts as unchanged.
    for (size_t i = 0; i < names_.size(); ++i) {
        long v = 0;
        if (cfgsys::readValue(objects(), names_[i].c_str(), v) && v != value(i)) return true;
    }
    return false;
}

bool CConfigChoiceFrame::writeValues()
{
    // One object after the other: the first refusal stops the rest.
    for (size_t i = 0; i < names_.size(); ++i) {
        long v = 0;
        // Only an object that was read and already holds the value is skipped. One that could not
        // be read goes on to prepare, so that a refusal there is shown.
        if (cfgsys::readValue(objects(), names_[i].c_str(), v) && v == value(i)) continue;
        vqReference ref;
        vqStatus st = cfgsys::prepare(objects(), names_[i].c_str(), value(i), ref);
        if (st && validate_) st = objects()->validateConfig(&ref, 1);
        if (st) st = objects()->write(ref);
        if (!st) {
            showStatus(st);
            return false;
        }
    }
    return true;
}

CLatchInputFrame::CLatchInputFrame() : CConfigChoiceFrame(numbered("%CAPT.IN", 6), true) {}
CInputFilterFrame::CInputFilterFrame() : CConfigChoiceFrame(numbered("%FILT.BLK", 3), false) {}
CRunStopInputFrame::CRunStopInputFrame() : CConfigChoiceFrame({"%RS.IN"}, true) {}
CSafetyOutputFrame::CSafetyOutputFrame() : CConfigChoiceFrame({"%SEC.OUT"}, true) {}

// The one value is the scan period, where 0 stands for normal scanning.
CScanModeFrame::CScanModeFrame() : CConfigDialogFrame("", 0, {{"", 0, 150}}) {}

void CScanModeFrame::loadValues()
{
    vqReference ref;
    vqStatus st = objects() ? objects()->getReference(vqString("%CYCLE.TIME"), ref, 2, 0) : vqStatus(2006);
    vqValue v;
    if (st) st = ref.read(v);
    if (!st) {
        showStatus(st);
        return;
    }
    unsigned w = 0;
    v.get(w);
    // The mode is not stored by itself: any period other than 0 means periodic.
    periodic_ = w != 0;
    setValue(0, static_cast<long>(w));
}

void CScanModeFrame::chooseNormal()
{
    periodic_ = false;
    setValue(0, 0);
}

void CScanModeFrame::choosePeriodic()
{
    periodic_ = true;
    setValue(0, 10);
}

// In periodic mode only 2 to 150 is taken: "1" is refused, the value becomes 10 and shown gets
// "10". In normal mode any number is accepted but 0 is kept, and a text that is not a number is
// refused and stays shown.
bool CScanModeFrame::takePeriod(const std::string& text, std::string& shown)
{
    long n = 0;
    const bool number = readDecimal(text, n);
    shown = text;
    if (number && (!periodic_ || (n >= 2 && n <= 150))) {
        setValue(0, periodic_ ? n : 0);
        return true;
    }
    vqStatus st(msgOutOfRange);
    showStatus(st);
    if (periodic_) {
        setValue(0, 10);
        shown = "10";
    }
    return false;
}

bool CScanModeFrame::differs()
{
    long v = 0;
    return cfgsys::readValue(objects(), "%CYCLE.TIME", v) && v != value(0);
}

bool CScanModeFrame::writeValues()
{
    vqReference ref;
    vqStatus st = cfgsys::prepare(objects(), "%CYCLE.TIME", value(0), ref);
    if (st) st = objects()->validateConfig(&ref, 1);
    if (st) st = objects()->write(ref);
    const bool stored = st;
    // Shown, then flushed: the outcome is taken before.
    if (!stored) showStatus(st);
    return stored;
}

CAppNameFrame::CAppNameFrame() : CConfigDialogFrame("", 0, {}) {}

void CAppNameFrame::loadValues()
{
    vqReference ref;
    if (!objects() || !objects()->getReference(vqString("%APP.NAME"), ref, 2, 0)) return;
    unsigned char bytes[maxName] = {};
    const int n = ref.getValueAsBytes(bytes, static_cast<int>(maxName));
    // A name that fills all maxName bytes has no terminator, so the length search is bounded by n.
    // Blanks at the end of the stored bytes become part of name_.
    if (n > 0) name_.assign(reinterpret_cast<const char*>(bytes), strnlen(reinterpret_cast<const char*>(bytes), n));
}

bool CAppNameFrame::nameChanged(const std::string& text)
{
    // A longer text is refused and name_ stays as it was. The limit is what lets padded add blanks
    // without cutting a typed name.
    if (text.size() > maxName) return false;
    name_ = text;
    return true;
}

std::string CAppNameFrame::padded() const
{
    std::string p = name_;
    p.resize(maxName, ' ');
    return p;
}

bool CAppNameFrame::differs()
{
    vqReference ref;
    if (!objects()->getReference(vqString("%APP.NAME"), ref, 2, 0)) return false;
    unsigned char bytes[maxName] = {};
    ref.getValueAsBytes(bytes, static_cast<int>(maxName));
    // Compares the full width, padding included: a name stored with zero bytes after it differs
    // from the same name padded with blanks.
    return std::memcmp(bytes, padded().data(), maxName) != 0;
}

bool CAppNameFrame::writeValues()
{
    // Held in a local so that the bytes passed to vqValue stay valid until the write is done.
    const std::string p = padded();
    vqReference ref;
    vqStatus st = objects()->getReference(vqString("%APP.NAME"), ref, 2, 0);
    if (st) st = ref.write(vqValue(reinterpret_cast<const unsigned char*>(p.data()), static_cast<int>(maxName)));
    // A name the object list does not take is shown rather than reported as stored.
    if (st) st = objects()->write(ref);
    const bool stored = st;
    // Shown, then flushed: the outcome is taken before.
    if (!stored) showStatus(st);
    return stored;
}
