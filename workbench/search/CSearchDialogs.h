// The find and replace dialogs of the instruction-list editor (list mode) and the ladder view
// (ladder mode): a first dialog chooses what and where and finds the first place, a step
// dialog goes on from there. The owning view is reached through CSearchHost.
#pragma once

#include <functional>
#include <memory>

#include "model/program/vqReference.h"
#include "platform/ui/CDialog.h"
#include "workbench/search/CSearchEngine.h"

class vqLineArray;
class vqPLCObjectList;

enum : UINT {
    IDD_FIND = 251,
    IDD_REPLACE = 252,
    IDD_FIND_NEXT = 253,
    IDD_REPLACE_STEP = 254,

    IDC_REPLACE_ALL_FIRST = 3,
    IDC_REPLACE_ALL_STEP = 4,
    IDC_SEARCH_KIND = 1589,
    IDC_REPLACE_TEXT = 1590,
    IDC_SEARCH_FROM_CURSOR = 1591,
    IDC_SEARCH_IN_REGION = 1592,
    IDC_FIND_TEXT = 1594,
    IDC_REPLACE_NEXT = 1596,
    IDC_SEARCH_EVERYWHERE = 1597,
};

class CSearchHost {
public:
    virtual ~CSearchHost() = default;
    // Shows the place the criteria hold: their current line (list) or cursor rung (ladder).
    virtual void showFound(const CSearchCriteria& criteria) = 0;
    // After replacements: line 0 reloads the whole view, another line that line; then repaints.
    virtual void replaced(int line) = 0;
    // The write-access gate of every program change; false refuses (the host told the user).
    virtual bool mayChangeProgram() = 0;
};

// What the four dialogs share: the program, the view's criteria and the mode.
class CSearchDialog : public CDialog {
public:
    CSearchDialog(const DlgTemplate& t, CWnd* parent) : CDialog(t, parent) {}

    vqLineArray* program = nullptr;
    vqPLCObjectList* objects = nullptr;
    CSearchCriteria* criteria = nullptr;
    int mode = CSearchEngine::ListView;
    CSearchHost* host = nullptr;

protected:
    // Made when the dialog starts, on the criteria, which outlive it.
    std::unique_ptr<CSearchEngine> engine;

    BOOL OnInitDialog() override;
    void OnDestroy() override;
    // Fills the kind list and the range buttons from the criteria.
    void showCriteria(bool replace);
    void readCriteria(bool replace);
    vqStatus findFirst();
    vqStatus findNext();
    // 2761 with the count, after the view was refreshed.
    void report();
    bool replaceGate();
};

class CFindDlg : public CSearchDialog {
public:
    explicit CFindDlg(CWnd* parent = nullptr);
    // 0 nothing, 1 show the criteria's current line, 2 their cursor rung.
    int result = 0;
    bool found = false;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    vqReference reference_;
};

class CFindNextDlg : public CSearchDialog {
public:
    explicit CFindNextDlg(CWnd* parent = nullptr);

protected:
    void OnOK() override;
};

class CReplaceDlg : public CSearchDialog {
public:
    explicit CReplaceDlg(CWnd* parent = nullptr);
    int result = 0;
    bool found = false;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    vqStatus check();
    void replaceAll();
    vqReference find_, replacement_;
};

class CReplaceStepDlg : public CSearchDialog {
public:
    explicit CReplaceStepDlg(CWnd* parent = nullptr);

protected:
    void OnOK() override;
    void OnCancel() override;

private:
    void skip();
    void replaceRest();
};

// A view's Find or Replace: the first dialog over the view's criteria, what it found shown by
// `shown` (with the first dialog's result: 1 a line, 2 a rung), then the find-next or
// replace-step dialog while a place was found.
void runSearch(bool replace, vqLineArray& program, CSearchCriteria& criteria, int mode, CSearchHost& host,
               const std::function<void(int result)>& shown);
