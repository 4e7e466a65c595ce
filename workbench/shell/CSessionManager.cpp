/*
 * Keeps at most one application open in slot_, with openCount and currentIndex set to match it. A
 * command that must leave that application first puts a number in pendingAction. closeApplication
 * closes the editors and asks about unsaved changes, and runPendingAction then carries the command
 * out, either directly or at the end of a successful save. A vqStatus tests true on success, and
 * the functions here stop or report on the first false one. Access levels come from comparing the
 * application's password with the session's, and the status-bar panes remember what they last
 * showed.
 */
#include "workbench/shell/CSessionManager.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "common/vqPrintManager.h"
#include "common/vqStatus.h"
#include "common/vqUserProfile.h"
#include "common/vqWorkFolder.h"
#include "model/program/vqApplication.h"
#include "model/program/vqClipBoard.h"
#include "model/program/vqLineArray.h"
#include "model/program/vqPLCObjectList.h"
#include "plc/vqPlc.h"
#include "plc/vqPlcIdentity.h"
#include "workbench/shell/CAnimation.h"
#include "platform/ui/DocView.h"
#include "platform/ui/Resources.h"
#include "workbench/shell/CMainFrame.h"
#include "workbench/shell/ShellModules.h"
#include "workbench/shell/CPasswordDlg.h"
#include "workbench/shell/CPrintDefaults.h"
#include "workbench/shell/CPrintOptions.h"
#include "workbench/shell/ShellIds.h"

CAnimationManager* CSessionManager::liveValueManager = nullptr;

std::string CSessionManager::fileDialogTitle() { return ui::loadString(IDS_FILE_DIALOG_TITLE); }

namespace {

vqString messageText(long number)
{
    vqStatus s(number);
    return s.error(0);
}

// A fresh application may carry either an empty name or the literal DEFAULT; both mean that no
// file stands behind it yet, so a save has to ask for a name.
bool unnamed(const vqString& name) { return name.length() == 0 || std::strcmp(name, "DEFAULT") == 0; }

// The extension of the last path element, without its dot; empty when there is none.
std::string extensionOf(const std::string& p)
{
    const std::size_t slash = p.find_last_of('/');
    // The dot must come after the last slash: "x/prog.app" gives "app", while "a.b/c" has its dot
    // at 1 and its slash at 3 and gives an empty string.
    const std::size_t dot = p.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
    return p.substr(dot + 1);
}

bool isImageName(const char* fileName)
{
    std::string ext = extensionOf(fileName);
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char above 127 can have.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == "app";
}

// The length of an 8-character password field without its blank padding.
std::size_t significantLength(const char* text, std::size_t room)
{
    std::size_t n = 0;
    while (n < room && text[n] != '\0') ++n;
    while (n > 0 && text[n - 1] == ' ') --n;
    return n;
}

}  // namespace

CSessionManager::CSessionManager()
    : profile_(std::make_unique<vqUserProfile>("AppDefaults", "mz462.ini", "PATH")),
      clipboard_(std::make_unique<vqClipBoard>(&tableList_, "clip.dbf")), plc_(std::make_unique<vqPlc>())
{
    // The session that finds no manager makes one and remembers that it owns it, so a later
    // session shares it and does not delete it.
    if (!liveValueManager) {
        liveValueManager = new CAnimationManager(plc_.get());
        ownsLiveValues_ = true;
    }
    setPassword("");
    for (int i = 0; i < 3; ++i) runTexts_[i] = messageText(7007 + i);
    for (int i = 0; i < 5; ++i) modeTexts_[i] = messageText(7020 + i);
    memoryText_ = messageText(7010);
    // The work folder is made for this process alone, so there is never a
    // left-over profile to remove, and nothing in the current folder is touched.
    defaultPrintProfile_ = vqWorkFolder::file("DEFAULT.prt");
    printManager_ = std::make_unique<vqPrintManager>();
    printOptions_ = std::make_unique<CPrintOptions>();
    LoadPrintDefaults(*printManager_, nullptr);
}

// Replaces the last three characters without looking for a dot: "/w/prog.mz4" becomes "/w/prog."
// plus "prt". The length test also keeps size() - 3 from wrapping below zero.
std::string CSessionManager::printProfilePath() const
{
    const std::string name = slot_ ? std::string(slot_->Name().charText()) : std::string();
    // Too short to end in an extension: the unnamed application's profile.
    if (unnamed(slot_ ? slot_->Name() : vqString("")) || name.size() < 3) return defaultPrintProfile_;
    return name.substr(0, name.size() - 3) + "prt";
}

CSessionManager::~CSessionManager()
{
    // The application holds the PLC object, the profile and the clipboard.
    slot_.reset();
    profile_.reset();
    // The manager was built on this session's PLC object, so it goes before plc_ is reset. The
    // pointer is cleared so that a later session makes a new one.
    if (ownsLiveValues_) {
        delete liveValueManager;
        liveValueManager = nullptr;
    }
    plc_.reset();
    clipboard_.reset();
}

// Refuses when an application is already open; nothing is closed here to make room, so the caller
// must release the old one first.
bool CSessionManager::allocateSlot()
{
    if (slot_) {
        showMessage(1507);
        vqStatus(1507).show(0);
        return false;
    }
    currentIndex = 0;
    return true;
}

bool CSessionManager::createApplication()
{
    slot_ = std::make_unique<vqApplication>(profile_.get(), plc_.get(), &tableList_, clipboard_.get());
    slot_->GetLA()->displayErrorsAsLines(profile_->getInteger("EditWithList", 1) != 0);
    slot_->plcType(1);
    // A password entered for an earlier application must not give access to the new one.
    setPassword("");
    return true;
}

// Runs the steps in order: claim the slot, build the object, let it initialise itself, then count
// it as open. If newApp fails, the object is dropped and currentIndex returns to -1, so no
// half-made application remains.
bool CSessionManager::newApplication(vqStatus* failure)
{
    if (!allocateSlot()) {
        if (failure) *failure = vqStatus(1507);
        return false;
    }
    if (!createApplication()) {
        currentIndex = -1;
        return false;
    }
    vqStatus s = slot_->newApp();
    if (!s) {
        if (failure) *failure = s;
        else s.show(0);
        slot_.reset();
        currentIndex = -1;
        return false;
    }
    addApplication();
    return true;
}

void CSessionManager::addApplication()
{
    if (!slot_) return;
    openCount = 1;
    currentIndex = 0;
    updateTitle(currentIndex);
}

int CSessionManager::releaseApplication()
{
    // The connection is ended first, while the application and its PLC object still exist.
    if (connectedIndex != -1) {
        disconnect();
        showMessage(7001);
    }
    if (!slot_) {
        currentIndex = -1;
        openCount = 0;
        return 1;
    }
    // The status is kept until the slot is empty and the title reset. A failed close is therefore
    // reported but does not keep the application open, and the result is 1 either way.
    vqStatus s = slot_->close();
    slot_.reset();
    currentIndex = -1;
    openCount = 0;
    updateTitle(-1);
    if (!s) s.show(0);
    return 1;
}

void CSessionManager::dropCrossReferences()
{
    // The cross-reference module owns the table it left in the frame and destroys it here.
    if (!frame) return;
    shell::releaseModuleData(*frame, false);
    frame->crossRefTable = nullptr;
}

// Modified is asked only after the editors have closed, so a change made while they close still
// counts. An editor that stays open cancels the whole command, as does any answer other than Yes
// or No.
void CSessionManager::closeApplication()
{
    if (openCount == 0 || !slot_) {
        clearPendingAction();
        return;
    }
    if (!closeEditorWindows()) {
        clearPendingAction();
        return;
    }
    if (!slot_->Modified()) {
        runPendingAction();
        clearPendingAction();
        dropCrossReferences();
        return;
    }
    vqString question = unnamed(slot_->Name()) ? messageText(3257) : vqStatus(1504, slot_->Name()).error(0);
    const int answer = MessageBox(frame, question, "ExitWarning", MB_YESNOCANCEL | MB_ICONQUESTION | MB_TASKMODAL);
    if (answer == IDYES) {
        // The save itself runs the pending action once the project is written. After a failed save
        // or a cancelled file dialog the action is still waiting, and the clear that follows drops
        // it.
        saveApplication();
        clearPendingAction();
        dropCrossReferences();
    } else if (answer == IDNO) {
        runPendingAction();
        clearPendingAction();
        dropCrossReferences();
    } else {
        clearPendingAction();
    }
}

void CSessionManager::runPendingAction()
{
    const int action = pendingAction;
    // Cleared before the action starts, so that a nested call to this function finds 0 and does
    // not run the same action twice.
    pendingAction = 0;
    switch (action) {
    case 1:
    case 3: releaseApplication(); break;
    case 2:
        if (vqStatus s = uploadFromPlc(); !s) {
            s.show(2);
            clearMessage();
            releaseMadeHere();
        }
        break;
    case 4:
        if (vqStatus s = uploadFromPlc(); s) {
            connectOnline();
        } else {
            // The connect workflow leaves communication open for this action. A failed upload
            // therefore has to go back to the local application and close the line, besides
            // dropping an application made for it.
            s.show(2);
            releaseMadeHere();
            plc_->SetLocalApp();
            closeCommunication();
        }
        break;
    case 5: connectForMonitoring(); break;
    default: break;
    }
}

void CSessionManager::releaseMadeHere()
{
    // An application made for a transfer that failed is not left behind.
    if (!appMadeHere) return;
    releaseApplication();
    appMadeHere = 0;
}

// An unnamed application goes through the file dialog instead. The pending action runs only after
// a successful save, so a failure leaves the application open with its changes.
void CSessionManager::saveApplication()
{
    if (!slot_) return;
    if (unnamed(slot_->Name())) {
        saveApplicationAs();
        return;
    }
    CWaitCursor wait;
    showMessage(7025);
    vqStatus s = slot_->save(1);
    clearMessage();
    if (!s) {
        s.log(1754);
        s.show(2);
        return;
    }
    runPendingAction();
}

void CSessionManager::saveApplicationAs()
{
    if (!slot_) return;
    if (!getcwd(directory, sizeof directory)) directory[0] = '\0';
    fileDialog = OPENFILENAME();
    fileDialog.hwndOwner = frame;
    fileDialog.filters = {{"Application (*.mz4)", "*.mz4"}, {"Binary (*.app)", "*.app"}};
    fileDialog.nFilterIndex = 1;
    fileDialog.file = path;
    fileDialog.initialDir = directory;
    fileDialog.title = fileDialogTitle();
    fileDialog.flags = OFN_OVERWRITEPROMPT;
    if (!GetSaveFileName(&fileDialog)) return;

    unsigned char projectWritten = 0;
    {
        CWaitCursor wait;
        std::string chosen = fileDialog.file;
        const std::string ext = extensionOf(chosen);
        if (ext != "app" && ext != "mz4") {
            // Drops the foreign extension with its dot, then adds the one of the chosen filter.
            // "plan.txt" has 8 characters and an extension of 3, so it is cut at 4 and becomes
            // "plan.APP" with filter 2 or "plan.mz4" with filter 1.
            if (!ext.empty()) chosen.erase(chosen.size() - ext.size() - 1);
            chosen += fileDialog.nFilterIndex == 2 ? ".APP" : ".mz4";
        }
        std::snprintf(path, sizeof path, "%s", chosen.c_str());
        projectWritten = writeApplicationFile(path);
    }
    // Runs outside the block above, so the wait cursor is gone before the action can ask anything.
    // Writing an image does not count as saving, so it leaves the action waiting.
    if (projectWritten) runPendingAction();
}

unsigned char CSessionManager::writeApplicationFile(const char* fileName)
{
    if (!slot_) return 0;
    const vqString formerName = slot_->Name();
    unsigned char written = 0;
    vqStatus s;
    if (!isImageName(fileName)) {
        // The new name is set before the save and put back if the save fails, so the application
        // never keeps the name of a file that was not written.
        slot_->Name(vqString(fileName));
        showMessage(7025);
        s = slot_->save(0);
        clearMessage();
        if (!s) {
            // The save writes aside and renames, so whatever stood under the name is intact.
            s.log(1754);
            s.show(2);
            slot_->Name(formerName);
        } else {
            slot_->Modified(0);
            written = 1;
        }
    } else {
        vqLineArray& la = *slot_->GetLA();
        // An image needs validated lines and then a binary that matches them. Each stage is
        // skipped when it is already current, and nothing is written unless the binary is up to
        // date at the end. The editors are told after a validation whatever its result.
        if (!la.validated()) {
            showMessage(7000);
            s = la.validate(0);
            notifyEditors(1, 0);
        }
        if (la.validated()) {
            if (!la.binaryUpToDate()) s = slot_->createBinary();
            if (la.binaryUpToDate()) s = plc_->WriteLocalAppToFile(fileName);
        }
        clearMessage();
        // An image is not the project: the application stays as modified as it was.
        if (!s) s.show(2);
    }
    updateTitle(currentIndex);
    return written;
}

void CSessionManager::updateTitle(int index)
{
    if (!frame) return;
    if (index == -1) index = currentIndex;
    if (openCount == 0 || !slot_ || index == -1) {
        frame->SetWindowText("MZ4-62");
        return;
    }
    std::string title = "MZ4-62";
    if (slot_->Name().length() != 0) {
        title += " - ";
        title += static_cast<const char*>(slot_->Name());
    }
    int level = 99;
    getAccessLevel(level);
    // The list editor hears only of a change in level. lastAccessLevel starts at -1, which is no
    // valid level, so the first title written for an application sends the notice.
    if (level != lastAccessLevel) notifyListEditor(3);
    if (level == 0) title += static_cast<const char*>(messageText(2371));
    else if (level == 1) title += static_cast<const char*>(messageText(2372));
    lastAccessLevel = level;
    frame->SetWindowText(title.c_str());
}

// The buffer is emptied first, so a failed read does not leave old text; callers pass 9 bytes. A
// failed cancel of the transaction is returned only when the read itself succeeded, so the earlier
// error wins.
vqStatus CSessionManager::readApplicationPassword(char* buffer)
{
    buffer[0] = '\0';
    vqPLCObjectList* objects = slot_ ? slot_->GetObjList() : nullptr;
    // A configuration window may hold the transaction; the password is then read without one.
    const bool inTransaction = objects && objects->startConfigTransaction();
    vqStatus s = plc_->AppPassword(buffer);
    if (inTransaction) {
        vqStatus c = objects->cancelConfigTransaction();
        if (s && !c) s = c;
    }
    return s;
}

vqStatus CSessionManager::getAccessLevel(int& level)
{
    if (plc_->IsPlcApp()) {
        vqPlcState state;
        vqStatus s = plc_->PlcState(state);
        if (!s) {
            level = 99;
            return s;
        }
        // Without a sound application in the controller there is no password to read, so this
        // counts as "no password" and not as an error.
        if (!state.IsAppRamWithCksOk()) {
            level = 98;
            return vqStatus();
        }
    }
    char appPassword[9] = {};
    vqStatus s = readApplicationPassword(appPassword);
    if (!s) {
        level = 99;
        return s;
    }
    if (appPassword[0] == '\0') level = 98;
    else level = isPasswordEqual(appPassword) ? 0 : 1;
    return vqStatus();
}

// Levels 0 and 98 pass without a question. Otherwise the user may first be asked whether to go on,
// and a refusal gives code 2351, which downloadToPlc looks for. The password is read again for the
// dialog, because getAccessLevel hands back only the level.
vqStatus CSessionManager::checkPassword(long questionNumber)
{
    int level = 99;
    vqStatus s = getAccessLevel(level);
    if (!s) return s;
    if (level == 0 || level == 98) return vqStatus();
    if (questionNumber != 0 && !vqStatus(questionNumber).question(0, 0, 0)) return vqStatus(2351);
    char appPassword[9] = {};
    s = readApplicationPassword(appPassword);
    if (!s) return s;
    if (appPassword[0] == '\0') return vqStatus();
    CPasswordDlg dialog;
    dialog.setApplicationPassword(appPassword);
    dialog.session = this;
    if (dialog.DoModal() != IDOK) s.log(2351);
    return s;
}

// Keeps at most 8 characters, each cut to 7 bits. A shorter text has its terminator copied by the
// loop; with "ABCDEFGHIJ" the loop ends at i = 8, and the terminator is set separately after
// "ABCDEFGH".
void CSessionManager::setPassword(const char* text)
{
    int i = 0;
    for (; i < 8; ++i) {
        password_[i] = static_cast<char>(text[i] & 0x7F);
        if (text[i] == '\0') break;
    }
    if (i == 8) password_[8] = '\0';
}

int CSessionManager::isPasswordEqual(const char* text) const
{
    // The whole password counts: only the blank padding of the 8-character
    // field is ignored, so a shorter text never matches a password that goes on.
    const std::size_t n = significantLength(text, 8);
    const std::size_t m = significantLength(password_, 8);
    // "AB" matches "AB" padded with blanks, since both count 2, but not "ABC", which counts 3.
    return n == m && std::memcmp(text, password_, n) == 0 ? 1 : 0;
}

int CSessionManager::closeEditorWindows()
{
    if (!frame) return 1;
    // Addresses of the frame's pointers are listed so that each can be read again after WM_CLOSE.
    // SendMessage returns when the message has been handled, and a pointer still set then means
    // the window stayed open. The loop stops there with 0, while windows closed before it remain
    // closed.
    CMDIChildWnd** frames[] = {&frame->listFrame,   &frame->ladderFrame, &frame->rungFrame,     &frame->dataFrame,
                               &frame->symbolFrame, &frame->configFrame, &frame->crossRefFrame, &frame->errorsFrame};
    for (CMDIChildWnd** f : frames) {
        if (!*f) continue;
        (*f)->SendMessage(WM_CLOSE);
        if (*f) return 0;
    }
    frame->dataEditorOpen = false;
    frame->symbolEditorOpen = false;
    frame->configEditorOpen = false;
    frame->crossRefOpen = false;
    frame->errorsOpen = false;
    if (CWinApp* app = AfxGetApp()) app->CloseAllDocuments(FALSE);
    return 1;
}

void CSessionManager::notifyEditors(unsigned code, long extra)
{
    if (frame) frame->notifyEditors(code, extra);
}

void CSessionManager::notifyListEditor(unsigned code)
{
    if (frame && frame->listFrame) frame->listFrame->SendMessage(WM_SESSION_NOTIFY, code, 0);
}

void CSessionManager::setPane(int pane, const char* text)
{
    if (statusBar) statusBar->SetPaneText(pane, text);
}

// The message is painted at once: what follows it may keep the program from painting for a
// while (a connection, a transfer, a silent controller).
void CSessionManager::showNow(const char* text)
{
    setPane(0, text);
    if (statusBar) statusBar->UpdateWindow();
}

void CSessionManager::showMessage(long number) { showNow(messageText(number)); }

void CSessionManager::showStatus(const vqStatus& status) { showNow(status.error(0)); }

void CSessionManager::clearMessage() { setPane(0, ""); }

void CSessionManager::setModePane(int mode)
{
    // An unchanged mode is not painted again, and a value outside 0 to 4 would index past
    // modeTexts_.
    if (mode == modePane || mode < 0 || mode > 4) return;
    setPane(4, modeTexts_[mode]);
    modePane = mode;
    // Only modes 1 and 4 keep the run state and memory panes; any other mode resets them, so they
    // do not show values from an ended connection.
    if (mode != 1 && mode != 4) {
        setRunPane(0);
        setMemoryPane(0, 0);
    }
}

void CSessionManager::setRunPane(int state)
{
    if (state == runPane || state < 0 || state > 2) return;
    setPane(3, runTexts_[state]);
    runPane = state;
}

void CSessionManager::setMemoryPane(int shown, int value)
{
    // Both values are compared, so a repeated call with the same figures costs no repaint, while a
    // new value with the pane already shown still gets through.
    if (shown == memoryShown && value == memoryValue) return;
    if (shown) {
        char text[64];
        std::snprintf(text, sizeof text, "%s %d", static_cast<const char*>(memoryText_), value);
        setPane(2, text);
    } else {
        setPane(2, "");
    }
    memoryShown = shown;
    memoryValue = value;
}
