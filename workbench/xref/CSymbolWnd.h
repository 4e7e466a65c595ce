// The symbol editor: the application's symbol table as rows of an address, its symbol and its
// comment, in address or symbol order, with insert, edit, delete and find. Each row keeps its
// entry, so an edit or a delete acts on the entry the user chose, found again by its key.
#pragma once

#include <string>
#include <vector>

#include "common/vqStatus.h"
#include "platform/ui/CDC.h"
#include "platform/ui/CToolBar.h"
#include "platform/ui/DocView.h"

class CMainFrame;
class CHeaderPane;
class vqPLCObjectList;

namespace symbols {

struct Entry {
    std::string address;
    std::string symbol;
    std::string comment;
    std::string row;  // the text drawn
};

// The first word of a text: leading white space skipped, then the longest run of letters
// (with the accented capitals of the symbol rules), digits and "%_:.".
std::string firstWord(const std::string& text);
// "  %-8s  %-32s  %s" with line breaks of the comment made blanks.
std::string rowText(const std::string& address, const std::string& symbol, const std::string& comment);
// The entries that take comments, in the order of the table's RSLV_SORT or SYMB_SORT.
std::vector<Entry> readEntries(vqPLCObjectList& objects, bool byAddress);
// The kind code of an address's letter prefix (1000 for any other).
int kindOfAddress(const std::string& address);

}  // namespace symbols

class CSymb_Doc : public CDocument {};

class CSymb_Frm : public CMDIChildWnd {
public:
    CSymb_Frm();
    ~CSymb_Frm() override;
    // The pane's text (UTF-8), from the header's first cell on.
    void setHeaderText(const std::string& utf8);
    // The whole header, UTF-8.
    const std::string& headerText() const { return header_; }
    CHeaderPane* headerPane() const { return pane_; }

protected:
    int OnCreate() override;
    void OnClose() override;

private:
    CHeaderPane* pane_ = nullptr;
    CFont headerFont_;
    std::string header_;
};

class CSymb_View : public CScrollView {
public:
    CSymb_View();

    void OnDraw(CDC* dc) override;
    void insertEntry();
    void editEntry();
    void deleteEntry();
    void findEntry();
    void sortBy(bool byAddress);

    const std::vector<symbols::Entry>& entries() const { return entries_; }
    int selectedRow() const { return selected_; }
    bool byAddress() const { return byAddress_; }
    int lastKind() const { return lastKind_; }

protected:
    int OnCreate() override;
    void OnInitialUpdate() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnKeyDown(UINT nChar, UINT repeat, UINT flags) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnHScroll(UINT code, UINT pos, void* bar) override;

private:
    void buildRows();
    bool passGate();
    void openBrowser(const symbols::Entry& entry, int kind);
    void notifySymbolsChanged();
    void refresh();
    int rowHeight();
    int charWidth();

    CMainFrame* main_ = nullptr;
    vqPLCObjectList* objects_ = nullptr;
    std::vector<symbols::Entry> entries_;
    CFont font_;
    bool byAddress_ = false;
    int lastKind_ = 1000;
    std::string lastSearch_;
    int selected_ = 0;
    int clicked_ = 0;
};
