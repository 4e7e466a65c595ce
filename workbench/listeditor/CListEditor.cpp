/*
 * Carries out whole-line operations on the program model and reports their outcome through the
 * host. Cut, copy, paste and undo first ask whether the controller runs; cut, paste and undo must
 * then pass the write-access gate before the model is touched. The selection they share is an
 * inclusive pair of line numbers counted from 1, with 0 as the first line when nothing is
 * selected. Live values rest on a table of operand references that has to match the rows on
 * screen, so the view hands over its new row range after scrolling.
 */
#include "workbench/listeditor/CListEditor.h"
#include "model/program/vqLineInfo.h"

#include <cstdio>

#include "common/vqUserProfile.h"
#include "model/program/vqApplication.h"
#include "model/program/vqLine.h"
#include "model/program/vqLineArray.h"
#include "model/program/vqValue.h"
#include "platform/ui/CWnd.h"
#include "workbench/shell/CAnimation.h"
#include "workbench/shell/CSessionManager.h"

namespace {
// Bits of the model's line info. linePrefix() prints a blank after the line number when either of
// these two is set, and a '?' when neither is.
constexpr long kUnresolvedSymbol = 0x8000;
constexpr long kCompiled = 0x10000;
constexpr long kNotSent = vqInfo::kNotController;

// Message numbers. The ones for work in progress are shown before the model is called and are then
// replaced by the outcome; kClipboardEmpty is also compared with the code that paste() returns.
constexpr long kCutting = 5407, kCut = 5400, kNoSelection = 5401;
constexpr long kCopying = 5406, kCopied = 5402;
constexpr long kPasting = 5408, kPasted = 5403, kOtherSelection = 5411, kClipboardEmpty = 5405;
constexpr long kUndoing = 5409, kUndone = 5410;
// The undoAction() value for which undoLast() leaves the model alone.
constexpr int kUndoTyping = 3;
}  // namespace

bool CListEditorHost::plcRunning(vqLineArray& program) { return program.plcRunning() != 0; }

int CSessionEditorHost::accessLevel()
{
    // The value reported when the session leaves level untouched.
    int level = 99;
    session_.getAccessLevel(level);
    return level;
}

vqStatus CSessionEditorHost::checkPassword(long question) { return session_.checkPassword(question); }
void CSessionEditorHost::showStatus(const vqStatus& status) { session_.showStatus(status); }
void CSessionEditorHost::clearStatus() { session_.clearMessage(); }
void CSessionEditorHost::beep() { MessageBeep(0xFFFFFFFFu); }
void CSessionEditorHost::showBox(const vqStatus& status, int which) { status.show(which); }

// The profile is made before loadSettings() reads through it. The program belongs to the
// application and is held here as a plain pointer, so the application has to outlive the editor.
CListEditor::CListEditor(CListEditorHost& host, vqApplication& application, const char* profileFile)
    : host_(host), program_(application.GetLA()), application_(application)
{
    profile_ = std::make_unique<vqUserProfile>("AppDefaults", profileFile, "PATH");
    loadSettings();
    animationTable_ = std::make_unique<CAnimationTable>(application.GetObjList());
    animationStopped_ = 1;
    readAccessLevel();
}

CListEditor::~CListEditor()
{
    animationTable_->removeAll();
    animationTable_->stop();
}

void CListEditor::loadSettings()
{
    // A non-zero number in the file counts as on: a stored 2 is read as 1, and saveSettings() then
    // writes 1 back.
    showSymbols_ = profile_->getInteger("DisplaySymbols", 1) ? 1 : 0;
    behaveOnline_ = profile_->getInteger("BehaveOnLine", 0) ? 1 : 0;
    hexAnimation_ = profile_->getInteger("HexAnimation", 0) ? 1 : 0;
}

void CListEditor::saveSettings()
{
    profile_->setInteger("BehaveOnLine", behaveOnline_);
    profile_->setInteger("HexAnimation", hexAnimation_);
    profile_->setInteger("DisplaySymbols", showSymbols_);
}

void CListEditor::readAccessLevel()
{
    // Level 1 starts without the write right; the other levels start with it.
    writeAccess_ = host_.accessLevel() == 1 ? 0 : 1;
    // A newly read level also allows the password question again after an earlier refusal.
    mayAskAccess_ = 1;
}

int CListEditor::requestWriteAccess()
{
    if (!mayAskAccess_) return 0;
    // Cleared before the question, so a refusal is not followed by another prompt at the next key,
    // and a call arriving while the question is still open returns 0 at once. A granted request
    // sets it again.
    mayAskAccess_ = 0;
    if (!host_.checkPassword(kAskAdministrator)) return 0;
    writeAccess_ = 1;
    mayAskAccess_ = 1;
    return 1;
}

// direction is 1 for a selection begun downwards and 0 for one begun upwards. On a one-line
// selection it tells the extend methods which move goes back and so deselects.
void CListEditor::startSelection(int line, int direction)
{
    selectionActive_ = 1;
    selectionFirst_ = selectionLast_ = line;
    selectionDirection_ = direction;
}

void CListEditor::extendSelectionUp(int line, int previous)
{
    if (selectionFirst_ == 0) {
        startSelection(line, 0);
        return;
    }
    if (line == selectionFirst_ - 1 && selectionLast_ == selectionFirst_ && selectionDirection_ == 1) {
        resetSelection();
        return;
    }
    selectionActive_ = 1;
    if (line >= selectionFirst_) {
        if (line > selectionLast_) host_.showBox(vqStatus(kInternalError), 0);
        else selectionLast_ = line;
    } else if (previous <= selectionFirst_) {
        selectionFirst_ = line;
    } else {
        // The caret jumped from the lower end past the top, so the old first line is the fixed
        // point and the selection flips over it. With 5..7 selected, going from 7 to 2 gives 2..4.
        selectionLast_ = selectionFirst_ - 1;
        selectionFirst_ = line;
        selectionDirection_ = 0;
    }
}

// The mirror of extendSelectionUp(). With 5..7 selected and the caret on 5, a jump to 9 passes the
// lower end and gives 8..9; a step from 5 to 6 shrinks the selection to 6..7.
void CListEditor::extendSelectionDown(int line, int previous)
{
    if (selectionFirst_ == 0) {
        startSelection(line, 1);
        return;
    }
    if (line == selectionLast_ + 1 && selectionLast_ == selectionFirst_ && selectionDirection_ == 0) {
        resetSelection();
        return;
    }
    selectionActive_ = 1;
    if (line <= selectionLast_) {
        if (line < selectionFirst_) host_.showBox(vqStatus(kInternalError), 0);
        else selectionFirst_ = line;
    } else if (previous >= selectionLast_) {
        selectionLast_ = line;
    } else {
        selectionFirst_ = selectionLast_ + 1;
        selectionLast_ = line;
        selectionDirection_ = 1;
    }
}

void CListEditor::resetSelection()
{
    selectionFirst_ = selectionLast_ = 0;
    selectionActive_ = 0;
}

// Returns 1 when the caller has to repaint. While animating it returns 0 although the selection
// was dropped, because the view's afterKey() repaints then in any case.
int CListEditor::clearSelection()
{
    if (!selectionActive_) return 0;
    resetSelection();
    return animating() ? 0 : 1;
}

void CListEditor::deleteSelectedLines(int first, int last)
{
    program_->deleteLines(first, last);
    // A program emptied by the deletion gets one empty line, so that deleteKey() has a line to
    // load and the caret a place to stand.
    if (program_->NumLines() == 0) {
        vqString empty;
        program_->insert(empty, 1);
    }
    clearSelection();
}

// Returns the first line that was cut, which is where the view puts the caret, or 0 when nothing
// was cut. A running controller drops the selection; a failed cut keeps it.
int CListEditor::cutSelection()
{
    if (host_.plcRunning(*program_)) {
        showMessage(kRunningRefusal, 1);
        resetSelection();
        return 0;
    }
    if (selectionFirst_ == 0) {
        showMessage(kNoSelection, 1);
        return 0;
    }
    if (!mayChangeProgram()) return 0;
    showMessage(kCutting, 0);
    // Saved because clearSelection() sets selectionFirst_ to 0 before the return.
    const int first = selectionFirst_;
    vqStatus s = program_->cut(selectionFirst_, selectionLast_);
    if (!s) {
        showStatusText(s, 1);
        return 0;
    }
    showMessage(kCut, 0);
    clearSelection();
    return first;
}

// The selection survives a copy, so a paste right after it is turned away with kOtherSelection
// until the selection has been cleared.
void CListEditor::copySelection()
{
    if (host_.plcRunning(*program_)) {
        showMessage(kRunningRefusal, 1);
        resetSelection();
        return;
    }
    if (selectionFirst_ == 0) {
        showMessage(kNoSelection, 1);
        return;
    }
    showMessage(kCopying, 0);
    vqStatus s = program_->copy(selectionFirst_, selectionLast_);
    if (s) showMessage(kCopied, 0);
    else showStatusText(s, 1);
}

void CListEditor::pasteAt(int line)
{
    if (host_.plcRunning(*program_)) {
        showMessage(kRunningRefusal, 1);
        resetSelection();
        return;
    }
    if (animating()) {
        showMessage(kPasteWhileAnimating, 1);
        resetSelection();
        return;
    }
    // Paste does not replace selected lines; the user has to drop the selection first, and it is
    // left standing here.
    if (selectionFirst_ != 0) {
        showMessage(kOtherSelection, 1);
        return;
    }
    if (!mayChangeProgram()) return;
    showMessage(kPasting, 0);
    vqStatus s = program_->paste(line, 1);
    if (s) {
        showMessage(kPasted, 1);
    } else if (s.code() == kClipboardEmpty) {
        showStatusText(s, 1);
    } else {
        // The failure goes into a box with all its messages, so the "pasting" text is taken off
        // the status bar first.
        host_.clearStatus();
        host_.showBox(s, 2);
    }
    clearSelection();
}

void CListEditor::undoLast()
{
    if (host_.plcRunning(*program_)) {
        showMessage(kRunningRefusal, 1);
        resetSelection();
        return;
    }
    // Typing is undone by the view, which reloads the current line from the program, so the model
    // is not asked.
    if (program_->undoAction() == kUndoTyping) return;
    if (!mayChangeProgram()) return;
    showMessage(kUndoing, 1);
    int line = 0;
    vqStatus s = program_->undo(line);
    clearSelection();
    if (s) showMessage(kUndone, 1);
    else showStatusText(s, 1);
}

// The view passes topLine + rowsShown as last, one more than its last full row, and that may lie
// past the end of the program; the loop stops at the last line. Operands count from 1.
void CListEditor::addLines(int first, int last)
{
    for (int i = first; i <= last && i <= program_->NumLines(); ++i) {
        if (i < 1) continue;
        vqLine& line = (*program_)[i];
        for (int k = 1; k <= line.numOperands(); ++k)
            if (line.animatable(k)) animationTable_->addReference(line.op(k, 0));
    }
}

// Takes back what addLines() added for the same range. Both must use the same test and the same
// operand, or references would stay in the table.
void CListEditor::removeLines(int first, int last)
{
    for (int i = first; i <= last && i <= program_->NumLines(); ++i) {
        if (i < 1) continue;
        vqLine& line = (*program_)[i];
        for (int k = 1; k <= line.numOperands(); ++k)
            if (line.animatable(k)) animationTable_->removeReference(line.op(k, 0));
    }
}

void CListEditor::toggleAnimation(int first, int last)
{
    if (!animating()) {
        // Without a connection the call changes nothing. The view therefore asks animating()
        // afterwards instead of assuming that the state has flipped.
        if (!program_->connected()) return;
        animationStopped_ = 0;
        animationTable_->removeAll();
        animatedFirst_ = animatedLast_ = -1;
        resetSelection();
        // The references are in the table before start(), and when switching off the table is
        // stopped before it is emptied. A range of -1 means that no rows are animated.
        addLines(first, last);
        animatedFirst_ = first;
        animatedLast_ = last;
        animationTable_->start();
    } else {
        animationStopped_ = 1;
        animationTable_->stop();
        animationTable_->removeAll();
        animatedFirst_ = animatedLast_ = -1;
    }
}

void CListEditor::setAnimatedRows(int first, int last)
{
    if (!animating()) return;
    if (first == animatedFirst_ && last == animatedLast_) return;
    const auto near = [](int a, int b) { return a - b <= 1 && b - a <= 1; };
    if (animatedFirst_ != -1 && near(first, animatedFirst_) && near(last, animatedLast_)) {
        if (first > animatedFirst_) removeLines(animatedFirst_, first - 1);
        if (last < animatedLast_) removeLines(last + 1, animatedLast_);
        if (first < animatedFirst_) addLines(first, animatedFirst_ - 1);
        if (last > animatedLast_) addLines(animatedLast_ + 1, last);
        animatedFirst_ = first;
        animatedLast_ = last;
        return;
    }
    animationTable_->stop();
    animationTable_->removeAll();
    addLines(first, last);
    animatedFirst_ = first;
    animatedLast_ = last;
    animationTable_->start();
}

vqString CListEditor::valuesText(int line, int pad)
{
    std::string out;
    // Loading a line outside the program would report an error to the user.
    if (line < 1 || line > program_->NumLines() || (program_->Info(line) & kNotSent)) return vqString();
    vqLine& l = (*program_)[line];
    for (int k = 1; k <= l.numOperands(); ++k) {
        if (k > 1) out += '/';
        vqValue value;
        if (l.animatable(k) && animationTable_->valuesValid && animationTable_->readValue(l.op(k, 0), value)) {
            long v = 0;
            unsigned int second = 0;
            value.getTrue(v, second);
            if (second != 0) out += "f ";
            char digits[24];
            // Hexadecimal shows the low 16 bits, so -1 appears as FFFF rather than with the full
            // width of a long.
            if (hexAnimation_) std::snprintf(digits, sizeof digits, "%X", unsigned(v) & 0xFFFFu);
            else std::snprintf(digits, sizeof digits, "%ld", v);
            out += digits;
        } else {
            out += "* ";
        }
    }
    if (pad && out.size() < size_t(kValuesWidth)) out.append(size_t(kValuesWidth) - out.size(), ' ');
    return vqString(out.c_str());
}

vqString CListEditor::linePrefix(int line) const { return linePrefix(line, program_->mapLine(line)); }

vqString CListEditor::linePrefix(int line, int controllerNumber) const
{
    const long info = program_->Info(line);
    std::string out;
    if (info & kNotSent) {
        out = "----";
    } else {
        char number[16];
        std::snprintf(number, sizeof number, "%4d", controllerNumber);
        out = number;
    }
    out += (info & (kCompiled | kUnresolvedSymbol)) ? ' ' : '?';
    out += ' ';
    return vqString(out.c_str());
}

void CListEditor::showMessage(long number, int beep) { showStatusText(vqStatus(number), beep); }

void CListEditor::showStatusText(const vqStatus& status, int beep)
{
    if (beep) host_.beep();
    host_.showStatus(status);
}
