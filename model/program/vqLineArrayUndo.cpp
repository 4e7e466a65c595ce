// The line array's block moves: copy, cut and paste through the shared clipboard, the one-step
// undo through the program's undo store, and the special block through which the ladder editor
// replaces one rung. Every line goes in and out through the current line and every change
// through the array's own inserts and removals, so the rung index, the label tables and, while
// connected, the controller stay in step.

#include <cstring>

#include "model/program/vqApplication.h"
#include "model/program/vqLineInfo.h"
#include "model/program/vqClipBoard.h"
#include "model/program/vqILCodes.h"
#include "model/program/vqLine.h"
#include "model/program/vqLineArray.h"
#include "model/program/vqLineBuilder.h"
#include "plc/vqPlc.h"
#include "plc/vqPlcLines.h"

namespace {

constexpr unsigned long kNotController = vqInfo::kNotController;
constexpr unsigned long kStructure = 0x20000000ul;  // subject to the checks while the controller runs

enum : long {
    kPasteFailed = 5120,
    kCutFailed = 5121,
    kNothingToUndo = 5122,
    kRunningNoLadderEdit = 5164,
    kClipboardEmpty = 5405,
    kInternal = 6666,
};

enum UndoAction { kNone = 0, kCut = 1, kPaste = 2, kTyping = 3, kDelete = 4, kBlank = 5 };

// Clears the array's connected flag for a scope (the edits stay in the program only).
class Offline {
public:
    Offline(unsigned char& flag) : flag_(flag), saved_(flag) { flag_ = 0; }
    ~Offline() { flag_ = saved_; }
    Offline(const Offline&) = delete;
    Offline& operator=(const Offline&) = delete;

private:
    unsigned char& flag_;
    unsigned char saved_;
};

}  // namespace

vqStatus vqLineArray::copy(int a, int b)
{
    undoRecord.action = kNone;
    undoRecord.first = a;
    undoRecord.count = b - a + 1;
    if (!clipboard) return vqStatus(kInternal);
    clipboard->flush();
    for (int j = a < 1 ? 1 : a; j <= b && j <= numLines; ++j) {
        store.readIn(j);
        clipboard->add(*currentLine);
    }
    clipboard->setOwner(application);
    return vqStatus();
}

vqStatus vqLineArray::cut(int a, int b)
{
    if (connectedFlag && a >= 1 && a <= numLines && (infoOf(a) & kStructure) && plcRunning()) {
        for (int j = a; j <= b && j <= numLines; ++j) {
            if (!(infoOf(j) & kStructure)) continue;
            vqStatus s = checkInstForRun(static_cast<unsigned long>(uint32_t(Instruc(j))), j);
            if (!s) return s;
        }
    }
    vqStatus s = copy(a, b);
    if (s) s = deleteLines(a, b);
    if (s) undoRecord.action = kCut;
    else s.log(kCutFailed);
    return s;
}

vqStatus vqLineArray::paste(int i, int fromClipboard)
{
    vqClipBoard* source = fromClipboard ? clipboard : undoStore.get();
    if (!source || source->num() == 0) return vqStatus(kClipboardEmpty);
    const int lines = source->num();
    // Lines of another application are compiled again against this one's symbols.
    const bool recompile = fromClipboard && clipboard->getOwner() != application;

    if (connectedFlag) {
        const bool running = plcRunning() != 0;
        for (int k = 0; k < lines; ++k) {
            if (k == 0) source->getFirst(*currentLine);
            else source->getNext(*currentLine);
            store.invalidate();
            currentLine->setObjList(objectList);
            const unsigned long code = currentLine->getInstruc();
            vqStatus s;
            if (running && (currentLine->getInfo() & kStructure)) s = checkInstForRun(code, i + k);
            if (s && isLabelCode(code)) s = updateLabelCount(code, labelNumber(*currentLine), 0);
            if (!s) {
                vqStatus failed(kPasteFailed, 0);
                if (fromClipboard) undoRecord = UndoRecord{i, 0, kPaste, 0, undoRecord.specialOpen};
                else disableUndo();
                return failed;
            }
        }
    }

    vqStatus result;
    int pasted = 0;
    for (int k = 0; k < lines; ++k) {
        if (k == 0) source->getFirst(*currentLine);
        else source->getNext(*currentLine);
        store.invalidate();
        vqStatus s;
        if (recompile) {
            // Written with the symbols of the application that copied it (its addresses when
            // that one is gone), then resolved against this one's.
            vqApplication* owner = clipboard->getOwner();
            currentLine->setObjList(owner ? owner->GetObjList() : nullptr);
            vqString text;
            currentLine->text(text, 1, 1, 0);
            currentLine->setObjList(objectList);
            s = lineBuilder->compileLine(currentLine.get(), text);
        }
        currentLine->setObjList(objectList);
        const int before = numLines;
        insertLine(i + pasted, s, alwaysFALSE);
        // Offline, a duplicate label, subroutine or step goes in and is left to the checker.
        if (numLines == before) {
            result = vqStatus(kPasteFailed, pasted);
            break;
        }
        ++pasted;
    }
    if (fromClipboard) {
        undoRecord.action = kPaste;
        undoRecord.first = i;
        undoRecord.count = pasted;
        undoRecord.blankAdded = 0;
    } else {
        disableUndo();
    }
    return result;
}

vqStatus vqLineArray::undo(int& line)
{
    line = undoRecord.first;
    if (undoRecord.action == kNone) return vqStatus(kNothingToUndo);
    const UndoRecord record = undoRecord;
    vqStatus s;
    if (record.blankAdded && numLines >= 1) s = deleteLine(1);
    if (s) {
        switch (record.action) {
        case kCut:
        case kDelete: s = paste(record.first, 0); break;
        case kPaste:
            if (record.count > 0) s = removeLines(record.first, record.first + record.count - 1);
            break;
        case kTyping:
            s = deleteLine(record.first);
            if (s) {
                if (undoStore->num() == 0) {
                    s = vqStatus(kNothingToUndo);
                    break;
                }
                undoStore->getFirst(*currentLine);
                store.invalidate();
                currentLine->setObjList(objectList);
                const int before = numLines;
                insertLine(record.first, s, alwaysFALSE);
                if (numLines == before && s) s = vqStatus(kNothingToUndo);
            }
            break;
        case kBlank: s = deleteLine(record.first); break;
        default: break;
        }
    }
    // While the special block is open the record stays, for its cancel.
    disableUndo();
    undoRecord.blankAdded = 0;
    if (!s) s.log(kNothingToUndo);
    return s;
}

void vqLineArray::setUndoTyping(int i)
{
    undoRecord.action = kTyping;
    undoRecord.first = i;
    undoRecord.count = 1;
    undoRecord.blankAdded = 0;
}

void vqLineArray::insertBlankLine(int i)
{
    vqString empty("");
    const int before = numLines;
    insert(empty, i);
    if (numLines == before) return;
    undoRecord.action = kBlank;
    undoRecord.first = i;
    undoRecord.count = 1;
    undoRecord.blankAdded = 0;
}

// ---- Special block ----

void vqLineArray::setSpecial(int first, int last, int removeOld)
{
    undoRecord.specialOpen = 0;
    disableUndo();
    special.modified = modifiedFlag;
    special.binary = binaryFlag;
    special.validated = validatedFlag;
    undoRecord.specialOpen = 1;
    special.first = first;
    special.last = first - 1;
    special.firstKmb = mapLine(first);
    special.lastKmb = -1;
    if (first <= last) {
        for (int j = last < numLines ? last : numLines; j >= 1; --j) {
            if (infoOf(j) & kNotController) continue;
            special.lastKmb = mapLine(j);
            break;
        }
    }
    {
        Offline offline(connectedFlag);
        if (first <= last) {
            vqStatus s = deleteLines(first, last);
            if (s && !removeOld) {
                int at = 0;
                undo(at);
                special.last = last;
            }
        }
    }
    LAlogClear();
}

vqStatus vqLineArray::insertSpecial(vqString& text)
{
    if (!specialOpen()) return vqStatus(kInternal);
    Offline offline(connectedFlag);
    const int before = numLines;
    vqStatus s = insert(text, special.last + 1);
    if (numLines > before) ++special.last;
    return s;
}

void vqLineArray::dropSpecialLines()
{
    Offline offline(connectedFlag);
    if (special.last >= special.first) removeLines(special.first, special.last);
    special.last = special.first - 1;
}

void vqLineArray::removeSpecial()
{
    if (!specialOpen()) return;
    dropSpecialLines();
}

void vqLineArray::cancelInsertSpecial()
{
    if (!specialOpen()) return;
    const SpecialBlock saved = special;
    {
        Offline offline(connectedFlag);
        dropSpecialLines();
        int at = 0;
        if (undoRecord.action != 0) undo(at);
    }
    special = SpecialBlock{};
    undoRecord.specialOpen = 0;
    disableUndo();
    modifiedFlag = saved.modified;
    binaryFlag = saved.binary;
    validatedFlag = saved.validated;
}

vqStatus vqLineArray::insertSpecialLines()
{
    if (!specialOpen()) return vqStatus(kInternal);
    if (connectedFlag && plcRunning()) {
        // Nothing reached the controller: the old rung comes back and the block closes.
        cancelInsertSpecial();
        return vqStatus(kRunningNoLadderEdit);
    }
    // A rung that replaced the whole program left behind the blank line of the emptied program.
    if (undoRecord.blankAdded && special.last >= special.first && special.last + 1 <= numLines &&
        uint32_t(Instruc(special.last + 1)) == vqCode::kEmptyLine) {
        Offline offline(connectedFlag);
        if (deleteLine(special.last + 1)) undoRecord.blankAdded = 0;
    }
    auto close = [&] {
        special = SpecialBlock{};
        undoRecord.specialOpen = 0;
        disableUndo();
    };
    if (!connectedFlag) {
        close();
        return vqStatus();
    }

    const int oldCount = special.lastKmb >= special.firstKmb ? special.lastKmb - special.firstKmb + 1 : 0;
    for (int d = 0; d < oldCount; ++d) {
        char removed[plclines::kTextSize] = {};
        vqStatus s = plc->DeleteLine(removed, unsigned(special.firstKmb), sizeof removed);
        if (s) continue;
        controllerFailed(s);
        store.invalidate();
        const int firstKmb = special.firstKmb;
        cancelInsertSpecial();
        // The controller lost d of the old lines: so does the program.
        Offline offline(connectedFlag);
        for (int k = 0; k < d; ++k) {
            const int line = kmbToLine(firstKmb);
            if (line < 1 || line > numLines) break;
            deleteLine(line);
        }
        return s;
    }

    for (int j = special.first; j <= special.last; ++j) {
        if (infoOf(j) & kNotController) continue;
        store.readIn(j);
        vqString text;
        currentLine->text(text, 0, 0, 0);
        vqStatus s = plc->InsertLine(text, unsigned(mapLine(j)));
        if (s) continue;
        controllerFailed(s);
        store.invalidate();
        {
            Offline offline(connectedFlag);
            removeLines(j, special.last);
        }
        // The lines sent before it leave the program and the controller; the old rung returns
        // to both.
        if (j > special.first) removeLines(special.first, j - 1);
        int at = 0;
        undoRecord.specialOpen = 0;
        if (undoRecord.action != 0) undo(at);
        close();
        return s;
    }
    const unsigned char binary = special.binary;
    close();
    binaryFlag = binary;
    return vqStatus();
}
