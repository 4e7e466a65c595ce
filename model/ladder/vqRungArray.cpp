/*
 * Keeps an ordered index of a program's rungs, each with its first line, the start of its header
 * and its last line, in step with single line changes. Slot 0 is the lead-in before the first
 * rung, rungs 1 to count follow, and the slots behind them are spare. A change finds its rung by
 * halving, repairs it and the end of the one before through fixUp(), then shifts the later ones by
 * a line. The line array must already hold the changed program, because the repair reads it; a
 * removed line's info is therefore passed in.
 */
#include "model/ladder/vqRungArray.h"

#include <algorithm>

#include "model/ladder/vqRungBuilder.h"
#include "model/program/vqLineArray.h"

namespace {

// What a line change leaves of a rung's state: the display, validation and unresolved bits go.
constexpr uint16_t kKeptOnChange = 0xFFB4;

}  // namespace

// ---- vqRung ----

vqRung::vqRung(int line, int end, RUNG_TYPE kind)
    : flags(uint16_t(0x8000u >> unsigned(kind))), beginLine(line), beginHeader(line), endLine(end)
{}

// The constructor puts the type into the top bits, and kKeptOnChange leaves those alone, so a rung
// keeps its type through line changes.
RUNG_TYPE vqRung::rungType() const
{
    switch (flags & 0xF000) {
    case 0x8000: return rungContact;
    case 0x4000: return rungJump;
    case 0x2000: return rungBlock;
    case 0x1000: return rungGrafcet;
    default: return rungLeadIn;
    }
}

// ---- vqRungArray ----

vqRungArray::vqRungArray(vqLineArray* lines) : lineArray(lines)
{
    rungs.resize(size_t(capacity));
    rungs[0] = std::make_unique<vqRung>(1, 1, rungLeadIn);
}

vqRungArray::~vqRungArray() = default;

unsigned long vqRungArray::info(int line) const
{
    // Going through 32 bits keeps a negative value from being sign-extended where unsigned long is
    // wider.
    return lineArray ? static_cast<unsigned long>(uint32_t(lineArray->Info(line))) : 0;
}

// The bits of a line's info are coded differently from a rung's flags: both start bits together
// mean a jump or a Grafcet rung, told apart by a further bit.
RUNG_TYPE vqRungArray::getRungType(unsigned long info)
{
    switch (info & kRungStart) {
    case 0x80000000ul: return rungContact;
    case 0x40000000ul: return rungBlock;
    case 0xC0000000ul: return info & kGrafcet ? rungGrafcet : rungJump;
    default: return rungLeadIn;
    }
}

int vqRungArray::findRung(int line, int from) const
{
    if (count == 0) return 1;
    if (from > count) return from;
    // First lines grow from rung to rung: the first rung from `from` that starts at or after
    // the line is found by halving.
    const int l = std::max(line, 0);
    int lo = std::max(from, 0), hi = count + 1;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (rungs[size_t(mid)]->beginLine >= l) hi = mid;
        else lo = mid + 1;
    }
    return lo;
}

// A rung's header lines belong to it and not to the rung before, which ends just ahead of them.
// Lines outside the program are treated as its nearest valid line.
int vqRungArray::mapLineToRung(int line) const
{
    if (count == 0) return 0;
    const int n = lineArray ? lineArray->NumLines() : 0;
    const int l = std::clamp(line, 0, std::max(n, 0));
    // Rungs follow one another, so their last lines grow: the first that reaches the line.
    int lo = 0, hi = count + 1;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (rungs[size_t(mid)]->endLine >= l) hi = mid;
        else lo = mid + 1;
    }
    return lo;
}

int vqRungArray::beginLine(int r) const { return r >= 0 && r <= count ? rungs[size_t(r)]->beginLine : 0; }

int vqRungArray::endLine(int r) const { return r >= 0 && r <= count ? rungs[size_t(r)]->endLine : 0; }

int vqRungArray::beginHeader(int r) const
{
    if (r >= 0 && r <= count) return rungs[size_t(r)]->beginHeader;
    if (r == count + 1) return rungs[size_t(count)]->endLine + 1;
    return 0;
}

void vqRungArray::increaseRASize()
{
    capacity += 100;
    rungs.resize(size_t(capacity));
}

vqStatus vqRungArray::startNewRung(int line, RUNG_TYPE kind)
{
    const int r = findRung(line, 1);
    touch(r - 1);
    // Moved from the top down, so no rung is overwritten before it has moved.
    for (int k = count; k >= r; --k) rungs[size_t(k + 1)] = std::move(rungs[size_t(k)]);
    rungs[size_t(r)] = std::make_unique<vqRung>(line, line, kind);
    ++count;
    // Growing now keeps slot count + 1 available, which the next insertion moves into.
    if (count == capacity - 1) increaseRASize();
    fixUp(r, 0);
    fixUp(r + 1, 1);
    shiftAllUp(r + 2);
    return vqStatus();
}

void vqRungArray::addLine(int line)
{
    const unsigned long i = info(line);
    if (i & kRungStart) {
        startNewRung(line, getRungType(i));
        return;
    }
    // The line belongs to the rung before r, whose end is set anew when r moves down.
    const int r = findRung(line, 1);
    fixUp(r, 1);
    shiftAllUp(r + 1);
}

void vqRungArray::removeLine(int line, unsigned long oldInfo)
{
    const int r = findRung(line, 1);
    // The rung is dropped first, so that r then names its successor, which moves up by one line.
    if ((oldInfo & kRungStart) && r >= 1 && r <= count) removeRungs(r, r);
    fixUp(r, -1);
    shiftAllDown(r + 1);
}

// Removing and adding makes or drops a rung when the line becomes or stops being a rung start.
void vqRungArray::replaceLine(int line, unsigned long oldInfo)
{
    removeLine(line, oldInfo);
    addLine(line);
}

// The lead-in cannot be removed. Line numbers are left as they are, so the caller has to repair
// them.
void vqRungArray::removeRungs(int first, int last)
{
    if (first < 1 || last < first || last > count) return;
    touch(first - 1);
    const int n = last - first + 1;
    for (int k = first; k <= count; ++k) rungs[size_t(k)] = k + n <= count ? std::move(rungs[size_t(k + n)]) : nullptr;
    count -= n;
}

void vqRungArray::shiftAllUp(int r)
{
    for (int k = std::max(r, 1); k <= count; ++k) {
        vqRung& g = *rungs[size_t(k)];
        ++g.beginLine;
        ++g.beginHeader;
        ++g.endLine;
    }
}

void vqRungArray::shiftAllDown(int r)
{
    for (int k = std::max(r, 1); k <= count; ++k) {
        vqRung& g = *rungs[size_t(k)];
        --g.beginLine;
        --g.beginHeader;
        --g.endLine;
    }
}

void vqRungArray::markUnchecked(int r)
{
    // Every internal rung of the user rungs around the change is to be checked again.
    vqRungBuilder* builder = lineArray ? lineArray->getRB() : nullptr;
    if (!builder) return;
    for (int e = mapLineToRung(builder->hLine(builder->mapToUser(r - 1)));
         e <= mapLineToRung(builder->eLine(builder->mapToUser(r))); ++e) {
        if (e >= 0 && e <= count && rungs[size_t(e)])
            rungs[size_t(e)]->flags &= uint16_t(~(vqRung::kReversible | vqRung::kNotReversible));
    }
}

void vqRungArray::fixUp(int r, int delta)
{
    touch(std::min(r, count + 1) - 1);
    if (r > count) {
        // Behind the last rung: it (or the lead-in) now ends at the program's end.
        rungs[size_t(count)]->endLine = lineArray ? lineArray->NumLines() : 0;
        if (delta == -1 && count != 0) markUnchecked(r);
        rungs[size_t(count)]->flags &= uint16_t(~vqRung::kValidated);
        return;
    }
    if (r < 1) return;
    vqRung& g = *rungs[size_t(r)];
    g.beginLine += delta;
    g.endLine += delta;
    g.beginHeader = g.beginLine;
    // The header: the comments just before the rung, at most one head line, its comments.
    while (isComment(g.beginHeader - 1)) --g.beginHeader;
    if (info(g.beginHeader - 1) & kHeadLine) {
        --g.beginHeader;
        g.flags |= vqRung::kHeader;
    } else {
        g.flags &= uint16_t(~vqRung::kHeader);
    }
    if (g.flags & vqRung::kHeader)
        while (isComment(g.beginHeader - 1)) --g.beginHeader;
    rungs[size_t(r - 1)]->endLine = g.beginHeader - 1;
    if (delta == -1 && count != 0) markUnchecked(r);
    g.flags &= kKeptOnChange;
    // The changed line may lie in either rung, so both lose their display and validation state.
    rungs[size_t(r - 1)]->flags &= kKeptOnChange;
}

void vqRungArray::hideRung(int r)
{
    if (valid(r)) rungs[size_t(r)]->flags |= vqRung::kHidden;
}

void vqRungArray::showRung(int r)
{
    if (valid(r)) rungs[size_t(r)]->flags &= uint16_t(~vqRung::kHidden);
}

void vqRungArray::showAllRungs()
{
    for (int r = 1; r <= count; ++r) showRung(r);
}

void vqRungArray::toggleList(int r)
{
    if (valid(r)) rungs[size_t(r)]->flags ^= vqRung::kList;
}

void vqRungArray::showAllAsLadder()
{
    for (int r = 1; r <= count; ++r) rungs[size_t(r)]->flags &= uint16_t(~vqRung::kList);
}

void vqRungArray::rungValidated(int r)
{
    if (valid(r)) rungs[size_t(r)]->flags |= vqRung::kValidated;
}

void vqRungArray::rungUnresolved(int r)
{
    if (valid(r)) rungs[size_t(r)]->flags |= vqRung::kUnresolved;
}

// A negative state leaves both bits clear, which means not checked yet, just as after
// markUnchecked().
void vqRungArray::rungReversible(int r, int state)
{
    if (!valid(r)) return;
    uint16_t& f = rungs[size_t(r)]->flags;
    f &= uint16_t(~(vqRung::kReversible | vqRung::kNotReversible));
    if (state > 0) f |= vqRung::kReversible;
    else if (state == 0) f |= vqRung::kNotReversible;
}
