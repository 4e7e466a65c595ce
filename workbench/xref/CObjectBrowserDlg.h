// Dialog 183, the object browser: one symbol-table entry (address, symbol, comment) chosen from
// the addresses of an object kind, stored through the object list, stepped through the symbol
// editor's entries, and the configuration dialog of a configurable object. Dialog 185 takes the
// text the symbol editor's Find looks for.
#pragma once

#include <string>
#include <vector>

#include "common/vqStatus.h"
#include "platform/ui/CDialog.h"
#include "workbench/xref/CSymbolWnd.h"

class CSessionManager;
class vqApplication;
class vqPLCObjectList;

enum : UINT {
    IDD_OBJECT_BROWSER = 183,
    IDC_BROWSER_SYMBOL = 1405,
    IDC_BROWSER_ADDRESS = 1406,
    IDC_BROWSER_LIST = 1407,
    IDC_BROWSER_COMMENT = 1408,
    IDC_BROWSER_CONFIGURE = 1409,
    IDC_BROWSER_NEXT = 1410,
    IDC_BROWSER_PREVIOUS = 1411,
    IDC_BROWSER_FILTER = 1412,
    IDD_SEARCH = 185,
    IDC_SEARCH_TEXT = 1413,
};

class CObjectBrowserDlg : public CDialog {
public:
    explicit CObjectBrowserDlg(CWnd* parent = nullptr);

    // The filter's kinds, in its order; the last is "UNDEFINED" (1000).
    struct KindItem {
        const char* prefix;
        int kind;
    };
    static const KindItem kKinds[21];
    static int indexOfKind(int kind);

    vqApplication* application = nullptr;
    CSessionManager* session = nullptr;
    std::string symbol;
    int objectKind = 1000;
    std::string address;
    std::string comment;
    bool changed = false;
    CWnd* callerWindow = nullptr;
    const std::vector<symbols::Entry>* entryLines = nullptr;

    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    void showFields();
    void filterChanged();
    void fillList();
    void listChosen();
    void fieldChanged(int id);
    void step(bool next);
    void configure();
    vqStatus takeFields(bool store);

    vqPLCObjectList* objects_ = nullptr;
    std::string lastAddress_, lastSymbol_, lastComment_;
};

class CSearchDlg : public CDialog {
public:
    explicit CSearchDlg(CWnd* parent = nullptr);
    std::string* text = nullptr;
    int accepted = 0;

    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    void textChanged();
};
