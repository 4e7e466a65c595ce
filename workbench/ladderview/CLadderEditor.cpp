/*
 * Turns commands on rungs into operations on ranges of program lines and keeps the loaded rungs in
 * step with the result. Slot by slot, grids_ and layouts_ belong together from 0 to lastIndex_,
 * while the mark and a copy of the cursor live in the words of info_. Cut, paste and undo check
 * their gates, change the program, drop list displays through showAllLadder, empty the window and
 * send the view to a rung. Rung numbers start at 0, and numRungs() itself stands for the end
 * marker. Status objects test true on success.
 */
#include "workbench/ladderview/CLadderEditor.h"

#include <algorithm>

#include "common/vqUserProfile.h"
#include "model/ladder/vqRungBuilder.h"
#include "model/program/vqApplication.h"
#include "model/program/vqLine.h"
#include "model/program/vqLineArray.h"
#include "model/program/vqPLCObjectList.h"
#include "model/program/vqReference.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/DocView.h"
#include "workbench/shell/CAnimation.h"
#include "workbench/shell/CSessionManager.h"

using namespace ladderinfo;

namespace {
constexpr long kNoMark = 5401;
constexpr long kCutting = 5407, kCut = 5400;
constexpr long kCopying = 5406, kCopied = 5402;
constexpr long kPasting = 5408, kPasted = 5403, kOtherMark = 5411, kClipboardEmpty = 5405;
constexpr long kUndoing = 5409, kUndone = 5410;
constexpr long kDeleted = 7027;
constexpr long kProgramStart = 5214, kProgramEnd = 5213;
constexpr long kBadBlockOperand = 5075;
constexpr unsigned long kBlockOperandBit = 0x40000000UL;
}  // namespace

bool CLadderEditorHost::plcRunning(vqLineArray& program) { return program.plcRunning() != 0; }

vqStatus CSessionLadderHost::checkPassword(long question) { return session_.checkPassword(question); }

void CSessionLadderHost::setStatusText(const char* text)
{
    if (session_.statusBar) session_.statusBar->SetPaneText(0, text ? text : "");
}

void CSessionLadderHost::beep() { MessageBeep(0xFFFFFFFFu); }
void CSessionLadderHost::showBox(const vqStatus& status) { status.show(2); }

CLadderEditor::CLadderEditor(CLadderEditorHost& host, vqApplication& application, CSessionManager* session,
                             const char* profileFile)
    : host_(host), application_(application), program_(application.GetLA()), session_(session)
{
    // These are static members, shared by all editors, and have to be set before a layout is
    // built, because buildEntry takes its height from gridNodeY: 7 rows of 55 give 385.
    vqLadderGrid::gridNodeX = 50;
    vqLadderGrid::gridNodeY = 55;
    vqLadderGrid::rungHeaderY = 55;
    vqLadderGrid::leftRailX = 7;
    vqLadderGrid::rightRailX = 6;
    info_ = std::make_unique<vqLadderInfo>(0, static_cast<CLadderElementOwner*>(this));
    profile_ = std::make_unique<vqUserProfile>("AppDefaults", profileFile, "PATH");
    loadSettings();
    info_->word[kSession] = reinterpret_cast<intptr_t>(session);
    builder_ = program_->getRB();
    builder_->ladderViewOpen = 1;
    currentIndex_ = 0;
    topRung_ = builder_->FirstRung();
    animationTable_ = std::make_unique<CAnimationTable>(application.GetObjList());
    builder_->animating = 0;
}

// The window is cleared in the body and not left to the members: animationTable_ is declared after
// layouts_ and would be destroyed first, while element destructors can still call removeAnimation.
CLadderEditor::~CLadderEditor()
{
    // The layouts' elements take their live references out of the table as they go.
    clearWindow();
    builder_->ladderViewOpen = 0;
    animationTable_->removeAll();
    animationTable_->stop();
    builder_->animating = 0;
}

int CLadderEditor::numRungs() const { return builder_->numRungs(); }

int CLadderEditor::rungLastLine(int u) { return builder_->eLine(u); }

void CLadderEditor::showStatus(const vqStatus& status)
{
    host_.setStatusText(status ? "" : static_cast<const char*>(status.error(0)));
}

void CLadderEditor::showMessage(long number)
{
    vqStatus s(number);
    host_.setStatusText(s.error(0));
}

void CLadderEditor::loadSettings()
{
    info_->word[kShowGrid] = profile_->getInteger("ShowGrid", 0);
    info_->word[kShowHeader] = profile_->getInteger("ShowHeader", 1);
    info_->word[kBehaveOnLine] = profile_->getInteger("BehaveOnLine", 0);
    info_->word[kHexAnimation] = profile_->getInteger("HexAnimation", 0);
    info_->word[kDisplaySymbols] = profile_->getInteger("DisplaySymbols", 1);
    info_->word[kLadderInformation] = profile_->getInteger("LadderInformation", 0);
}

void CLadderEditor::saveSettings()
{
    profile_->setInteger("ShowGrid", int(info_->word[kShowGrid]));
    profile_->setInteger("ShowHeader", int(info_->word[kShowHeader]));
    profile_->setInteger("BehaveOnLine", int(info_->word[kBehaveOnLine]));
    profile_->setInteger("HexAnimation", int(info_->word[kHexAnimation]));
    profile_->setInteger("DisplaySymbols", int(info_->word[kDisplaySymbols]));
    profile_->setInteger("LadderInformation", int(info_->word[kLadderInformation]));
}

// ---------------------------------------------------------------------------------------------
// Rung window

std::unique_ptr<vqLadderGrid> CLadderEditor::buildEntry(int rung, std::unique_ptr<CRungLayout>& layout)
{
    // The grid goes back as the result and the layout through the parameter. The layout is given
    // only a raw pointer to the grid, so callers store both in the same slot.
    auto grid = std::make_unique<vqLadderGrid>();
    // A rung that cannot be shown as ladder comes back as a text grid with its reason inside.
    (void)builder_->buildGrid(*grid, rung);
    layout = std::make_unique<CRungLayout>(0, 0, viewWidth - 19, 7 * vqLadderGrid::gridNodeY, info_.get(), grid.get(),
                                           int(info_->word[kShowHeader]));
    return grid;
}

int CLadderEditor::indexOf(const CRungLayout* l) const
{
    for (int i = 0; i <= lastIndex_ && i < kWindow; ++i)
        if (layouts_[i].get() == l) return i;
    return -1;
}

// topRung_ survives an emptied window, so resetWindow can reload from it; grids_[0] is null then
// and must not be read.
void CLadderEditor::refreshCounters()
{
    if (lastIndex_ < 0) return;
    topRung_ = grids_[0]->userRung;
    lastLoadedRung_ = grids_[lastIndex_]->userRung;
}

CRungLayout* CLadderEditor::startWindow() { return loadAfter(nullptr); }

// Appends behind the last entry whatever rung is asked for, so keeping the window in rung order is
// up to the caller. The end marker can be loaded too. A full window (lastIndex_ 19) gives null.
CRungLayout* CLadderEditor::loadAt(int rung)
{
    if (rung > numRungs() || rung < 0 || lastIndex_ + 1 >= kWindow) return nullptr;
    const int i = ++lastIndex_;
    grids_[i] = buildEntry(rung, layouts_[i]);
    currentIndex_ = i;
    refreshCounters();
    return layouts_[i].get();
}

// Puts the preceding rung into l's slot and moves l and its followers down by one. With 20 entries
// loaded, lastIndex_ stays 19. Null comes back when l shows rung 0 and, after an error box, when l
// is not loaded.
CRungLayout* CLadderEditor::loadBefore(CRungLayout* l)
{
    if (numRungs() < 0) return nullptr;
    const int at = indexOf(l);
    if (at < 0) {
        host_.showBox(vqStatus(kInternalError));
        return nullptr;
    }
    const int rung = grids_[at]->userRung - 1;
    if (rung < 0) return nullptr;
    // The last entry falls off when the window is full.
    for (int i = kWindow - 1; i > at; --i) {
        layouts_[i] = std::move(layouts_[i - 1]);
        grids_[i] = std::move(grids_[i - 1]);
    }
    grids_[at] = buildEntry(rung, layouts_[at]);
    lastIndex_ = std::min(lastIndex_ + 1, kWindow - 1);
    refreshCounters();
    return layouts_[at].get();
}

// A null argument restarts the window at the first rung, which also drops the mark through
// clearWindow. Otherwise the next rung goes in behind l. If l occupies slot 19 there is no place
// behind it, and the result is null until removeFromWindow frees an entry.
CRungLayout* CLadderEditor::loadAfter(CRungLayout* l)
{
    if (!l) {
        clearWindow();
        CRungLayout* first = loadAt(builder_->FirstRung());
        currentIndex_ = 0;
        return first;
    }
    const int at = indexOf(l);
    if (at < 0) {
        host_.showBox(vqStatus(kInternalError));
        return nullptr;
    }
    const int rung = grids_[at]->userRung + 1;
    if (rung > numRungs() || at + 1 >= kWindow) return nullptr;
    for (int i = kWindow - 1; i > at + 1; --i) {
        layouts_[i] = std::move(layouts_[i - 1]);
        grids_[i] = std::move(grids_[i - 1]);
    }
    grids_[at + 1] = buildEntry(rung, layouts_[at + 1]);
    lastIndex_ = std::min(lastIndex_ + 1, kWindow - 1);
    refreshCounters();
    return layouts_[at + 1].get();
}

// Closes the gap so that entries stay contiguous from 0. Removing the first of rungs 4, 5, 6
// leaves 5, 6, and topRung_ becomes 5. currentIndex_ is held at 0 even when the window becomes
// empty.
void CLadderEditor::removeFromWindow(CRungLayout* l)
{
    const int at = indexOf(l);
    if (at < 0) {
        host_.showBox(vqStatus(kInternalError));
        return;
    }
    layouts_[at].reset();
    grids_[at].reset();
    for (int i = at; i < kWindow - 1; ++i) {
        layouts_[i] = std::move(layouts_[i + 1]);
        grids_[i] = std::move(grids_[i + 1]);
    }
    --lastIndex_;
    if (currentIndex_ > lastIndex_) currentIndex_ = std::max(lastIndex_, 0);
    refreshCounters();
}

// Clears the mark as well, so a command that still needs the range must copy it beforehand. Each
// layout goes before its grid, since elements work through pointers to grid cells.
void CLadderEditor::clearWindow()
{
    for (int i = 0; i < kWindow; ++i) {
        layouts_[i].reset();
        grids_[i].reset();
    }
    lastIndex_ = -1;
    currentIndex_ = 0;
    clearMark();
}

// Reloads from the former top rung, or from rung 0 when the program has become too short for it.
// An empty program still loads one entry, the end marker, with the cursor at row -1.
void CLadderEditor::resetWindow()
{
    if (topRung_ > numRungs()) topRung_ = 0;
    clearWindow();
    if (numRungs() == 0) {
        loadAt(0);
        setCursor(0, -1, grids_[0] ? grids_[0]->userRung : 0);
        return;
    }
    CRungLayout* first = loadAt(topRung_);
    if (!first) return;
    setCursor(0, first->headerPresent, grids_[0]->userRung);
}

// A row above 6 becomes 6 but one below -1 becomes 0, so 9 gives 6 and -5 gives 0. The comparison
// with the old position has to precede the assignments, or refresh_ would not be raised. If the
// rung is not loaded, currentIndex_ keeps its value.
void CLadderEditor::setCursor(int column, int row, int rung)
{
    column = std::clamp(column, 0, 10);
    if (row < -1) row = 0;
    if (row > 6) row = 6;
    if (column != cursorColumn_ || row != cursorRow_ || rung != cursorRung_) refresh_ = 1;
    cursorColumn_ = column;
    cursorRow_ = row;
    cursorRung_ = rung;
    info_->word[kCursorColumn] = column;
    info_->word[kCursorRow] = row;
    info_->word[kCursorRung] = rung;
    for (int i = 0; i <= lastIndex_; ++i)
        if (grids_[i]->userRung == rung) currentIndex_ = i;
}

void CLadderEditor::jumpToLine(int line)
{
    vqStatus ignored;
    jumpToRung(ignored, program_->getRungNumber(line));
}

// Out-of-range requests go to the nearest end and leave a notice in status: with 12 rungs, 15
// becomes 12, the end marker.
void CLadderEditor::jumpToRung(vqStatus& status, int rung)
{
    if (rung < 0) {
        rung = 0;
        status.log(kProgramStart);
    } else if (rung > numRungs()) {
        rung = numRungs();
        status.log(kProgramEnd);
    }
    if (view_) view_->goToRung(rung, 0);
}

// ---------------------------------------------------------------------------------------------
// Marked range

void CLadderEditor::markRung(int r)
{
    const bool inside = r >= 0 && r <= numRungs();
    info_->word[kMarkFirst] = inside ? r : -1;
    info_->word[kMarkLast] = inside ? r : -1;
}

void CLadderEditor::clearMark()
{
    info_->word[kMarkFirst] = -1;
    info_->word[kMarkLast] = -1;
}

// Grows, shrinks or flips the mark. From 5..8, r 3 with other 8 gives 3..4, with other 5 it gives
// 3..8, and r 6 gives 5..6. rangeDirection_ records which way a range was begun, so a single rung
// marked by extendDown is unmarked when extendUp is called for the rung above it.
void CLadderEditor::extendUp(int r, int other)
{
    if (r < 0 || r > numRungs()) return;
    intptr_t& first = info_->word[kMarkFirst];
    intptr_t& last = info_->word[kMarkLast];
    if (first < 0) {
        first = last = r;
        rangeDirection_ = 0;
    } else if (r == first - 1 && first == last && rangeDirection_ == 1) {
        clearMark();
    } else if (r < first) {
        if (other > first) {
            last = first - 1;
            first = r;
            rangeDirection_ = 0;
        } else {
            first = r;
        }
    } else if (r > last) {
        host_.showBox(vqStatus(kInternalError));
    } else {
        last = r;
    }
    const CRungLayout* l = layout(currentIndex_);
    setCursor(cursorColumn_, l ? l->headerPresent : 0, cursorRung_);
}

// Mirror image of extendUp: from 5..8, r 10 with other 5 gives 9..10, with other 8 it gives 5..10,
// and r 7 gives 7..8.
void CLadderEditor::extendDown(int r, int other)
{
    if (r < 0 || r > numRungs()) return;
    intptr_t& first = info_->word[kMarkFirst];
    intptr_t& last = info_->word[kMarkLast];
    if (first < 0) {
        first = last = r;
        rangeDirection_ = 1;
    } else if (r == last + 1 && first == last && rangeDirection_ == 0) {
        clearMark();
    } else if (r > last) {
        if (other < last) {
            first = last + 1;
            last = r;
            rangeDirection_ = 1;
        } else {
            last = r;
        }
    } else if (r < first) {
        host_.showBox(vqStatus(kInternalError));
    } else {
        first = r;
    }
    const CRungLayout* l = layout(currentIndex_);
    // The cursor goes to the lowest used row, but not above row headerPresent when the rung has
    // few or no used rows.
    setCursor(cursorColumn_, l ? std::max(l->usedRows - 1, l->headerPresent) : 0, cursorRung_);
}

// ---------------------------------------------------------------------------------------------
// Block commands

void CLadderEditor::reportFailure(const vqStatus& status)
{
    showStatus(status);
    host_.beep();
}

// The first refusal that applies is the one reported, and the password is asked for only once none
// does. A busy rung editor goes to the status bar even when a box was requested.
bool CLadderEditor::mayChange(bool checkEditorBusy, bool inBox)
{
    long refusal = 0;
    if (animating()) refusal = kAnimatingRefusal;
    else if (host_.plcRunning(*program_)) refusal = kRunningRefusal;
    else if (checkEditorBusy && builder_->rungEditorOpen) refusal = kEditorBusy;
    if (refusal && inBox && refusal != kEditorBusy) {
        host_.showBox(vqStatus(refusal));
        return false;
    }
    if (refusal) {
        showMessage(refusal);
        host_.beep();
        return false;
    }
    return host_.checkPassword(kAskAdministrator) != 0;
}

void CLadderEditor::cutRungs()
{
    if (!mayChange(true)) return;
    if (markFirst() < 0) {
        showMessage(kNoMark);
        return;
    }
    // Both ends are copied because clearMark resets the words before the view is sent to first.
    // After cutting 3..5, the former rung 6 carries number 3.
    const int first = markFirst(), last = markLast();
    showMessage(kCutting);
    vqStatus s = program_->cut(builder_->hLine(first), builder_->eLine(last));
    builder_->showAllLadder();
    if (!s) {
        reportFailure(s);
        return;
    }
    showMessage(kCut);
    clearMark();
    clearWindow();
    if (view_) {
        view_->goToRung(first, 0);
        view_->repaint();
    }
}

// Copying does not pass through mayChange, so it also works during animation and while the
// controller runs. The mark stays set afterwards.
void CLadderEditor::copyRungs()
{
    if (markFirst() < 0) {
        showMessage(kNoMark);
        return;
    }
    showMessage(kCopying);
    vqStatus s = program_->copy(builder_->hLine(markFirst()), builder_->eLine(markLast()));
    if (s) showMessage(kCopied);
    else reportFailure(s);
}

// Has its own list of gates because a marked range also refuses the paste. copyRungs leaves its
// mark standing, so the mark has to be removed between copy and paste.
void CLadderEditor::pasteRungs()
{
    long refusal = 0;
    if (animating()) refusal = kAnimatingRefusal;
    else if (host_.plcRunning(*program_)) refusal = kRunningRefusal;
    else if (builder_->rungEditorOpen) refusal = kEditorBusy;
    else if (markFirst() >= 0) refusal = kOtherMark;
    if (refusal) {
        showMessage(refusal);
        host_.beep();
        return;
    }
    if (!host_.checkPassword(kAskAdministrator)) return;
    const vqLadderGrid* g = grid(currentIndex_);
    const int target = g ? g->userRung : cursorRung_;
    showMessage(kPasting);
    vqStatus s = program_->paste(builder_->hLine(target), 1);
    builder_->showAllLadder();
    if (s) {
        showMessage(kPasted);
        clearMark();
    } else if (s.code() == kClipboardEmpty) {
        // With an empty clipboard the window and the view stay as they are. Other failures go on
        // to reload from the target rung.
        showStatus(s);
        return;
    } else {
        host_.setStatusText("");
        host_.showBox(s);
    }
    clearWindow();
    if (view_) {
        view_->goToRung(target, 0);
        view_->repaint();
    }
}

void CLadderEditor::undo()
{
    if (!mayChange(true)) return;
    showMessage(kUndoing);
    int line = 0;
    vqStatus s = program_->undo(line);
    builder_->showAllLadder();
    clearMark();
    if (!s) {
        reportFailure(s);
        return;
    }
    showMessage(kUndone);
    clearWindow();
    if (view_) {
        view_->goToRung(builder_->userRung(line), 0);
        view_->repaint();
    }
}

void CLadderEditor::deleteRungs(int rung)
{
    vqRungBuilder& rb = *builder_;
    // Rungs shown as lists around the deleted ones are shown so again afterwards.
    const bool marked = markFirst() >= 0;
    int first = 0, last = 0;
    if (marked) {
        first = markFirst();
        last = markLast();
        // The end marker can be marked but not deleted. With 10 rungs, a mark of 8..10 is cut to
        // 8..9, and a mark of 10 alone leaves an empty range, so nothing is done.
        if (last >= rb.numRungs()) last = rb.numRungs() - 1;
        if (last < first) return;
    } else {
        if (rung < 0) {
            const vqLadderGrid* g = grid(currentIndex_);
            rung = g ? g->userRung : cursorRung_;
        }
        if (rung >= rb.numRungs() || rung < 0) return;  // the end marker stays
        first = last = rung;
    }
    // The neighbours are examined before showAllLadder drops the list displays and while their
    // numbers still hold. After deleting 4..6 the old rung 7 is rung 4, which is why the display
    // is restored at first.
    const bool beforeList = first > 0 && rb.showAsList(first - 1);
    const bool afterList = last + 1 < rb.numRungs() && rb.showAsList(last + 1);
    rb.showAllLadder();
    vqStatus s;
    if (marked) s = program_->deleteLines(rb.hLine(first), rb.eLine(last));
    else s = rb.deleteUserRung(first, 1);
    if (!s) {
        reportFailure(s);
    } else {
        clearMark();
        clearWindow();
        vqStatus ignored;
        jumpToRung(ignored, first);
        vqStatus done(kDeleted, last - first + 1);
        host_.setStatusText(done.error(0));
    }
    // toggleListLadder flips the display, so it is called only when the rung is not a list
    // already.
    if (beforeList && !rb.showAsList(first - 1)) rb.toggleListLadder(first - 1);
    if (afterList && first < rb.numRungs() && !rb.showAsList(first)) rb.toggleListLadder(first);
}

// ---------------------------------------------------------------------------------------------
// Animation

void CLadderEditor::toggleAnimation()
{
    if (!program_->connected()) return;
    if (animating()) {
        // The flag goes down as the table is emptied, because element destructors test it and then
        // leave the table alone.
        info_->word[kAnimating] = 0;
        builder_->animating = 0;
        animationTable_->stop();
        animationTable_->removeAll();
        info_->word[kAnimationTable] = 0;
        return;
    }
    info_->word[kAnimating] = 1;
    builder_->animating = 1;
    // Animation starts with an empty table; elements enter their names later, through
    // prepareAnimation and addAnimation. The pointer stored in info_ is withdrawn again on
    // stopping.
    animationTable_->removeAll();
    animationTable_->start();
    info_->word[kAnimationTable] = reinterpret_cast<intptr_t>(animationTable_.get());
}

namespace {

// The names a block operand stands for in the live values.
std::vector<std::string> blockNames(const std::string& text, int type)
{
    // Selected by the operand's attribute type: text "%TM0" with type 110 gives "%TM0.V" and
    // "%TM0.P". Type 118 ignores the text and lists every name prepareCounterAnimation can ask
    // for, whatever the counter's type.
    switch (type) {
    case 110:
    case 111: return {text + ".V", text + ".P"};
    case 112: return {text + ".S"};
    case 113: return {text + ".I", text + ".O"};
    case 114: return {text + ".R", text + ".P"};
    case 118: return {"%FC.P", "%FC.V", "%FC.S0", "%FC.S1", "%SW111:X1", "%SW111:X2"};
    case 119: return {text + ".N", text + ".P"};
    default: return {};
    }
}

// Calls act with the names behind operands 1 to count of a line; adding and removing share this
// walk so that both expand an operand alike. Lines start at 1, and a number out of range is
// ignored. A block operand that cannot be resolved ends the walk with a message box, while other
// operands count only if animatable.
template <class Act> void walkOperands(CLadderEditor& editor, int line, int count, Act act)
{
    vqLineArray& la = editor.lineArray();
    if (line < 1 || line > la.NumLines()) return;
    const bool block = (static_cast<unsigned long>(la.Info(line)) & kBlockOperandBit) != 0;
    for (int i = 1; i <= count; ++i) {
        const std::string text = la[line].op(static_cast<unsigned long>(i), 0);
        if (block) {
            vqReference ref;
            vqStatus s = la.GetObjList()->getReference(vqString(text.c_str()), ref, 1, 1);
            if (!s) {
                s.log(kBadBlockOperand);
                editor.showBox(s);
                return;
            }
            for (const std::string& n : blockNames(text, ref.getAttrType())) act(n);
        } else if (la[line].animatable(i)) {
            act(text);
        }
    }
}

}  // namespace

void CLadderEditor::addAnimation(int line, int count)
{
    walkOperands(*this, line, count, [this](const std::string& n) { animationTable_->addReference(n.c_str()); });
}

void CLadderEditor::removeAnimation(int line, int count)
{
    walkOperands(*this, line, count, [this](const std::string& n) { animationTable_->removeReference(n.c_str()); });
}
