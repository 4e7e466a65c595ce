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
constexpr unsigned long kNotController = 0x00100000ul;  // blank or comment line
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
