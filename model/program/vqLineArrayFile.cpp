// The program section of the project file: one raw record a line (its text with comment and
// the NUL), the end record and the validated flag; and the merge of another project file's
// comments into a program that has none.

#include <cstring>
#include <vector>

#include "common/vqDataFile.h"
#include "model/ladder/vqRungBuilder.h"
#include "model/program/vqILCodes.h"
#include "model/program/vqLine.h"
#include "model/program/vqLineArray.h"
#include "model/program/vqLineBuilder.h"
#include "model/program/vqLineInfo.h"
#include "plc/vqPlc.h"

namespace {

constexpr char kEndRecord[] = "~!@#$%^&*()";
constexpr int kRecordRoom = 255;
constexpr unsigned long kNotController = vqInfo::kNotController;
constexpr unsigned long kFunctionBlockElement = 0x00004000ul;

enum : long { kEndOfFile = 1012, kTooLong = 1013, kNoRoom = 1010 };

// One record as a text: at most 255 bytes in the usual buffer, a longer one read again into a
// buffer of the largest length, so that no record is skipped or cut. A missing record (the end
// of the file) is a failure: every section ends with a record of its own.
vqStatus readText(vqDataFile& file, std::vector<char>& buffer, vqString& text, int& length)
{
    if (buffer.size() < kRecordRoom + 1) buffer.resize(kRecordRoom + 1);
    length = 0;
    vqStatus s = file.read(buffer.data(), length, kRecordRoom);
    if (s.code() == kTooLong && s.numErrors() == 1) {
        // The data file stepped back over the length word.
        try {
            buffer.resize(65536);
        } catch (...) {
            return vqStatus(kNoRoom);
        }
        s = file.read(buffer.data(), length, 65535);
    }
    if (!s) return s;
    if (length == 0 && file.eof()) return vqStatus(kEndOfFile);
    buffer[size_t(length)] = '\0';
    text = vqString(buffer.data());
    return s;
}

}  // namespace

vqStatus vqLineArray::readIn(vqDataFile& file)
{
    const unsigned char wasConnected = connectedFlag;
    connectedFlag = 0;
    clearApplication();
    if (plc) {
        version = plc->ReadAppVers();
        lineBuilder->setVersion(int(version));
    }
    deleteLine(1);

    std::vector<char> buffer;
    vqString text;
    vqStatus s;
    int length = 0;
    // Empty records before the first line are not lines (a blank line's record holds its NUL).
    do {
        s = readText(file, buffer, text, length);
    } while (s && length == 0);
    while (s && std::strcmp(text, kEndRecord) != 0) {
        const int before = numLines;
        vqStatus line = insert(text, numLines + 1);
        // A line that does not compile is kept with its text; one that cannot go in stops the
        // reading, so that nothing after it is taken for the program.
        if (numLines == before) {
            s = line;
            break;
        }
        s = readText(file, buffer, text, length);
    }
    unsigned char checked = 0;
    if (s) {
        s = readText(file, buffer, text, length);
        if (s) checked = std::strcmp(text, "1") == 0 ? 1 : 0;
    }
    if (numLines == 0) {
        vqString empty("");
        insert(empty, 1);
    }
    connectedFlag = wasConnected;
    binaryFlag = 0;
    modifiedFlag = 0;
    validatedFlag = s ? checked : 0;
    disableUndo();
    return s;
}

vqStatus vqLineArray::writeOut(vqDataFile& file)
{
    vqStatus s;
    for (int i = 1; i <= numLines && s; ++i) {
        store.readIn(i);
        vqString text;
        currentLine->text(text, 0, 1, 0);
        s = file.write(const_cast<char*>(static_cast<const char*>(text)), text.length() + 1);
    }
    if (s) s = file.write(const_cast<char*>(kEndRecord), int(sizeof kEndRecord));
    if (s) {
        char flag[2] = {validatedFlag ? '1' : '0', '\0'};
        s = file.write(flag, 2);
    }
    if (s) modifiedFlag = 0;
    return s;
}

// ---- Comments of another project file ----

vqStatus vqLineArray::insertImportedFullLineComments(vqDataFile& file, long position, int* count, int* at)
{
    vqStatus s = file.seekSet(position);
    std::vector<char> buffer;
    vqString text;
    int length = 0;
    for (int k = 0; k < *count && s; ++k) {
        if (!(s = readText(file, buffer, text, length))) break;
        const int before = numLines;
        insert(text, *at);
        if (numLines > before) ++*at;
    }
    *count = 0;
    return s;
}

vqStatus vqLineArray::mergeComments(vqDataFile& file)
{
    constexpr unsigned long kRungStart = 0xC0000000ul;
    constexpr unsigned long kJumpOrEnd = 0xC0000000ul;  // both top bits: jump, return, end
    constexpr unsigned long kPlainComment = vqInfo::kNotController;

    vqLine scratch;
    scratch.setObjList(objectList);
    std::vector<char> buffer;
    vqString text;
    int length = 0;
    vqStatus s;
    // The object list's merge stops before the section's PLC record: that is not a line.
    do {
        s = readText(file, buffer, text, length);
    } while (s && (length == 0 || length == vqPlc::kRecordSize));

    int fileRung = 0;  // rungs of the other file started so far
    int at = 1;        // the program line the next instruction record stands for
    bool headPending = false;
    long runPosition = 0;  // where the pending run of comment and blank records starts
    int runCount = 0;
    const bool hadRungs = rungBuilder->numRungs() > 0;
    while (s && std::strcmp(text, kEndRecord) != 0) {
        const long positionAfter = [&] {
            long p = 0;
            file.getPositionBefore(p, 0);
            return p;
        }();
        lineBuilder->compileLine(&scratch, text);
        const unsigned long info = static_cast<unsigned long>(uint32_t(scratch.getInfo()));
        const unsigned long code = static_cast<unsigned long>(uint32_t(scratch.getInstruc())) & vqCode::kFamilyMask;
        if (info & kPlainComment) {
            // Kept for the next instruction record, which tells where the run belongs.
            if (runCount == 0) runPosition = positionAfter - 2 - length;
            ++runCount;
            s = readText(file, buffer, text, length);
            continue;
        }
        const bool head = code == 0x0C00 || code == 0x0D00 || code == 0x3800 || code == 0x3900;
        const bool starts = ((info & kRungStart) || head) && !(info & kFunctionBlockElement);
        if (starts) {
            if (headPending) {
                headPending = false;
            } else {
                ++fileRung;
                if (hadRungs && fileRung <= rungBuilder->numRungs()) at = rungBuilder->hLine(fileRung - 1);
                else at = numLines + 1;
                headPending = (info & kJumpOrEnd) != kJumpOrEnd;
            }
        } else {
            headPending = false;
        }
        if (runCount > 0) {
            int count = runCount;
            s = insertImportedFullLineComments(file, runPosition, &count, &at);
            runCount = 0;
            // Back past the instruction record, which stands read.
            if (s) s = file.seekSet(positionAfter);
            if (!s) break;
        }
        const bool inProgram = hadRungs && fileRung >= 1 && fileRung <= rungBuilder->numRungs() &&
                               at <= rungBuilder->eLine(fileRung - 1) && at <= numLines;
        if (info & vqInfo::kComment) {
            vqString comment(scratch.comment());
            if (inProgram) {
                replaceComment(at, comment);
                ++at;
            } else {
                insert(comment, at);
                ++at;
            }
        } else if (inProgram) {
            ++at;
        } else if (!hadRungs || fileRung > rungBuilder->numRungs()) {
            vqString empty("");
            insert(empty, numLines + 1);
            at = numLines + 1;
        }
        s = readText(file, buffer, text, length);
    }
    if (runCount > 0 && s) {
        // The end record stands read: the run is read again, then the end record once more.
        long endPosition = 0;
        file.getPositionBefore(endPosition, 0);
        int count = runCount;
        if (at > numLines + 1) at = numLines + 1;
        s = insertImportedFullLineComments(file, runPosition, &count, &at);
        if (s) s = file.seekSet(endPosition);
    }
    return s;
}
