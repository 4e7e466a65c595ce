#pragma once
// vqLineArray: the program of one application, an ordered list of instruction-list lines
// numbered from 1 in a line store. Every change goes through it, and with each change it keeps
// in step the rung index and the rung builder's user rungs, the label tables, and, while the
// program is connected, the program the controller holds, which receives each changed line at
// once. It also holds the error log that the checker and the import fill.

#include <iosfwd>
#include <memory>

#include "common/vqStatus.h"
#include "common/vqString.h"
#include "model/ladder/vqLadderGrid.h"
#include "model/program/vqFastLA.h"

class vqApplication;
class vqClipBoard;
class vqDataFile;
class vqLine;
class vqLineBuilder;
class vqPLCObjectList;
class vqPlc;
class vqPrintManager;
class vqRungArray;
class vqRungBuilder;
class vqTableList;

class vqLineArray {
public:
    static constexpr int kMaxLines = 8998;
    static constexpr int kMaxLoggedErrors = 50;
    static constexpr int kStoreSlots = 500;
    static constexpr int kStoreNameTries = 50;

    // The application's object list is given with it (the application owns both).
    vqLineArray(vqApplication* app, vqPlc* plc, vqTableList* tables, vqClipBoard* clipboard, vqPLCObjectList* objects);
    ~vqLineArray();
    vqLineArray(const vqLineArray&) = delete;
    vqLineArray& operator=(const vqLineArray&) = delete;

    // Loads line i into the current line; line 0 logs and shows 5020.
    vqLine& operator[](int i);
    int NumLines() const { return numLines; }
    long Info(int i) const;
    long Instruc(int i) const;
    int getNextInstruction(int i) const;
    // Controller line number of line i: the lines before it that are not blank or comments.
    int mapLine(int i) const;
    // The program line that holds controller line k; NumLines() + 1 when there is none.
    int kmbToLine(int k) const;
    int getRungNumber(int i) const;

    vqRungArray* getRA() { return rungArray.get(); }
    vqRungBuilder* getRB() { return rungBuilder.get(); }
    vqPLCObjectList* GetObjList() { return objectList; }
    int Version() const { return int(version); }
    vqString* getLog() { return &errorLog; }
    const vqString& storeFileName() const { return storeName; }

    unsigned char modified() const { return modifiedFlag; }
    void modified(int on) { modifiedFlag = on ? 1 : 0; }
    unsigned char validated() const { return validatedFlag; }
    unsigned char connected() const { return connectedFlag; }
    unsigned char binaryUpToDate() const { return binaryFlag; }
    unsigned char isXRefChanged() const { return xrefFlag; }
    unsigned char isChangedForXref(unsigned char clear);
    // Only with a PLC object to send the changes to.
    void connect() { connectedFlag = plc ? 1 : 0; }
    void disconnect() { connectedFlag = 0; }
    void saveState();
    void restoreState();

    int labelCount(int n, vqRUNGTYPE kind) const;
    int getGrafcetInfo() const;
    unsigned char plcRunning();

    // Editing.
    vqStatus insert(vqString& text, int i);
    void insertLine(int i, vqStatus& status, unsigned char& commentCut);
    vqStatus replaceLine(vqString& text, int i, unsigned char& commentCut);
    vqStatus deleteLine(int i);
    vqStatus removeLines(int a, int b);
    vqStatus replaceOp(int i, int j, vqString& text, unsigned char noCompare, unsigned char checkOnly,
                       unsigned char& replaced);
    vqStatus replaceCompare(int i, vqString& text, unsigned char checkOnly);
    vqStatus replaceOperate(int i, vqString& text, unsigned char checkOnly);
    vqStatus replaceComment(int i, vqString& text);
    vqStatus validateLine(vqString& text);

    // Lines a..b into the undo store, then removed; an emptied program gets a blank line.
    vqStatus deleteLines(int a, int b);
    void disableUndo();
    int undoAction() const { return undoRecord.action; }

    // Block moves through the shared clipboard and the one-step undo (vqLineArrayUndo.cpp).
    // Undo actions: 0 none, 1 cut, 2 paste, 3 typing, 4 delete, 5 blank line inserted.
    vqStatus copy(int a, int b);
    vqStatus cut(int a, int b);
    vqStatus paste(int i, int fromClipboard);
    vqStatus undo(int& line);
    void setUndoTyping(int i);
    void insertBlankLine(int i);

    // The special block: a rung's new lines staged offline, then committed to the controller or
    // withdrawn with the old lines put back.
    void setSpecial(int first, int last, int removeOld);
    vqStatus insertSpecial(vqString& text);
    vqStatus insertSpecialLines();
    void cancelInsertSpecial();
    void removeSpecial();
    int SpecialStart() const { return special.first; }
    int SpecialEnd() const { return special.last; }

    // The program section of the project file (vqLineArrayFile.cpp).
    vqStatus readIn(vqDataFile& file);
    vqStatus writeOut(vqDataFile& file);
    vqStatus mergeComments(vqDataFile& file);

    void clearApplication();
    void setVersion(int v);
    vqStatus buildRungArray() { return vqStatus(); }

    // The program as text (vqLineArrayText.cpp): the plain export of all or some lines, the
    // exchange export into an open stream, the import of a text file compiled line by line, and
    // the printed listing. ("export" and "import" are words of the language.)
    vqStatus exportProgram(vqString& fileName);
    vqStatus exportProgram(vqString& fileName, int first, int last);
    vqStatus exportMZ4mList(std::ofstream& stream);
    vqStatus importProgram();  // the file "list.in"
    vqStatus importProgram(vqString& fileName, int unused);
    vqStatus printList(vqPrintManager& printer, int from, int to, unsigned char symbolic,
                       unsigned char byControllerNumbers, unsigned char withNumbers, unsigned char twoColumns,
                       unsigned char compressed);
    // The ladder print of user rungs from..to (symbols in texts, the full layout with symbols).
    vqStatus printLadder(vqPrintManager& printer, int from, int to, unsigned char symbolic,
                         unsigned char showSymbols);

    // Controller transfer of the program, line by line.
    vqStatus download();
    vqStatus upload();

    // Error log.
    void LAlog(int line, vqStatus& status, unsigned char kind);
    void LAlogClear();
    void setLog(const vqString& text);
    void displayErrorsAsLines(int on) { errorsAsLines = on; }
    int loggedCount() const { return logged; }
    int loggedErrors() const { return loggedErrorCount; }

    unsigned char checkPresenceOfComments() const;

    // The program checker (vqLineArrayCheck.cpp): the whole program into the error log, the
    // validated flag set when it holds no error; and the reversibility of rungs to ladder.
    vqStatus validate(int keepLog);
    void checkReversibilityMultiple(int firstRung, int lastRung, int mode, int specialStart);

    // Where a caller does not need the comment-cut flag.
    static unsigned char alwaysFALSE;

private:
    friend struct vqLineArrayProbe;  // tests reach the private checks and flags
    friend class vqProgramChecker;

    static constexpr int kLabels = 16;
    static constexpr int kSteps = 63;

    vqStatus checkInstForRun(unsigned long code, int i);
    vqStatus insertImportedFullLineComments(vqDataFile& file, long position, int* count, int* at);
    // Removes the special block's lines with connected cleared.
    void dropSpecialLines();
    vqStatus updateLabelCount(unsigned long code, int n, int delta);
    // The count of a label, subroutine or step, null for any other code or number.
    int* labelSlot(unsigned long code, int n);
    [[noreturn]] void dbDie(int code);
    void chooseStoreName();
    void clearLabels();
    // After an edit went into the program.
    void changed();
    // A controller refusal whose outcome there is unknown (link, checksum): the controller
    // may no longer hold this program.
    void controllerFailed(const vqStatus& status);
    bool specialOpen() const { return special.first != -1; }
    static bool isLabelCode(unsigned long code);
    static int labelNumber(const vqLine& line);
    unsigned long infoOf(int i) const { return static_cast<unsigned long>(uint32_t(Info(i))); }
    // Compiles text into the current line and, unless checking only, replaces line i when the
    // compiler found nothing but an unresolved symbol or a cut comment.
    vqStatus compileAndReplace(int i, vqString& text, unsigned char checkOnly, bool (*refuse)(unsigned long code),
                               unsigned char* replaced);

    std::unique_ptr<vqLine> currentLine;
    std::unique_ptr<vqLineBuilder> lineBuilder;
    vqClipBoard* clipboard;
    std::unique_ptr<vqClipBoard> undoStore;
    vqApplication* application;
    vqPLCObjectList* objectList;
    std::unique_ptr<vqRungArray> rungArray;
    vqPlc* plc;
    std::unique_ptr<vqRungBuilder> rungBuilder;
    vqFastLA store;

    unsigned char modifiedFlag = 0;
    unsigned char validatedFlag = 0;
    unsigned char connectedFlag = 0;
    unsigned char binaryFlag = 0;
    unsigned char xrefFlag = 0;
    unsigned char saved[4] = {0, 0, 0, 0};

    int numLines = 0;
    vqString storeName;
    int logged = 0;
    int loggedErrorCount = 0;
    unsigned char logFull = 0;  // closed with its notice
    unsigned version = 2;
    unsigned char recompiling = 0;
    vqString errorLog;
    int errorsAsLines = 1;
    unsigned char specialCheckDone = 0;

    struct UndoRecord {
        int first = 0;
        int count = 0;
        int action = 0;
        int blankAdded = 0;
        int specialOpen = 0;
    } undoRecord;

    int labels[kLabels] = {};
    int subroutines[kLabels] = {};
    int steps[kSteps] = {};

    // Checker state: the POST line was seen (set by the program check).
    int postDefined = 0;

    vqString logWords[5];  // error, execution warning, reversibility warning, rung, line

    struct SpecialBlock {
        int first = -1;
        int last = -1;
        int firstKmb = -1;
        int lastKmb = -1;
        unsigned char modified = 0, binary = 0, validated = 0;
    } special;
};
