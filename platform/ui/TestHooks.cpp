/*
 * Lets a test stand in for the person at message boxes and at file, print and modal dialogs. Each
 * kind has its current hook in a file-level pointer, which installed() returns; answer() or run()
 * then notes the request and takes the next queued reply, or falls back to a default or a cancel
 * when none is left. Hooks nest like a stack, so they must be destroyed in the reverse order of
 * their construction. The free functions send a timer message, run pending events or save a
 * picture of a window.
 */
#include "platform/ui/TestHooks.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QPixmap>
#include <QWidget>

#include "platform/ui/CDialog.h"
#include "platform/ui/CWnd.h"

namespace ui::test {

namespace {
MessageBoxHook* boxHook = nullptr;
FileDialogHook* fileHook = nullptr;
ModalDialogHook* modalHook = nullptr;
PrintDialogHook* printHook = nullptr;
}  // namespace

MessageBoxHook::MessageBoxHook() : previous_(boxHook) { boxHook = this; }
MessageBoxHook::~MessageBoxHook() { boxHook = previous_; }
MessageBoxHook* MessageBoxHook::installed() { return boxHook; }

int MessageBoxHook::defaultAnswer(UINT type)
{
    // Turns the default-button bits into an index from zero: MB_DEFBUTTON2 gives 1 and
    // MB_DEFBUTTON3 gives 2.
    UINT def = (type & MB_DEFMASK) >> 8;
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return def == 1 ? IDCANCEL : IDOK;
    case MB_YESNO: return def == 1 ? IDNO : IDYES;
    case MB_YESNOCANCEL: return def == 1 ? IDNO : def == 2 ? IDCANCEL : IDYES;
    default: return IDOK;
    }
}

int MessageBoxHook::answer(const MessageBoxRequest& r)
{
    asked_.push_back(r);
    asked_.back().shownButtons = messageBoxButtons(r);
    if (answers_.empty()) return defaultAnswer(r.type);
    int a = answers_.front();
    answers_.pop_front();
    return a;
}

FileDialogHook::FileDialogHook() : previous_(fileHook) { fileHook = this; }
FileDialogHook::~FileDialogHook() { fileHook = previous_; }
FileDialogHook* FileDialogHook::installed() { return fileHook; }

BOOL FileDialogHook::answer(bool save, OPENFILENAME* ofn)
{
    asked_.push_back({save, *ofn});
    if (choices_.empty()) return FALSE;
    auto [path, index] = choices_.front();
    choices_.pop_front();
    // Equal length is refused too, as the buffer must also hold the closing zero: with nMaxFile 8,
    // 7 bytes fit and 8 do not. The choice has left the queue either way.
    if (path.empty() || static_cast<int>(path.size()) >= ofn->nMaxFile) return FALSE;
    ofn->file = path;
    size_t slash = path.find_last_of('/');
    ofn->fileTitle = slash == std::string::npos ? path : path.substr(slash + 1);
    ofn->nFilterIndex = index;
    return TRUE;
}

PrintDialogHook::PrintDialogHook() : previous_(printHook) { printHook = this; }
PrintDialogHook::~PrintDialogHook() { printHook = previous_; }
PrintDialogHook* PrintDialogHook::installed() { return printHook; }

BOOL PrintDialogHook::answer(PRINTDLG* pd)
{
    ++printAsked_;
    if (print_.empty()) return FALSE;
    // Moved out and popped before the call, so the answer can queue further answers without
    // disturbing the one that runs.
    auto a = std::move(print_.front());
    print_.pop_front();
    return a(*pd) ? TRUE : FALSE;
}

BOOL PrintDialogHook::answer(PAGESETUPDLG* psd)
{
    ++pageAsked_;
    if (page_.empty()) return FALSE;
    auto a = std::move(page_.front());
    page_.pop_front();
    return a(*psd) ? TRUE : FALSE;
}

ModalDialogHook::ModalDialogHook() : previous_(modalHook) { modalHook = this; }
ModalDialogHook::~ModalDialogHook() { modalHook = previous_; }
ModalDialogHook* ModalDialogHook::installed() { return modalHook; }

void ModalDialogHook::run(CDialog& dialog)
{
    std::function<void(CDialog&)> driver;
    if (!drivers_.empty()) {
        driver = std::move(drivers_.front());
        drivers_.pop_front();
    }
    if (QWidget* w = dialog.widget()) {
        w->show();
        // Focus changes are reported only inside the active window.
        w->activateWindow();
        QElapsedTimer waited;
        waited.start();
        while (!w->isActiveWindow() && waited.elapsed() < 1000) QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // The driver is queued so that it runs inside loop.exec(). Called directly, its quit() would
    // come before exec() and have no effect, and the loop would not end.
    QEventLoop loop;
    bool byDriver = false;
    QMetaObject::invokeMethod(
        &loop,
        [&]() {
            if (driver) driver(dialog);
            // Read before the forced cancel, which would otherwise make each run look as if its
            // driver had ended it.
            byDriver = dialog.isEnded();
            if (!dialog.isEnded()) dialog.EndDialog(IDCANCEL);
            loop.quit();
        },
        Qt::QueuedConnection);
    loop.exec();
    const DlgTemplate* t = dialog.dialogTemplate();
    runs_.push_back({t ? t->id : 0, dialog.result(), byDriver});
}

bool fireTimer(CWnd* wnd, UINT_PTR id)
{
    if (!wnd || !wnd->HasTimer(id)) return false;
    wnd->SendMessage(WM_TIMER, id, 0);
    return true;
}

void processEvents()
{
    QApplication::processEvents(QEventLoop::AllEvents);
    QApplication::sendPostedEvents();
    QApplication::processEvents(QEventLoop::AllEvents);
}

bool saveScreenshot(CWnd* wnd, const std::string& path)
{
    if (!wnd || !wnd->widget()) return false;
    // grab() has the widget paint itself into the pixmap, so the picture does not depend on what
    // covers the window on the screen.
    QPixmap p = wnd->widget()->grab();
    return !p.isNull() && p.save(QString::fromStdString(path), "PNG");
}

}  // namespace ui::test
