// The data editor window: document template 133, a frame with its palette and header bar,
// and the view that shows the data page, edits its rows, animates them every 100 ms, reads
// and writes their retained values, writes one value, forces and unforces discrete inputs and
// outputs, and opens and saves data-page files.
#pragma once

#include <memory>
#include <string>

#include "common/vqStatus.h"
#include "common/vqString.h"
#include "platform/ui/CDC.h"
#include "platform/ui/CToolBar.h"
#include "platform/ui/DocView.h"
#include "workbench/dataeditor/CDataPage.h"

class CAnimationTable;
class CMainFrame;
class CMz462Text;
class CSessionManager;
class vqApplication;
class vqPLCObjectList;
class vqPlc;

namespace dataeditor {
// The template, menu, accelerators and bars of the data editor and the main frame's command
// that opens it; a second call changes nothing.
void registerModule();
}  // namespace dataeditor

class CData_Doc : public CDocument {};

class CData_View;

class CData_Frm : public CMDIChildWnd {
public:
    CData_Frm();
    ~CData_Frm() override;

    // Made by the view from the application it shows; the frame and the view go in either
    // order, so both hold it.
    std::shared_ptr<CDataPage> page;
    CToolBar* palette() const { return palette_; }
    CToolBar* headerBar() const { return header_; }
    CMz462Text* headerPane() const { return pane_; }
    const std::string& headerText() const { return headerText_; }

protected:
    int OnCreate() override;
    void OnClose() override;

private:
    CData_View* view() const;
    CToolBar* palette_ = nullptr;
    CToolBar* header_ = nullptr;
    CMz462Text* pane_ = nullptr;
    std::string headerText_;
    CFont headerFont_;
};

class CData_View : public CScrollView {
public:
    CData_View();
    ~CData_View() override;

    // Public so that a test can draw into a recording context.
    void OnDraw(CDC* dc) override;

    CDataPage& page() { return *page_; }
    bool animating() const { return animationOff_ == 0; }
    bool retainedReadPending() const { return retainedPending_; }
    UINT_PTR timerId() const { return timerId_; }
    CAnimationTable* liveTable() const { return table_.get(); }
    const vqString& pageFile() const { return pageFile_; }
    int lineHeight() const;

    // The commands (their ids in DataEditorIds.h).
    void insert();
    void deleteRow();
    void edit();
    void addAdjacent(bool next);
    void nextFormat();
    void toggleAnimation();
    void readRetained();
    void writeRetained();
    void writeValue();
    void force(unsigned value, unsigned order);
    void unforceAll();
    void openPage();
    // 1 when the page was written, 2 when not (cancelled or failed).
    int save();
    int saveAs();

protected:
    int OnCreate() override;
    void OnDestroy() override;
    void OnTimer(UINT_PTR id) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnHScroll(UINT code, UINT pos, void* bar) override;
    void OnKeyDown(UINT nChar, UINT repeat, UINT flags) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;

private:
    bool connected() const;
    bool open() const;
    // False when the command needs the connection and there is none (1758 shown).
    bool needConnection() const;
    // The access-level gate before a value goes to the controller.
    bool gate() const;
    vqStatus stopAnimation();
    void refresh();
    vqStatus copyRetained();
    vqStatus writePage(const char* file);
    bool chooseFile(bool save, std::string& path);
    void setTitle();
    void changed();
    CData_Frm* frame() const;

    std::shared_ptr<CDataPage> page_;
    vqApplication* application_ = nullptr;
    CMainFrame* mainFrame_ = nullptr;
    CSessionManager* session_ = nullptr;
    vqPLCObjectList* objects_ = nullptr;
    vqPlc* plc_ = nullptr;
    UINT_PTR timerId_ = 0;
    char filePath_[260] = {};
    int animationOff_ = 1;
    std::unique_ptr<CAnimationTable> table_;
    vqString pageFile_;
    bool retainedPending_ = false;
    bool tickSeen_ = false;
    CFont font_;
};
