/*
 * Loads, checks and stores a drum: its step count, one mask of bits per step and one output word
 * per bit. The base frame is given no attributes, so its own value loops do nothing and the
 * overrides here carry the data. prepareStore has to succeed before a store, since it turns the
 * output texts into the words that differs compares and writeValues writes. The stored step number
 * is that of the last step, one less than the count shown.
 */
#include "workbench/config/CConfigDrum.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "model/program/vqApplication.h"
#include "model/program/vqPLCObjectList.h"
#include "model/program/vqReference.h"
#include "model/program/vqValue.h"
#include "workbench/config/CConfigDrumOutput.h"

namespace {

enum : long {
    msgOutOfRange = 1750,
    msgBadOutput = 2404,
    msgBadStepCount = 2405,
};

bool readSteps(const std::string& text, int& out)
{
    // Three digits at most, so strtol cannot overflow; leading zeros are allowed.
    if (text.empty() || text.size() > 3) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    const long v = std::strtol(text.c_str(), nullptr, 10);
    if (v < 1 || v > CConfigDrumFrame::steps) return false;
    out = static_cast<int>(v);
    return true;
}

}  // namespace

CConfigDrumFrame::CConfigDrumFrame() : CConfigDialogFrame("%DR", 3, {}) {}

int CConfigDrumFrame::stepBoxId(int step, int bit)
{
    // Ids run downwards in the bit order 0, 1, 10 to 15, 2 to 9, hence the separate cases: in step
    // 0, bit 1 is 1302, bit 10 is 1301, bit 15 is 1296, bit 2 is 1295 and bit 9 is 1288. Each
    // further step lies 16 lower, so bit 0 of step 1 is 1287.
    int base = 0;
    if (bit == 0) base = 1303;
    else if (bit == 1) base = 1302;
    else if (bit <= 9) base = 1297 - bit;
    else base = 1311 - bit;
    return base - 16 * step;
}

int CConfigDrumFrame::outputEditId(int bit)
{
    // The same bit order as in stepBoxId: bit 10 is 1321, bit 15 is 1316 and bit 2 is 1315.
    if (bit == 0) return 1323;
    if (bit == 1) return 1322;
    if (bit <= 9) return 1317 - bit;
    return 1331 - bit;
}

vqString CConfigDrumFrame::attribute(const char* suffix, int n) const
{
    vqString name = objectName();
    name += suffix;
    if (n >= 0) name.addNum(n);
    return name;
}

bool CConfigDrumFrame::readWord(const vqString& name, unsigned& value)
{
    vqReference ref;
    if (!objects() || !objects()->getReference(name, ref, 2, 0)) return false;
    vqValue v;
    if (!ref.read(v)) return false;
    v.get(value);
    return true;
}

void CConfigDrumFrame::loadValues()
{
    loadSymbol();
    unsigned last = 0;
    // A failed read ends the load; whatever was not reached keeps its previous contents.
    if (!readWord(attribute(".NBSTEP"), last)) return;
    stepCount_ = static_cast<int>(last) + 1;
    // The rows of steps beyond the drum's keep what they showed.
    for (unsigned s = 0; s <= last && s < steps; ++s) {
        unsigned mask = 0;
        if (!readWord(attribute(".STEP", static_cast<int>(s)), mask)) return;
        masks_[s] = static_cast<uint16_t>(mask);
    }
    for (int b = 0; b < bits; ++b) {
        unsigned w = 0;
        if (!readWord(attribute(".BIT", b), w)) return;
        loadedWords_[static_cast<size_t>(b)] = w;
        outputs_[static_cast<size_t>(b)] = config::drumOutputText(w);
    }
}

std::string CConfigDrumFrame::stepCountChanged(const std::string& text)
{
    if (text.empty()) {
        stepCount_ = -1;
        return text;
    }
    int n = 0;
    if (readSteps(text, n)) {
        stepCount_ = n;
        return text;
    }
    vqStatus st(msgOutOfRange);
    show(st);
    // The single space comes from prepareStore for an empty field, which then becomes 1.
    if (text == " " || stepCount_ == -1) stepCount_ = 1;
    return std::to_string(stepCount_);
}

void CConfigDrumFrame::setChecked(int step, int bit, bool on)
{
    uint16_t& m = masks_[static_cast<size_t>(step)];
    const uint16_t b = static_cast<uint16_t>(1u << bit);
    m = static_cast<uint16_t>(on ? (m | b) : (m & ~b));
}

vqStatus CConfigDrumFrame::checkOutputText(vqPLCObjectList* objects, const std::string& text, uint16_t& word)
{
    char prefix[16] = {};
    // The scan stops at the first character that is neither % nor a capital, and the match is
    // exact: %Q0.5 gives %Q, while %QW0 gives %QW and is refused. Lower case fails too, so
    // prepareStore converts the text first.
    if (std::sscanf(text.c_str(), "%15[%A-Z]", prefix) != 1 ||
        (std::strcmp(prefix, "%Q") != 0 && std::strcmp(prefix, "%M") != 0))
        return vqStatus(msgBadOutput);
    // Numbers too large for the field count as out of range, not as what they wrap to.
    long first = 0, second = 0;
    {
        const char* p = text.c_str() + 2;
        while (*p == ' ') ++p;
        if (std::isdigit(static_cast<unsigned char>(*p))) {
            errno = 0;
            char* end = nullptr;
            first = std::strtol(p, &end, 10);
            if (errno) first = -1;
            p = end;
            while (*p == ' ') ++p;
            if (*p == '.') {
                while (*p == '.') ++p;
                while (*p == ' ') ++p;
                if (std::isdigit(static_cast<unsigned char>(*p))) {
                    errno = 0;
                    second = std::strtol(p, nullptr, 10);
                    if (errno) second = -1;
                }
            }
        }
    }
    const bool q = prefix[1] == 'Q';
    // A number left out counts as 0, so %Q1 passes here as 1 and 0; for %M the second number is
    // not looked at. The object list must still accept the whole text below.
    if (q ? (first < 0 || first > 1 || second < 0 || second > 9) : (first < 0 || first > 127))
        return vqStatus(msgBadOutput);
    vqReference ref;
    vqStatus st = objects ? objects->getReference(vqString(text.c_str()), ref, 1, 0) : vqStatus(msgBadOutput);
    if (!st) return st;
    // word is set only once the object list has accepted the name.
    word = q ? config::drumOutputWordQ(static_cast<int>(first), static_cast<int>(second))
             : config::drumOutputWordM(static_cast<int>(first));
    return st;
}

bool CConfigDrumFrame::prepareStore()
{
    // An empty instance field is the frame's to refuse.
    if (instance == -1) return true;
    if (stepCount_ == -1) {
        stepCountChanged(" ");
        return false;
    }
    if (stepCount_ < 1 || stepCount_ > steps) {
        vqStatus st(msgBadStepCount, 1, steps);
        show(st);
        return false;
    }
    for (int b = 0; b < bits; ++b) {
        std::string text = outputs_[static_cast<size_t>(b)];
        for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const unsigned loaded = loadedWords_[static_cast<size_t>(b)];
        uint16_t w = 0;
        if (text.empty()) {
            w = 0;
        } else if (!(loaded & 0xA000u) && text == config::drumOutputText(loaded)) {
            // A stored word that names no output is left as it was.
            w = static_cast<uint16_t>(loaded);
        } else {
            vqStatus st = checkOutputText(objects(), text, w);
            if (!st) {
                show(st);
                return false;
            }
        }
        // Filled as each bit passes; a refusal leaves the later words as they were, so words_ is
        // complete only when true is returned.
        words_[static_cast<size_t>(b)] = w;
    }
    return true;
}

bool CConfigDrumFrame::differs()
{
    unsigned v = 0;
    // A failed read counts as a difference, which sends commit on towards the store, where a
    // failure that persists is shown.
    if (!readWord(attribute(".NBSTEP"), v) || v != static_cast<unsigned>(stepCount_ - 1)) return true;
    for (int s = 0; s < stepCount_; ++s)
        if (!readWord(attribute(".STEP", s), v) || v != masks_[static_cast<size_t>(s)]) return true;
    for (int b = 0; b < bits; ++b)
        if (!readWord(attribute(".BIT", b), v) || v != words_[static_cast<size_t>(b)]) return true;
    return false;
}

bool CConfigDrumFrame::store(const vqString& name, unsigned value, bool& wrote)
{
    vqReference ref;
    vqStatus st = objects()->getReference(name, ref, 2, 0);
    vqValue stored;
    if (st) st = ref.read(stored);
    unsigned current = 0;
    stored.get(current);
    // Only a word that changes is written, and validateConfig has to accept the reference before
    // it goes into the list.
    if (st && current != value) {
        wrote = true;
        st = ref.write(vqValue(value, 0));
        if (st) st = objects()->validateConfig(&ref, 1);
        if (st) st = objects()->write(ref);
    }
    if (!st) {
        show(st);
        return false;
    }
    return true;
}

bool CConfigDrumFrame::writeValues()
{
    bool wrote = false;
    // A drum of 5 steps stores 4 here, and the masks of steps 0 to 4 follow.
    if (!store(attribute(".NBSTEP"), static_cast<unsigned>(stepCount_ - 1), wrote)) return false;
    // Steps from the step count on are neither read nor written.
    for (int s = 0; s < stepCount_; ++s)
        if (!store(attribute(".STEP", s), masks_[static_cast<size_t>(s)], wrote)) return false;
    for (int b = 0; b < bits; ++b)
        if (!store(attribute(".BIT", b), words_[static_cast<size_t>(b)], wrote)) return false;
    // Reached once every store has succeeded, so the next prepareStore compares unchanged texts
    // with the words now stored.
    for (int b = 0; b < bits; ++b) loadedWords_[static_cast<size_t>(b)] = words_[static_cast<size_t>(b)];
    return true;
}
