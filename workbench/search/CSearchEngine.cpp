/*
 * Steps through the lines of a program to find an operand, a text or a comment, and rewrites the
 * match it stands on. The position lives in the shared criteria: initRange sets the bounds and the
 * start, a find moves currentLine and operandIndex or textPosition, and a replace reads them back,
 * so it needs a successful find before it. The text and comment replacements also edit the copy of
 * the line that the find left in the criteria. A failed find leaves currentLine where it was, and
 * replaceAll alternates the two until a status fails.
 */
#include "workbench/search/CSearchEngine.h"

#include <cctype>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

#include "model/ladder/vqRungArray.h"
#include "model/ladder/vqRungBuilder.h"
#include "model/program/vqLine.h"
#include "model/program/vqLineArray.h"
#include "model/program/vqLineInfo.h"

namespace {

constexpr long kNotFound = 2755;
constexpr long kRunning = 2765;
constexpr long kInternal = 2757;
constexpr long kUnresolved = 5042;
// Written to textPosition after a replacement close to the end of a line; a line of up to 127
// characters then counts as finished and the next find goes on below it.
constexpr long kAtEnd = 127;

constexpr unsigned long kLabel = 0x0D00;
constexpr unsigned long kJump = 0x2A00;
constexpr unsigned long kJumpIf = 0x2B00;
constexpr unsigned long kJumpIfNot = 0x2C00;
constexpr unsigned long kSubroutine = 0x0C00;
constexpr unsigned long kCall = 0x2E00;
constexpr unsigned long kLoad = 0x0100;

unsigned long codeOf(vqLine& line) { return line.lineOperator() & 0xFFFF; }

bool hasComment(vqLineArray& program, long i)
{
    return (static_cast<uint32_t>(program.Info(int(i))) & vqInfo::kComment) != 0;
}

bool isLabelOrCall(unsigned long code)
{
    return code == kLabel || code == kJump || code == kJumpIf || code == kJumpIfNot || code == kSubroutine ||
           code == kCall;
}

}  // namespace

CSearchEngine::CSearchEngine(vqLineArray* program, vqPLCObjectList* objects, CSearchCriteria* criteria, int mode)
    : objects_(objects), program_(program), builder_(program->getRB()), criteria_(criteria), mode_(mode)
{}

bool CSearchEngine::firstNumber(const char* text, long& number)
{
    // Reads no further than the text's end, whatever the text holds.
    const char* p = text;
    while (*p && !std::isdigit(static_cast<unsigned char>(*p))) ++p;
    if (!*p) return false;
    long value = 0;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
        const int digit = *p - '0';
        // Tests before multiplying, since signed overflow is undefined. With a 32-bit long,
        // 214748364 followed by 7 still fits (2147483647); followed by 8 the limit drops to
        // 214748363 and the text is refused. A refusal leaves number untouched.
        if (value > (LONG_MAX - digit) / 10) return false;
        value = value * 10 + digit;
    }
    number = value;
    return true;
}

int CSearchEngine::userRungOf(int line) { return builder_->mapToUser(program_->getRA()->mapLineToRung(line)); }

void CSearchEngine::mapRegion()
{
    CSearchCriteria& c = *criteria_;
    // Both rungs must be marked for a region; otherwise both lines become -1, which initRange
    // takes as unmarked because it asks for lines above 0.
    if (c.regionFirstRung >= 0 && c.regionLastRung >= 0) {
        c.regionFirstLine = builder_->hLine(int(c.regionFirstRung));
        c.regionLastLine = builder_->eLine(int(c.regionLastRung));
    } else {
        c.regionFirstLine = c.regionLastLine = -1;
    }
    c.currentLine = builder_->hLine(int(c.cursorRung));
}

void CSearchEngine::initRange()
{
    CSearchCriteria& c = *criteria_;
    if (mode_ == LadderView) mapRegion();
    const long last = program_->NumLines();
    if (c.inRegion) {
        if (c.regionFirstLine > 0 && c.regionLastLine > 0) {
            c.startLine = c.regionFirstLine;
            c.endLine = c.regionLastLine;
        } else {
            // Nothing marked: only the last line is searched.
            c.startLine = c.endLine = last;
        }
        // The cursor narrows the region only when it lies inside it: marks 1 to 5 with the cursor
        // on 4 give 4 to 5, marks 3 to 5 with the cursor on 6 stay 3 to 5.
        if (c.fromCursor && c.currentLine > c.startLine && c.currentLine < c.endLine) c.startLine = c.currentLine;
    } else {
        c.startLine = 1;
        c.endLine = last;
        if (c.fromCursor) c.startLine = c.currentLine;
    }
    c.currentLine = c.startLine;
    // 0 means that no operand has been tried yet; findNextOperand turns it into 1, so the start
    // line itself is searched.
    c.operandIndex = 0;
    c.textPosition = 0;
}

// Tries the operands of one line from operandIndex onwards and writes the index back only on a
// match. Indexes 1 to 3 are operands, 4 to 6 the second parts of operands 1 to 3; 7, which
// findNextOperand uses for a finished line, is rejected at once.
bool CSearchEngine::matchOperand(int lineNumber)
{
    CSearchCriteria& c = *criteria_;
    long i = c.operandIndex;
    if (i < 1 || i > 6 || lineNumber < 1 || lineNumber > c.endLine || lineNumber > program_->NumLines()) return false;
    vqLine& line = (*program_)[lineNumber];
    const int n = line.numOperands();
    if (n == 0 || i > n + 3) return false;
    const unsigned long code = codeOf(line);
    // With n above 3 the step at the bottom could go round 2, 3, 4 and back to 2, so the number of
    // turns is bounded.
    for (int guard = 0; guard < 16; ++guard) {
        vqString op(line.op(static_cast<unsigned long>(i), 0));
        // The stored operand is the bare number, so the prefix is put back before comparing. A
        // definition also gets its colon: %L5 matches the jumps to label 5, and %L5: the
        // definition alone.
        if (code == kLabel || code == kJump || code == kJumpIf || code == kJumpIfNot) {
            vqString s("%L");
            s += op;
            if (code == kLabel) s += ":";
            op = s;
        } else if (code == kSubroutine || code == kCall) {
            vqString s("SR");
            s += op;
            if (code == kSubroutine) s += ":";
            op = s;
        }
        const bool named = op.length() != 0 && (op == c.findAddress || op == c.findSymbol);
        // The ladder view draws LD 1 as a plain link, not as an operand.
        const bool loadOfOne = mode_ == LadderView && code == kLoad && op == "1";
        if (named && !loadOfOne) {
            c.operandIndex = i;
            return true;
        }
        if (!named && op.isHexDigit(1)) {
            if (op == c.findText) {
                c.operandIndex = i;
                return true;
            }
        } else if (!named && i >= 1 && i <= 3 && line.opType(int(i)) == 5) {
            // An operand of type 5 has a second part three indexes on: for operand 2 it is fetched
            // from index 5.
            vqString second(line.op(static_cast<unsigned long>(i + 3), 0));
            if (second.length() != 0 && (second == c.findAddress || second == c.findSymbol)) {
                c.operandIndex = i + 3;
                return true;
            }
        }
        i = (i == 4 || i == 5) ? i - 2 : i + 1;
        if (i > n) return false;
    }
    return false;
}

vqStatus CSearchEngine::findNextOperand()
{
    CSearchCriteria& c = *criteria_;
    int lineNumber = int(c.currentLine);
    long& i = c.operandIndex;
    // Steps off the last match before testing, so a repeated call does not return it again. With
    // type 5 operands the order is 1, 4, 2, 5, 3, 6; without them 1, 2, 3. Index 7 then makes
    // matchOperand give up on the line.
    if (i == 0) {
        i = 1;
    } else if (i == 1 || i == 2) {
        i = lineNumber >= 1 && lineNumber <= program_->NumLines() && (*program_)[lineNumber].opType(int(i)) == 5
                ? i + 3
                : i + 1;
    } else if (i == 3) {
        i = lineNumber >= 1 && lineNumber <= program_->NumLines() && (*program_)[lineNumber].opType(3) == 5 ? 6 : 7;
    } else if (i == 4 || i == 5) {
        i -= 2;
    } else {
        ++i;
    }
    while (!matchOperand(lineNumber)) {
        lineNumber = program_->getNextInstruction(lineNumber);
        if (lineNumber == -1 || lineNumber > c.endLine) return vqStatus(kNotFound);
        i = 1;
    }
    c.currentLine = lineNumber;
    if (mode_ == LadderView) c.cursorRung = userRungOf(lineNumber);
    return vqStatus();
}

void CSearchEngine::renderLine(int i)
{
    CSearchCriteria& c = *criteria_;
    (*program_)[i].text(c.lineText, criteria_->textSymbols, 1, 0);
    c.lineText.compress(c.lineTextCompressed);
}

vqStatus CSearchEngine::findNextText()
{
    CSearchCriteria& c = *criteria_;
    const long last = std::min<long>(c.endLine, program_->NumLines());
    long lineNumber = c.currentLine;
    if (lineNumber >= 1 && lineNumber <= last) {
        renderLine(int(lineNumber));
        // The search starts at textPosition itself, so a caller that wants the next match has to
        // move it on first, as replaceCurrentText does. A position at or past the end passes on to
        // the next line.
        if (c.textPosition < c.lineTextCompressed.length()) {
            const int at = c.lineTextCompressed.findString(c.findTextCompressed, int(c.textPosition));
            if (at != -1) {
                c.textPosition = at;
                return vqStatus();
            }
        }
    }
    for (++lineNumber; lineNumber <= last; ++lineNumber) {
        if (lineNumber < 1) continue;
        renderLine(int(lineNumber));
        const int at = c.lineTextCompressed.findString(c.findTextCompressed, 0);
        if (at != -1) {
            c.textPosition = at;
            c.currentLine = lineNumber;
            return vqStatus();
        }
    }
    return vqStatus(kNotFound);
}

vqStatus CSearchEngine::findNextComment()
{
    CSearchCriteria& c = *criteria_;
    const long last = std::min<long>(c.endLine, program_->NumLines());
    long lineNumber = c.currentLine;
    const int findLength = c.findText.length();
    if (lineNumber >= 1 && lineNumber <= last && hasComment(*program_, lineNumber)) {
        c.comment = vqString((*program_)[int(lineNumber)].comment());
        // The rest of the comment must have room for the text: at position 2 of ABAB, AB still
        // fits (2 + 2 = 4), at position 3 it does not and the next line is tried.
        if (c.textPosition + findLength <= c.comment.length()) {
            const int at = c.comment.findString(c.findText, int(c.textPosition));
            if (at != -1) {
                c.textPosition = at;
                c.cursorRung = userRungOf(int(lineNumber));
                return vqStatus();
            }
        }
    }
    for (++lineNumber; lineNumber <= last; ++lineNumber) {
        if (lineNumber < 1 || !hasComment(*program_, lineNumber)) continue;
        c.comment = vqString((*program_)[int(lineNumber)].comment());
        const int at = c.comment.findString(c.findText, 0);
        if (at != -1) {
            c.textPosition = at;
            c.currentLine = lineNumber;
            c.cursorRung = userRungOf(int(lineNumber));
            return vqStatus();
        }
    }
    return vqStatus(kNotFound);
}

bool CSearchEngine::refuseWhileRunning(vqStatus& st)
{
    if (!program_->plcRunning()) return false;
    st = vqStatus(kRunning);
    st.show(0);
    return true;
}

vqStatus CSearchEngine::replaceCurrentOperand()
{
    vqStatus st;
    if (refuseWhileRunning(st)) return st;
    CSearchCriteria& c = *criteria_;
    const int lineNumber = int(c.currentLine);
    if (lineNumber < 1 || lineNumber > program_->NumLines()) return vqStatus(kNotFound);
    vqString replacement(c.replaceText);
    if (isLabelOrCall(codeOf((*program_)[lineNumber]))) {
        long number = 0;
        // A label, jump or call takes the number alone ("%L12" stores 12).
        if (firstNumber(c.replaceText.charText(), number)) replacement = vqString(std::to_string(number).c_str());
    }
    unsigned char changed = 0;
    st = program_->replaceOp(lineNumber, int(c.operandIndex), replacement, 0, 0, changed);
    if (changed) ++replacementCount;
    // Without a connection an unresolved operand is accepted: the status is flushed and replaced
    // by an empty one, so replaceAll goes on. While connected the same code is shown and ends it.
    if (!st && st.code() == kUnresolved && !program_->connected()) {
        st.flush();
        st = vqStatus();
    } else if (!st) {
        st.show(0);
    }
    return st;
}

vqStatus CSearchEngine::replaceCurrentText()
{
    vqStatus st;
    if (refuseWhileRunning(st)) return st;
    CSearchCriteria& c = *criteria_;
    const int lineNumber = int(c.currentLine);
    if (lineNumber < 1 || lineNumber > program_->NumLines()) return vqStatus(kNotFound);
    const long oldLength = c.lineTextCompressed.length();
    vqString changed(c.lineTextCompressed);
    changed.replace(c.findTextCompressed.charText(), c.replaceText.charText(), int(c.textPosition));
    unsigned char commentCut = 0;
    st = program_->replaceLine(changed, lineNumber, commentCut);
    if (!st && st.code() == kUnresolved && !program_->connected()) {
        st.flush();
        st = vqStatus();
    }
    if (st) {
        ++replacementCount;
        // Moves past the inserted text so it is not searched again: in ST %Q0.1 (length 8) a match
        // at 3 replaced by five characters gives 8, the end of the line. From the last two
        // characters on, the position jumps to kAtEnd.
        c.textPosition = c.textPosition < oldLength - 2 ? c.textPosition + c.replaceText.length() : kAtEnd;
        renderLine(lineNumber);
        return st;
    }
    st.show(0);
    // The line goes back to the text it had.
    vqString before(c.lineText);
    unsigned char cut = 0;
    // lineText still holds the line as the search rendered it, since renderLine runs only after
    // success. The result of this call is dropped; the caller gets the status that was shown.
    program_->replaceLine(before, lineNumber, cut);
    return st;
}

vqStatus CSearchEngine::replaceCurrentComment()
{
    vqStatus st;
    if (refuseWhileRunning(st)) return st;
    CSearchCriteria& c = *criteria_;
    const int lineNumber = int(c.currentLine);
    if (lineNumber < 1 || lineNumber > program_->NumLines()) return vqStatus(kNotFound);
    const long oldLength = c.comment.length();
    vqString changed(c.comment);
    // The comment keeps its blanks as typed: only the found text changes.
    changed.replace(c.findText.charText(), c.replaceText.charText(), int(c.textPosition));
    st = program_->replaceComment(lineNumber, changed);
    if (st) {
        ++replacementCount;
        c.comment = changed;
        c.textPosition = c.textPosition < oldLength - 2 ? c.textPosition + c.replaceText.length() : kAtEnd;
        return st;
    }
    st.show(0);
    return st;
}

vqStatus CSearchEngine::replaceAll()
{
    vqStatus st;
    // A match must be current on entry, as each turn replaces before it searches. The normal end
    // is the 2755 of the find, which is returned without being shown.
    while (st) {
        switch (criteria_->kind) {
        case CSearchCriteria::Operand:
            st = replaceCurrentOperand();
            if (st) st = findNextOperand();
            break;
        case CSearchCriteria::Text:
            st = replaceCurrentText();
            if (st) st = findNextText();
            break;
        case CSearchCriteria::Comment:
            st = replaceCurrentComment();
            if (st) st = findNextComment();
            break;
        default: st.log(kInternal); return st;
        }
    }
    return st;
}
