/*
 * Keeps the values behind the %PLS/%PWM dialog and moves them to and from the PLC objects. Loading
 * reads the output type, which picks the object whose preset, base, adjust and loop are then read.
 * Clicks and typing change the frame's values alone. To store, a plan of references is built from
 * those values with the changed ones marked; the plan is validated as a whole and then the marked
 * references are written. differs builds the same plan to find out whether there is anything to
 * store.
 */
#include "workbench/config/CConfigPulseDialog.h"

#include <cstdlib>

#include "model/program/vqPLCObjectList.h"
#include "model/program/vqReference.h"
#include "model/program/vqValue.h"
#include "workbench/config/CConfigSystemDialogs.h"

namespace {

enum : long { msgUnknownType = 2403, msgPresetRange = 2409 };

// Takes the status by reference because flush acts on the caller's object; read its outcome before
// calling this.
void showStatus(vqStatus& st)
{
    st.show(vqStatus::last);
    st.flush();
}

vqString named(const vqString& object, const char* suffix)
{
    vqString n(object);
    n += suffix;
    return n;
}

}  // namespace

// One slot for each of the five values; marked tells which references hold a value that differs
// from the stored one and so must be written.
struct CPlsPwmFrame::Plan {
    vqReference refs[5];
    bool marked[5] = {};
};

// The five attributes have empty names because this class reads and writes its objects itself, as
// the object name changes with the type.
CPlsPwmFrame::CPlsPwmFrame()
    : CConfigDialogFrame("", 0, std::vector<CConfigAttribute>(5, CConfigAttribute{"", 0, 0xFFFF}))
{}

void CPlsPwmFrame::loadValues()
{
    vqReference ref;
    // A null object list becomes status 2006, so it is reported in the same way as a failing
    // lookup and the controls are not loaded.
    vqStatus st = objects() ? objects()->getReference(vqString("%PLS.TYP"), ref, 2, 0) : vqStatus(2006);
    vqValue v;
    if (st) st = ref.read(v);
    if (!st) {
        showStatus(st);
        return;
    }
    unsigned type = 0;
    v.get(type);
    if (type == typePwm) object_ = "%PWM";
    else if (type == typePls) object_ = "%PLS";
    else if (type != typeNone) {
        vqStatus unknown(msgUnknownType);
        showStatus(unknown);
    }
    // An unknown type, say 7, has been reported above and leaves no type button checked;
    // loadControls then falls back to %PLS.
    setValue(TYPE, type <= typePls ? static_cast<long>(type) : unchecked);
    loadControls();
}

// Fills the controls from the object that the current TYPE selects, replacing what was typed
// before. An unconfigured output still shows the values of %PLS, with a blank symbol.
void CPlsPwmFrame::loadControls()
{
    const long type = value(TYPE);
    shownSymbol_ = "";
    if (type == typePwm || type == typePls) {
        object_ = type == typePwm ? "%PWM" : "%PLS";
        vqReference whole;
        if (objects()->getReference(object_, whole, 1, 1)) whole.getSymbolic(shownSymbol_);
    } else {
        object_ = "%PLS";
        shownSymbol_ = "          ";
    }
    long v = 0;
    // A failed read leaves the former preset in place, unlike the values below, which fall back to
    // 0 or unchecked.
    if (cfgsys::readValue(objects(), named(object_, ".SP"), v)) setValue(PRESET, v);
    // %PWM has no counting loop: its buttons show No.
    setValue(ADJUST, cfgsys::readValue(objects(), named(object_, ".ADJ"), v) && v == 1 ? 1 : 0);
    setValue(LOOP, cfgsys::readValue(objects(), named(object_, ".LOOP"), v) && v == 1 ? 1 : 0);
    if (cfgsys::readValue(objects(), named(object_, ".TB"), v) && (v == baseTenthMs || v == base10ms || v == base1s))
        setValue(BASE, v);
    else setValue(BASE, unchecked);
}

void CPlsPwmFrame::chooseType(long type)
{
    setValue(TYPE, type);
    loadControls();
}

CPlsPwmFrame::Enabling CPlsPwmFrame::enabling() const
{
    Enabling e;
    const long type = value(TYPE);
    e.preset = e.bases = type == typePwm || type == typePls;
    e.adjust = type == typePls;
    // The loop needs both %PLS and the 0.1 ms base, so this changes with a click on a base and not
    // just on a type.
    e.counting = type == typePls && value(BASE) == baseTenthMs;
    return e;
}

// Checks the text at each change and returns what the field must show. With the 0.1 ms base, "30"
// is kept; adding a 0 makes 300, above 255, so the message appears and "30" comes back.
std::string CPlsPwmFrame::presetChanged(const std::string& text)
{
    // A blank is allowed while typing and kept as -1; readFields deals with it later.
    if (text.empty()) {
        setValue(PRESET, -1);
        return text;
    }
    // Nine digits at most keep the number at 999999999 or less, which fits a 32-bit long, so
    // strtol cannot overflow.
    bool digits = text.size() <= 9;
    for (char c : text) digits = digits && c >= '0' && c <= '9';
    const long n = digits ? std::strtol(text.c_str(), nullptr, 10) : -1;
    if (digits && n <= presetHigh()) {
        setValue(PRESET, n);
        return text;
    }
    vqStatus st(msgPresetRange);
    showStatus(st);
    // A single space is what the dialog sends to turn a blank field into 0; with no earlier number
    // to restore, 0 is used too.
    if (text == " " || value(PRESET) == -1) setValue(PRESET, 0);
    return std::to_string(value(PRESET));
}

bool CPlsPwmFrame::presetAcceptable()
{
    const long type = value(TYPE);
    if (type != typePwm && type != typePls) return true;
    if (value(PRESET) >= 0 && value(PRESET) <= presetHigh()) return true;
    vqStatus st(msgPresetRange);
    showStatus(st);
    return false;
}

// Builds the references to store without writing to the object list. Slot 0 holds the type; what
// goes into the others depends on it. The first failure ends the plan and is returned.
vqStatus CPlsPwmFrame::plan(Plan& p)
{
    const long type = value(TYPE) == unchecked ? typeNone : value(TYPE);
    auto set = [&](int i, const char* name, long v) {
        vqStatus st = objects()->getReference(vqString(name), p.refs[i], 2, 0);
        // The new value goes into the reference only when it differs from the current one, and the
        // slot is marked in the same step.
        if (st && static_cast<long>(p.refs[i].getValueAsUInt()) != v) {
            p.marked[i] = true;
            st = p.refs[i].write(vqValue(static_cast<unsigned>(v), 0));
        }
        return st;
    };
    vqStatus st = set(TYPE, named(object_, ".TYP"), type);
    const long base = value(BASE);
    if (st && type == typePwm) {
        st = set(BASE, "%PWM.TB", base == unchecked ? base10ms : base);
        if (st) st = set(PRESET, "%PWM.SP", value(PRESET));
        // Neither the counting loop nor the adjust belong to a %PWM.
        if (st) st = set(ADJUST, "%PLS.ADJ", 0);
        if (st) st = set(LOOP, "%PLS.LOOP", 0);
    } else if (st && type == typePls) {
        const long b = base == base10ms || base == base1s ? base : baseTenthMs;
        st = set(BASE, "%PLS.TB", b);
        if (st) st = set(PRESET, "%PLS.SP", value(PRESET));
        if (st) st = set(ADJUST, "%PLS.ADJ", value(ADJUST) == 1 ? 1 : 0);
        // The loop is stored as 1 only with the 0.1 ms base; a Yes left over from before the base
        // was changed becomes 0.
        if (st) st = set(LOOP, "%PLS.LOOP", b == baseTenthMs && value(LOOP) == 1 ? 1 : 0);
    } else if (st) {
        // Not configured: the defaults the output falls back to, for the check only.
        const struct {
            const char* name;
            unsigned v;
        } defaults[] = {{"%PLS.SP", 255}, {"%PLS.ADJ", 0}, {"%PLS.TB", 2}, {"%PLS.LOOP", 0}};
        // These references stay unmarked, so validateConfig sees them but writeValues does not
        // store them.
        for (int i = 0; i < 4 && st; ++i) {
            st = objects()->getReference(vqString(defaults[i].name), p.refs[i + 1], 1, 0);
            if (st) st = p.refs[i + 1].write(vqValue(defaults[i].v, 0));
        }
    }
    return st;
}

bool CPlsPwmFrame::differs()
{
    Plan p;
    // A plan that cannot be made is a store to refuse, with its message.
    if (!plan(p)) return true;
    for (bool m : p.marked)
        if (m) return true;
    return false;
}

// Range check, plan, validation and writes follow in that order, so a refused value stops the
// store before the first write. With nothing marked the method succeeds without validating or
// writing.
bool CPlsPwmFrame::writeValues()
{
    Plan p;
    vqStatus st;
    if (!presetAcceptable()) return false;
    st = plan(p);
    bool any = false;
    for (bool m : p.marked) any = any || m;
    // All five references are passed, not just the changed ones, so the new values are checked
    // along with those that stay.
    if (st && any) st = objects()->validateConfig(p.refs, 5);
    for (int i = 0; i < 5 && st; ++i)
        if (p.marked[i]) st = objects()->write(p.refs[i]);
    const bool stored = st;
    // Shown, then flushed: the outcome is taken before.
    if (!stored) showStatus(st);
    return stored;
}
