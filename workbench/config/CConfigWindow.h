// The configuration window (template 130): a document, a frame with the palette and the header
// pane, and a view that shows one object kind's table and holds the window's one configuration
// transaction in its CConfigWindowModel for as long as it lives.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/CDC.h"
#include "platform/ui/CToolBar.h"
#include "platform/ui/DocView.h"
#include "workbench/config/CConfigViewModel.h"
#include "workbench/config/CConfigWindowModel.h"

class CMainFrame;
class CMz462Text;
class CSessionConfigAccess;
class CConfig_View;

enum : UINT {
    IDR_CONFIG = 130,
    IDR_CONFIG_HEADER = 201,
    IDC_CONFIG_HEADER_PANE = 124,
    ID_CONFIG_EDIT = 32787,
    ID_CONFIG_VALIDATE = 32788,
    ID_CONFIG_CANCEL = 32789,
    ID_CONFIG_HELP = 57666,
    ID_CONFIG_HEADER_BUTTON = 32951,
};

class CConfig_Doc : public CDocument {};

class CConfig_Frm : public CMDIChildWnd {
public:
    CConfig_Frm();
    CMz462Text* headerPane() const { return header_; }
    CToolBar* palette() const { return palette_; }
    CConfig_View* configView() const;

protected:
    int OnCreate() override;
    // Asks about pending changes; the window stays when the user keeps it.
    void OnClose() override;
    void OnDestroy() override;

private:
    void forget();
    CToolBar* palette_ = nullptr;
    CToolBar* headerBar_ = nullptr;
    CMz462Text* header_ = nullptr;
    CFont headerFont_;
};

class CConfig_View : public CScrollView {
public:
    CConfig_View();
    ~CConfig_View() override;

    // Public so that a test can draw into a recording context.
    void OnDraw(CDC* dc) override;

    // Null before the view is created.
    CConfigWindowModel* model() const { return model_.get(); }
    CConfigViewModel::Kind kind() const { return model_ ? model_->view().kind() : CConfigViewModel::None; }
    // The commands 32771 to 32786 in the window, and its edit, validate and cancel.
    void showKind(CConfigViewModel::Kind kind);
    void edit();
    void validate();
    void cancel();
    // The character cell of the view's font.
    CSize cell() const;

protected:
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnHScroll(UINT code, UINT pos, void* bar) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnKeyDown(UINT nChar, UINT repeat, UINT flags) override;

private:
    void registerCommands();
    void showHeader();
    // A refresh of the table that keeps the horizontal position.
    void shown();
    CMainFrame* mainFrame() const;

    std::unique_ptr<CSessionConfigAccess> access_;
    std::unique_ptr<CConfigWindowModel> model_;
    CFont font_;
};

namespace config {

// Menu 130, toolbars 130 and 201 and their bitmaps; idempotent.
void registerWindowResources();
// The configuration window open in the main frame, or null.
CConfig_View* openConfigView(CMainFrame& frame);

}  // namespace config
