// The rung editor's windows: the document that owns the grid editing model, the MDI child
// frame with the element palette and the rung commands, and the view that paints the rung and
// turns clicks and keys into the model's operations.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/CToolBar.h"
#include "platform/ui/DocView.h"
#include "platform/ui/FlatToolBar.h"
#include "workbench/rungeditor/CRungEditor.h"
#include "workbench/rungeditor/CRungPainter.h"

class CMainFrame;

enum : UINT {
    ID_RUNG_RESOURCE = 135,
    ID_RUNG_PALETTE = 139,
    ID_RUNG_VALIDATE = 1,
    ID_RUNG_CANCEL = 7,
    ID_RUNG_NEW = 32843,
    ID_RUNG_ERASE = 32977,
    ID_RUNG_PREVIOUS = 32978,
    ID_RUNG_NEXT = 32979,
    ID_RUNG_TOGGLE_GRID = 32972,
    ID_RUNG_EXTENDED = 32866,
    ID_RUNG_UNUSED = 32867,
    IDC_RUNG_ELEMENT_NAME = 124,
};

namespace rungeditor {

// One palette command: its key is in the accelerator table, its code becomes the palette element.
struct PaletteEntry {
    UINT command;
    unsigned code;
    long message;
};
extern const PaletteEntry kPalette[17];

// Registers the rung editor's template (row 135), its resources, the header dialog of the ladder
// view and the ladder view's insert and edit rung commands where the view has none; idempotent.
void registerModule();

// Opens the rung editor on `rung` of the open program (a new rung before it when insertBefore),
// as the ladder view hands a rung over; null when it did not open.
CDocument* openRungEditor(CMainFrame& frame, int rung, bool insertBefore);

}  // namespace rungeditor

class CRung_Doc : public CDocument {
public:
    CRung_Doc();
    ~CRung_Doc() override;
    BOOL OnNewDocument() override;
    CRungEditor* editor() const { return editor_.get(); }
    CMainFrame* mainFrame() const { return frame_; }

private:
    CMainFrame* frame_ = nullptr;
    std::unique_ptr<CSessionRungHost> host_;
    std::unique_ptr<CRungEditor> editor_;
};

class CRung_Frm : public CMDIChildWnd {
public:
    CRung_Frm();
    void setElementName(const char* cp936);
    std::string elementName() const;
    CToolBarEx& palette() { return palette_; }
    CToolBar* commandBar() { return commandBar_.get(); }
    // Set by Validate and Cancel before they close the frame: they asked already.
    bool handedBack = false;

protected:
    int OnCreate() override;
    void OnClose() override;
    void OnDestroy() override;

private:
    CMainFrame* mainFrame() const;
    void onElement(unsigned code, long message);
    void onExtendedPalette();

    std::unique_ptr<CToolBar> commandBar_;
    CToolBarEx palette_;
};

class CRung_View : public CScrollView {
public:
    CRung_View();
    ~CRung_View() override;

    void OnInitialUpdate() override;
    void OnDraw(CDC* dc) override;

    CRungEditor& editor() const;
    CRungPainter& painter() { return painter_; }

    void OnValidateRung();
    void OnCancelRung();
    void OnNewRung();
    void OnEraseRung();
    void OnPreviousRung();
    void OnNextRung();
    void OnToggleGrid();
    // The cell under a client point, or the header row (row -1); false when neither.
    bool hitTest(CPoint client, int& column, int& row) const;
    void openHeaderDialog();
    void doubleClick(CPoint client);

protected:
    void OnSize(UINT type, int cx, int cy) override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnChar(UINT ch, UINT repeat, UINT flags) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnRButtonDown(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;

private:
    CRung_Doc* doc() const;
    CMainFrame* mainFrame() const;
    // Leaves the rung to show to the ladder view and closes the frame.
    void handBack(bool deleteRung);
    CRect selectionRect() const;
    void editCell(int column, int row);

    CRungPainter painter_;
    std::vector<std::pair<int, int>> reported_;
};
