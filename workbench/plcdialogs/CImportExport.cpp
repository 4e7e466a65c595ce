/*
 * Moves a program's lines and its symbol table between the session's current application and files
 * the user picks, and can merge symbols and comments from another application file. The five
 * commands share one course: find the application, pass the password check, get a path from
 * chooseFile, do the transfer, report through the session. Imports note the size of what exists
 * before reading, so a failure can remove what was appended. Exports go through writeAside, which
 * puts a finished temporary file under the chosen name. Outcomes are judged by status code as well
 * as by a status being true: 2107 marks a completed symbol read, 2105 a completed export.
 */
#include "workbench/plcdialogs/CImportExport.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/vqCodePage.h"
#include "common/vqDataFile.h"
#include "common/vqStatus.h"
#include "common/vqString.h"
#include "common/vqTableList.h"
#include "common/vqVersion.h"
#include "common/vqWorkFolder.h"
#include "model/program/vqApplication.h"
#include "model/program/vqILCodes.h"
#include "model/program/vqLine.h"
#include "model/program/vqLineArray.h"
#include "model/program/vqPLCObjectList.h"
#include "platform/ui/DocView.h"
#include "platform/ui/MessageBox.h"
#include "platform/xbase/xbase.h"
#include "workbench/shell/CMainFrame.h"
#include "workbench/shell/CSessionManager.h"
#include "workbench/shell/ShellIds.h"

namespace plcdialogs {

namespace {

// Passed to checkPassword by all five commands; a false answer ends the command before a dialog
// opens.
constexpr long kGateQuestion = 5210;
using Filters = std::vector<std::pair<std::string, std::string>>;

// Returns an owned string because the status holding the text dies with this function.
std::string text(long n)
{
    vqStatus s(n);
    return static_cast<const char*>(s.error(0));
}

void showAndFlush(vqStatus& s)
{
    s.show(1);
    s.flush();
}

// Fills the session's record and runs the open or save dialog; the chosen path, or empty.
std::string chooseFile(CMainFrame& frame, bool save, const Filters& filters, const char* ext, int size)
{
    CSessionManager& s = *frame.session;
    // The dialog starts in the process's working directory; if that cannot be read, the folder is
    // passed as an empty string.
    if (!getcwd(s.directory, sizeof s.directory)) s.directory[0] = '\0';
    OPENFILENAME& ofn = s.fileDialog;
    // Resets the session's shared record, so nothing from an earlier dialog carries over into this
    // one.
    ofn = OPENFILENAME();
    ofn.hwndOwner = &frame;
    ofn.filters = filters;
    ofn.nFilterIndex = 0;
    ofn.file = defaultName(s.path, ext);
    ofn.nMaxFile = size;
    ofn.initialDir = s.directory;
    ofn.title = CSessionManager::fileDialogTitle();
    ofn.flags = OFN_OVERWRITEPROMPT;
    const BOOL chosen = save ? GetSaveFileName(&ofn) : GetOpenFileName(&ofn);
    return chosen ? ofn.file : std::string();
}

// Passes a null application through as null, so callers need one check for both.
vqPLCObjectList* objectsOf(vqApplication* app) { return app ? app->GetObjList() : nullptr; }

// A negative record count from the table becomes 0, so the result can serve as the keep argument
// of dropSymbolsAfter.
long symbolCount(vqPLCObjectList& objects)
{
    const long n = xbRecCount(objects.getSymbolTable().use());
    return n < 0 ? 0 : n;
}

// Records appended after the first `keep` go: what a read that stopped midway added.
void dropSymbolsAfter(vqPLCObjectList& objects, long keep)
{
    DATA4St* t = objects.getSymbolTable().use();
    const long n = xbRecCount(t);
    // Record numbers start at 1 and the range is inclusive: with keep 10 and n 13, records 11 to
    // 13 go. The n > keep test stops an inverted range when nothing was added.
    if (t && n > keep) xbZap(t, keep + 1, n);
}

// Counts a line once if it is a comment line or carries non-empty comment text. Lines are indexed
// from 1. The merge calls this before and after and reports the difference.
int commentCount(vqLineArray& la)
{
    int n = 0;
    for (int i = 1; i <= la.NumLines(); ++i) {
        const char* c = la[i].comment();
        if (uint32_t(la[i].lineOperator()) == vqCode::kCommentLine || (c && *c)) ++n;
    }
    return n;
}

// The program's lines before an operation that only appends, so that a failure takes the new
// ones out again. A program that held only its first blank line loses that line to an import.
class AppendedLines {
public:
    explicit AppendedLines(vqLineArray& la) : la_(la)
    {
        keep_ = la.NumLines();
        if (keep_ == 1 && uint32_t(la[1].lineOperator()) == vqCode::kEmptyLine) blank_ = true;
    }
    void undo()
    {
        const int keep =
            blank_ && la_.NumLines() >= 1 && uint32_t(la_[1].lineOperator()) != vqCode::kEmptyLine ? 0 : keep_;
        if (la_.NumLines() > keep) la_.removeLines(keep + 1, la_.NumLines());
        // Gives back the single blank line when the removal emptied the program.
        if (la_.NumLines() == 0) la_.insertBlankLine(1);
    }

private:
    vqLineArray& la_;
    int keep_ = 0;
    bool blank_ = false;
};

// A copy of the program section in the work folder, put back when a merge fails midway.
class ProgramCopy {
public:
    explicit ProgramCopy(vqLineArray& la) : la_(la), path_(vqWorkFolder::file("merge-undo.prg"))
    {
        vqDataFile f;
        // The copy counts as made only if opening, writing and closing all succeeded; restore
        // reads the file back only in that case.
        ok_ = f.openForWrite(path_.c_str(), vqVersion(), nullptr) && la.writeOut(f) && f.close();
    }
    ~ProgramCopy() { ::unlink(path_.c_str()); }
    bool made() const { return ok_; }
    void restore()
    {
        if (!ok_) return;
        vqDataFile f;
        if (f.openForRead(path_.c_str())) la_.readIn(f);
    }

private:
    vqLineArray& la_;
    std::string path_;
    bool ok_ = false;
};

// Writes through a temporary file beside the target, renamed over it only when the writer
// succeeded, so a failed export leaves whatever stood under the name.
template <class Writer> vqStatus writeAside(const std::string& target, Writer&& write)
{
    const std::size_t slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    // The temporary file sits in the target's own folder because rename cannot cross file systems.
    // For /a/b.txt the pattern is /a/.b.txt.XXXXXX, and mkstemp fills in the last six characters.
    std::string temp = folder + "." + name + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return vqStatus(2102, target.c_str());
    struct stat st {};
    // mkstemp creates its file readable and writable by the owner alone, and rename would carry
    // that mode to the target. The mode is therefore set explicitly: an existing target's
    // permission bits are kept, and a new file gets the usual default.
    mode_t mode = 0666;
    if (::stat(target.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        // The mask can only be read by setting it, so it is put back at once. With a mask of 022,
        // 0666 becomes 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    ::fchmod(fd, mode);
    ::close(fd);
    // The descriptor is already closed; the writer opens the file again by name.
    vqStatus s = write(temp);
    if (s && ::rename(temp.c_str(), target.c_str()) != 0) s = vqStatus(2104, target.c_str());
    // Reached with a failure from either the writer or the rename, so no temporary file is left
    // behind.
    if (!s) ::unlink(temp.c_str());
    return s;
}

}  // namespace

// A dot counts as an extension only after the last slash: /a.b/prog with txt becomes
// /a.b/prog.txt, while prog.sym comes back unchanged.
std::string completeExtension(const std::string& path, const char* ext)
{
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) return path;
    return path + "." + ext;
}

// Swaps the application's extension for ext: /jobs/pump.mz4 with txt gives /jobs/pump.txt. A null
// or empty path gives an empty name instead of a bare extension.
std::string defaultName(const char* applicationPath, const char* ext)
{
    std::string p = applicationPath ? applicationPath : "";
    if (p.empty()) return p;
    const std::size_t slash = p.find_last_of('/');
    const std::size_t dot = p.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) p.erase(dot);
    return p + "." + ext;
}

void importAsciiProgram(CMainFrame& frame)
{
    CSessionManager& s = *frame.session;
    vqApplication* app = s.currentApplication();
    if (!app) return;
    vqLineArray& la = *app->GetLA();
    if (la.connected()) {
        s.clearMessage();
        vqStatus(5044).show(1);
        return;
    }
    CWaitCursor wait;
    if (frame.rungEditorOpen || frame.rungFrame) {
        vqStatus(5338).show(1);
        return;
    }
    if (!s.checkPassword(kGateQuestion)) return;
    const std::string chosen = chooseFile(frame, false, {{"Text (*.txt)", "*.txt"}, {"All (*.*)", "*.*"}}, "txt", 260);
    if (!chosen.empty()) {
        const std::string path = completeExtension(chosen, "txt");
        s.showMessage(7004);
        // Must be taken before importProgram adds lines.
        AppendedLines before(la);
        vqString name(path.c_str());
        vqStatus r = la.importProgram(name, 0);
        if (r.code() == 5101) {
            s.showStatus(r);
        } else {
            // Lines with errors stand in the program for the errors window; an import that
            // stopped midway (the program full) takes nothing.
            if (r.code() != 5100 && r.code() != 5192) before.undo();
            s.clearMessage();
            showAndFlush(r);
        }
    }
    // Runs after a cancelled dialog or a failed import too, not only after success.
    frame.refreshEditors();
}

void exportAsciiProgram(CMainFrame& frame)
{
    CSessionManager& s = *frame.session;
    vqApplication* app = s.currentApplication();
    if (!app) return;
    CWaitCursor wait;
    if (!s.checkPassword(kGateQuestion)) return;
    const std::string chosen = chooseFile(frame, true, {{"Text (*.txt)", "*.txt"}, {"All (*.*)", "*.*"}}, "txt", 260);
    if (chosen.empty()) return;
    const std::string path = completeExtension(chosen, "txt");
    s.showMessage(7005);
    vqLineArray& la = *app->GetLA();
    vqStatus r = writeAside(path, [&la](const std::string& temp) {
        vqString name(temp.c_str());
        vqStatus w = la.exportProgram(name);
        // exportProgram reports success as code 2105; a plain status stands in for it so that
        // writeAside goes on to the rename.
        return w.code() == 2105 ? vqStatus() : w;
    });
    if (r) {
        // The success message is built afresh with the chosen path, because the writer was only
        // given the temporary name.
        r = vqStatus(2105, path.c_str());
        s.showStatus(r);
        r.flush();
        return;
    }
    showAndFlush(r);
    s.clearMessage();
}

void importSymbols(CMainFrame& frame)
{
    CSessionManager& s = *frame.session;
    vqPLCObjectList* objects = objectsOf(s.currentApplication());
    if (!objects) return;
    CWaitCursor wait;
    if (!s.checkPassword(kGateQuestion)) return;
    const std::string chosen = chooseFile(frame, false, {{"Symbol (*.sym)", "*.sym"}, {"All (*.*)", "*.*"}}, "sym", 80);
    if (chosen.empty()) return;
    const std::string path = completeExtension(chosen, "sym");
    vqDataFile file;
    vqStatus r = file.openForRead(path.c_str());
    if (r) {
        s.showMessage(2111);
        // Counted before readIn appends, so that a read ending in anything but 2107 can be cut
        // back to this size.
        const long before = symbolCount(*objects);
        r = objects->readIn(file, 1, 1);
        if (r.code() == 2107) {
            if (frame.symbolFrame) frame.symbolFrame->UpdateWindow();
            frame.notifyEditors(1);
        } else {
            // A file read up to a bad record gives nothing of itself.
            dropSymbolsAfter(*objects, before);
        }
    }
    // A file that does not open is no symbol file either: said, not passed over.
    if (r.code() != 2107) {
        r.log(2110, path.c_str());
        r.show(1);
        s.clearMessage();
    } else {
        s.showStatus(r);
    }
    file.close();
}

void exportSymbols(CMainFrame& frame)
{
    CSessionManager& s = *frame.session;
    vqPLCObjectList* objects = objectsOf(s.currentApplication());
    if (!objects) return;
    if (!s.checkPassword(kGateQuestion)) return;
    CWaitCursor wait;
    const std::string chosen = chooseFile(frame, true, {{"Symbol (*.sym)", "*.sym"}, {"All (*.*)", "*.*"}}, "sym", 80);
    if (chosen.empty()) return;
    const std::string path = completeExtension(chosen, "sym");
    // These two flags tell the failures apart. No temporary file leaves writing false, and a
    // failed open clears created: both report 2102. A failed write, close or rename comes after
    // writing was set and reports 2104.
    bool created = true;
    bool writing = false;
    // The table goes to a file beside the target first: a table that cannot be written whole
    // leaves whatever stood under the name.
    vqStatus w = writeAside(path, [&](const std::string& temp) {
        vqDataFile file;
        vqStatus o = file.openForWrite(temp.c_str(), vqVersion(), nullptr);
        if (!o) {
            created = false;
            return o;
        }
        s.showMessage(2112);
        writing = true;
        o = objects->writeOut(file, 1);
        // The close decides the result as well, so a failure there keeps the old target in place.
        if (o) o = file.close();
        return o;
    });
    vqStatus r;
    if (w) r.log(2105, path.c_str());
    else if (!created || !writing) r = w, r.log(2102, path.c_str());
    else r = w, r.log(2104, path.c_str());
    if (r.code() == 2105) {
        s.showStatus(r);
        r.flush();
    } else {
        s.clearMessage();
        showAndFlush(r);
    }
}

// Reads one open file in sequence: header, symbols, then comments, so the three calls must keep
// this order. It refuses to start when the program already has comments or the table already has
// symbols.
void importSymbolsAndComments(CMainFrame& frame)
{
    CSessionManager& s = *frame.session;
    vqApplication* app = s.currentApplication();
    vqPLCObjectList* objects = objectsOf(app);
    if (!objects) return;
    vqLineArray& la = *app->GetLA();
    CWaitCursor wait;
    if (frame.ladderFrame) {
        vqStatus(5338).show(1);
        return;
    }
    if (!s.checkPassword(kGateQuestion)) return;
    if (la.checkPresenceOfComments() || objects->checkPresenceOfSymbols()) {
        vqStatus(2114).show(1);
        return;
    }
    const std::string path =
        chooseFile(frame, false, {{"Application (*.mz4)", "*.mz4"}, {"All (*.*)", "*.*"}}, "mz4", 80);
    if (path.empty()) return;
    vqDataFile file;
    vqStatus r = file.openForRead(path.c_str());
    if (!r) {
        showAndFlush(r);
        return;
    }
    s.showMessage(7029);
    const long symbolsBefore = symbolCount(*objects);
    // Made before mergeComments changes any line, and kept in scope to the end so restore can
    // still read it.
    ProgramCopy program(la);
    r = app->readMZ4Header(file);
    if (r) r = objects->readIn(file, 1, 0);
    if (r.code() != 2107) {
        // Comments have not been merged at this point, so only the symbols need taking back.
        dropSymbolsAfter(*objects, symbolsBefore);
        r.log(2113, path.c_str());
        s.clearMessage();
        showAndFlush(r);
        file.close();
        return;
    }
    // How many entries the file held that the table kept its own of.
    long left = 0;
    // Takes the number between the first angle brackets of the status text: a text such as "kept
    // <3>" gives 3. Without a match, left stays 0. This must happen before r is flushed and reused
    // for the merge.
    std::sscanf(static_cast<const char*>(r.error(0)), "%*[^<]<%ld>", &left);
    r.flush();
    s.showMessage(7030);
    const int commentsBefore = commentCount(la);
    r = la.mergeComments(file);
    if (r) {
        // What came in and what the table kept of its own, in the message pane.
        char counts[96];
        // The gain is the count now less the count before: 20 symbols after 12 shows +8.
        std::snprintf(counts, sizeof counts, " +%ld ", symbolCount(*objects) - symbolsBefore);
        const std::string took = std::string(" ") + vqCodePage::fromUtf8("变量") + counts +
                                 vqCodePage::fromUtf8("注释") + " +" +
                                 std::to_string(commentCount(la) - commentsBefore);
        vqStatus done(2103);
        vqStatus kept(2107, left);
        const std::string pane = text(2103) + took + " " + static_cast<const char*>(kept.error(0));
        done.flush();
        if (s.statusBar) s.statusBar->SetPaneText(0, pane.c_str());
        if (frame.symbolFrame) frame.symbolFrame->UpdateWindow();
        frame.notifyEditors(1);
    } else {
        // Half a merge is no merge: the symbols and the program go back to what they were.
        dropSymbolsAfter(*objects, symbolsBefore);
        program.restore();
        s.clearMessage();
        showAndFlush(r);
    }
    file.close();
}

}  // namespace plcdialogs
