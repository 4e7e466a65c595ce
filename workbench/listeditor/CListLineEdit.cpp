/*
 * Edits one program line in a byte buffer of its own and hands it to the model when the line is
 * left. load() fills the buffer, typing and deleting change it and set the modified flag, and
 * commitLine() submits it. Since load() discards whatever the buffer holds, callers commit first
 * and move on only if commitLine() returns false. Caret columns are byte offsets, not characters.
 * Most operations return a Result, by which the view chooses what to repaint or scroll.
 */
#include "workbench/listeditor/CListLineEdit.h"

#include "model/program/vqLine.h"
#include "model/program/vqLineArray.h"
#include "workbench/listeditor/CListEditor.h"

namespace {
bool isLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }
}  // namespace

// The second byte of a two-byte character may look like a first byte, so the text is walked from
// its start. With one single byte, one two-byte character and one single byte, columns 0, 1, 3 and
// 4 are boundaries and 2 is not. A column past the end is not a boundary either.
bool CListLineEdit::isBoundary(const std::string& text, int column)
{
    if (column <= 0) return true;
    int i = 0;
    while (i < column && i < int(text.size())) i += isLeadByte(static_cast<unsigned char>(text[i])) ? 2 : 1;
    return i == column;
}

void CListLineEdit::load(int line)
{
    vqLineArray& program = editor_.getLineArray();
    currentLine_ = line;
    buffer_.clear();
    if (line >= 1 && line <= program.NumLines()) {
        vqString text;
        program[line].text(text, editor_.showSymbols(), 1, 0);
        buffer_ = static_cast<const char*>(text);
    }
    modified_ = false;
    // The caret keeps its column if the new line is long enough. The step back that follows ends
    // at the latest at column 0, which counts as a boundary.
    if (caretColumn_ > int(buffer_.size())) caretColumn_ = int(buffer_.size());
    while (!isBoundary(buffer_, caretColumn_)) --caretColumn_;
}

bool CListLineEdit::commitLine()
{
    // With nothing to submit the caller may leave the line. Until the view has had the focus once,
    // nothing is submitted at all.
    if (editor_.animating() || !editor_.focusSeen() || !modified_) return false;
    vqLineArray& program = editor_.getLineArray();
    vqString text(buffer_.c_str());
    vqStatus s = program.replaceLine(text, currentLine_, vqLineArray::alwaysFALSE);
    // Kept so that closeLine() can show the same status in its box.
    lastRefusal_ = s;
    if (s.code() == kRefusedInRun) {
        // Dropped: the next move reloads the line from the program.
        modified_ = false;
        editor_.showMessage(kRefusedInRun, 1);
        return true;
    }
    if (s) {
        modified_ = false;
        return false;
    }
    editor_.showStatusText(s, 1);
    // When this is the only error the line counts as submitted: the user is told and may move on.
    if (s.numErrors() == 1 && s.code() == kCommentCut) {
        modified_ = false;
        return false;
    }
    // Online, or when set to behave so, the faulty line is held. modified_ stays set, so the next
    // attempt to leave submits it again.
    if (program.connected() || editor_.behaveOnline()) return true;
    // Offline the model stored the line with its error; its margin shows it.
    modified_ = false;
    return false;
}

bool CListLineEdit::closeLine()
{
    if (!commitLine()) return false;
    editor_.showBox(lastRefusal_);
    return true;
}

// Animation is tested first, so that no password is asked for an edit that would be refused
// anyway.
bool CListLineEdit::mayEdit() { return !editor_.animating() && editor_.mayChangeProgram(); }

bool CListLineEdit::insertEmptyLine(int at)
{
    vqString empty;
    vqStatus s = editor_.getLineArray().insert(empty, at);
    if (!s) {
        // The program is full (or the place is wrong): the caret stays where it was.
        editor_.showStatusText(s, 1);
        return false;
    }
    currentLine_ = at;
    buffer_.clear();
    modified_ = false;
    caretColumn_ = 0;
    return true;
}

CListLineEdit::Result CListLineEdit::typeChar(unsigned char c)
{
    if (!typable(c)) return Result::None;
    editor_.clearSelection();
    if (!mayEdit()) return Result::None;
    // Set before Enter is handled as well, so Enter submits the line even if nothing was typed in
    // it.
    modified_ = true;
    if (c == '\r') {
        if (commitLine()) return Result::Stayed;
        return insertEmptyLine(currentLine_ + 1) ? Result::LineOpened : Result::Refused;
    }
    if (int(buffer_.size()) == kTypingLimit) {
        editor_.beep();
        return Result::Refused;
    }
    buffer_.insert(size_t(caretColumn_), 1, char(c));
    ++caretColumn_;
    return Result::LineChanged;
}

void CListLineEdit::insertText(const char* text)
{
    const std::string t = text ? text : "";
    buffer_.insert(size_t(caretColumn_), t);
    caretColumn_ += int(t.size());
    modified_ = true;
}

CListLineEdit::Result CListLineEdit::backspace()
{
    if (!mayEdit()) return Result::None;
    Result r = Result::None;
    if (caretColumn_ > 0) {
        const int to = caretColumn_;
        caretLeft();
        buffer_.erase(size_t(caretColumn_), size_t(to - caretColumn_));
        modified_ = true;
        r = Result::LineChanged;
    } else if (buffer_.empty() && currentLine_ > 1) {
        vqStatus s = editor_.getLineArray().deleteLine(currentLine_);
        if (!s) {
            editor_.showStatusText(s, 1);
            r = Result::Refused;
        } else {
            load(currentLine_ - 1);
            caretEnd();
            r = Result::LineDeleted;
        }
    }
    editor_.clearSelection();
    return r;
}

// Deletes the selected lines if there are any, else the character at the caret, else the empty
// current line.
CListLineEdit::Result CListLineEdit::deleteKey()
{
    if (!mayEdit()) return Result::None;
    vqLineArray& program = editor_.getLineArray();
    if (editor_.selectionActive()) {
        if (editor_.controllerRunning()) {
            editor_.showMessage(kMarkedLinesInRun, 1);
            editor_.resetSelection();
            return Result::Refused;
        }
        const int first = editor_.selectionFirst();
        editor_.deleteSelectedLines(first, editor_.selectionLast());
        load(first > program.NumLines() ? program.NumLines() : first);
        caretColumn_ = 0;
        return Result::LineDeleted;
    }
    if (caretColumn_ < int(buffer_.size())) {
        const int from = caretColumn_;
        caretRight();
        buffer_.erase(size_t(from), size_t(caretColumn_ - from));
        caretColumn_ = from;
        modified_ = true;
        return Result::LineChanged;
    }
    // Lines are never joined: only an empty line that is not the last goes.
    if (caretColumn_ == 0 && buffer_.empty() && currentLine_ < program.NumLines()) {
        vqStatus s = program.deleteLine(currentLine_);
        if (!s) {
            editor_.showStatusText(s, 1);
            return Result::Refused;
        }
        // The following line has moved up to this number, so the same number is loaded again.
        load(currentLine_);
        return Result::LineDeleted;
    }
    return Result::None;
}

CListLineEdit::Result CListLineEdit::insertLine()
{
    if (!mayEdit()) return Result::None;
    // Submitted first, because opening the empty line clears the buffer; the old line then moves
    // down by one.
    if (commitLine()) return Result::Stayed;
    if (!insertEmptyLine(currentLine_)) return Result::Refused;
    editor_.clearSelection();
    return Result::LineOpened;
}

void CListLineEdit::caretLeft()
{
    if (caretColumn_ <= 0) return;
    --caretColumn_;
    while (!isBoundary(buffer_, caretColumn_)) --caretColumn_;
}

void CListLineEdit::caretRight()
{
    if (caretColumn_ >= int(buffer_.size())) return;
    caretColumn_ += isLeadByte(static_cast<unsigned char>(buffer_[size_t(caretColumn_)])) ? 2 : 1;
    // Clips the step when the buffer ends in a first byte without its second.
    if (caretColumn_ > int(buffer_.size())) caretColumn_ = int(buffer_.size());
}

void CListLineEdit::setCaretColumn(int column)
{
    if (column < 0) column = 0;
    if (column > int(buffer_.size())) column = int(buffer_.size());
    while (!isBoundary(buffer_, column)) --column;
    caretColumn_ = column;
}
