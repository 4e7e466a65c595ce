// The ladder view's windows: the document that owns the editing context, the MDI child frame
// with its toolbar, the view (a thin window over CLadderViewModel and CLadderPainter), the
// in-place operand edit placed over an element, and the text box of a rung shown as
// instruction-list text that passes its clicks on to the view.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/CDialog.h"
#include "platform/ui/CToolBar.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DocView.h"
#include "workbench/ladderview/CLadderEditor.h"
#include "workbench/ladderview/CLadderPainter.h"
#include "workbench/ladderview/CLadderViewModel.h"
#include "workbench/search/CSearchCriteria.h"

class CMainFrame;
class vqApplication;
class CSessionManager;

// Commands of the ladder view.
enum : UINT {
    ID_LADDER_INSERT_RUNG = 32804,
    ID_LADDER_EDIT_RUNG = 32805,
    ID_LADDER_DELETE_RUNG = 32806,
    ID_LADDER_SHOW_SYMBOLS = 32807,
    ID_LADDER_SHOW_ADDRESSES = 32808,
    ID_LADDER_ONE_LINE = 32809,
    ID_LADDER_THREE_LINES_OR = 32810,
    ID_LADDER_THREE_LINES_AND = 32811,
    ID_LADDER_TOGGLE_HEADER = 32812,
    ID_LADDER_TOGGLE_GRID = 32813,
    ID_LADDER_SHOW_ALL_LADDER = 32815,
    ID_LADDER_GRAFCET_TABLE = 32816,
    ID_LADDER_TOGGLE_LIST = 32973,
    ID_LADDER_INSERT_LIST = 32982,
    IDD_INPLACE_EDIT = 226,
    IDC_INPLACE_EDIT = 1527,
    ID_LADDER_RESOURCE = 131,
};

namespace ladderview {

// Registers the ladder view's template (row 131) and resources; idempotent.
void registerModule();

// The instance-number dialog of the step counters and shift registers, when its module provides
// one: given the frame, the block's graphic code and its operand (changed in place to the
// instance the dialog left), it returns 1 when a dialog handled the block.
using BlockConfigurator = std::function<int(CMainFrame& frame, unsigned code, std::string& operand)>;
void setBlockConfigurator(BlockConfigurator configure);
// A double-click on a block, in the ladder view or the rung editor: the configuration dialog of
// its kind at the block's instance, or the instance-number dialog above; the operand takes the
// instance the dialog left. 1 when a dialog handled the block, 0 when it is edited as any element.
int configureBlock(CMainFrame& frame, vqApplication& application, unsigned code, std::string& operand);
// The rung header dialog on a grid: true when it ended (either way) and the grid holds what the
// user left.
using HeaderEditor = std::function<bool(CWnd* parent, vqLadderGrid& grid, vqLineArray& program)>;
void setHeaderEditor(HeaderEditor edit);

}  // namespace ladderview

// A borderless dialog whose one edit covers a ladder element.
class CInPlaceEditDlg : public CDialog {
public:
    static constexpr int kMaxText = 136;
    static constexpr int kOperandLimit = 32;
    explicit CInPlaceEditDlg(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
    // The field over a cell (screen coordinates): one text line of its font at the cell's top,
    // so that it never stands over the wire or the next row. Set the font first.
    void placeOver(const CRect& cell);

    CRect rect;    // screen coordinates
    int mode = 0;  // 0 operand, 1 operand started with "%", 2 expression
    std::string text;
    CFont* font = nullptr;  // the view's, so that the text stands as it is drawn
};

// The read-only text box of a rung shown as instruction-list text: it never keeps the focus
// and hands its clicks to its parent, so that it acts as the rung's cells do.
class CClickEdit : public CEdit {
public:
    BOOL CreateBox(const CRect& rect, CWnd* parent, CFont* font);
    ~CClickEdit() override;

private:
    class Filter;
    Filter* filter_ = nullptr;
};

class CLadder_Doc : public CDocument {
public:
    CLadder_Doc();
    ~CLadder_Doc() override;
    BOOL OnNewDocument() override;
    CLadderEditor* editor() const { return editor_.get(); }
    CMainFrame* mainFrame() const { return frame_; }

private:
    CMainFrame* frame_ = nullptr;
    std::unique_ptr<CSessionLadderHost> host_;
    std::unique_ptr<CLadderEditor> editor_;
};

class CLadder_Frm : public CMDIChildWnd {
public:
    CToolBar& toolBar() { return toolBar_; }

protected:
    int OnCreate() override;
    void OnClose() override;
    void OnDestroy() override;

private:
    CToolBar toolBar_;
};

class CLadder_View : public CView, public CLadderViewPort, public CLadderTextBoxes {
public:
    CLadder_View();
    ~CLadder_View() override;

    void OnInitialUpdate() override;
    // Public so that a test or the benchmark draws into a context of its own.
    void OnDraw(CDC* dc) override;
    void OnSessionNotify(WPARAM code, LPARAM arg);

    CLadderEditor& editor() const;
    CLadderViewModel& model() { return *model_; }
    CLadderPainter& painter() { return painter_; }
    CClickEdit* textBox(int slot) const;
    // The Delete command: the gates, then the marked rungs or `rung` (the cursor's when -1).
    void deleteCommand(int rung = -1);
    // Double-click at a client point (Enter uses the cursor's centre).
    void doubleClick(CPoint point);
    // The configuration dialog of a block; 1 when one handled it (operand then names the
    // instance the dialog left), 0 when the block has none.
    // Insert rung (before the cursor's) or Edit rung: the rung editor, or the list rung editor
    // for a rung shown as text.
    void rungCommand(bool insert);
    // The list rung editor on a rung shown as text; true when it ended with OK.
    bool editListRung(int rung);
    void insertListCommand();
    void search(bool replace);
    // Replace's gates: animation (status bar), the running controller, the password.
    bool mayReplace();
    void stepTableCommand();
    void goToRung(int rung, int line);

    // Animation.
    void OnAnimation();
    void addAnimatedCells();
    void clearAnimatedValues();
    UINT_PTR animationTimer() const { return animationTimer_; }
    int firstAnimatedRung() const { return firstAnimatedRung_; }
    int lastAnimatedRung() const { return lastAnimatedRung_; }
    CSearchCriteria& searchCriteria() { return searchCriteria_; }

    // CLadderViewPort.
    CRect clientRect() const override;
    int screenHeight() const override;
    void setScrollBar(int bar, int maxPos, int pos, bool show) override;
    void setScrollPos(int bar, int pos) override { SetScrollPos(bar, pos); }
    void invalidate() override { Invalidate(FALSE); }
    void deleteTextBoxes() override;
    void postHScroll(UINT code) override;

    // CLadderTextBoxes.
    bool hasBox(int slot) const override { return textBoxes_.count(slot) != 0; }
    void showBox(int slot, const CRect& r, const std::string& text) override;
    void deleteBox(int slot) override;

protected:
    int OnCreate() override;
    void OnDestroy() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnVScroll(UINT code, UINT pos, void* bar) override;
    void OnHScroll(UINT code, UINT pos, void* bar) override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnChar(UINT ch, UINT repeat, UINT flags) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnTimer(UINT_PTR id) override;

private:
    CLadder_Doc* doc() const;
    void registerCommands();
    void displayCommand(ladderinfo::Word word, int value, bool refresh);
    void restartAsOpened();
    void reportProblems();
    void editCell(int slot, int column, int row);
    int slotOfRung(int rung) const;
    // Stops the table, empties it and registers what the last paint showed.
    void reregisterAnimation();
    void setTitle();

    std::unique_ptr<CLadderViewModel> model_;
    CLadderPainter painter_;
    std::map<int, std::unique_ptr<CClickEdit>> textBoxes_;
    std::vector<CLadderPainter::Problem> reported_;
    std::vector<CLadderPainter::Problem> pendingReport_;
    CSearchCriteria searchCriteria_;
    UINT_PTR animationTimer_ = 0;
    int firstAnimatedRung_ = -1;
    int lastAnimatedRung_ = -1;
};
