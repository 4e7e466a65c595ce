/*
 * Keeps the table that groups internal rungs into user rungs, and answers numbering, line-range
 * and display questions from it. An entry holds the last internal rung of its user rung, so a user
 * rung starts one past the entry before it; mapToReal, mapToUser and the line lookups rest on
 * that. After a program change refreshRungs has to run before these answers hold again: it takes
 * the lowest changed rung from the rung index and rebuilds the table from there on. Header edits
 * and deletions go through the line array.
 */
#include "model/ladder/vqRungBuilder.h"
#include "model/program/vqLineInfo.h"

#include <algorithm>
#include <string>

#include "model/ladder/vqLadderGrid.h"
#include "model/ladder/vqRungArray.h"
#include "model/program/vqILCodes.h"
#include "model/program/vqLineArray.h"

namespace {

constexpr unsigned long kNotControllerLine = vqInfo::kNotController;

}  // namespace

vqRungBuilder::vqRungBuilder(vqLineArray* lines)
    : lineArray(lines), rungArray(lines ? lines->getRA() : nullptr), objectList(lines ? lines->GetObjList() : nullptr)
{
    // Entry 0 must exist even while count is 0: mapToUser reads it without looking at count, and
    // refreshRungs writes to it.
    userRungs.assign(size_t(capacity), 0);
}

vqRungBuilder::~vqRungBuilder() = default;

void vqRungBuilder::updateRA()
{
    rungArray = lineArray ? lineArray->getRA() : nullptr;
    // The entries describe the old index, so the next refreshRungs must keep none of them.
    tableValid = false;
}

int vqRungBuilder::version() const { return lineArray ? lineArray->Version() : 0; }

// The accepted values are graphic codes that getGraphic gives to outputs; its 16, 33, 34 and 36
// yield 0.
int vqRungBuilder::actionObject(int code)
{
    switch (code) {
    case 10:
    case 12:
    case 13:
    case 14:
    case 15:
    case 35:
    case 40:
    case 41:
    case 42:
    case 170:
    case 180: return 1;
    default: return 0;
    }
}

// With entries {0, 1, 4, 5}, user rung 2 starts at 1 + 1 = 2 and ends at 4. From count on, the
// result is one past the last internal rung, which gives realEnd its bound for the last user rung.
int vqRungBuilder::mapToReal(int u) const
{
    if (u >= count) return (rungArray ? rungArray->NumRungs() : 0) + 1;
    if (u > 0) return userRungs[size_t(u - 1)] + 1;
    return userRungs[0] == 0 ? 0 : 1;
}

// Takes the first entry that is not below r, which relies on ascending entries. With {0, 1, 4, 5},
// r = 3 passes 0 and 1 and stops at 4, so the answer is 2.
int vqRungBuilder::mapToUser(int r) const
{
    const int rc = std::clamp(r, 0, rungArray ? rungArray->NumRungs() : 0);
    if (userRungs[0] >= rc) return 0;
    for (int u = 1; u < count; ++u)
        if (userRungs[size_t(u)] >= rc) return u;
    return count;
}

int vqRungBuilder::userRung(int line) const
{
    if (!rungArray || !lineArray) return 0;
    return mapToUser(rungArray->mapLineToRung(std::clamp(line, 0, lineArray->NumLines())));
}

int vqRungBuilder::bLine(int u) const { return rungArray ? rungArray->beginLine(mapToReal(u)) : 0; }

int vqRungBuilder::hLine(int u) const { return rungArray ? rungArray->beginHeader(mapToReal(u)) : 0; }

int vqRungBuilder::eLine(int u) const
{
    if (u < count - 1) return hLine(u + 1) - 1;
    return lineArray ? lineArray->NumLines() : 0;
}

int vqRungBuilder::unchecked(int u) const
{
    if (!rungArray) return 0;
    // The index operator has no bound check of its own, so r is compared with NumRungs() first.
    for (int r = mapToReal(u); r < realEnd(u); ++r)
        if (const vqRung* g = r <= rungArray->NumRungs() ? (*rungArray)[r] : nullptr; g && g->unchecked()) return 1;
    return 0;
}

int vqRungBuilder::showAsList(int u) const
{
    if (!rungArray) return 0;
    for (int r = mapToReal(u); r < realEnd(u); ++r)
        if (const vqRung* g = r <= rungArray->NumRungs() ? (*rungArray)[r] : nullptr; g && g->showAsList()) return 1;
    return 0;
}

void vqRungBuilder::toggleListLadder(int u)
{
    if (!rungArray || u >= count) return;
    for (int r = mapToReal(u); r < realEnd(u); ++r)
        if (r >= 1) rungArray->toggleList(r);
}

void vqRungBuilder::showAllLadder()
{
    if (rungArray) rungArray->showAllAsLadder();
}

vqStatus vqRungBuilder::deleteUserRung(int u, int undoable)
{
    const int a = hLine(u), b = eLine(u);
    return undoable ? lineArray->deleteLines(a, b) : lineArray->removeLines(a, b);
}

vqStatus vqRungBuilder::updateRungHeader(vqLadderGrid& grid)
{
    const int u = grid.userRung;
    const int h = hLine(u), b = bLine(u);
    lineArray->disableUndo();
    lineArray->setSpecial(h, h <= b - 1 ? b - 1 : -1, 1);
    insertHeader(grid);
    vqStatus st = lineArray->insertSpecialLines();
    // A new head can make the rung drawable, or not: it is checked again.
    if (unchecked(u)) checkReversibility(u);
    return st;
}

void vqRungBuilder::insertHeader(vqLadderGrid& grid)
{
    auto queue = [&](const std::string& text) {
        vqString t(text.c_str());
        lineArray->insertSpecial(t);
    };
    // Lines are queued in program order, comments before the head. The delimiters added here are
    // the ones fillGridHeader cuts off again.
    for (const vqString& c : grid.comment)
        if (c.length() > 0) queue("(* " + std::string(c) + " *)");
    const std::string n = std::to_string(grid.headNumber);
    switch (grid.headKind) {
    case vqLabelHead: queue("%L" + n + ":"); break;
    case vqSubroutineHead: queue("SR" + n + ":"); break;
    case vqInitialStepHead: queue("=*=" + n); break;
    case vqStepHead: queue("-*-" + n); break;
    case vqPostHead: queue("=*= POST"); break;
    default: break;
    }
}

void vqRungBuilder::put(int entry)
{
    if (count >= capacity) {
        capacity += 100;
        userRungs.resize(size_t(capacity), 0);
    }
    userRungs[size_t(count++)] = entry;
}

void vqRungBuilder::refreshRungs(int line)
{
    if (!rungArray || !lineArray) {
        count = 0;
        userRungs[0] = 0;
        return;
    }
    const int rungs = rungArray->NumRungs();
    const int numLines = lineArray->NumLines();

    // The user rungs that end below the lowest internal rung the changes touched are as they
    // were, unless a block before them looked for its END_BLK over the whole program.
    const int touched = rungArray->takeTouched();
    int keep = 0;
    // Below 2 the change may concern the lead-in or the first rung, so nothing is kept. With
    // entries {1, 4, 5, 6} and touched = 5, entries 1 and 4 stay and the scan resumes at internal
    // rung 5.
    if (tableValid && touched >= 2) {
        const int limit = std::min(count, firstOpen);
        while (keep < limit && userRungs[size_t(keep)] < touched) ++keep;
    }
    count = keep;
    firstOpen = kNoOpenBlock;
    int r = 1;
    if (keep > 0) {
        r = userRungs[size_t(keep - 1)] + 1;
    } else {
        userRungs[0] = 0;
        // The lead-in lines are a user rung once they hold something other than blank lines.
        const int leadInEnd = rungArray->endLine(0);
        if (rungArray->beginHeader(1) != 1 && leadInEnd >= 1) {
            for (int l = 1; l <= leadInEnd; ++l) {
                const unsigned long info = static_cast<unsigned long>(uint32_t(lineArray->Info(l)));
                if (!(info & kNotControllerLine) || uint32_t(lineArray->Instruc(l)) == vqCode::kCommentLine) {
                    put(0);
                    break;
                }
            }
        }
    }

    for (; r <= rungs; ++r) {
        const vqRung* g = (*rungArray)[r];
        if (g && g->rungType() == rungBlock) {
            // A function block's rungs go up to the one that holds its END_BLK.
            bool closed = false;
            for (int l = g->beginLine; l <= numLines + 1; ++l) {
                if (static_cast<unsigned long>(uint32_t(lineArray->Info(l))) & vqRungArray::kEndBlock) {
                    // The rung that holds it: the rungs follow one another from r.
                    while (r < rungs && rungArray->endLine(r) < l) ++r;
                    closed = true;
                    break;
                }
            }
            // Without an END_BLK r has not moved, so the block's user rung is that one internal
            // rung; count is the index its entry is about to get.
            if (!closed && firstOpen == kNoOpenBlock) firstOpen = count;
        }
        put(r);
    }
    last = count > 0 ? count - 1 : 0;
    if (count > capacity - 5) {
        capacity += 100;
        userRungs.resize(size_t(capacity), 0);
    }
    tableValid = true;

    // This needs the finished table. The state -1 makes the rungs unchecked, so reversible()
    // checks them anew.
    const int u = userRung(line);
    for (int k = mapToReal(u); k < realEnd(u); ++k) rungArray->rungReversible(k, -1);
}
