/*
 * Edits one ladder rung at a time on a grid of columns 0 to 10 and rows 0 to 6, with row -1
 * standing for the header. A click goes through applyTool: checkPlacement validates it, may move
 * the target and notes side effects in plan_, then removeElement, fillLinks and placeElement carry
 * it out. Cells of a wide or tall element share one display object and the same span, which
 * creation and removal must keep consistent. Moving to another rung first stores or deletes the
 * current one, guided by modified and the builder's insertMode.
 */
#include "workbench/rungeditor/CRungEditor.h"

#include <algorithm>

#include "common/vqUserProfile.h"
#include "model/ladder/vqRungBuilder.h"
#include "model/program/vqApplication.h"
#include "model/program/vqLineArray.h"
#include "model/program/vqPLCObjectList.h"
#include "model/program/vqReference.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/DocView.h"
#include "workbench/shell/CSessionManager.h"

using namespace ladderinfo;

namespace {

constexpr long kBadPlace = 6007;
constexpr long kMissingObject = 6009;
constexpr long kUnknownCode = 6666;
constexpr int kInputAttribute = 79;

// Contacts, edge contacts and coils are kept apart because placeElement applies a different rule
// to each when it decides whether a replaced element's label survives.
bool isContact(unsigned c) { return c == 2 || c == 3 || c == 32 || c == 37; }
bool isEdgeContact(unsigned c) { return c == 4 || c == 5 || c == 38 || c == 39; }
bool isCoil(unsigned c) { return (c >= 12 && c <= 15) || c == 40 || c == 41 || c == 42; }

// Elements that must end in column 10. checkPlacement moves them there and fills the gap with
// links.
bool isRightEnd(unsigned c)
{
    switch (c) {
    case 10:
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
    case 33:
    case 34:
    case 35:
    case 36:
    case 40:
    case 41:
    case 42:
    case 180: return true;
    default: return false;
    }
}

}  // namespace

bool CRungEditorHost::plcRunning(vqLineArray& program) { return program.plcRunning() != 0; }

void CSessionRungHost::setStatusText(const char* text)
{
    // A null text clears the pane; without a session or status bar nothing is shown.
    if (session_ && session_->statusBar) session_->statusBar->SetPaneText(0, text ? text : "");
}

void CSessionRungHost::beep() { MessageBeep(0xFFFFFFFFu); }
void CSessionRungHost::showBox(const vqStatus& status) { status.show(2); }
// Yes/No with No the default: 0 is Yes.
bool CSessionRungHost::askYesNo(long question) { return vqStatus(question).question(0, 3502, 3501) == 0; }

CRungEditor::CRungEditor(vqApplication& app, CRungEditorHost& host, CSessionManager* session, const char* profileFile)
    : application(&app), program(app.GetLA()), rungBuilder(program->getRB()), host_(host)
{
    info = std::make_unique<vqLadderInfo>(1, static_cast<CLadderElementOwner*>(this));
    info->word[kAnimating] = 0;
    info->word[kLabelSource] = 0;
    info->word[kCursorColumn] = 0;
    // The cursor starts on the header row.
    info->word[kCursorRow] = -1;
    info->word[kSession] = reinterpret_cast<intptr_t>(session);
    rungBuilder->rungEditorOpen = 1;
    grid = std::make_unique<vqLadderGrid>();
    settings = std::make_unique<vqUserProfile>("AppDefaults", profileFile, "PATH");
    info->word[kDisplaySymbols] = settings->getInteger("DisplaySymbols", 1);
    info->word[kLadderInformation] = settings->getInteger("LadderInformation", 0);
    grid->userRung = rungBuilder->editRung;
    // insertMode 0 means an existing rung is being edited, so it is loaded. Otherwise the grid
    // stays empty for a new rung.
    if (rungBuilder->insertMode == 0) {
        vqStatus s = rungBuilder->buildGrid(*grid, rungBuilder->editRung);
        if (!s) host_.showBox(s);
        // Set again after the build, so the grid carries the right rung number whatever buildGrid
        // left there.
        grid->userRung = rungBuilder->editRung;
    }
    layout = std::make_unique<CRungLayout>(0, 0, 0, 100, info.get(), grid.get(), int(info->word[kShowHeader]));
    modified = false;
    if (rungBuilder->insertMode == 0) recomputeBlockFlag();
}

CRungEditor::~CRungEditor()
{
    rungBuilder->rungEditorOpen = 0;
    // The layout was given raw pointers to info and grid, so it is destroyed here while both still
    // exist.
    layout.reset();
}

int CRungEditor::rungLastLine(int u) { return rungBuilder->eLine(u); }

void CRungEditor::showStatusText(const vqString& text)
{
    host_.setStatusText(text);
    host_.beep();
}

void CRungEditor::showStatus(const vqStatus& status) { showStatusText(status.error(0)); }
void CRungEditor::showMessage(long id) { showStatus(vqStatus(id)); }

// ---------------------------------------------------------------------------------------------
// Queries.

void CRungEditor::elementSpan(unsigned code, int& w, int& h)
{
    w = elementWidth(code);
    h = elementHeight(code);
}

// Widths also fix where right-end elements start: code 10 is four columns wide and so begins at 11
// - 4 = 7.
int CRungEditor::elementWidth(unsigned code)
{
    if (code == 10) return 4;
    if (code == 17 || isFunctionBlock(code)) return 2;
    return 1;
}

int CRungEditor::elementHeight(unsigned code) { return isFunctionBlock(code) ? 4 : 1; }
bool CRungEditor::isFunctionBlock(unsigned code) { return code == 18 || code == 19 || (code >= 140 && code <= 147); }

vqBaseLadder* CRungEditor::cellObject(int column, int row) const
{
    // The header row has no cells, so this must come before the grid lookup.
    if (row == -1) return nullptr;
    const vqGridNode* c = grid->cell(column, row);
    return c ? c->editObject : nullptr;
}

// True when the current tool would cover exactly the element that starts at this cell. With a
// two-column element in columns 3 and 4, column 4 fails because its x1 is 3. placeElement relies
// on this before it carries over a label or link.
bool CRungEditor::isSameFootprint(int column, int row) const
{
    const vqGridNode* c = grid->cell(column, row);
    if (!c || c->x1 != column || c->y1 != row) return false;
    int w = 1, h = 1;
    elementSpan(currentElement, w, h);
    return c->x2 - c->x1 + 1 == w && c->y2 - c->y1 + 1 == h;
}

int CRungEditor::firstColumnOf(int column, int row) const
{
    // Every cell of a span holds the same corners, so any of them gives the element's edges. -1
    // means there is no such cell.
    const vqGridNode* c = grid->cell(column, row);
    return c ? c->x1 : -1;
}

int CRungEditor::firstRowOf(int column, int row) const
{
    const vqGridNode* c = grid->cell(column, row);
    return c ? c->y1 : -1;
}

int CRungEditor::lastColumnOf(int column, int row) const
{
    const vqGridNode* c = grid->cell(column, row);
    return c ? c->x2 : -1;
}

int CRungEditor::lastRowOf(int column, int row) const
{
    const vqGridNode* c = grid->cell(column, row);
    return c ? c->y2 : -1;
}

bool CRungEditor::columnHasBlock(int column) const
{
    // Looking at row 0 is enough because checkPlacement puts every block there. A block that the
    // current plan will remove no longer counts.
    const vqGridNode* c = grid->cell(column, 0);
    return c && c->y2 > c->y1 && !pendingRemoval(column, 0);
}

// Lets the checks see the grid as it will be once the planned removal is done, although nothing
// has been removed yet.
bool CRungEditor::pendingRemoval(int column, int row) const
{
    if (plan_.removeColumn < 0) return false;
    const vqGridNode* a = grid->cell(plan_.removeColumn, plan_.removeRow);
    return a && column >= a->x1 && column <= a->x2 && row >= a->y1 && row <= a->y2;
}

CRect CRungEditor::pixelRect(int column, int row, int w, int h) const
{
    const int left = vqLadderGrid::gridNodeX * column + vqLadderGrid::leftRailX;
    const int top = vqLadderGrid::gridNodeY * row + kHeaderHeight;
    // The right and bottom edges stop one pixel short of the next cell.
    return CRect(left, top, left + vqLadderGrid::gridNodeX * w - 1, top + vqLadderGrid::gridNodeY * h - 1);
}

void CRungEditor::recomputeBlockFlag()
{
    hasFunctionBlock = false;
    for (const vqGridNode& n : grid->nodes)
        if (isFunctionBlock(n.code)) hasFunctionBlock = true;
}

// ---------------------------------------------------------------------------------------------
// Placement.

void CRungEditor::applyTool(int column, int row)
{
    if (column < 0 || column > 10 || row < -1 || row > 6) {
        host_.showBox(vqStatus(kBadPlace));
        return;
    }
    if (row < 0) return;  // the header row has no cells
    // The cells of a span share their code, so clicking any part of an element with the same tool
    // changes nothing and does not mark the rung as modified.
    if (grid->cell(column, row)->code == currentElement) return;
    // The target is passed by reference and may move: blocks go to row 0, right-end elements to
    // the last columns.
    vqStatus s = checkPlacement(column, row);
    if (!s) {
        plan_ = Plan();
        showStatus(s);
        return;
    }
    // Only an accepted placement changes the grid: what it replaces goes now.
    const Plan plan = plan_;
    // Cleared before the grid changes, so pendingRemoval does not hide cells during the steps
    // below.
    plan_ = Plan();
    if (plan.removeColumn >= 0) removeElement(plan.removeColumn, plan.removeRow);
    if (plan.fillColumn >= 0) {
        // A copy, because fillLinks advances its argument. For a coil dropped on an empty row at
        // column 3, links go into 3 to 9 and the coil into 10.
        int from = plan.fillColumn;
        fillLinks(from, row, elementWidth(currentElement));
    }
    placeElement(column, row);
    modified = true;
}

// From the given column to the right edge, each cell must be empty or about to be removed, and no
// column may hold a block.
vqStatus CRungEditor::checkActionRoom(int column, int row)
{
    for (int c = column; c <= 10; ++c) {
        if (grid->cell(c, row)->code != 0 && !pendingRemoval(c, row)) return vqStatus(5204);
        if (columnHasBlock(c)) return vqStatus(5207);
    }
    return vqStatus();
}

// Decides without touching the grid. Success may adjust column and row and leave work in plan_ for
// applyTool; on failure the plan may be half filled, so the caller discards it.
vqStatus CRungEditor::checkPlacement(int& column, int& row)
{
    plan_ = Plan();
    const unsigned cur = currentElement;
    const int w = elementWidth(cur);
    if (cur == 8) return vqStatus();
    // Rows 4 to 6 below a block stay free. In rows 0 to 3 the click hits the block itself, which
    // may be replaced.
    if (hasFunctionBlock && row >= 4 && !isFunctionBlock(cur) && cur != 7)
        for (int c = column; c <= std::min(column + w - 1, 10); ++c)
            if (columnHasBlock(c)) return vqStatus(5207);

    if (isFunctionBlock(cur)) {
        // A block is two columns wide, so it can start in columns 1 to 8.
        if (column == 0 || column >= 11 - w) return vqStatus(5206);
        // One block per rung. A second is accepted only where it overlaps the first, which is then
        // replaced: with a block in columns 3 and 4, a start at 2 is accepted and a start at 5
        // refused.
        if (hasFunctionBlock && !columnHasBlock(column) && !columnHasBlock(column + 1)) return vqStatus(5205);
        row = 0;
        return vqStatus();
    }
    switch (cur) {
    case 17:
        if (column >= 11 - w) return vqStatus(5203);
        return vqStatus();
    case 32:
    case 37:
    case 38:
    case 39:
        // These codes cannot stand at the left rail. They then fall through to the column 10 test
        // shared with the other contacts.
        if (column == 0) return vqStatus(5215);
        [[fallthrough]];
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 30:
    case 31:
        if (column == 10) return vqStatus(5200);
        return vqStatus();
    case 9:
        // The fill may run to the right until it meets an element, so the whole rest of the row is
        // tested for blocks, not just the clicked cell.
        if (row >= 4)
            for (int c = column; c <= 10; ++c)
                if (columnHasBlock(c)) return vqStatus(5207);
        if (column == 10) return vqStatus(5200);
        return vqStatus();
    case 7: {
        // Row 6 has no row below to link to.
        if (column == 10 || row == 6) return vqStatus(5202);
        // The link hangs at the right edge of the element under the click.
        const int last = lastColumnOf(column, row);
        if (last >= 10) return vqStatus(5202);
        // The element below must end in the same column. A two-column element in columns 3 and 4
        // can join a contact in column 4, but not an element in columns 4 and 5.
        if (lastColumnOf(last, row + 1) != last) return vqStatus(5208);
        return vqStatus();
    }
    case 35:
    case 36:
        if (rungBuilder->version() != 2) return vqStatus(5096);
        break;
    case 40:
    case 41:
        if (rungBuilder->version() == 0) return vqStatus(5097);
        break;
    default:
        // Any code not handled above must be a right-end element; others are refused before the
        // grid is read.
        if (!isRightEnd(cur)) return vqStatus(kUnknownCode);
        break;
    }
    // Right-end elements.
    const vqGridNode* under = grid->cell(column, row);
    const int underWidth = under->x2 - under->x1 + 1;
    // A wide element under the click is replaced as a whole. For a coil on code 10 in columns 7 to
    // 10, column becomes 11 - 4 = 7, links are planned from 7 and the coil goes to 10.
    if (underWidth > 1) {
        plan_.removeColumn = under->x1;
        plan_.removeRow = under->y1;
        column = 11 - underWidth;
    }
    // Already at the right edge, so there is no gap to fill.
    if (column >= 11 - w) {
        column = 11 - w;
        return vqStatus();
    }
    vqStatus room = checkActionRoom(column, row);
    if (!room) return room;
    plan_.fillColumn = column;
    column = 11 - w;
    return vqStatus();
}

// Puts the current tool at an already checked position. The old code, label and down link are read
// first because createElement wipes the cell, and they are given back afterwards where the new
// element can use them.
void CRungEditor::placeElement(int column, int row)
{
    vqGridNode* cell = grid->cell(column, row);
    if (!cell) return;
    const unsigned cur = currentElement;
    const unsigned old = cell->code;
    const bool footprint = isSameFootprint(column, row);
    const bool oldAction = vqRungBuilder::actionObject(int(old)) != 0;
    bool restoreLink = false;
    bool takeLabel = false;
    const vqString oldLabel = cell->label;

    if (isContact(cur) || isEdgeContact(cur) || isCoil(cur) || cur == 6 || cur == 16 || cur == 30 || cur == 31 ||
        cur == 33 || cur == 34 || cur == 35 || cur == 36 || cur == 180)
        restoreLink = cell->down && footprint;
    if (isContact(cur)) {
        // A contact inherits the label of a replaced element of the same size, unless that was an
        // action; a coil does so only from an action.
        takeLabel = !oldAction && footprint;
    } else if (isEdgeContact(cur)) {
        if (!oldAction && footprint) {
            // A label from another edge contact is kept without a lookup. Any other must resolve
            // to nothing or to the accepted attribute type; otherwise message 5065 is shown and
            // the label is dropped.
            if (isEdgeContact(old)) {
                takeLabel = true;
            } else if (oldLabel.length() != 0) {
                vqReference ref;
                vqString resolved;
                vqString text = oldLabel;
                application->GetObjList()->getReference(text, ref, 1, 1);
                ref.getResolved(resolved);
                if (resolved.length() == 0 || ref.getAttrType() == kInputAttribute) takeLabel = true;
                else showMessage(5065);
            }
        }
    } else if (isCoil(cur)) {
        takeLabel = oldAction && footprint;
    } else if (cur == 17 || isFunctionBlock(cur)) {
        const int last = column + elementWidth(cur) - 1;
        // The down link of a two-column element hangs at its last column, so it is looked up there
        // and not at the clicked cell.
        restoreLink = last < 11 && grid->cell(last, row)->down;
    }

    switch (cur) {
    case 7: grid->toggleDown(column, row); break;
    case 8: grid->clearDown(column, row); break;
    case 9: fillLinks(column, row, 1); break;
    default:
        if (cur >= 2 && cur != 7 && cur != 8 && cur != 9) createElement(column, row);
        break;
    }
    cell = grid->cell(column, row);
    if (takeLabel && cur != 9) {
        // Each cell of the span holds its own copy of the label, so all are updated before the
        // display object reloads.
        for (int x = cell->x1; x <= cell->x2; ++x)
            for (int y = cell->y1; y <= cell->y2; ++y) grid->cell(x, y)->label = oldLabel;
        if (auto* e = dynamic_cast<CLadderElement*>(cell->editObject)) e->reload();
    }
    // createElement leaves the cell without a down link, so a single toggle brings it back.
    if (restoreLink) grid->toggleDown(column, row);
    if (cur >= 2) select(std::min(column, 10), row);
    checkCellObjects();
}

// Places links from column up to the first occupied cell or the columns kept for the element to
// follow. The first cell is filled without a test, and column ends up one past the last link.
void CRungEditor::fillLinks(int& column, int row, int reserved)
{
    const unsigned saved = currentElement;
    // placeElement works on currentElement, so the link code is swapped in for the loop and the
    // user's tool restored after it.
    currentElement = 6;
    do {
        placeElement(column, row);
        ++column;
    } while (column < 11 - reserved && grid->cell(column, row)->code == 0);
    currentElement = saved;
}

// Order matters here: clear what is in the way, delete the blank objects the clearing left, fill
// in the anchor cell, create one object, then copy the anchor over the rest of the span.
void CRungEditor::createElement(int column, int row)
{
    const unsigned cur = currentElement;
    int w = 1, h = 1;
    elementSpan(cur, w, h);
    // A block is four rows high but claims its columns in full, so all seven rows are cleared.
    if (isFunctionBlock(cur)) clearArea(column, 0, w, 7);
    else clearArea(column, row, w, h);
    deleteCellObjects(column, row, w, h);
    vqGridNode* anchor = grid->cell(column, row);
    anchor->code = cur;
    anchor->info = 0;
    anchor->x1 = column;
    anchor->y1 = row;
    anchor->x2 = column + w - 1;
    anchor->y2 = row + h - 1;
    const CRect r = pixelRect(column, row, w, h);
    vqBaseLadder* object = nullptr;
    switch (cur) {
    case 6:
    case 30:
    case 31:
    case 33:
    case 34:
    case 35:
    case 36: object = new vqBaseLadder(r.left, r.top, r.Width(), r.Height(), anchor, info.get(), 0); break;
    case 10:
    case 17: object = new CExpressionElement(r, anchor, info.get(), 0); break;
    case 16:
    case 180: object = new CJumpElement(r, anchor, info.get(), 0); break;
    default:
        if (isContact(cur) || isEdgeContact(cur) || isCoil(cur)) {
            object = new CContactElement(r, anchor, info.get(), 0, 0);
        } else if (isFunctionBlock(cur)) {
            anchor->label = CFunctionBlockElement::defaultOperand(cur);
            object = new CFunctionBlockElement(r, CFunctionBlockElement::defaultOperand(cur), anchor, info.get(), 0);
            // Set after clearArea, since removing a replaced block resets the flag.
            hasFunctionBlock = true;
        }
        break;
    }
    if (!object) {
        // Nothing may stay without an object: the cell goes back to empty.
        anchor->code = 0;
        anchor->x2 = column;
        anchor->y2 = row;
        resetCell(column, row);
        host_.showBox(vqStatus(kUnknownCode));
        return;
    }
    // From here on the whole span shares this object, so it must be freed once, through
    // removeElement, and not cell by cell.
    anchor->editObject = object;
    for (int x = column; x < column + w && x < vqLadderGrid::kColumns; ++x)
        for (int y = row; y < row + h && y < vqLadderGrid::kRows; ++y)
            if (x != column || y != row) *grid->cell(x, y) = *anchor;
}

// An element that lies only partly inside the area is removed whole, because removeElement clears
// its full span.
void CRungEditor::clearArea(int column, int row, int w, int h)
{
    for (int x = column; x < column + w && x < vqLadderGrid::kColumns; ++x)
        for (int y = row; y < row + h && y < vqLadderGrid::kRows; ++y) {
            // A link from above may end only at the new element's last column.
            if (w >= 2 && row >= 1 && y == row && x < column + w - 1) grid->cell(x, row - 1)->down = 0;
            removeElement(x, y);
        }
}

// Turns the cell into an empty one with its own blank object. The old pointer is overwritten
// without being freed, so the caller must have saved or deleted it.
void CRungEditor::resetCell(int column, int row)
{
    vqGridNode* c = grid->cell(column, row);
    const CRect r = pixelRect(column, row, 1, 1);
    c->editObject = new vqBaseLadder(r.left, r.top, r.Width(), r.Height(), c, info.get(), 0);
    c->code = 0;
    c->info = 0;
    c->x1 = c->x2 = column;
    c->y1 = c->y2 = row;
    c->label = "";
    c->down = 0;
}

void CRungEditor::removeElement(int column, int row)
{
    if (row < 0) return;
    vqGridNode* c = grid->cell(column, row);
    if (!c) return;
    modified = true;
    // Placement allows one block per rung, so removing it means none is left.
    if (isFunctionBlock(c->code)) hasFunctionBlock = false;
    vqBaseLadder* object = c->editObject;
    // Clamped so that a span reaching outside the grid cannot make the loop miss or overrun cells.
    const int x1 = std::clamp(int(c->x1), 0, 10), x2 = std::clamp(int(c->x2), 0, 10);
    const int y1 = std::clamp(int(c->y1), 0, 6), y2 = std::clamp(int(c->y2), 0, 6);
    for (int x = 0; x < vqLadderGrid::kColumns; ++x)
        for (int y = 0; y < vqLadderGrid::kRows; ++y) {
            vqGridNode* s = grid->cell(x, y);
            const bool inSpan = x >= x1 && x <= x2 && y >= y1 && y <= y2;
            // Also any other cell still pointing at the object, so none is left dangling.
            if (inSpan || (object && s->editObject == object)) {
                s->editObject = nullptr;
                resetCell(x, y);
            }
        }
    // Deleted last and once, when no cell refers to it any more.
    delete object;
}

// Requires that each cell has an object of its own, as clearArea leaves them. On a shared span it
// would delete the same object several times.
void CRungEditor::deleteCellObjects(int column, int row, int w, int h)
{
    for (int x = column; x < column + w && x < vqLadderGrid::kColumns; ++x)
        for (int y = row; y < row + h && y < vqLadderGrid::kRows; ++y) {
            vqGridNode* c = grid->cell(x, y);
            delete c->editObject;
            c->editObject = nullptr;
        }
}

void CRungEditor::checkCellObjects()
{
    for (const vqGridNode& n : grid->nodes)
        if (!n.editObject) host_.showBox(vqStatus(kMissingObject));
}

// ---------------------------------------------------------------------------------------------
// Selection.

void CRungEditor::select(int column, int row)
{
    if (column < 0 || column > 10 || row < -1 || row > 6) return;
    // The header is one target whatever the column, so selecting it again changes nothing.
    if (row == -1 && selectedRow == -1) return;
    // The cursor words in info are kept in step with selectedColumn and selectedRow.
    info->word[kCursorColumn] = column;
    info->word[kCursorRow] = row;
    selectedColumn = column;
    selectedRow = row;
}

void CRungEditor::moveSelection(int dx, int dy)
{
    if (selectedColumn + dx < 0 || selectedColumn + dx > 10) return;
    if (selectedRow == -1 && dx != 0) return;
    if (selectedRow + dy < -1 || selectedRow + dy > 6) return;
    int column = selectedColumn, row = selectedRow;
    // Steps over the whole element: from a two-column element in columns 3 and 4, moving right
    // lands on 5. From code 10 in columns 7 to 10 the result is 11, which select ignores.
    if (dx > 0) column = lastColumnOf(selectedColumn, selectedRow) + 1;
    else if (dx < 0) column = firstColumnOf(selectedColumn, selectedRow) - 1;
    if (dy > 0) row = selectedRow == -1 ? 0 : lastRowOf(selectedColumn, selectedRow) + 1;
    else if (dy < 0) row = firstRowOf(selectedColumn, selectedRow) - 1;
    select(column, row);
}

// ---------------------------------------------------------------------------------------------
// Storing and moving between rungs.

vqStatus CRungEditor::storeRung()
{
    // Both refusals come before insertRung, so the program is not changed while animating or while
    // the PLC runs.
    if (rungBuilder->animating) return vqStatus(5216);
    if (host_.plcRunning(*program)) return vqStatus(3010);
    return rungBuilder->insertRung(*grid, grid->userRung);
}

void CRungEditor::createMissingCells()
{
    for (int x = 0; x < vqLadderGrid::kColumns; ++x)
        for (int y = 0; y < vqLadderGrid::kRows; ++y)
            if (!grid->cell(x, y)->editObject) layout->createCell(x, y, grid->cell(x, y)->code);
}

// Stores or deletes the edited rung, then loads its neighbour. If the user declines or storing
// fails, it returns with the grid and modified unchanged. A direction of 0 stores a modified rung
// and loads it again.
void CRungEditor::goToRung(int direction)
{
    bool deleted = false;
    const int number = grid->userRung;
    if (modified) {
        // An existing rung that was emptied is deleted after a question, not stored empty.
        if (grid->empty() && rungBuilder->insertMode == 0) {
            if (!host_.askYesNo(5334)) return;
            vqStatus d = rungBuilder->deleteUserRung(number, 1);
            if (!d) {
                host_.showBox(d);
                return;
            }
            deleted = true;
        } else {
            vqStatus s = storeRung();
            if (!s) {
                host_.showBox(s);
                return;
            }
        }
    }
    if (direction > 0 && number >= rungBuilder->LastRung()) {
        showMessage(5213);
        direction = 0;
    } else if (direction < 0 && number <= rungBuilder->FirstRung()) {
        showMessage(5214);
        direction = 0;
    }
    // Nothing was changed and there is nowhere to go, so the current grid stays.
    if (!modified && direction == 0) return;
    modified = false;
    rungBuilder->insertMode = 0;
    int target = number + direction;
    // After a deletion the next rung has taken this number: with rung 4 deleted, going forward
    // loads 4 and going back loads 3.
    if (deleted) target = direction < 0 ? number - 1 : number;
    target = std::max(target, 0);
    if (target >= rungBuilder->numRungs()) {
        // Past the last rung (the last one was just deleted): a new rung, not the end marker,
        // whose header text would otherwise be stored as the rung's title.
        rungBuilder->insertMode = 1;
        layout->rebuildEmpty();
        grid->userRung = target;
        hasFunctionBlock = false;
        return;
    }
    // Built aside first, so a failed build leaves the displayed rung intact.
    vqLadderGrid scratch;
    vqStatus s = rungBuilder->buildGrid(scratch, target);
    if (s) {
        // The old objects must go before the assignment overwrites the pointers to them.
        layout->deleteCells();
        *grid = scratch;
        grid->userRung = target;
        createMissingCells();
        recomputeBlockFlag();
    } else {
        s.flush();
        // The builder's own error gives way to a message that depends on the direction.
        host_.showBox(vqStatus(direction > 0 ? 5330 : 5331));
    }
}

void CRungEditor::newRung()
{
    // An untouched new rung is already open.
    if (!modified && rungBuilder->insertMode == 1) return;
    int number = grid->userRung + 1;
    if (modified) {
        if (grid->empty() && rungBuilder->insertMode == 0) {
            if (!host_.askYesNo(5334)) return;
            // The emptied rung goes, and the new one takes its place.
            vqStatus d = rungBuilder->deleteUserRung(grid->userRung, 1);
            if (!d) {
                host_.showBox(d);
                return;
            }
            number = grid->userRung;
        } else {
            vqStatus s = storeRung();
            if (!s) {
                // Status 5334 also stops the action, but without a box.
                if (s.code() != 5334) host_.showBox(s);
                return;
            }
        }
    }
    rungBuilder->insertMode = 1;
    layout->rebuildEmpty();
    // Set after rebuildEmpty, so the blank grid gets the number of the new rung.
    grid->userRung = number;
    hasFunctionBlock = false;
    modified = false;
}

void CRungEditor::eraseRung()
{
    if (grid->empty()) return;
    const int number = grid->userRung;
    layout->rebuildEmpty();
    grid->userRung = number;
    hasFunctionBlock = false;
    // An erased existing rung counts as modified, so leaving it leads to the delete question. An
    // erased new rung has nothing to store.
    modified = rungBuilder->insertMode == 0;
}
