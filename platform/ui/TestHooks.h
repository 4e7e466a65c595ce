// Seams for tests: message boxes, file dialogs and modal dialogs answered by
// the test instead of a person, timers fired by id, and screenshots.
// Each hook installs itself while it lives.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/MessageBox.h"
#include "platform/ui/PrintDialogs.h"
#include "platform/ui/uiTypes.h"

class CWnd;
class CDialog;

namespace ui::test {

class MessageBoxHook {
public:
    MessageBoxHook();
    ~MessageBoxHook();
    MessageBoxHook(const MessageBoxHook&) = delete;
    MessageBoxHook& operator=(const MessageBoxHook&) = delete;

    // IDOK, IDCANCEL, IDYES, IDNO; with none queued the box's default button answers.
    void queueAnswer(int answer) { answers_.push_back(answer); }
    const std::vector<MessageBoxRequest>& asked() const { return asked_; }
    void clear()
    {
        asked_.clear();
        answers_.clear();
    }

    static MessageBoxHook* installed();
    int answer(const MessageBoxRequest& r);
    // The button a box's default answer gives.
    static int defaultAnswer(UINT type);

private:
    MessageBoxHook* previous_;
    std::deque<int> answers_;
    std::vector<MessageBoxRequest> asked_;
};

class FileDialogHook {
public:
    struct Asked {
        bool save;
        OPENFILENAME record;
    };
    FileDialogHook();
    ~FileDialogHook();
    FileDialogHook(const FileDialogHook&) = delete;
    FileDialogHook& operator=(const FileDialogHook&) = delete;

    // A path chosen with the filter (1-based); an empty path cancels.
    void queueChoice(const std::string& pathCp936, int filterIndex = 1)
    {
        choices_.push_back({pathCp936, filterIndex});
    }
    void queueCancel() { choices_.push_back({std::string(), 0}); }
    const std::vector<Asked>& asked() const { return asked_; }

    static FileDialogHook* installed();
    BOOL answer(bool save, OPENFILENAME* ofn);

private:
    FileDialogHook* previous_;
    std::deque<std::pair<std::string, int>> choices_;
    std::vector<Asked> asked_;
};

// Answers the print, print-setup and page-setup dialogs: each answer may change
// the record (as the user's choices would) and accepts or cancels.
class PrintDialogHook {
public:
    PrintDialogHook();
    ~PrintDialogHook();
    PrintDialogHook(const PrintDialogHook&) = delete;
    PrintDialogHook& operator=(const PrintDialogHook&) = delete;

    void queuePrint(std::function<bool(PRINTDLG&)> answer) { print_.push_back(std::move(answer)); }
    void queuePageSetup(std::function<bool(PAGESETUPDLG&)> answer) { page_.push_back(std::move(answer)); }
    // Number of dialogs asked (print and setup, page setup).
    int printAsked() const { return printAsked_; }
    int pageSetupAsked() const { return pageAsked_; }

    static PrintDialogHook* installed();
    BOOL answer(PRINTDLG* pd);
    BOOL answer(PAGESETUPDLG* psd);

private:
    PrintDialogHook* previous_;
    std::deque<std::function<bool(PRINTDLG&)>> print_;
    std::deque<std::function<bool(PAGESETUPDLG&)>> page_;
    int printAsked_ = 0, pageAsked_ = 0;
};

// Drives modal dialogs: each DoModal runs the next queued driver inside the
// dialog's modal loop (timers keep ticking), after OnInitDialog. A driver that
// does not end the dialog leaves it ended with IDCANCEL, and that is recorded.
class ModalDialogHook {
public:
    struct Run {
        int templateId;
        int result;
        bool endedByDriver;
    };
    ModalDialogHook();
    ~ModalDialogHook();
    ModalDialogHook(const ModalDialogHook&) = delete;
    ModalDialogHook& operator=(const ModalDialogHook&) = delete;

    void queue(std::function<void(CDialog&)> driver) { drivers_.push_back(std::move(driver)); }
    const std::vector<Run>& runs() const { return runs_; }

    static ModalDialogHook* installed();
    void run(CDialog& dialog);

private:
    ModalDialogHook* previous_;
    std::deque<std::function<void(CDialog&)>> drivers_;
    std::vector<Run> runs_;
};

// Sends the window's WM_TIMER for id now; false when that timer is not set.
bool fireTimer(CWnd* wnd, UINT_PTR id);
// Lets posted messages and pending paints run.
void processEvents();
// Writes what the window shows to a PNG file.
bool saveScreenshot(CWnd* wnd, const std::string& path);

}  // namespace ui::test
