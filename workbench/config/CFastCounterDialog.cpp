/*
 * Translates between the eleven stored attributes of the fast counter and the sixteen controls of
 * its dialog. load unpacks the type word and the three zone words into separate controls, and
 * newValues packs them again. differs and writeValues both start from newValues, so what is
 * compared is exactly what would be stored. The ranges read by load are kept in the frame and
 * decide later whether newValues accepts the typed numbers.
 */
#include "workbench/config/CFastCounterDialog.h"

#include "model/program/vqPLCObjectList.h"
#include "model/program/vqReference.h"
#include "model/program/vqValue.h"
#include "workbench/config/CConfigSystemDialogs.h"

namespace {

enum : long { msgOutOfRange = 1750 };
// Positions of the attributes in the order they are stored.
enum Stored { aTYP, aSP, aADJ, aCAPT, aPRS, aRFX, aINF, aMID, aSUP, aSS0, aSS1 };

// The order must follow Stored: one index serves for the name here and for the value in newValues.
const char* const names[CFastCounterFrame::attributes] = {
    "%FC.TYP", "%FC.SP",  "%FC.ADJ", "%FC.CAPT", "%FC.PRS", "%FC.RFX",
    "%FC.INF", "%FC.MID", "%FC.SUP", "%FC.SS0",  "%FC.SS1",
};

void showStatus(vqStatus& st)
{
    st.show(vqStatus::last);
    st.flush();
}

// Ranges go by control, not by attribute. 0 to 1 suits the flags; the kind needs room for 0x80 and
// the three numbers for 16 bits. The code unchecked, -2, lies outside them all.
std::vector<CConfigAttribute> controlRanges()
{
    std::vector<CConfigAttribute> a(CFastCounterFrame::Controls, CConfigAttribute{"", 0, 1});
    a[CFastCounterFrame::KIND].high = 0xFF;
    for (int i : {CFastCounterFrame::PRESET, CFastCounterFrame::SS0, CFastCounterFrame::SS1}) a[i].high = 65535;
    return a;
}

}  // namespace

CFastCounterFrame::CFastCounterFrame() : CConfigDialogFrame("", 0, controlRanges()) {}

// The index is not checked and must lie between 0 and 10.
const char* CFastCounterFrame::attributeName(int i) { return names[i]; }

// The status is kept rather than shown, since the frame has no window; the dialog shows it once it
// is up.
void CFastCounterFrame::loadValues() { loadStatus_ = load(); }

vqStatus CFastCounterFrame::load()
{
    // Cleared first, so that a failed load does not leave the symbol of an earlier one.
    counterSymbol_ = "";
    vqReference whole;
    vqStatus st = objects() ? objects()->getReference(vqString("%FC"), whole, 1, 1) : vqStatus(2006);
    if (!st) return st;
    whole.getSymbolic(counterSymbol_);
    const struct {
        const char* name;
        Control control;
        int range;
    } numbers[] = {{"%FC.SP", PRESET, 0}, {"%FC.SS0", SS0, 1}, {"%FC.SS1", SS1, 2}};
    for (const auto& n : numbers) {
        vqReference ref;
        // The first number that cannot be found ends the load, and the controls after it are not
        // set.
        if (!(st = objects()->getReference(vqString(n.name), ref, 2, 0))) return st;
        // The limits come from the attribute itself and replace the 0 to 65535 the frame starts
        // with.
        ref.getTrueRangeForValue(low_[n.range], high_[n.range]);
        setValue(n.control, static_cast<long>(ref.getValueAsUInt()));
    }
    const struct {
        const char* name;
        Control control;
    } radios[] = {{"%FC.ADJ", ADJ}, {"%FC.CAPT", CAPT}, {"%FC.PRS", PRS}, {"%FC.RFX", RFX}};
    for (const auto& r : radios) {
        long v = 0;
        const bool read = cfgsys::readValue(objects(), r.name, v);
        // A value that is unreadable or neither 0 nor 1 selects neither radio, instead of passing
        // for a real choice.
        setValue(r.control, read && (v == 0 || v == 1) ? v : unchecked);
    }
    long word = 0;
    cfgsys::readValue(objects(), "%FC.TYP", word);
    // The type word holds three things: the kind in the bits of 0xE0, validation in bit 1 and the
    // frequency in bit 0. 0x83 is an up counter with validation input and 10 kHz; 0x60 has two
    // kind bits and matches no kind.
    const long kind = word & 0xE0;
    // Kind bits of no function load as none.
    setValue(KIND, kind == kindFrequency || kind == kindUpDown || kind == kindUp ? kind : kindNone);
    setValue(FREQUENCY, word & 1 ? 1 : 0);
    setValue(VALIDATION, word & 2 ? 1 : 0);
    const struct {
        const char* name;
        Control q1, q2;
    } zones[] = {{"%FC.INF", INF1, INF2}, {"%FC.MID", MID1, MID2}, {"%FC.SUP", SUP1, SUP2}};
    for (const auto& z : zones) {
        long v = 0;
        cfgsys::readValue(objects(), z.name, v);
        // Bit 1 of a zone word is %Q0.1 and bit 2 is %Q0.2, so 6 turns both on.
        setValue(z.q1, v & 2 ? 1 : 0);
        setValue(z.q2, v & 4 ? 1 : 0);
    }
    vqReference last;
    // The results of the readValue calls do not reach st, so the outcome returned is that of this
    // lookup.
    return objects()->getReference(vqString("%FC.SUP"), last, 2, 0);
}

bool CFastCounterFrame::enabling(Enabling& e) const
{
    // Reset first, so that a case names just what its kind turns on.
    e = Enabling{};
    switch (value(KIND)) {
    case kindNone: return true;
    case kindUp:
        e.thresholds = e.presetInput = e.validation = e.reflex = e.frequency = true;
        // The state boxes have a meaning only while the reflex outputs are chosen.
        e.states = value(RFX) == 1;
        return true;
    case kindFrequency: e.validation = e.frequency = true; return true;
    case kindUpDown:
        e.preset = e.thresholds = e.readInput = e.presetInput = e.validation = e.reflex = e.adjust = true;
        e.states = value(RFX) == 1;
        return true;
    default: return false;
    }
}

vqStatus CFastCounterFrame::newValues(unsigned (&v)[attributes]) const
{
    // With no kind checked, the values are those of a counter that is off.
    const long kind = value(KIND) == unchecked ? kindNone : value(KIND);
    auto on = [&](Control c) { return value(c) == 1 ? 1u : 0u; };
    // The reverse of the split in load: both outputs on give 2 + 4 = 6.
    auto zone = [&](Control q1, Control q2) { return on(q1) * 2 + on(q2) * 4; };
    auto inRange = [&](Control c, int range) { return value(c) >= low_[range] && value(c) <= high_[range]; };
    const unsigned validation = on(VALIDATION) ? 2u : 0u, frequency = on(FREQUENCY);
    // These values are stored for whatever the kind does not use: 0, but 1 for the adjust flag and
    // 65535 for the thresholds. Choosing no counter therefore replaces an earlier preset and
    // earlier thresholds.
    for (unsigned& x : v) x = 0;
    v[aADJ] = 1;
    v[aSS0] = v[aSS1] = 65535;
    switch (kind) {
    case kindUp:
    case kindUpDown:
        // The preset is tested for the up/down counter alone, so a number left in the disabled
        // field does not block an up counter.
        if ((kind == kindUpDown && !inRange(PRESET, 0)) || !inRange(SS0, 1) || !inRange(SS1, 2))
            return vqStatus(msgOutOfRange);
        // An up counter with validation at 10 kHz gives 128 + 2 + 1 = 131; an up/down counter
        // leaves the frequency out and gives at most 64 + 2 = 66.
        v[aTYP] = static_cast<unsigned>(kind) + validation + (kind == kindUp ? frequency : 0u);
        if (kind == kindUpDown) {
            v[aSP] = static_cast<unsigned>(value(PRESET));
            v[aADJ] = on(ADJ);
            v[aCAPT] = on(CAPT);
        }
        v[aPRS] = on(PRS);
        v[aRFX] = on(RFX);
        v[aINF] = zone(INF1, INF2);
        v[aMID] = zone(MID1, MID2);
        v[aSUP] = zone(SUP1, SUP2);
        v[aSS0] = static_cast<unsigned>(value(SS0));
        v[aSS1] = static_cast<unsigned>(value(SS1));
        break;
    case kindFrequency: v[aTYP] = kindFrequency + frequency + validation; break;
    default: break;
    }
    return vqStatus();
}

bool CFastCounterFrame::differs()
{
    unsigned v[attributes];
    // Numbers out of range are a store to refuse, with its message.
    if (!newValues(v)) return true;
    // The comparison is with what a store would write, not with what was loaded: a counter that is
    // off but has a stored adjust flag of 0 counts as changed, because 1 would be written. An
    // attribute that cannot be read is passed over.
    for (int i = 0; i < attributes; ++i) {
        long now = 0;
        if (cfgsys::readValue(objects(), names[i], now) && static_cast<unsigned>(now) != v[i]) return true;
    }
    return false;
}

bool CFastCounterFrame::writeValues()
{
    unsigned v[attributes];
    vqStatus st = newValues(v);
    vqReference refs[attributes];
    // The values go into the references first. If newValues refused the numbers, st is already
    // false and neither loop runs.
    for (int i = 0; i < attributes && st; ++i) {
        st = objects()->getReference(vqString(names[i]), refs[i], 2, 0);
        if (st) st = refs[i].write(vqValue(v[i], 0));
    }
    // A counter that is off takes nothing from the other functions.
    if (st && v[aTYP] != kindNone) st = objects()->validateConfig(refs, attributes);
    // A separate loop after the validation, so that a refused combination leaves the stored
    // attributes as they were.
    for (int i = 0; i < attributes && st; ++i) st = objects()->write(refs[i]);
    const bool stored = st;
    // Shown, then flushed: the outcome is taken before.
    if (!stored) showStatus(st);
    return stored;
}
