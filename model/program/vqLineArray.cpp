/*
 * Keeps an instruction-list program as lines numbered from 1 in a file-backed store, and edits,
 * validates, downloads and uploads it. Nearly all work passes through one shared line,
 * currentLine: a compile or a store read fills it and the store writes from it, so its content
 * lasts only until the next such call. While connected, an edit must be accepted by the controller
 * before the store changes; the rungs are refreshed and the change flags set after that. The
 * controller numbers its own lines from 0 and skips those it does not hold, so positions are
 * converted by mapLine and kmbToLine. Counts of labels, subroutines and steps follow the edits so
 * that double declarations can be reported.
 */
#include "model/program/vqLineArray.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "common/vqErrorSystem.h"
#include "common/vqWorkFolder.h"
#include "model/ladder/vqRungArray.h"
#include "model/ladder/vqRungBuilder.h"
#include "model/program/vqClipBoard.h"
#include "model/program/vqILCodes.h"
#include "model/program/vqILMessages.h"
#include "model/program/vqLine.h"
#include "model/program/vqLineBuilder.h"
#include "model/program/vqLineInfo.h"
#include "plc/vqPlc.h"
#include "plc/vqPlcLines.h"

namespace {

// Info bits the line array reads beyond those of vqInfo.
constexpr unsigned long kNotController = vqInfo::kNotController;
constexpr unsigned long kGrafcetLine = 0x00200000ul;
constexpr unsigned long kMcsMcr = 0x00000080ul;
constexpr unsigned long kStructure = 0x20000000ul;  // subject to the checks while the controller runs

// Messages of the line array.
enum : long {
    kProgramFull = 5002,
    kLabelDefined = 5008,
    kSubroutineDefined = 5010,
    kBadPosition = 5020,
    kOnlineNeedsResolved = 5043,
    kMustValidate = 5049,
    kStepDeclared = 5073,
    kRangeHoldsRunLines = 5085,
    kLogWordError = 5086,
    kLogWordExecution = 5087,
    kLogFull = 5089,
    kRunStack = 5111,
    kRunParenthesis = 5112,
    kRunMcs = 5113,
    kRunJump = 5114,
    kRunLabel = 5115,
    kRunEnd = 5116,
    kRunGrafcet = 5117,
    kRunBlock = 5118,
    kStoreDamaged = 5124,
    kRunLdAfterHead = 5190,
    kNoCompareHere = 5219,
    kLogWordReversibility = 5311,
    kLogWordLine = 5339,
    kLogWordRung = 5340,
    kLabelCountNegative = 6014,
    kInternal = 6666,
};

// Results of the controller after which its program is not known to be this one: the link
// failed on the way (the change may or may not have been made), or the application had
// changed behind the client.
bool outcomeUnknown(long code) { return code == 3015 || code == 3016 || code == 3020 || code == 3022; }

// A success passes, and so does a status whose errors are all an unresolved symbol or a cut
// comment; one other error among them is enough to fail. compileAndReplace uses this to decide
// whether a text may still be stored.
bool onlyCutOrUnresolved(const vqStatus& s)
{
    if (s) return true;
    for (int i = 0; i < s.numErrors(); ++i) {
        const int id = s.errorNum(i);
        if (id != vqMsg::kUnresolvedSymbol && id != vqMsg::kCommentCut) return false;
    }
    return true;
}

// The comparison kind sits in the low four bits of the code, so the test holds whatever
// instruction family the upper bits name.
bool isCompare(unsigned long code)
{
    const unsigned long m = code & 0x0F;
    return m >= vqCode::kLess && m <= vqCode::kGreaterEqual;
}

// These two have the signature compileAndReplace expects for its refuse argument; true means the
// compiled line is turned down with kNoCompareHere.
bool refuseCompare(unsigned long code) { return isCompare(code); }
bool refuseNonCompare(unsigned long code) { return !isCompare(code); }

// lstat looks at the entry itself and does not follow links, so a link whose target is gone still
// counts as a taken name.
bool fileExists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

unsigned char vqLineArray::alwaysFALSE = 0;

// The order matters. The store is created on the address of currentLine, so that line comes first,
// and the first insert needs the store, the rung objects and the line builder. That insert also
// marks the program as changed, which is why the flags are set only after it. Without a controller
// the version is 2.
vqLineArray::vqLineArray(vqApplication* app, vqPlc* plc_, vqTableList* tables, vqClipBoard* clip,
                         vqPLCObjectList* objects)
    : clipboard(clip), application(app), objectList(objects), plc(plc_), store(kStoreSlots)
{
    rungArray = std::make_unique<vqRungArray>(this);
    rungBuilder = std::make_unique<vqRungBuilder>(this);
    undoStore = std::make_unique<vqClipBoard>(tables, "undo.dbf");
    if (clipboard) clipboard->setObjList(objectList);
    undoStore->setObjList(objectList);
    currentLine = std::make_unique<vqLine>();
    currentLine->setObjList(objectList);

    chooseStoreName();
    vqString file(storeName);
    file += ".fla";
    if (store.create(currentLine.get(), file) != 0) dbDie(1);

    const long words[5] = {kLogWordError, kLogWordExecution, kLogWordReversibility, kLogWordRung, kLogWordLine};
    for (int k = 0; k < 5; ++k) logWords[k] = vqStatus(words[k]).error(0);

    lineBuilder = std::make_unique<vqLineBuilder>(objectList);
    vqString empty("");
    insert(empty, 1);
    modifiedFlag = 0;
    special = SpecialBlock{};
    xrefFlag = 1;
    binaryFlag = 0;
    clearLabels();

    version = plc ? plc->ReadAppVers() : 2;
    lineBuilder->setVersion(int(version));
    undoRecord = UndoRecord{};
    errorsAsLines = 1;
}

vqLineArray::~vqLineArray()
{
    rungArray.reset();
    currentLine.reset();
    lineBuilder.reset();
    rungBuilder.reset();
    undoStore.reset();
}

// Gives each program in the process its own store name: if la1.fla already exists in the work
// folder, the counter moves on and la2 is tried.
void vqLineArray::chooseStoreName()
{
    // One counter for every program of the process. The store's file goes to the process's
    // own work folder, so that is where a name is taken already.
    static int counter = 0;
    for (int tries = 0; tries < kStoreNameTries; ++tries) {
        ++counter;
        const std::string name = "la" + std::to_string(counter);
        if (!fileExists(vqWorkFolder::file((name + ".fla").c_str()))) {
            storeName = name.c_str();
            return;
        }
    }
    ++counter;
    storeName = ("la" + std::to_string(counter)).c_str();
}

// Ends the program after showing the damage message. The code tells which store operation failed:
// 1 for creating it, 5 for appending a line, 7 for writing one back.
void vqLineArray::dbDie(int code)
{
    vqStatus s(kStoreDamaged, code);
    s.show(vqStatus::all);
    vqErrorSystem::vqFatalError();
}

// ---- Access ----

vqLine& vqLineArray::operator[](int i)
{
    // Position 0 is reported to the user, while other positions out of range pass silently; in
    // both cases the caller gets currentLine as it stands. The reference is always to that one
    // shared line, so two results of this operator cannot be held side by side.
    if (i == 0) {
        vqStatus s(kBadPosition);
        s.show(vqStatus::all);
        return *currentLine;
    }
    if (i >= 1 && i <= numLines) store.readIn(i);
    return *currentLine;
}

// Reads the info word straight from the store and leaves currentLine alone, so it can be called
// while a compiled line is waiting there. Out of range gives 0.
long vqLineArray::Info(int i) const { return i >= 1 && i <= numLines ? store.directInfo(i) : 0; }

// The code comes back as a signed long. Callers that compare it cast through uint32_t first, since
// a code with its top bit set would otherwise be sign-extended where long has 64 bits.
long vqLineArray::Instruc(int i) const { return i >= 1 && i <= numLines ? store.directInstruc(i) : 0; }

// Searches strictly after i, so passing 0 finds the first instruction. Lines with an info word of
// 0 and lines the controller does not hold are passed over; -1 means none is left.
int vqLineArray::getNextInstruction(int i) const
{
    for (int j = std::max(i + 1, 1); j <= numLines; ++j) {
        const unsigned long info = infoOf(j);
        if (info != 0 && !(info & kNotController)) return j;
    }
    return -1;
}

int vqLineArray::mapLine(int i) const
{
    int k = 0;
    for (int j = 1; j < i && j <= numLines; ++j)
        if (!(infoOf(j) & kNotController)) ++k;
    return k;
}

int vqLineArray::kmbToLine(int k) const
{
    int c = 0;
    for (int j = 1; j <= numLines; ++j) {
        if (infoOf(j) & kNotController) continue;
        if (c == k) return j;
        ++c;
    }
    return numLines + 1;
}

int vqLineArray::getRungNumber(int i) const { return rungBuilder->mapToUser(rungArray->mapLineToRung(i)); }

// With clear set, a change is reported once and then forgotten until the next edit; without it the
// flag is only looked at.
unsigned char vqLineArray::isChangedForXref(unsigned char clear)
{
    const unsigned char r = xrefFlag;
    if (clear) xrefFlag = 0;
    return r;
}

// There is one set of saved flags, so a second call before restoreState overwrites the first. The
// slot order must match restoreState.
void vqLineArray::saveState()
{
    saved[0] = modifiedFlag;
    saved[1] = validatedFlag;
    saved[2] = binaryFlag;
    saved[3] = xrefFlag;
}

void vqLineArray::restoreState()
{
    modifiedFlag = saved[0];
    validatedFlag = saved[1];
    binaryFlag = saved[2];
    xrefFlag = saved[3];
}

// Initial and ordinary steps share one table, so either kind gives the same count for a number. A
// number outside its table gives 0, and for a post head n is ignored.
int vqLineArray::labelCount(int n, vqRUNGTYPE kind) const
{
    switch (kind) {
    case vqLabelHead: return n >= 0 && n < kLabels ? labels[n] : 0;
    case vqSubroutineHead: return n >= 0 && n < kLabels ? subroutines[n] : 0;
    case vqInitialStepHead:
    case vqStepHead: return n >= 0 && n < kSteps ? steps[n] : 0;
    case vqPostHead: return postDefined;
    default: return 0;
    }
}

// Counts step numbers in use, not declarations: steps 1, 1 and 4 give 2.
int vqLineArray::getGrafcetInfo() const
{
    int n = 0;
    for (int s : steps)
        if (s > 0) ++n;
    return n;
}

// A missing controller and a failed query both give 0, the same as a stopped controller.
unsigned char vqLineArray::plcRunning()
{
    if (!plc) return 0;
    unsigned char running = 0;
    vqStatus s = plc->IsPlcRunning(running);
    return s ? running : 0;
}

void vqLineArray::clearLabels()
{
    for (int& c : labels) c = 0;
    for (int& c : subroutines) c = 0;
    for (int& c : steps) c = 0;
}

bool vqLineArray::isLabelCode(unsigned long code)
{
    return code == vqCode::kLabel || code == vqCode::kSubroutineLabel || code == vqCode::kGrafcetStep ||
           code == vqCode::kGrafcetInitialStep;
}

// The number is taken from the first operand text with atoi, so the wanted line must be in
// currentLine, or whichever line is passed, before the call.
int vqLineArray::labelNumber(const vqLine& line) { return std::atoi(line.field(1)); }

// Returns null for a code that declares nothing and for a number outside its table, so callers
// test the result before using it.
int* vqLineArray::labelSlot(unsigned long code, int n)
{
    if (code == vqCode::kLabel) return n >= 0 && n < kLabels ? &labels[n] : nullptr;
    if (code == vqCode::kSubroutineLabel) return n >= 0 && n < kLabels ? &subroutines[n] : nullptr;
    if (code == vqCode::kGrafcetStep || code == vqCode::kGrafcetInitialStep)
        return n >= 0 && n < kSteps ? &steps[n] : nullptr;
    return nullptr;
}

// Offline, a second declaration is reported but still counted: label 5 declared twice stands at 2,
// and deleting one brings it back to 1. Connected, the duplicate is refused and the count stays at
// 1, so a caller cannot assume that a failed status left the table unchanged.
vqStatus vqLineArray::updateLabelCount(unsigned long code, int n, int delta)
{
    vqStatus st;
    int* slot = labelSlot(code, n);
    if (!slot) return st;
    if (delta >= 0 && *slot > 0) {
        st.log(code == vqCode::kLabel             ? kLabelDefined
               : code == vqCode::kSubroutineLabel ? kSubroutineDefined
                                                  : kStepDeclared,
               n);
        if (connectedFlag) return st;
    }
    *slot += delta;
    // A count below zero means the table and the program disagree; it is set back to 0 and the
    // message is shown at once.
    if (*slot < 0) {
        *slot = 0;
        st.log(kLabelCountNegative);
        st.show(vqStatus::last);
    }
    return st;
}

// Any edit makes the earlier validation void. binaryFlag survives while connected because the
// controller has already taken the same change; offline, the two programs now differ.
void vqLineArray::changed()
{
    modifiedFlag = 1;
    xrefFlag = 1;
    validatedFlag = 0;
    if (!connectedFlag) binaryFlag = 0;
}

// A plain refusal leaves the controller's program as it was, so binaryFlag stays. Only a result
// that leaves the controller's state in doubt clears it.
void vqLineArray::controllerFailed(const vqStatus& status)
{
    if (outcomeUnknown(status.code())) binaryFlag = 0;
}

// ---- Checks while the controller runs ----

vqStatus vqLineArray::checkInstForRun(unsigned long code, int i)
{
    // Each refused family picks its own message. An id still 0 at the end gives a success status,
    // so an instruction not named here is allowed.
    const unsigned long family = code & vqCode::kFamilyMask;
    const unsigned long modifier = code & 0x1F;
    long id = 0;
    switch (family) {
    case vqCode::kMps:
    case vqCode::kMpp:
    case vqCode::kMrd: id = kRunStack; break;
    case vqCode::kCloseParen: id = kRunParenthesis; break;
    case vqCode::kAnd:
    case vqCode::kOr:
        // For AND and OR only modifiers 16 to 25 are refused, with the parenthesis message; the
        // same instructions with other modifiers pass.
        if (modifier >= 16 && modifier <= 25) id = kRunParenthesis;
        break;
    case vqCode::kMcr:
    case vqCode::kMcs: id = kRunMcs; break;
    case vqCode::kJmp:
    case vqCode::kJmpc:
    case vqCode::kJmpcn:
    case vqCode::kSubroutineCall: id = kRunJump; break;
    case vqCode::kLabel:
    case vqCode::kSubroutineLabel: id = kRunLabel; break;
    case vqCode::kEnd:
    case vqCode::kEndc:
    case vqCode::kEndcn:
    case vqCode::kRet: id = kRunEnd; break;
    case vqCode::kBlk:
    case vqCode::kOutBlk:
    case vqCode::kEndBlk: id = kRunBlock; break;
    case vqCode::kLd:
        // The controller fixes an LD that follows a head line to that head.
        for (int j = i - 1; j >= 1; --j) {
            // Lines the controller does not hold are skipped, so a comment between a label and its
            // LD does not hide the label. The first controller line found decides, and the search
            // ends there.
            if (infoOf(j) & kNotController) continue;
            if (isLabelCode(static_cast<unsigned long>(uint32_t(Instruc(j))))) id = kRunLdAfterHead;
            break;
        }
        break;
    default:
        if (family >= vqCode::kGrafcetPost && family <= vqCode::kGrafcetDeactivate) id = kRunGrafcet;
        break;
    }
    return vqStatus(id);
}

// ---- Editing ----

vqStatus vqLineArray::insert(vqString& text, int i)
{
    // numLines + 1 is allowed and appends. The text is compiled into currentLine, where insertLine
    // picks it up; offline, a text that compiled with errors is still inserted, so unfinished work
    // can be kept.
    if (i < 1 || i > numLines + 1) return vqStatus(kBadPosition);
    vqStatus status = lineBuilder->compileLine(currentLine.get(), text);
    insertLine(i, status, alwaysFALSE);
    return status;
}

// Expects the new line already compiled in currentLine. On each refusal that line matches no
// stored record, so the store is invalidated before returning.
void vqLineArray::insertLine(int i, vqStatus& status, unsigned char& commentCut)
{
    vqLine& line = *currentLine;
    if (numLines >= kMaxLines) {
        status.log(kProgramFull);
        store.invalidate();
        return;
    }
    if (i < 1 || i > numLines + 1) {
        status.log(kBadPosition);
        store.invalidate();
        return;
    }
    const unsigned long info = line.getInfo();
    const unsigned long code = line.getInstruc();
    // A connected program takes only fully compiled lines, because the controller could not hold
    // an unresolved one.
    if (connectedFlag && !(info & vqInfo::kCompiled)) {
        store.invalidate();
        return;
    }
    commentCut = status.code() == vqMsg::kCommentCut ? 1 : 0;
    if (connectedFlag && (info & kStructure) && plcRunning()) {
        status = checkInstForRun(code, i);
        if (!status) {
            store.invalidate();
            return;
        }
    }
    // The controller is asked before the store is touched, so a refusal leaves both programs
    // without the line. mapLine(i) counts only the lines ahead of i, so it is right even though
    // the line is not stored yet.
    if (connectedFlag && !(info & kNotController)) {
        vqString text;
        line.text(text, 0, 0, 0);
        vqStatus s = plc->InsertLine(text, unsigned(mapLine(i)));
        if (!s) {
            controllerFailed(s);
            store.invalidate();
            status = s;
            return;
        }
    }
    if (store.append(i) != 0) dbDie(5);
    ++numLines;
    rungArray->addLine(i);
    rungBuilder->refreshRungs(i);
    // The label number is read from currentLine, so the new line is loaded again after the rung
    // work.
    store.readIn(i);
    if (isLabelCode(code)) status = updateLabelCount(code, labelNumber(line), 1);
    changed();
}

// Works in stages: check the old line, compile the new one, move the label counts, ask the
// controller, then write to the store. The stages before the write can still fail, so the counts
// they changed are put back on the way out.
vqStatus vqLineArray::replaceLine(vqString& text, int i, unsigned char& commentCut)
{
    if (i < 1 || i > numLines) return vqStatus(kBadPosition);
    const unsigned long oldInfo = infoOf(i);
    const unsigned long oldCode = static_cast<unsigned long>(uint32_t(Instruc(i)));
    int runState = -1;  // asked once, when a check needs it
    auto running = [&] {
        if (runState < 0) runState = plcRunning() ? 1 : 0;
        return runState == 1;
    };
    if (connectedFlag && (oldInfo & kStructure) && running()) {
        vqStatus s = checkInstForRun(oldCode, i);
        if (!s) return s;
    }
    const bool oldLabel = isLabelCode(oldCode);
    int oldNumber = 0;
    // The old number has to be read now, since compileLine overwrites currentLine.
    if (oldLabel) {
        store.readIn(i);
        oldNumber = labelNumber(*currentLine);
    }

    vqStatus status = lineBuilder->compileLine(currentLine.get(), text);
    commentCut = status.code() == vqMsg::kCommentCut ? 1 : 0;
    vqLine& line = *currentLine;
    const unsigned long newInfo = line.getInfo();
    const unsigned long newCode = line.getInstruc();
    if (connectedFlag && (newInfo & kStructure) && running()) {
        vqStatus s = checkInstForRun(newCode, i);
        if (!s) {
            store.invalidate();
            return s;
        }
    }

    const bool newLabel = isLabelCode(newCode);
    const int newNumber = newLabel ? labelNumber(line) : 0;
    bool newCounted = false;
    if (newLabel) {
        // The old declaration is uncounted first. Otherwise a line that keeps its label, say 5
        // replaced by 5, would be reported as its own duplicate; this way the count goes 1, 0, 1.
        if (oldLabel) updateLabelCount(oldCode, oldNumber, -1);
        const int* slot = labelSlot(newCode, newNumber);
        const int before = slot ? *slot : 0;
        vqStatus ls = updateLabelCount(newCode, newNumber, 1);
        // Comparing the count with its earlier value shows whether the new label was really
        // counted, which a status alone does not tell. restoreLabels takes back only what was
        // added.
        newCounted = slot && *slot != before;
        if (!ls) {
            if (connectedFlag) {
                store.invalidate();
                // A duplicate is not counted while connected, so only the old label needs to be
                // put back here.
                if (oldLabel)
                    if (int* s = labelSlot(oldCode, oldNumber)) ++*s;
                return ls;
            }
            status = ls;
        }
    } else if (oldLabel) {
        updateLabelCount(oldCode, oldNumber, -1);
    }
    // Puts the tables back as they were before this replacement.
    auto restoreLabels = [&] {
        if (newCounted)
            if (int* s = labelSlot(newCode, newNumber)) --*s;
        if (oldLabel)
            if (int* s = labelSlot(oldCode, oldNumber)) ++*s;
    };

    if (connectedFlag && (newInfo & vqInfo::kCompiled)) {
        vqString plain;
        line.text(plain, 0, 0, 0);
        const bool newController = !(newInfo & kNotController);
        const bool oldController = !(oldInfo & kNotController);
        const unsigned k = unsigned(mapLine(i));
        vqStatus s;
        // Either line may be one the controller does not hold. Both held means modify, only the
        // new one insert, only the old one delete, and neither means no call; a comment replaced
        // by an instruction is therefore an insert. The same k serves all three, as it counts only
        // lines ahead of i.
        if (newController) {
            s = oldController ? plc->ModifyLine(plain, k) : plc->InsertLine(plain, k);
        } else if (oldController) {
            char removed[plclines::kTextSize] = {};
            s = plc->DeleteLine(removed, k, sizeof removed);
        }
        // Whatever the controller refused, it still holds the old line: so does the program.
        if (!s) {
            restoreLabels();
            controllerFailed(s);
            store.invalidate();
            return s;
        }
    }
    // Reached with a text that did not fully compile: nothing was sent, the counts go back, and
    // the compile errors are returned with the reason added.
    if (connectedFlag && !(newInfo & vqInfo::kCompiled)) {
        restoreLabels();
        store.invalidate();
        status.log(kOnlineNeedsResolved);
        return status;
    }

    if (store.writeOut(i, 0) != 0) dbDie(7);
    // The caller's text is rewritten from the compiled line, comment included, so it shows the
    // line as it was stored.
    line.text(text, 0, 1, 0);
    // The store already holds the new line, so the info word of the old one has to be handed over.
    rungArray->replaceLine(i, oldInfo);
    rungBuilder->refreshRungs(i);
    changed();
    return status;
}

// The controller goes first, so a failure there leaves the line, its label count and the rungs as
// they were.
vqStatus vqLineArray::deleteLine(int i)
{
    if (i < 1 || i > numLines) return vqStatus(kBadPosition);
    const unsigned long oldInfo = infoOf(i);
    const unsigned long oldCode = static_cast<unsigned long>(uint32_t(Instruc(i)));
    if (connectedFlag && !(oldInfo & kNotController)) {
        char removed[plclines::kTextSize] = {};
        vqStatus s = plc->DeleteLine(removed, unsigned(mapLine(i)), sizeof removed);
        if (!s) {
            controllerFailed(s);
            store.invalidate();
            return s;
        }
    }
    if (isLabelCode(oldCode)) {
        // The label number can only be read while the record still exists, so the count is updated
        // before the record is deleted.
        store.readIn(i);
        updateLabelCount(oldCode, labelNumber(*currentLine), -1);
    }
    store.deleteRec(i);
    --numLines;
    rungArray->removeLine(i, oldInfo);
    rungBuilder->refreshRungs(i);
    changed();
    return vqStatus();
}

// The whole range is checked before the first deletion, so a line that may not be removed from a
// running controller stops the call with nothing deleted. The controller is asked for its state
// only if the range holds such a line.
vqStatus vqLineArray::removeLines(int a, int b)
{
    if (a < 1 || a > b || b > numLines) return vqStatus(kInternal);
    if (connectedFlag) {
        bool structure = false;
        for (int j = a; j <= b && !structure; ++j) structure = (infoOf(j) & kStructure) != 0;
        if (structure && plcRunning()) {
            for (int j = a; j <= b; ++j) {
                if (!(infoOf(j) & kStructure)) continue;
                if (!checkInstForRun(static_cast<unsigned long>(uint32_t(Instruc(j))), j))
                    return vqStatus(kRangeHoldsRunLines);
            }
        }
    }
    for (int k = a; k <= b; ++k) {
        // The lines below move up after each deletion, so the same position is deleted each time:
        // for 3 to 5, three deletions at 3. If one fails, those before it stay deleted.
        vqStatus s = deleteLine(a);
        if (!s) return s;
    }
    return vqStatus();
}

// Compiles once to judge the text, then replaceLine compiles it again to store it. With checkOnly,
// or with an error other than a cut comment or an unresolved symbol, the program is left alone.
// refuse is asked only when the text got that far, since the code of a badly failed compile means
// nothing.
vqStatus vqLineArray::compileAndReplace(int i, vqString& text, unsigned char checkOnly, bool (*refuse)(unsigned long),
                                        unsigned char* replaced)
{
    vqStatus status = lineBuilder->compileLine(currentLine.get(), text);
    if (refuse && onlyCutOrUnresolved(status) && refuse(currentLine->getInstruc())) status.log(kNoCompareHere);
    if (checkOnly || !onlyCutOrUnresolved(status)) {
        store.invalidate();
        return status;
    }
    if (replaced) *replaced = 1;
    return replaceLine(text, i, alwaysFALSE);
}

vqStatus vqLineArray::replaceOp(int i, int j, vqString& text, unsigned char noCompare, unsigned char checkOnly,
                                unsigned char& replaced)
{
    replaced = 0;
    if (i < 1 || i > numLines) return vqStatus(kBadPosition);
    store.readIn(i);
    vqLine& line = *currentLine;
    vqString newText;
    const unsigned long family = line.getInstruc() & vqCode::kFamilyMask;
    // A Grafcet jump is rebuilt as # followed by the new text, so j plays no part and the old
    // comment is not carried over. For other lines one field is changed and the full text, comment
    // included, is built again.
    if (family == vqCode::kGrafcetJump || family == vqCode::kGrafcetJumpTo) {
        newText = "#";
        newText += text;
    } else {
        line.setField(j, text);
        line.text(newText, 0, 1, 0);
    }
    return compileAndReplace(i, newText, checkOnly, noCompare ? refuseCompare : nullptr, &replaced);
}

// Keeps the first four characters of the old line as the instruction and puts the new comparison
// in brackets behind them. Position 0 stands for no line: the text is tried behind AND and never
// stored.
vqStatus vqLineArray::replaceCompare(int i, vqString& text, unsigned char checkOnly)
{
    vqString newText("AND ");
    if (i != 0) {
        if (i < 1 || i > numLines) return vqStatus(kBadPosition);
        store.readIn(i);
        vqString old;
        currentLine->text(old, 0, 0, 0);
        newText = old;
        newText.subString(0, 4);
    }
    newText += " [";
    newText += text;
    newText += " ]";
    if (i == 0) checkOnly = 1;
    return compileAndReplace(i, newText, checkOnly, refuseNonCompare, nullptr);
}

vqStatus vqLineArray::replaceOperate(int i, vqString& text, unsigned char checkOnly)
{
    // The position matters only if the text is to be stored, so a pure check may pass any i.
    if (!checkOnly && (i < 1 || i > numLines)) return vqStatus(kBadPosition);
    vqString newText(" [");
    newText += text;
    newText += " ]";
    return compileAndReplace(i, newText, checkOnly, nullptr, nullptr);
}

vqStatus vqLineArray::replaceComment(int i, vqString& text)
{
    if (i < 1 || i > numLines) return vqStatus(kBadPosition);
    store.readIn(i);
    vqLine& line = *currentLine;
    // The flag must agree with the comment text before the line is turned back into text and
    // recompiled; an empty text clears it and so removes the comment.
    line.setComment(text);
    if (text.length() > 0) line.setInfo(line.getInfo() | vqInfo::kComment);
    else line.setInfo(line.getInfo() & ~vqInfo::kComment);
    vqString newText;
    line.text(newText, 0, 1, 0);
    return compileAndReplace(i, newText, 0, nullptr, nullptr);
}

// Reports compile errors only. Label counts are not consulted, so a text that declares an existing
// label can still pass here.
vqStatus vqLineArray::validateLine(vqString& text)
{
    vqStatus status = lineBuilder->compileLine(currentLine.get(), text);
    store.invalidate();
    return status;
}

vqStatus vqLineArray::deleteLines(int a, int b)
{
    // The lines are copied in program order before removal, as they cannot be read afterwards. If
    // the removal fails, perhaps halfway, the copies no longer describe one whole step and undo is
    // disabled.
    undoStore->flush();
    for (int j = std::max(a, 1); j <= b && j <= numLines; ++j) {
        store.readIn(j);
        undoStore->add(*currentLine);
    }
    vqStatus s = removeLines(a, b);
    int blankAdded = 0;
    // A program keeps at least one line, so an emptied one gets a blank line, and the undo record
    // notes that it was added.
    if (numLines == 0) {
        vqString empty("");
        insert(empty, 1);
        blankAdded = 1;
    }
    if (s) {
        undoRecord.action = 4;
        undoRecord.first = a;
        undoRecord.count = b - a + 1;
        undoRecord.blankAdded = blankAdded;
    } else {
        disableUndo();
    }
    return s;
}

void vqLineArray::disableUndo()
{
    // An open special block keeps its record, so edits made meanwhile do not discard it.
    if (undoRecord.specialOpen) return;
    undoRecord = UndoRecord{};
}

// The blank line goes in through the normal insert, which marks the program as changed; the flags
// are therefore reset after it. The rung array is replaced, so the rung builder must be pointed at
// the new one before that insert.
void vqLineArray::clearApplication()
{
    numLines = 0;
    store.zap();
    rungArray = std::make_unique<vqRungArray>(this);
    rungBuilder->updateRA();
    vqString empty("");
    insert(empty, 1);
    modifiedFlag = 0;
    binaryFlag = 0;
    recompiling = 0;
    clearLabels();
    disableUndo();
}

// The builder gets the new version first, so lines are recompiled under its rules. Going down,
// every line is recompiled, as it may use what the lower version lacks. Going up, compiled lines
// are kept except Grafcet and MCS or MCR lines, and lines that failed before get another try. A
// negative or unchanged version does nothing.
void vqLineArray::setVersion(int v)
{
    if (v < 0 || unsigned(v) == version) return;
    const bool down = unsigned(v) < version;
    lineBuilder->setVersion(v);
    version = unsigned(v);
    recompiling = 1;
    for (int i = 1; i <= numLines; ++i) {
        const unsigned long info = infoOf(i);
        if ((info & vqInfo::kCompiled) && !(info & (kGrafcetLine | kMcsMcr)) && !down) continue;
        store.readIn(i);
        vqString text;
        currentLine->text(text, 0, 1, 0);
        replaceLine(text, i, alwaysFALSE);
    }
    recompiling = 0;
    validatedFlag = 0;
}

// ---- Controller transfer ----

vqStatus vqLineArray::download()
{
    if (!validatedFlag) return vqStatus(kMustValidate);
    if (!plc) return vqStatus(kInternal);
    plc->StartOptimizeDownload();
    vqStatus result;
    unsigned k = 0;
    for (int i = 1; i <= numLines && result; ++i) {
        if (infoOf(i) & kNotController) continue;
        store.readIn(i);
        vqString text;
        currentLine->text(text, 0, 0, 0);
        result = plc->InsertLine(text, k++);
    }
    // The batching ends whatever happened, so the target checks and keeps what it took.
    vqStatus end = plc->EndOptimizeDownload();
    // A failure from the loop is the cause and is kept; the result of ending the batch counts only
    // if all lines went through.
    if (result && !end) result = end;
    if (result) binaryFlag = 1;
    return result;
}

vqStatus vqLineArray::upload()
{
    if (!plc) return vqStatus(kInternal);
    clearApplication();
    // The version is read before the lines, so that they are compiled under the rules of the
    // controller's application.
    version = plc->ReadAppVers();
    lineBuilder->setVersion(int(version));
    unsigned n = 0;
    vqStatus s = plc->NumberOfLine(n);
    if (!s) {
        s.show(vqStatus::all);
        return s;
    }
    // The lines come from the target: they are not sent back to it.
    const unsigned char wasConnected = connectedFlag;
    connectedFlag = 0;
    plc->StartOptimizeUpload();
    // Program lines count from 1 and controller lines from 0, hence k - 1 for the read and k for
    // the insert.
    for (unsigned k = 1; k <= n && s; ++k) {
        char text[plclines::kTextSize] = {};
        s = plc->ReadLine(text, k - 1, sizeof text);
        if (!s) break;
        vqString t(text);
        insert(t, int(k));
    }
    vqStatus end = plc->EndOptimizeUpload();
    connectedFlag = wasConnected;
    if (s && !end) s = end;
    if (!s) {
        s.show(vqStatus::all);
        return s;
    }
    // Set last, because each insert with connectedFlag at 0 clears it.
    binaryFlag = 1;
    return s;
}

// ---- Error log ----

void vqLineArray::LAlog(int line, vqStatus& status, unsigned char kind)
{
    // Once the log is closed, further entries are dropped and the caller's status is emptied.
    if (logFull || loggedErrorCount >= kMaxLoggedErrors) {
        status.flush();
        return;
    }
    const vqString notice = vqStatus(kLogFull).error(0);
    // The log is one text of bounded length: it closes with the notice while the notice still
    // fits, rather than lose entries silently.
    auto close = [&] {
        errorLog += notice;
        errorLog += "\r\n";
        logFull = 1;
        // The caller learns that the log is full.
        status.flush();
        status.log(kLogFull);
    };
    // Kind 1 is an error, 0 an execution message and any other a reversibility message. The place
    // is added only for a real line outside a special block, as a controller line number or a user
    // rung number depending on errorsAsLines.
    for (int m = 0; m < status.numErrors(); ++m) {
        vqString entry(kind == 1 ? logWords[0] : kind == 0 ? logWords[1] : logWords[2]);
        if (line >= 1 && line <= numLines && !specialOpen()) {
            entry += " ";
            if (errorsAsLines) {
                entry += logWords[4];
                entry += " ";
                entry.addNum(mapLine(line));
            } else {
                entry += logWords[3];
                entry += " ";
                entry.addNum(rungBuilder->userRung(line));
            }
        }
        entry += " :  ";
        const vqString text = status.error(m);
        // The two 2s are the line ends of this entry and of the notice. Testing with both means
        // the notice still fits when this entry does not.
        if (errorLog.length() + entry.length() + text.length() + 2 + notice.length() + 2 >= vqString::maxLength()) {
            close();
            return;
        }
        errorLog += entry;
        errorLog += text;
        errorLog += "\r\n";
        ++logged;
        // Only errors count towards kMaxLoggedErrors; the other kinds are limited by the length of
        // the text alone.
        if (kind == 1) ++loggedErrorCount;
        if (loggedErrorCount >= kMaxLoggedErrors) {
            close();
            return;
        }
    }
    // The messages now live in the log, so the status is emptied and can be reused without logging
    // them twice.
    status.flush();
}

void vqLineArray::LAlogClear()
{
    errorLog = "";
    logged = 0;
    loggedErrorCount = 0;
    logFull = 0;
}

// The given text counts as one logged entry and as no error, so later calls of LAlog add to it
// with the full error limit available.
void vqLineArray::setLog(const vqString& text)
{
    LAlogClear();
    errorLog = text;
    logged = 1;
}

// Finds both forms of comment, a line of its own and one attached to an instruction, and stops at
// the first.
unsigned char vqLineArray::checkPresenceOfComments() const
{
    for (int i = 1; i <= numLines; ++i)
        if (uint32_t(Instruc(i)) == vqCode::kCommentLine || (infoOf(i) & vqInfo::kComment)) return 1;
    return 0;
}
