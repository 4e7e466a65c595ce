// The cross-reference window: a frame with the column-header pane and a scroll view of the
// listing, read back from the listing file line by line, with one selected line. Generate asks
// for the options, regenerates the main frame's table and shows the new listing; the sort
// commands re-sort what is shown.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/CDC.h"
#include "platform/ui/CToolBar.h"
#include "platform/ui/DocView.h"

class CMainFrame;
class CHeaderPane;
class CXrefTable;

namespace xrefwnd {

// The header text from the first visible column, or one blank when the column is past its end.
std::string headerFrom(const std::string& header, int firstColumn);
// The listing file's lines: 79 bytes each, of which the first 77 up to a line end are kept.
// False (lines untouched) when the file cannot be read.
bool readListing(const std::string& path, std::vector<std::string>& lines);

}  // namespace xrefwnd

class CCR_Doc : public CDocument {};

class CCR_Frm : public CMDIChildWnd {
public:
    CCR_Frm();
    ~CCR_Frm() override;
    void setHeaderText(const std::string& text);
    CHeaderPane* headerPane() const { return pane_; }

    std::vector<std::string> lines;

protected:
    int OnCreate() override;
    void OnClose() override;

private:
    CToolBar* bar_ = nullptr;
    CHeaderPane* pane_ = nullptr;
    CFont headerFont_;
};

class CCR_View : public CScrollView {
public:
    CCR_View();
    ~CCR_View() override;

    // Public so that a test can draw into a recording context.
    void OnDraw(CDC* dc) override;
    void generate();
    void sortBy(int mode);

    const std::vector<std::string>& lines() const;
    int selectedLine() const { return selected_; }
    const std::string& headerText() const { return header_; }
    const std::string& listingPath() const { return listingPath_; }
    bool needsGeneration() const { return needsGeneration_; }

protected:
    int OnCreate() override;
    void OnInitialUpdate() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnKeyDown(UINT nChar, UINT repeat, UINT flags) override;
    void OnHScroll(UINT code, UINT pos, void* bar) override;

private:
    CCR_Frm* frame() const;
    void readBack();
    void refreshHeader();
    void statusText(const char* text);
    void resize();

    CMainFrame* main_ = nullptr;
    CXrefTable* table_ = nullptr;
    std::vector<std::string> ownLines_;
    CFont font_;
    std::string header_;
    std::string listingPath_;
    int selected_ = 0;
    bool needsGeneration_ = false;
    bool generationPosted_ = false;
};
