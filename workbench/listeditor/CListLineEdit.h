// CListLineEdit: the instruction-list view's current line: the edit buffer in code page 936,
// its caret column, and the rules that submit it to the program, open and delete lines, and
// refuse typing. It draws nothing; each operation says what the view has to move or repaint.
#pragma once

#include <string>

#include "common/vqStatus.h"

class CListEditor;

class CListLineEdit {
public:
    // Typing stops at a buffer of exactly this many bytes (a longer loaded line still takes it).
    static constexpr int kTypingLimit = 150;
    static constexpr long kRefusedInRun = 3010;
    static constexpr long kCommentCut = 5060;
    static constexpr long kMarkedLinesInRun = 5158;

    enum class Result {
        None,         // nothing changed
        Refused,      // refused, the user was told
        LineChanged,  // the buffer changed: repaint the caret's row
        Stayed,       // the current line could not be left
        LineOpened,   // an empty line was inserted and is current
        LineDeleted,  // a line went; the current line may have moved
    };

    explicit CListLineEdit(CListEditor& editor) : editor_(editor) {}

    // The buffer from program line `line` (with its comment), unmodified.
    void load(int line);
    // True when the caret must stay on the current line.
    bool commitLine();
    // Before the view goes: submits the line and, when it could not be stored, says so in a
    // message box, since the status bar may go with the window. True when the edit was lost.
    bool closeLine();

    // A typed character (WM_CHAR): Enter submits and opens a new line below. Other control
    // characters, DEL among them, are no text.
    static bool typable(unsigned char c) { return c == '\r' || (c >= 0x20 && c != 0x7F); }
    Result typeChar(unsigned char c);
    // Text at the caret, past the typing limit too (the insert-instruction commands).
    void insertText(const char* text);
    Result backspace();
    Result deleteKey();
    // An empty line at the current line's place, made current.
    Result insertLine();

    // Caret moves within the buffer, never into a double-byte character.
    void caretLeft();
    void caretRight();
    void caretHome() { caretColumn_ = 0; }
    void caretEnd() { caretColumn_ = int(buffer_.size()); }
    void setCaretColumn(int column);

    int currentLine() const { return currentLine_; }
    const std::string& buffer() const { return buffer_; }
    int caretColumn() const { return caretColumn_; }
    bool modified() const { return modified_; }
    void setModified(bool on) { modified_ = on; }

    // Where the caret stands: the start of a double-byte character or of a single byte.
    static bool isBoundary(const std::string& text, int column);

private:
    bool mayEdit();
    bool insertEmptyLine(int at);

    CListEditor& editor_;
    vqStatus lastRefusal_;
    int currentLine_ = 1;
    std::string buffer_;
    int caretColumn_ = 0;
    bool modified_ = false;
};
