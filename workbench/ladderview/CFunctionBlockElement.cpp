/*
 * Builds the texts a function block shows in a ladder rung: a title from its operand,
 * configuration rows from attributes in the object list, and live values during animation. For the
 * live part, prepareAnimation registers the operand with the owner and builds the names to watch,
 * readLiveValues fetches them from the animation table, and formatLiveValues turns them into text,
 * which it refuses until prepared_ is set. The fast counter follows its own path, chosen by the
 * type read from %FC.TYP.
 */
#include <algorithm>
#include <cstdio>

#include "model/program/vqLine.h"
#include "model/program/vqLineArray.h"
#include "model/program/vqPLCObjectList.h"
#include "model/program/vqReference.h"
#include "model/program/vqValue.h"
#include "workbench/ladderview/CLadderElements.h"
#include "workbench/shell/CAnimation.h"

using namespace ladderinfo;

namespace {

struct Suffix {
    const char* attribute;
    const char* label;
};
// Addressed by position: the row and live lists below hold indices into this table, so {3, 2, 4,
// 1} means TYP, TB, ADJ, SP. Append new entries, because inserting one shifts the meaning of those
// lists.
const Suffix kSuffixes[] = {
    {"P", "P"},          {"SP", "P"},     {"TB", "TB "},   {"TYP", "TYPE "}, {"ADJ", "ADJ  "},
    {"NBSTEP", "STEPS"}, {"S0", "S0   "}, {"S1", "S1   "}, {"V", ""},        {"O", ""},
    {"S", ""},           {"R", ""},       {"I", ""},       {"N", ""},        {"RFX", ""},
};

std::string lead(const std::string& s, size_t n) { return s.size() > n ? s.substr(0, n) : s; }
std::string from(const std::string& s, size_t at) { return s.size() > at ? s.substr(at) : std::string(); }
std::string padLeft(std::string s, size_t n) { return s.size() >= n ? s : std::string(n - s.size(), ' ') + s; }

// Turns a raw attribute into text by its attribute type, with an empty string for a value outside
// the listed ones. Types without a case are shown as signed 16-bit numbers, so 65535 appears as
// -1.
std::string rendered(int type, unsigned value)
{
    switch (type) {
    case 51:
    case 58:
    case 43: return value == 1 ? "Y" : value == 0 ? "N" : "";
    case 71: return value == 0 ? "FIFO" : value == 1 ? "LIFO" : "";
    case 53: return value == 0 ? "TON" : value == 1 ? "TOF" : value == 2 ? "TP" : "";
    case 52:
    case 98:
    case 42: {
        static const char* const bases[] = {"10 ms", "100 ms", "1 s", "1 min", "1 ms", "0.1 ms"};
        return value < 6 ? bases[value] : "";
    }
    default: return std::to_string(int(int16_t(value & 0xFFFFu)));
    }
}

const char* fastCounterTypeName(int t)
{
    if (t == 0) return "?";
    if (t >= 32 && t <= 35) return "FREQ";
    if (t == 64 || t == 66) return "UP/DN";
    if (t >= 128 && t <= 131) return "UP";
    return "";
}

}  // namespace

const char* CFunctionBlockElement::defaultOperand(unsigned code)
{
    switch (code) {
    case 18: return "%C0";
    case 19: return "%TM0";
    case 140: return "%DR0";
    case 141: return "%R0";
    case 142: return "%PWM";
    case 143: return "%SC0";
    case 144: return "%SBR0";
    case 145: return "%MSG";
    case 146: return "%FC";
    case 147: return "%PLS";
    default: return "";
    }
}

CFunctionBlockElement::CFunctionBlockElement(const CRect& r, const char* operand_, vqGridNode* cell_,
                                             vqLadderInfo* info_, int line)
    : CLadderElement(r, cell_, info_, line)
{
    cell->label = operand_ ? operand_ : "";
    if (line > 0) cell->label = operand(1, false).c_str();
    fastCounterType = cell->code == vqGraphic::kFastCounter ? readFastCounterType() : -1;
}

CFunctionBlockElement::~CFunctionBlockElement()
{
    // Undoes the registration made by prepareAnimation. Once animation has been switched off the
    // editor has already emptied the table, so nothing is left to take out.
    if (info->word[kAnimating] && owner() && line() > 0) owner()->removeAnimation(line(), 1);
}

unsigned CFunctionBlockElement::valueOf(const std::string& name, int* attrType)
{
    vqReference ref;
    if (objects()) objects()->getReference(vqString(name.c_str()), ref, 2, 0);
    if (attrType) *attrType = ref.getAttrType();
    return ref.getValueAsUInt();
}

int CFunctionBlockElement::readFastCounterType() { return int(valueOf("%FC.TYP")); }

void CFunctionBlockElement::reload() { cell->label = line() > 0 ? operand(1, false).c_str() : ""; }

void CFunctionBlockElement::quitEditObj(vqString text)
{
    const unsigned code = cell->code;
    if (code == vqGraphic::kPwm || code == vqGraphic::kPulse) return;
    if (line() > 0 && lines_) {
        unsigned char changed = 0;
        vqStatus status = lines_->replaceOp(line(), 1, text, 0, 0, changed);
        // A vqStatus tests true on success. A refused operand leaves the old label in place, so
        // the display keeps matching the program line.
        if (status) cell->label = text;
        else if (owner()) owner()->showBox(status);
    } else {
        cell->label = text;
    }
    fastCounterType = code == vqGraphic::kFastCounter ? readFastCounterType() : -1;
}

// Splits the operand over three title lines of 11, 11 and 10 characters: 25 characters give 11, 11
// and 3, and anything past the 32nd is dropped.
void CFunctionBlockElement::buildTitle()
{
    if (line() <= 0) return;
    const std::string t = operand(1, true);
    title[0] = lead(t, 11);
    title[1] = lead(from(t, 11), 11);
    title[2] = lead(from(t, 22), 10);
}

void CFunctionBlockElement::buildInfoText()
{
    const unsigned code = cell->code;
    const bool animating = info->word[kAnimating] != 0;
    buildTitle();
    infoText.clear();
    const std::string label(cell->label);
    if (code == vqGraphic::kFastCounter) {
        fastCounterType = readFastCounterType();
        const int t = fastCounterType;
        infoText = std::string("\nTYPE  ") + fastCounterTypeName(t);
        if (t > 0) {
            const std::string timeOut = valueOf("%FC.RFX") != 0 ? "\nT_OUT Y" : "\nT_OUT N";
            if (t == 64 || t == 66) {
                infoText += timeOut;
                infoText += valueOf("%FC.ADJ") != 0 ? "\nADJ   Y" : "\nADJ   N";
                if (!animating) infoText += "\n%FC.P " + std::to_string(valueOf("%FC.SP"));
            } else if (t >= 128 && t <= 131) {
                infoText += timeOut;
            }
        }
        return;
    }
    std::vector<int> rows;
    switch (code) {
    case 18: rows = {4, 1}; break;
    case 19: rows = {3, 2, 4, 1}; break;
    case 140: rows = {5}; break;
    case 141: rows = {3}; break;
    case 142: rows = {2, 1}; break;
    case 147: rows = {2, 4, 1}; break;
    default: break;
    }
    // The preset must stay last in these three lists: during animation P is shown as a live value
    // (index 0 in prepareAnimation), and popping the last row removes the configured one.
    if (animating && (code == 18 || code == 19 || code == 147) && !rows.empty()) rows.pop_back();
    for (int k : rows) {
        int type = 0;
        unsigned value = valueOf(label + "." + kSuffixes[k].attribute, &type);
        if (code == vqGraphic::kDrum) value += 1;
        std::string row;
        // For index 1 the operand is spelled out, so %TM0 with a value of 100 gives "%TM0.P 100",
        // while the PWM block gives "PRESET 100".
        if (k == 1) row = code == vqGraphic::kPwm ? "PRESET" : label + ".";
        if (!(code == vqGraphic::kPwm && k == 1)) row += kSuffixes[k].label;
        row += " ";
        row += rendered(type, value);
        infoText += "\n" + row;
    }
}

void CFunctionBlockElement::prepareAnimation()
{
    // Registered on each call, even when the names are already built, because switching animation
    // on empties the table.
    if (owner() && line() > 0) owner()->addAnimation(line(), 1);
    if (prepared_) return;
    const unsigned code = cell->code;
    if (code == vqGraphic::kFastCounter) {
        prepareCounterAnimation();
        return;
    }
    std::vector<int> live;
    switch (code) {
    case 18:
    case 19: live = {8, 0}; break;
    case 140: live = {10}; break;
    case 141: live = {12, 9}; break;
    case 142: live = {11}; break;
    case 147: live = {13, 0}; break;
    default: break;
    }
    count = int(live.size());
    const std::string label(cell->label);
    for (int i = 0; i < count; ++i) {
        suffixes[i] = live[size_t(i)];
        // blockNames in the editor has to register these same names, otherwise readLiveValues
        // finds no entry for them.
        names[i] = label + "." + kSuffixes[live[size_t(i)]].attribute;
        values[i] = kUnknown;
        if (i < 4) offsets[i] = 0;
    }
    prepared_ = 1;
}

// Frequency types watch two names, up and up/down types five, and other types leave count at 0.
// The order matters, since formatCounterValues gives index 1 and index 4 a special meaning.
void CFunctionBlockElement::prepareCounterAnimation()
{
    const int t = fastCounterType;
    std::vector<const char*> live;
    if (t >= 32 && t <= 35) live = {"%FC.V", "%SW111:X2"};
    else if (t == 64 || t == 66 || (t >= 128 && t <= 131)) live = {"%FC.V", "%FC.P", "%FC.S0", "%FC.S1", "%SW111:X1"};
    count = int(live.size());
    for (int i = 0; i < 6; ++i) {
        names[i] = i < count ? live[size_t(i)] : "";
        values[i] = kUnknown;
    }
    prepared_ = 1;
}

void CFunctionBlockElement::readLiveValues()
{
    CAnimationTable* table = animationTable();
    if (!table) return;
    if (prepared_) {
        for (int i = 0; i < std::min(count, 6); ++i) {
            vqValue v;
            unsigned second = 0;
            // A name the table cannot supply becomes 0 and is displayed as such; kUnknown is left
            // for values not read yet.
            if (table->readValue(names[i].c_str(), v)) v.getTrue(values[i], second);
            else values[i] = 0;
        }
    }
    formatLiveValues();
}

// Writes the fast counter's texts by position: from index 4 on they are flags shown as Y or N, and
// index 1 is a time base for frequency types and blank for up counters. formatLiveValues then
// rewrites the first four with padding, except index 1 for those types.
void CFunctionBlockElement::formatCounterValues()
{
    if (fastCounterType < 1) return;
    const bool hex = setting(kHexAnimation) != 0;
    const int t = fastCounterType;
    for (auto& s : valueTexts) s.clear();
    for (int i = 0; i < std::min(count, 6); ++i) {
        if (values[i] == kUnknown) continue;
        if (i >= 4) valueTexts[i] = values[i] ? "Y" : "N";
        else if (i == 1 && t >= 32 && t <= 35) valueTexts[i] = values[i] ? "100ms" : "1sec";
        else if (i == 1 && t >= 128 && t <= 131) valueTexts[i].clear();
        else {
            char b[16];
            std::snprintf(b, sizeof b, hex ? "%X" : "%d", hex ? unsigned(values[i]) & 0xFFFFu : unsigned(values[i]));
            valueTexts[i] = b;
        }
    }
}

bool CFunctionBlockElement::formatLiveValues()
{
    if (!prepared_) return false;
    if (cell->code == vqGraphic::kFastCounter) formatCounterValues();
    const bool hex = setting(kHexAnimation) != 0;
    const int t = fastCounterType;
    for (int i = 0; i < std::min(count, 4); ++i) {
        if (values[i] == kUnknown) continue;
        // The fast counter's second value is a word (frequency base) or nothing, not a number.
        if (cell->code == vqGraphic::kFastCounter && i == 1 && ((t >= 32 && t <= 35) || (t >= 128 && t <= 131)))
            continue;
        char b[16];
        if (hex) std::snprintf(b, sizeof b, "%X", unsigned(values[i]) & 0xFFFFu);
        else std::snprintf(b, sizeof b, "%d", values[i]);
        valueTexts[i] = padLeft(b, hex ? 4 : 6);
        // Values from -9999 to 9999 get offset 5; beyond that a text of exactly six characters
        // gets -4 and others 0. So 12345 is padded to six characters and gets -4, while 40000 in
        // hex is "9C40" and gets 0.
        offsets[i] = (values[i] > -10000 && values[i] < 10000) ? 5 : valueTexts[i].size() == 6 ? -4 : 0;
    }
    return true;
}
