/*
 * Connects the rung editing model to its window: the document owns the model, the frame owns the
 * element palette, and the view turns mouse, keys and commands into calls on the model. The chosen
 * element lives in the main frame, where the palette writes it and the view copies it into the
 * model just before each placement. Painting fills in the cell rectangles that hit testing and the
 * selection rectangle depend on. Leaving goes through handBack, which records the rung to return
 * to and posts the close, or through the close box, where OnClose asks about unsaved edits itself.
 */
#include "workbench/rungeditor/CRungView.h"

#include <algorithm>
#include <cstdlib>

#include <QMetaObject>
#include <QWidget>

#include "common/vqStatus.h"
#include "common/vqUserProfile.h"
#include "model/ladder/vqRungBuilder.h"
#include "model/program/vqApplication.h"
#include "model/program/vqLineArray.h"
#include "workbench/config/CConfigDialogs.h"
#include "workbench/config/CSessionConfigAccess.h"
#include "workbench/ladderview/CLadderView.h"
#include "workbench/rungeditor/CRungDialogs.h"
#include "workbench/shell/CMainFrame.h"
#include "workbench/shell/CMz462Text.h"
#include "workbench/shell/CSessionManager.h"
#include "workbench/shell/ShellIds.h"

using namespace ladderinfo;

namespace {
constexpr long kDiscardQuestion = 5332;
// Serves twice: as the question put before an emptied rung is stored, and as the status code
// storeRung returns for such a rung.
constexpr long kEmptiedQuestion = 5334;
// Position of the name box in the palette bar; creation and later lookups must use the same one.
constexpr int kNameBoxIndex = 21;
}  // namespace

namespace rungeditor {

// Each entry ties a tool bar command to the element code it selects and to the message whose text
// is shown as the element's name. Codes do not follow the command order: 32857 selects 17, the
// next command 12.
const PaletteEntry kPalette[17] = {
    {32849, 2, 5250},  {32850, 3, 5251},  {32851, 4, 5252},  {32934, 5, 5253},  {32853, 6, 5254},  {32854, 7, 5255},
    {32855, 8, 5256},  {32856, 9, 5257},  {32857, 17, 5258}, {32858, 12, 5259}, {32859, 13, 5260}, {32860, 14, 5261},
    {32861, 15, 5262}, {32862, 16, 5263}, {32863, 10, 5264}, {32864, 19, 5265}, {32865, 18, 5266},
};

}  // namespace rungeditor

// ---------------------------------------------------------------------------------------------

CRung_Doc::CRung_Doc() = default;

CRung_Doc::~CRung_Doc()
{
    // The editor holds a reference to the host, so it has to go first.
    editor_.reset();
    host_.reset();
}

// Creation fails when there is no main frame, session or open application, since the editor cannot
// be built without them. The host is made before the editor that refers to it.
BOOL CRung_Doc::OnNewDocument()
{
    frame_ = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    if (!frame_ || !frame_->session) return FALSE;
    vqApplication* app = frame_->session->currentApplication();
    if (!app) return FALSE;
    host_ = std::make_unique<CSessionRungHost>(frame_->session);
    editor_ = std::make_unique<CRungEditor>(*app, *host_, frame_->session);
    return TRUE;
}

// ---------------------------------------------------------------------------------------------

CRung_Frm::CRung_Frm()
{
    for (const rungeditor::PaletteEntry& e : rungeditor::kPalette) {
        const unsigned code = e.code;
        const long message = e.message;
        OnCommandId(e.command, [this, code, message] { onElement(code, message); });
        OnUpdateCommandUI(e.command, [this, code](CCmdUI* ui) {
            ui->Enable(TRUE);
            CMainFrame* main = mainFrame();
            // The check mark follows the main frame's current element, so a choice from the
            // extended palette, whose code differs from this button's, clears it here.
            ui->SetCheck(main && main->rungPaletteElement == std::int32_t(code) ? 1 : 0);
        });
    }
    OnCommandId(ID_RUNG_EXTENDED, [this] { onExtendedPalette(); });
    OnUpdateCommandUI(ID_RUNG_EXTENDED, [](CCmdUI* ui) {
        ui->Enable(TRUE);
        ui->SetCheck(0);
    });
    OnUpdateCommandUI(ID_ANIMATION, [](CCmdUI* ui) { ui->Enable(FALSE); });
}

CMainFrame* CRung_Frm::mainFrame() const { return dynamic_cast<CMainFrame*>(AfxGetMainWnd()); }

// Builds the bars, takes over from the ladder viewer when the settings say so, and registers the
// frame with the main frame. A bar or name box that cannot be created returns -1, which cancels
// the window before the ladder is touched or the frame registered.
int CRung_Frm::OnCreate()
{
    CMainFrame* main = mainFrame();
    // The setting governs only the command bar; the element palette below is created in either
    // case.
    const int displayPalette = main && main->session ? main->session->profile().getInteger("DisplayPalette", 1) : 1;
    if (displayPalette != 0) {
        commandBar_ = std::make_unique<CToolBar>();
        if (!commandBar_->Create(this, WS_CHILD | WS_VISIBLE, 0xE800) || !commandBar_->LoadToolBar(ID_RUNG_RESOURCE))
            return -1;
        // The palette and its element name need the whole width.
        BreakControlBarRow();
    }
    if (!palette_.Create(this, WS_CHILD | WS_VISIBLE, 0xE801) || !palette_.LoadToolBar(ID_RUNG_PALETTE)) return -1;
    CWnd* box = palette_.insertControl(
        [](CWnd* bar, const CRect& r, UINT id, DWORD style) -> CWnd* {
            auto* text = new CMz462Text;  // deletes itself with its window
            if (!text->Create("STATIC", "", WS_CHILD | WS_VISIBLE | style, r, bar, id)) {
                // Without a window nothing would delete the object, so a failed Create has to free
                // it here.
                delete text;
                return nullptr;
            }
            return text;
        },
        false, CRect(0, 0, 200, 22), IDC_RUNG_ELEMENT_NAME, kNameBoxIndex);
    if (!box) return -1;
    if (main && main->session && main->session->profile().getInteger("CloseLadderViewer", 1) != 0 &&
        main->ladderFrame) {
        CMDIChildWnd* ladder = main->ladderFrame;
        // The position is taken over only from a ladder window in its normal state; the geometry
        // of a maximized or minimized one would be no use here.
        if (ladder->widget() && widget() && !ladder->widget()->isMaximized() && !ladder->widget()->isMinimized()) {
            // Once the template has sized this frame, which it does after this returns.
            const QRect place = ladder->widget()->geometry();
            QMetaObject::invokeMethod(
                guard(),
                [this, place] {
                    if (widget()) widget()->setGeometry(place);
                },
                Qt::QueuedConnection);
        }
        // Posted, not sent, so the ladder closes only after this frame's creation has gone on. Its
        // geometry has to be read before.
        ladder->PostMessage(WM_CLOSE);
    }
    if (main) main->rungFrame = this;
    return 0;
}

void CRung_Frm::setElementName(const char* cp936)
{
    if (CWnd* box = palette_.findControl(kNameBoxIndex)) box->SetWindowText(cp936);
}

std::string CRung_Frm::elementName() const
{
    CWnd* box = palette_.findControl(kNameBoxIndex);
    return box ? box->GetWindowText() : std::string();
}

// Common end of both palettes: shows the element's name and makes its code the current element for
// the next placement.
void CRung_Frm::onElement(unsigned code, long message)
{
    setElementName(vqStatus(message).error(0));
    if (CMainFrame* main = mainFrame()) main->rungPaletteElement = std::int32_t(code);
}

void CRung_Frm::onExtendedPalette()
{
    CExtPaletteDlg dlg(this);
    if (dlg.DoModal() != IDOK) return;
    const CExtPaletteDlg::Element* e = CExtPaletteDlg::find(dlg.chosen);
    // Nothing changes unless the dialog's choice is known and lies between 30 and 147.
    if (!e || dlg.chosen < 30 || dlg.chosen > 147) return;
    onElement(e->code, e->message);
}

// Settles unsaved edits, then the return to the ladder, then the main frame's record of this
// window. The order matters: the question may still cancel the close, so nothing is unregistered
// before it is answered.
void CRung_Frm::OnClose()
{
    CMainFrame* main = mainFrame();
    auto* view = dynamic_cast<CRung_View*>(GetActiveView());
    CRungEditor* ed = view ? &view->editor() : nullptr;
    // After handBack the view has already dealt with the edits and set the return rung, so neither
    // is done again.
    if (!handedBack && ed) {
        // The close box is a way out as Cancel is: unsaved edits are never dropped unasked.
        if (ed->modified && vqStatus(kDiscardQuestion).question(0, 3502, 3501) != 0) {
            // The user stays, so an action that was waiting for this window to close is dropped as
            // well. A result other than 0 from the question means do not go on.
            if (main && main->session) main->session->clearPendingAction();
            return;
        }
        if (main && main->session) main->session->returnRung = ed->grid->userRung;
    }
    if (main) {
        const bool keepLadder = main->session && main->session->profile().getInteger("CloseLadderViewer", 1) == 0;
        // A ladder kept open is told at once, while this frame still exists. If no ladder is open,
        // one is opened later through the event queue.
        if (keepLadder && main->ladderFrame) {
            main->ladderFrame->SendMessage(WM_SESSION_NOTIFY, 1, 0);
        } else if (!main->ladderFrame) {
            // Once this frame and its document are gone, so that the program is free again; not
            // when the application closed meanwhile.
            CSessionManager* session = main->session;
            if (main->widget())
                QMetaObject::invokeMethod(
                    main->widget(),
                    [main, session] {
                        // Checked again when the call runs: by then the application may have been
                        // closed or a ladder opened by another route.
                        if (session && session->currentApplication() && !main->ladderFrame) main->openLadderEditor();
                    },
                    Qt::QueuedConnection);
        }
        main->rungEditorOpen = false;
        if (main->rungFrame == this) main->rungFrame = nullptr;
    }
    CMDIChildWnd::OnClose();
}

void CRung_Frm::OnDestroy()
{
    // Closing all documents destroys the frame without WM_CLOSE.
    if (CMainFrame* main = mainFrame(); main && main->rungFrame == this) {
        main->rungEditorOpen = false;
        main->rungFrame = nullptr;
    }
    CMDIChildWnd::OnDestroy();
}

// ---------------------------------------------------------------------------------------------

CRung_View::CRung_View()
{
    OnCommandId(ID_RUNG_VALIDATE, [this] { OnValidateRung(); });
    OnCommandId(ID_RUNG_CANCEL, [this] { OnCancelRung(); });
    OnCommandId(ID_RUNG_NEW, [this] { OnNewRung(); });
    OnCommandId(ID_RUNG_ERASE, [this] { OnEraseRung(); });
    OnCommandId(ID_RUNG_PREVIOUS, [this] { OnPreviousRung(); });
    OnCommandId(ID_RUNG_NEXT, [this] { OnNextRung(); });
    OnCommandId(ID_RUNG_TOGGLE_GRID, [this] { OnToggleGrid(); });
}

CRung_View::~CRung_View() = default;

CRung_Doc* CRung_View::doc() const { return dynamic_cast<CRung_Doc*>(GetDocument()); }
// Needs a document whose editor was built by OnNewDocument; OnDraw checks for both before it calls
// this.
CRungEditor& CRung_View::editor() const { return *doc()->editor(); }
CMainFrame* CRung_View::mainFrame() const { return doc() ? doc()->mainFrame() : nullptr; }

// Fixes the cell height from the screen, selects the starting element and forces a first layout.
// The height must be set before the OnSize call, which uses it for the scroll sizes.
void CRung_View::OnInitialUpdate()
{
    SetFont(&painter_.font);
    CDC dc;
    // A tenth of the screen height less 32 pixels: 1080 lines give 1048 / 10 = 104. Resizing the
    // window changes the cell width but not this height.
    vqLadderGrid::gridNodeY = (dc.GetDeviceCaps(VERTRES) - 32) / 10;
    vqLadderGrid::rungHeaderY = vqLadderGrid::gridNodeY;
    // Element 2 and message 5250 are the first palette entry; code and name have to be set as a
    // pair.
    if (CMainFrame* main = mainFrame()) main->rungPaletteElement = 2;
    if (auto* frame = dynamic_cast<CRung_Frm*>(GetParentFrame())) frame->setElementName(vqStatus(5250).error(0));
    CRect client;
    GetClientRect(&client);
    OnSize(0, client.Width(), client.Height());
    Invalidate();
}

void CRung_View::OnSize(UINT type, int cx, int cy)
{
    CScrollView::OnSize(type, cx, cy);
    // Below 640 pixels the grid stops shrinking and scrolls instead. With both rails at 10, a
    // width of 1024 leaves 984, or 89 pixels per column after the division is rounded down.
    const int usable = std::max(cx, 640) - 2 * vqLadderGrid::leftRailX - 2 * vqLadderGrid::rightRailX;
    vqLadderGrid::gridNodeX = usable / 11;
    const int gx = vqLadderGrid::gridNodeX, gy = vqLadderGrid::gridNodeY;
    // The height is the seven rows plus one more cell height for the header. A page is the
    // window's size and a line is one cell.
    SetScrollSizes(CSize(11 * gx + vqLadderGrid::leftRailX + vqLadderGrid::rightRailX, 8 * gy), CSize(cx, cy),
                   CSize(gx, gy));
}

void CRung_View::OnDraw(CDC* dc)
{
    if (!dc || !doc() || !doc()->editor()) return;
    // The platform has moved the origin by the scroll position already.
    painter_.paint(*dc, editor(), 0, 0);
    // Told once the paint is over, never from inside it, and once for the same cells.
    if (painter_.problems() != reported_) {
        reported_ = painter_.problems();
        if (!reported_.empty() && IsWindow())
            QMetaObject::invokeMethod(
                guard(), [] { vqStatus(6666).show(2); }, Qt::QueuedConnection);
    }
}

// Finds the cell under a point in window coordinates, using the rectangles of the last paint.
// Returns false outside the header and grid; the header gives row -1 and keeps the selected
// column.
bool CRung_View::hitTest(CPoint client, int& column, int& row) const
{
    // Painting stores rectangles unscrolled, so the scroll position is added to the point before
    // comparing.
    const CPoint p(client.x + GetScrollPosition().x, client.y + GetScrollPosition().y);
    CRungEditor& ed = editor();
    if (ed.layout->header && ed.layout->header->rect.PtInRect(p)) {
        column = ed.selectedColumn;
        row = -1;
        return true;
    }
    for (int y = 0; y < vqLadderGrid::kRows; ++y)
        for (int x = 0; x < vqLadderGrid::kColumns; ++x) {
            const vqGridNode* c = ed.grid->cell(x, y);
            // All cells of a large element hold the same rectangle, and the scan goes row by row,
            // so a click anywhere on the element gives its top left cell.
            if (CRect(c->rect[0], c->rect[1], c->rect[2], c->rect[3]).PtInRect(p)) {
                column = x;
                row = y;
                return true;
            }
        }
    return false;
}

CRect CRung_View::selectionRect() const
{
    CRungEditor& ed = editor();
    CRect r;
    if (ed.selectedRow < 0) {
        if (ed.layout->header) r = ed.layout->header->rect;
    } else {
        const vqGridNode* c = ed.grid->cell(ed.selectedColumn, ed.selectedRow);
        r = CRect(c->rect[0], c->rect[1], c->rect[2], c->rect[3]);
    }
    // Back from the stored, unscrolled coordinates to window ones, the reverse of hitTest.
    r.OffsetRect(-GetScrollPosition().x, -GetScrollPosition().y);
    return r;
}

// Tells the session which rung to return to, and whether it is to be deleted there, then closes
// the frame. handedBack must be set before the close arrives, or OnClose would ask about the edits
// a second time.
void CRung_View::handBack(bool deleteRung)
{
    CMainFrame* main = mainFrame();
    if (main && main->session) {
        main->session->returnRung = editor().grid->userRung;
        if (deleteRung) main->session->deleteReturnRung = 1;
    }
    if (auto* frame = dynamic_cast<CRung_Frm*>(GetParentFrame())) {
        frame->handedBack = true;
        // Posted so that the command handler running in this view finishes before the window goes
        // away.
        frame->PostMessage(WM_CLOSE);
    }
}

// Stores the rung and leaves; an unmodified rung just leaves. A refused store shows its reason and
// keeps the editor open with the edits intact.
void CRung_View::OnValidateRung()
{
    CRungEditor& ed = editor();
    if (ed.modified) {
        const bool existing = ed.rungBuilder->insertMode == 0;
        // Only a rung already in the program needs the confirmation, since emptying it means
        // deleting it. For a newly inserted one the question is skipped.
        if (ed.grid->empty() && existing && vqStatus(kEmptiedQuestion).question(0, 3502, 3501) != 0) return;
        vqStatus s;
        {
            // The inner block ends the wait cursor before a message can appear.
            CWaitCursor wait;
            s = ed.storeRung();
        }
        // Tested before the general failure below, because this code means an empty rung and not
        // an error. The session is asked to delete the rung only if it existed in the program.
        if (s.code() == kEmptiedQuestion) {
            handBack(existing);
            return;
        }
        if (!s) {
            s.show(2);
            return;
        }
        // The other editors are told only after the program has really changed, and before this
        // window closes.
        if (CMainFrame* main = mainFrame()) main->notifyEditors(1, 0);
    }
    handBack(false);
}

void CRung_View::OnCancelRung()
{
    if (editor().modified && vqStatus(kDiscardQuestion).question(0, 3502, 3501) != 0) return;
    handBack(false);
}

void CRung_View::OnNewRung()
{
    {
        CWaitCursor wait;
        editor().newRung();
    }
    Invalidate();
}

void CRung_View::OnPreviousRung()
{
    {
        CWaitCursor wait;
        editor().goToRung(-1);
    }
    Invalidate();
}

void CRung_View::OnNextRung()
{
    {
        CWaitCursor wait;
        editor().goToRung(+1);
    }
    Invalidate();
}

void CRung_View::OnEraseRung()
{
    editor().eraseRung();
    Invalidate();
}

void CRung_View::OnToggleGrid()
{
    vqLadderInfo& info = *editor().info;
    // Turns any value other than 0 into 0, and 0 into 1. The painter reads it on the next paint.
    info.word[kShowGrid] = info.word[kShowGrid] ? 0 : 1;
    Invalidate();
}

void CRung_View::openHeaderDialog()
{
    CRungEditor& ed = editor();
    ed.modified = true;
    CRungHeaderDlg dlg(this);
    // The dialog only borrows the grid and the program; both outlive it because it runs modally.
    dlg.grid = ed.grid.get();
    dlg.program = ed.program;
    if (CMainFrame* main = mainFrame()) dlg.session = main->session;
    dlg.DoModal();
    Invalidate();
}

void CRung_View::OnLButtonDown(UINT flags, CPoint point)
{
    int column = 0, row = 0;
    if (hitTest(point, column, row)) editor().select(column, row);
    SetFocus();
    Invalidate();
    CScrollView::OnLButtonDown(flags, point);
}

// Places the current palette element at the cell, or opens the header dialog when the header is
// hit. The left button, by contrast, only selects.
void CRung_View::OnRButtonDown(UINT flags, CPoint point)
{
    int column = 0, row = 0;
    if (hitTest(point, column, row)) {
        if (row < 0) {
            openHeaderDialog();
        } else {
            CRungEditor& ed = editor();
            // The choice is kept in the main frame, so it is copied just before use; applyTool
            // works from the model's own copy.
            if (CMainFrame* main = mainFrame()) ed.currentElement = unsigned(main->rungPaletteElement);
            ed.applyTool(column, row);
        }
    }
    Invalidate();
    CScrollView::OnRButtonDown(flags, point);
}

void CRung_View::OnLButtonDblClk(UINT flags, CPoint point)
{
    int column = 0, row = 0;
    if (!hitTest(point, column, row)) return CScrollView::OnLButtonDblClk(flags, point);
    doubleClick(point);
}

// Shared by the mouse and the Enter key; takes window coordinates. The cell is selected before its
// edit opens, so the selection and the edited cell agree.
void CRung_View::doubleClick(CPoint point)
{
    int column = 0, row = 0;
    if (!hitTest(point, column, row)) return;
    CRungEditor& ed = editor();
    if (row < 0) {
        ed.select(ed.selectedColumn, -1);
        openHeaderDialog();
        return;
    }
    ed.select(column, row);
    editCell(column, row);
}

// Edits the text of one cell, through the block's configuration dialog or an edit box laid over
// the cell. The new text goes to the cell's edit object rather than straight into the grid.
void CRung_View::editCell(int column, int row)
{
    CRungEditor& ed = editor();
    vqGridNode* cell = ed.grid->cell(column, row);
    const unsigned code = cell->code;
    std::string label(cell->label);
    if (label == "%MSG") {
        vqStatus(2400).show(2);
        return;
    }
    if (CRungEditor::isFunctionBlock(code)) {
        if (CMainFrame* main = mainFrame();
            main && ladderview::configureBlock(*main, *editor().application, code, label) == 1) {
            // Only a result of 1 finishes the edit here. Any other result falls through to the
            // checks below and may still open the edit box.
            if (cell->editObject) cell->editObject->quitEditObj(vqString(label.c_str()));
            ed.modified = true;
            Invalidate();
            return;
        }
    }
    // Cells with these codes, the empty cell among them, open no edit box.
    switch (code) {
    case 0:
    case 6:
    case 30:
    case 31:
    case 33:
    case 34:
    case 35:
    case 36: return;
    default: break;
    }
    CInPlaceEditDlg dlg(this);
    CRect r(cell->rect[0], cell->rect[1], cell->rect[2], cell->rect[3]);
    // The stored rectangle is first made relative to the window and then to the screen, as the
    // dialog is placed in screen coordinates.
    r.OffsetRect(-GetScrollPosition().x, -GetScrollPosition().y);
    CPoint topLeft(r.left, r.top), bottomRight(r.right, r.bottom);
    ClientToScreen(&topLeft);
    ClientToScreen(&bottomRight);
    dlg.font = &painter_.font;
    dlg.placeOver(CRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y));
    dlg.text = label;
    // Expressions first: their edit takes the whole expression whatever the symbol setting.
    if (code == 10 || code == 17) dlg.mode = 2;
    else if (ed.info->word[kDisplaySymbols] != 0 || code == 16 || code == 40 || code == 41) dlg.mode = 0;
    else dlg.mode = 1;
    // Cancel leaves the text and the modified flag as they were.
    if (dlg.DoModal() != IDOK) return;
    ed.modified = true;
    if (vqBaseLadder* object = ed.grid->cell(column, row)->editObject) {
        // The element rebuilds the texts drawn over it from the typed label; the flag goes down
        // again even when the text is refused.
        if (auto* element = dynamic_cast<CLadderElement*>(object)) element->beginEdit();
        object->quitEditObj(vqString(dlg.text.c_str()));
        // While this flag is up the Delete key is ignored, so leaving it set would block deletion
        // after the edit.
        ed.info->word[kLabelSource] = 0;
    }
    Invalidate();
}

// Moves the selection, scrolls to follow it and deletes elements. Handled keys end in a repaint;
// others return at once.
void CRung_View::OnKeyDown(UINT key, UINT, UINT)
{
    CRungEditor& ed = editor();
    const CPoint pos = GetScrollPosition();
    // The whole selection must fit in the window, so a partly hidden cell also causes scrolling.
    auto visible = [this] {
        CRect client;
        GetClientRect(&client);
        const CRect r = selectionRect();
        return r.left >= client.left && r.top >= client.top && r.right <= client.right && r.bottom <= client.bottom;
    };
    switch (key) {
    case VK_LEFT:
        ed.moveSelection(-1, 0);
        // Sideways the view jumps to the far end, while up and down it moves by one cell height.
        // Going up stops at 0: from 50 with a cell height of 104 the result is 0, not -54.
        if (!visible()) ScrollToPosition(CPoint(0, pos.y));
        break;
    case VK_RIGHT:
        ed.moveSelection(+1, 0);
        if (!visible()) ScrollToPosition(CPoint(GetTotalSize().cx, pos.y));
        break;
    case VK_UP:
        ed.moveSelection(0, -1);
        if (!visible()) ScrollToPosition(CPoint(pos.x, std::max(0, pos.y - vqLadderGrid::gridNodeY)));
        break;
    case VK_DOWN:
        ed.moveSelection(0, +1);
        if (!visible()) ScrollToPosition(CPoint(pos.x, pos.y + vqLadderGrid::gridNodeY));
        break;
    case VK_HOME: ed.select(0, ed.selectedRow); break;
    // Columns run from 0 to 10 and rows from 0 to 6, so 10 and 6 below are the last ones.
    case VK_END: ed.select(10, ed.selectedRow); break;
    case VK_PRIOR: ed.select(ed.selectedColumn, ed.layout->headerPresent); break;
    case VK_NEXT: ed.select(ed.selectedColumn, 6); break;
    case VK_DELETE: {
        // Delete does nothing while a label edit is under way or the header is selected.
        if (ed.info->word[kLabelSource] != 0 || ed.selectedRow < 0) break;
        const int column = ed.selectedColumn, row = ed.selectedRow;
        int w = 1, h = 1;
        // The height and the last column must be read before the removal, which takes away the
        // element they come from.
        vqLadderInfo::guiSize(ed.grid->cell(column, row)->code, w, h);
        const int last = ed.lastColumnOf(column, row);
        // Links hanging at the element's right edge belong to the rows, not to the element.
        bool links[vqLadderGrid::kRows] = {};
        // Checks the rows the element covers, cut off at the bottom: a height of 2 at row 3 looks
        // at rows 3 and 4, at row 6 only at row 6.
        for (int r = row; r < row + h && r < vqLadderGrid::kRows; ++r) links[r] = ed.grid->cell(last, r)->down != 0;
        ed.removeElement(column, row);
        for (int r = row; r < row + h && r < vqLadderGrid::kRows; ++r)
            if (links[r]) ed.grid->toggleDown(last, r);
        break;
    }
    default: return;  // no handling at all
    }
    Invalidate();
}

// Enter acts as a double click and the space bar as the right button, so the editor can be used
// without a mouse.
void CRung_View::OnChar(UINT ch, UINT, UINT)
{
    CRungEditor& ed = editor();
    if (ch == VK_RETURN) {
        const CRect r = selectionRect();
        // The middle of the selection lies inside its rectangle, so the hit test finds the
        // selected element again; the point is already in window coordinates.
        doubleClick(CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        return;
    }
    if (ch != ' ') return;
    if (ed.selectedRow < 0) {
        openHeaderDialog();
    } else {
        if (CMainFrame* main = mainFrame()) ed.currentElement = unsigned(main->rungPaletteElement);
        ed.applyTool(ed.selectedColumn, ed.selectedRow);
    }
    Invalidate();
}
