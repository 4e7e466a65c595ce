// The program model before any header that brings in Qt, whose "slots" macro it would meet.
#include "model/program/vqApplication.h"

#include "workbench/printing/CSourceExportCommand.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "common/vqStatus.h"
#include "common/vqUserProfile.h"
#include "model/ladder/vqRungBuilder.h"
#include "model/program/vqLineArray.h"
#include "platform/ui/DocView.h"
#include "platform/ui/MessageBox.h"
#include "workbench/shell/CMainFrame.h"
#include "workbench/shell/CSessionManager.h"
#include "workbench/shell/ShellIds.h"
#include "workbench/sourceexport/CSourceExport.h"

namespace printing {

namespace {

constexpr long kGateQuestion = 5210;
constexpr long kNotValidated = 1530;
constexpr long kNotReversible = 1531;
constexpr long kExported = 2105;
constexpr long kExporting = 7028;
constexpr long kCannotOpen = 5099;
constexpr long kWriteFailed = 2104;

// True when each rung from FirstRung to LastRung reports itself reversible. No rung builder counts
// as not reversible, while an empty range, last below first, counts as reversible.
bool reversible(vqLineArray& la)
{
    vqRungBuilder* rb = la.getRB();
    if (!rb) return false;
    for (int u = rb->FirstRung(); u <= rb->LastRung(); ++u)
        if (!rb->reversible(u)) return false;
    return true;
}

// Position of the dot that starts the extension, or npos. A dot before the last slash belongs to a
// folder name: "/a.b/pump" has no extension, "/a.b/pump.ld" gives 9.
size_t extensionAt(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string::npos;
    return dot;
}

std::string withExtension(const std::string& path, const char* ext)
{
    const size_t dot = extensionAt(path);
    return (dot == std::string::npos ? path : path.substr(0, dot)) + "." + ext;
}

}  // namespace

std::string sourceFileName(const std::string& chosen, SourceMode mode, int filterIndex)
{
    if (chosen.empty()) return chosen;
    const size_t dot = extensionAt(chosen);
    const std::string ext = dot == std::string::npos ? std::string() : chosen.substr(dot);
    if (mode == SourceMode::NoSettings) return ext == ".il" ? chosen : withExtension(chosen, "il");
    if (ext == ".ld" || ext == ".il") return chosen;
    const bool firstIsLadder = mode == SourceMode::LadderPreferred;
    // Index 2 means the second filter, and any other value, 0 included, the first. With ladder
    // first, index 2 gives false, so "pump.txt" becomes "pump.il"; with list first the same index
    // gives true and "pump.ld".
    const bool ladder = (filterIndex == 2) != firstIsLadder;
    return withExtension(chosen, ladder ? "ld" : "il");
}

void exportSource(CMainFrame& frame)
{
    CSessionManager& s = *frame.session;
    vqApplication* app = s.currentApplication();
    // Nothing is said here: without an open application or its line array there is nothing to
    // export, and the reference below needs both.
    if (!app || !app->GetLA()) return;
    vqLineArray& la = *app->GetLA();
    CWaitCursor wait;
    if (!s.checkPassword(kGateQuestion)) return;
    if (!la.validated()) {
        vqStatus(kNotValidated).show(vqStatus::last);
        return;
    }
    // Found once and used twice: before the dialog when ladder is the preferred language, and
    // after it when the user picked ladder himself.
    const bool canLadder = reversible(la);
    vqUserProfile settings("AppDefaults", "mz462.ini", "");
    SourceMode mode = SourceMode::NoSettings;
    if (settings.validSection()) {
        // A value of 0 puts ladder first, any other list first. Without a valid section the mode
        // stays NoSettings and IL is the one language offered.
        mode = settings.getInteger("EditWithList", 1) == 0 ? SourceMode::LadderPreferred : SourceMode::ListPreferred;
        if (mode == SourceMode::LadderPreferred && !canLadder) {
            vqStatus(kNotReversible).show(vqStatus::last);
            return;
        }
    }

    // A failed getcwd leaves the buffer's content undefined, so it is made an empty string before
    // the dialog reads it as its first folder.
    if (!getcwd(s.directory, sizeof s.directory)) s.directory[0] = '\0';
    OPENFILENAME& ofn = s.fileDialog;
    ofn = OPENFILENAME();
    ofn.hwndOwner = &frame;
    const std::pair<std::string, std::string> il{"Source IL (*.il)", "*.il"}, ld{"Source LD (*.ld)", "*.ld"};
    if (mode == SourceMode::LadderPreferred) ofn.filters = {ld, il};
    else if (mode == SourceMode::ListPreferred) ofn.filters = {il, ld};
    else ofn.filters = {il};
    ofn.nFilterIndex = 0;
    const std::string appPath = s.path;
    ofn.file =
        appPath.empty() ? std::string() : withExtension(appPath, mode == SourceMode::LadderPreferred ? "ld" : "il");
    ofn.nMaxFile = 260;
    ofn.initialDir = s.directory;
    ofn.title = CSessionManager::fileDialogTitle();
    ofn.flags = OFN_OVERWRITEPROMPT;
    if (!GetSaveFileName(&ofn)) return;
    const std::string path = sourceFileName(ofn.file, mode, ofn.nFilterIndex);
    if (path.empty()) return;
    const bool ladder = path.find(".LD") != std::string::npos || path.find(".ld") != std::string::npos;
    // With list preferred, the second filter or a typed extension can still ask for ladder, which
    // the check before the dialog did not refuse.
    if (ladder && !canLadder) {
        vqStatus(kNotReversible).show(vqStatus::last);
        return;
    }
    s.showMessage(kExporting);

    // Written aside and renamed over the chosen file, so a failed export never leaves the
    // user's old file removed or half-written.
    const size_t slash = path.find_last_of('/');
    // Put in the same folder as the target because rename cannot move a file across file systems.
    // mkstemp needs the six X at the end and overwrites them in place, so temp holds the real name
    // afterwards.
    std::string temp = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + ".source.XXXXXX";
    vqStatus r;
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        r.log(kCannotOpen);
    } else {
        ::close(fd);
        r = CSourceExport().exportSource(temp.c_str(), app->GetObjList(), &la, ladder);
        if (r.code() == kExported) {
            r.flush();
            // mkstemp made it private; the export is an ordinary file of the user's.
            const mode_t mask = ::umask(0);
            ::umask(mask);
            ::chmod(temp.c_str(), 0666 & ~mask);
            // Done after the chmod, so the file appears under the chosen name complete and with
            // its final mode; a mask of 022 gives 0644. An existing file of that name is replaced
            // in one step.
            if (::rename(temp.c_str(), path.c_str()) == 0) r.log(kExported, path.c_str());
            else r.log(kCannotOpen);
        }
        // The user knows the file by the name chosen, not by the one written aside.
        if (r.code() == kWriteFailed) r = vqStatus(kWriteFailed, path.c_str());
        // A failed rename has logged kCannotOpen by now, so the file aside is removed in that case
        // as well as after a failed export. After a success the name no longer exists.
        if (r.code() != kExported) ::unlink(temp.c_str());
    }
    if (r.code() == kExported) {
        s.showStatus(r);
        return;
    }
    r.show(vqStatus::last);
    s.clearMessage();
}

}  // namespace printing
