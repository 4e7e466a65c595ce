// The object list's configuration transactions and the check that a configuration change does
// not take discrete inputs or outputs another configured function already uses.
#include <string>
#include <vector>

#include "model/program/vqPLCObjectList.h"

namespace {

// One bound serves inputs and outputs alike: ioList scans bits 0 to 5 for either prefix, and kMask
// comes out as 63.
constexpr unsigned kInputs = 6;

// "%I0.n " for every set bit, ascending.
std::string ioList(const char* prefix, unsigned mask)
{
    std::string out;
    for (unsigned n = 0; n < kInputs; ++n)
        if (mask & (1u << n)) out += std::string(prefix) + std::to_string(n) + " ";
    return out;
}

// Bit n becomes number n, so mask 5 gives "%I0.0 %I0.2 " with the trailing space kept; an empty
// mask gives an empty string.
std::string inputStr(unsigned mask) { return ioList("%I0.", mask); }
std::string outputStr(unsigned mask) { return ioList("%Q0.", mask); }

enum Kind : int { KindRunStop = 0, KindLatch = 1, KindSecurity = 2, KindPulse = 3, KindCounter = 4, KindNone = -1 };

// What one changed reference uses.
void setMask(const vqReference& ref, unsigned& inputs, unsigned& outputs, int& kind, unsigned& fcType, bool& fcSet)
{
    // Bits are added to inputs and outputs, so the claims of several references accumulate, while
    // kind is overwritten: the last recognised reference decides which checks validateConfig runs.
    const unsigned v = ref.getValueAsUInt();
    const int type = ref.getAttrType();
    switch (type) {
    case 16:
        // The value counts from one and 0 means no input: 3 sets bit 2, which is %I0.2.
        if (v) inputs |= 1u << (v - 1);
        kind = KindRunStop;
        break;
    case 17:
        if (v) outputs |= 1u << (v - 1);
        kind = KindSecurity;
        break;
    case 18:
    case 19:
    case 20:
    case 21:
    case 22:
    case 23:
        // The attribute type itself selects the input: 18 to 23 map to bits 0 to 5, so type 20
        // with value 1 claims %I0.2. Kind is set even when nothing is claimed.
        if (v == 1) inputs |= 1u << (type - 18);
        kind = KindLatch;
        break;
    case 28:
        if (v) {
            // The value is a set of flags: any nonzero value takes input 0, flag 2 adds input 2
            // and flag 64 adds input 3, so 66 claims inputs 0, 2 and 3. checkFC applies the same
            // mapping to the stored configuration; the two must change together.
            inputs |= 1u;
            if (v & 2) inputs |= 1u << 2;
            if (v & 64) inputs |= 1u << 3;
            fcType = v;
            fcSet = true;
        }
        kind = KindCounter;
        break;
    case 29:
        // 6 is bits 1 and 2, the pair %Q0.1 and %Q0.2.
        if (v == 1) outputs |= 6u;
        kind = KindCounter;
        break;
    case 120:
        if (v == 1) inputs |= 1u << 1;
        kind = KindCounter;
        break;
    case 121:
        if (v == 1) inputs |= 1u << 4;
        kind = KindCounter;
        break;
    case 44:
    case 95:
        if (v) outputs |= 1u;
        kind = KindPulse;
        break;
    case 45:
        if (v == 1) inputs |= 1u;
        kind = KindPulse;
        break;
    default: break;
    }
}

// Inputs and outputs above the six discrete ones are no claim on them.
constexpr unsigned kMask = (1u << kInputs) - 1;

}  // namespace

vqStatus vqPLCObjectList::startConfigTransaction()
{
    // Without a controller or without the hook there is nothing to attach, and that counts as
    // success.
    if (plc_ && plcHooks().attachConfiguration) return plcHooks().attachConfiguration(*plc_);
    return vqStatus();
}

vqStatus vqPLCObjectList::completeConfigTransaction()
{
    vqStatus st;
    if (plc_ && plcHooks().detachConfiguration) st = plcHooks().detachConfiguration(*plc_);
    // The list is marked changed after a successful detach, or when there was nothing to detach; a
    // failed one leaves the mark alone and returns its status.
    if (st) setChangedForVQAPP();
    return st;
}

vqStatus vqPLCObjectList::cancelConfigTransaction()
{
    if (plc_ && plcHooks().flushConfiguration) return plcHooks().flushConfiguration(*plc_);
    return vqStatus();
}

vqStatus vqPLCObjectList::readObj(const char* text, unsigned int& value)
{
    // Cleared first, so that a failed lookup leaves the caller with 0 and not an old value.
    value = 0;
    vqReference ref;
    vqStatus st = getReference(vqString(text), ref, 2, 0);
    if (st) value = ref.getValueAsUInt();
    return st;
}

vqStatus vqPLCObjectList::checkRS(unsigned int& inputs, unsigned int&)
{
    unsigned r = 0;
    if (vqStatus st = readObj("%RS.IN", r); !st) return st;
    // Same one-based coding as in setMask, here for the stored setting: 0 claims nothing, 4 claims
    // bit 3.
    const unsigned claimed = r ? (1u << (r - 1)) : 0;
    if (const unsigned c = claimed & inputs & kMask) return vqStatus(2015, inputStr(c));
    return vqStatus();
}

vqStatus vqPLCObjectList::checkLatch(unsigned int& inputs, unsigned int&)
{
    unsigned claimed = 0;
    // Reads all six inputs before comparing, so that one message can name every conflicting input;
    // a failed read ends the check with its own status.
    for (unsigned n = 0; n < kInputs; ++n) {
        unsigned v = 0;
        const std::string text = "%CAPT.IN" + std::to_string(n);
        if (vqStatus st = readObj(text.c_str(), v); !st) return st;
        if (v == 1) claimed |= 1u << n;
    }
    if (const unsigned c = claimed & inputs & kMask) return vqStatus(2016, inputStr(c));
    return vqStatus();
}

vqStatus vqPLCObjectList::checkSecurity(unsigned int&, unsigned int& outputs)
{
    unsigned s = 0;
    if (vqStatus st = readObj("%SEC.OUT", s); !st) return st;
    const unsigned claimed = s ? (1u << (s - 1)) : 0;
    // The overlap of stored and new claims is what gets reported, not all that either side uses.
    if (const unsigned c = claimed & outputs & kMask) return vqStatus(2017, outputStr(c));
    return vqStatus();
}

namespace {

// One message for the conflicts with a function that claims inputs and outputs.
vqStatus pairConflict(unsigned inputs, unsigned outputs, long single, long both)
{
    // Masked before the tests, so that a bit above 5 cannot select a message with an empty list in
    // it.
    inputs &= kMask;
    outputs &= kMask;
    if (inputs && outputs) return vqStatus(both, inputStr(inputs), outputStr(outputs));
    if (outputs) return vqStatus(single, outputStr(outputs));
    if (inputs) return vqStatus(single, inputStr(inputs));
    return vqStatus();
}

}  // namespace

vqStatus vqPLCObjectList::checkPLS(unsigned int& inputs, unsigned int& outputs)
{
    unsigned t = 0, loop = 0;
    if (vqStatus st = readObj("%PLS.TYP", t); !st) return st;
    // %PLS.LOOP matters for type 2 alone; for other types it is not read and loop stays 0, so
    // input 0 is not claimed.
    if (t == 2)
        if (vqStatus st = readObj("%PLS.LOOP", loop); !st) return st;
    const unsigned in = t == 2 && loop == 1 ? 1u : 0;
    const unsigned out = t == 1 || t == 2 ? 1u : 0;
    return pairConflict(in & inputs, out & outputs, 7121, 2018);
}

vqStatus vqPLCObjectList::checkFC(unsigned int& inputs, unsigned int& outputs)
{
    unsigned f = 0;
    if (vqStatus st = readObj("%FC.TYP", f); !st) return st;
    if (f == 0) return vqStatus();
    unsigned prs = 0, capt = 0, rfx = 0;
    // The optional settings are read just for the types that use them. Unread ones stay 0 and add
    // no input below.
    if (f & (64 | 128))
        if (vqStatus st = readObj("%FC.PRS", prs); !st) return st;
    if (f & 64)
        if (vqStatus st = readObj("%FC.CAPT", capt); !st) return st;
    if (vqStatus st = readObj("%FC.RFX", rfx); !st) return st;
    // With type 64, %FC.PRS 1 and %FC.CAPT 1 the result is bits 0, 1, 3 and 4, that is 27. Type 0
    // has already returned without a claim.
    unsigned in = 1u;
    if (prs == 1) in |= 1u << 1;
    if (f & 2) in |= 1u << 2;
    if (f & 64) {
        in |= 1u << 3;
        if (capt == 1) in |= 1u << 4;
    }
    const unsigned out = rfx == 1 ? 6u : 0;
    return pairConflict(in & inputs, out & outputs, 7122, 2019);
}

vqStatus vqPLCObjectList::validateConfig(vqReference* references, int count)
{
    unsigned inputs = 0, outputs = 0, fcType = 0;
    bool fcSet = false;
    int kind = KindNone;
    // All references are gathered before any check, since the corrections below depend on a type
    // that may come later in the array than the bits it cancels.
    for (int i = 0; i < count; ++i) setMask(references[i], inputs, outputs, kind, fcType, fcSet);
    if (fcSet) {
        // The new type cancels claims that do not apply to it: 128 drops input 4, 32 drops inputs
        // 1 and 4 and outputs 1 and 2. Flag 128 wins when both are set.
        if (fcType & 128) {
            inputs &= ~(1u << 4);
        } else if (fcType & 32) {
            inputs &= ~((1u << 1) | (1u << 4));
            outputs &= ~6u;
        }
    }
    using Check = vqStatus (vqPLCObjectList::*)(unsigned int&, unsigned int&);
    const Check rs = &vqPLCObjectList::checkRS, latch = &vqPLCObjectList::checkLatch,
                sec = &vqPLCObjectList::checkSecurity, pls = &vqPLCObjectList::checkPLS, fc = &vqPLCObjectList::checkFC;
    std::vector<Check> checks;
    // The changed function's own check is left out of its list: its stored inputs and outputs
    // would otherwise clash with the new ones. The list order decides which conflict is reported
    // when there are several.
    switch (kind) {
    case KindRunStop: checks = {latch, sec, pls, fc}; break;
    case KindLatch: checks = {rs, sec}; break;
    case KindSecurity: checks = {rs, pls, fc}; break;
    case KindPulse: checks = {rs, sec, fc}; break;
    case KindCounter: checks = {rs, sec, pls}; break;
    default: break;  // no I/O in the change: nothing can conflict
    }
    // Stops at the first conflict or failed read. For example, a type 16 reference of value 1
    // while %CAPT.IN0 is 1 ends in checkLatch with status 2016 and "%I0.0 ".
    for (Check c : checks)
        if (vqStatus st = (this->*c)(inputs, outputs); !st) return st;
    return vqStatus();
}

unsigned char vqPLCObjectList::isAvailable(int type)
{
    // A failed lookup gives -1, which the cases below treat as not owned.
    auto ownerOf = [&](const char* text) {
        vqReference ref;
        vqStatus st = getReference(vqString(text), ref, 1, 1);
        return st ? ref.ownedBy() : -1;
    };
    // A failed read is not a zero, so the type is then reported as unavailable.
    auto readsZero = [&](const char* text) {
        unsigned v = 1;
        return readObj(text, v) && v == 0;
    };
    switch (type) {
    case 7: {
        // Input 0 decides for type 7. Owner 3 blocks it outright, while owners 8 and 25 block it
        // unless their LOOP setting reads 0.
        const int owner = ownerOf("%I0.0");
        if (owner == 3) return 0;
        if (owner == 8) return readsZero("%PLS.LOOP") ? 1 : 0;
        if (owner == 25) return readsZero("%PWM.LOOP") ? 1 : 0;
        return 1;
    }
    case 8:
    case 25: {
        // Output 0 decides here: it must be free or already belong to the type asked about, so
        // that an existing owner does not exclude itself.
        const int owner = ownerOf("%Q0.0");
        return owner == -1 || owner == type ? 1 : 0;
    }
    default: return 1;
    }
}
