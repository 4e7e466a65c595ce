// The program model before any header that brings in Qt, whose "slots" macro it would meet.
#include "model/program/vqApplication.h"

#include "workbench/config/CConfigWindow.h"

#include <algorithm>

#include <QMainWindow>

#include "common/vqUserProfile.h"
#include "platform/ui/Resources.h"
#include "workbench/config/CConfigDialogs.h"
#include "workbench/config/CSessionConfigAccess.h"
#include "workbench/shell/CHeaderPane.h"
#include "workbench/shell/CMainFrame.h"
#include "workbench/shell/CMz462Text.h"
#include "workbench/shell/CSessionManager.h"
#include "workbench/shell/ShellIds.h"
#include "workbench/shell/TextView.h"

namespace {

// The twenty buttons pair with kPaletteLabels by position once the separators are skipped. 32785
// stands before 32784 here, so CON comes before EXT there; moving or adding a button means doing
// the same to its label.
const ToolBarResource paletteBar = {
    int(IDR_CONFIG),
    16,
    15,
    {32771,
     32772,
     32773,
     32774,
     32775,
     32776,
     32777,
     ID_SEPARATOR,
     32778,
     32779,
     32780,
     32781,
     ID_SEPARATOR,
     32782,
     32783,
     32785,
     32784,
     32786,
     ID_SEPARATOR,
     ID_CONFIG_EDIT,
     ID_CONFIG_VALIDATE,
     ID_CONFIG_CANCEL,
     ID_SEPARATOR,
     ID_CONFIG_HELP},
};

const ToolBarResource headerBar = {int(IDR_CONFIG_HEADER), 16, 15, {ID_CONFIG_HEADER_BUTTON}};

// One short label a palette button, in the bar's order without the separators.
const char* const kPaletteLabels[] = {"TM",  "C",   "KW",  "R",   "DR",  "FC",  "PLS", "FLT", "MEM", "R/S",
                                      "SEC", "SCN", "NOM", "CON", "EXT", "HOR", "ED",  "OK",  "ANN", "?"};

// Null when there is no main window or it is of another class, so callers test the result.
CMainFrame* theMainFrame() { return dynamic_cast<CMainFrame*>(AfxGetMainWnd()); }

}  // namespace

namespace config {

// Runs for each new frame: the bitmaps and the menu are looked up first and made only when absent.
void registerWindowResources()
{
    ui::registerToolBar(&paletteBar);
    ui::registerToolBar(&headerBar);
    if (!ui::findBitmap(IDR_CONFIG))
        ui::registerBitmap(IDR_CONFIG,
                           textview::labelImages(kPaletteLabels, int(sizeof kPaletteLabels / sizeof *kPaletteLabels)));
    if (!ui::findBitmap(IDR_CONFIG_HEADER)) {
        const char* const blank[] = {""};
        ui::registerBitmap(IDR_CONFIG_HEADER, textview::labelImages(blank, 1));
    }
    // The window's menu is the main frame's with its edit, validate and cancel in the tools menu.
    if (!ui::findMenu(int(IDR_CONFIG))) {
        // When the main frame's menu is not registered yet, nothing is stored, and the next frame
        // built tries again.
        if (const MenuResource* main = ui::findMenu(IDR_MAINFRAME)) {
            // Static, so that the address given to registerMenu stays valid after this function
            // returns.
            static MenuResource menu;
            // A copy, so that the items added below do not appear in the main frame's own menu.
            menu = *main;
            menu.id = int(IDR_CONFIG);
            for (MenuItem& top : menu.items) {
                if (top.text != "&Outils") continue;
                top.popup.push_back(MenuItem::sep());
                top.popup.push_back(MenuItem::item("E&dition", ID_CONFIG_EDIT));
                top.popup.push_back(MenuItem::item("Va&lider configuration", ID_CONFIG_VALIDATE));
                top.popup.push_back(MenuItem::item("&Annuler configuration", ID_CONFIG_CANCEL));
            }
            ui::registerMenu(&menu);
        }
    }
}

CConfig_View* openConfigView(CMainFrame& frame)
{
    auto* f = dynamic_cast<CConfig_Frm*>(frame.configFrame);
    return f ? f->configView() : nullptr;
}

}  // namespace config

// Frame -------------------------------------------------------------------------

CConfig_Frm::CConfig_Frm()
{
    // Must come before OnCreate(), which loads both toolbars by their identifiers.
    config::registerWindowResources();
    headerFont_.CreateFont(-13, 0, 0, 0, 500, 0, 0, 0, 0, 0, 0, 0, FIXED_PITCH, "Courier");
    // Enabled without a condition; the view's handlers check for themselves whether there is
    // anything to act on.
    for (UINT id : {ID_CONFIG_EDIT, ID_CONFIG_VALIDATE, ID_CONFIG_CANCEL})
        OnUpdateCommandUI(id, [](CCmdUI* ui) { ui->Enable(TRUE); });
}

CConfig_View* CConfig_Frm::configView() const { return dynamic_cast<CConfig_View*>(GetActiveView()); }

int CConfig_Frm::OnCreate()
{
    if (CMDIChildWnd::OnCreate() == -1) return -1;
    if (CMainFrame* main = theMainFrame()) main->configFrame = this;
    vqUserProfile profile("AppDefaults", "mz462.ini", "PATH");
    // The palette is shown unless the profile holds 0. Without it palette_ stays null, and the
    // header bar needs no break before it.
    if (profile.getInteger("DisplayPalette", 1) != 0) {
        auto bar = std::make_unique<CToolBar>();
        if (!bar->Create(this) || !bar->LoadToolBar(IDR_CONFIG)) return -1;
        // AddChild receives the ownership; palette_ is only a plain pointer to the bar, as
        // headerBar_ is below.
        palette_ = static_cast<CToolBar*>(AddChild(std::move(bar)));
    }
    // The header bar on a row of its own, so that its pane starts at the view's left edge.
    if (palette_) mainWindow()->addToolBarBreak(Qt::TopToolBarArea);
    auto bar = std::make_unique<CToolBar>();
    if (!bar->Create(this) || !bar->LoadToolBar(IDR_CONFIG_HEADER)) return -1;
    headerBar_ = static_cast<CToolBar*>(AddChild(std::move(bar)));
    header_ = CHeaderPane::placeIn(*headerBar_, IDC_CONFIG_HEADER_PANE, &headerFont_);
    if (!header_) return -1;
    header_->SetWindowText(" ");
    return 0;
}

void CConfig_Frm::forget()
{
    if (CMainFrame* main = theMainFrame()) {
        // Only the frame that is still recorded clears the entry. The second call, from
        // OnDestroy() after OnClose(), finds null and does nothing, and a newer window's entry is
        // left alone.
        if (main->configFrame != this) return;
        main->configEditorOpen = false;
        main->configFrame = nullptr;
    }
}

void CConfig_Frm::OnClose()
{
    CConfig_View* view = configView();
    CConfigWindowModel* model = view ? view->model() : nullptr;
    // A refused close returns before the base class is reached, so the frame and its transaction
    // stay. After a successful validate() or cancel() the model has no change marked, and the
    // WM_CLOSE sent by the view passes without a second question.
    if (model && model->isOpen() && !model->close()) return;
    // Done before the base class call, which may destroy the frame.
    forget();
    CMDIChildWnd::OnClose();
}

void CConfig_Frm::OnDestroy()
{
    // Closing all documents destroys the frame without WM_CLOSE; the view's model then
    // cancels what is pending as it goes.
    forget();
    CMDIChildWnd::OnDestroy();
}

// View --------------------------------------------------------------------------

CConfig_View::CConfig_View()
{
    font_.CreateFont(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, FIXED_PITCH, "Courier");
    registerCommands();
}

CConfig_View::~CConfig_View() = default;

CMainFrame* CConfig_View::mainFrame() const { return theMainFrame(); }

void CConfig_View::registerCommands()
{
    // Each handler captures its own kind by value. A command in the range without a kind gets
    // None, which showKind() ignores.
    for (long command = ID_CONFIG_TIMERS; command <= ID_CONFIG_LAST; ++command) {
        const CConfigViewModel::Kind k = CConfigViewModel::kindOfCommand(command);
        OnCommandId(UINT(command), [this, k] { showKind(k); });
        OnUpdateCommandUI(UINT(command), [this](CCmdUI* ui) {
            CMainFrame* main = mainFrame();
            // Tables can be chosen only while the session has something open and no connected
            // index; without a main frame the command is disabled.
            ui->Enable(main && main->session->openCount != 0 && main->session->connectedIndex == -1);
        });
    }
    OnCommandId(ID_CONFIG_EDIT, [this] { edit(); });
    OnCommandId(ID_CONFIG_VALIDATE, [this] { validate(); });
    OnCommandId(ID_CONFIG_CANCEL, [this] { cancel(); });
}

int CConfig_View::OnCreate()
{
    if (CScrollView::OnCreate() == -1) return -1;
    CMainFrame* main = mainFrame();
    if (!main) return -1;
    // Made before the model, which keeps a plain pointer to it. In the class it is also declared
    // before model_, so it is destroyed after it; keep that order.
    access_ = std::make_unique<CSessionConfigAccess>(*main->session);
    // The model opens the window's transaction.
    model_ = std::make_unique<CConfigWindowModel>(main->session->currentApplication(), access_.get());
    return 0;
}

CSize CConfig_View::cell() const
{
    const CSize c = textview::textCell(*const_cast<CConfig_View*>(this), const_cast<CFont&>(font_));
    // At least 1 each way, because showHeader() and OnLButtonDown() divide by these sizes.
    return CSize(std::max(1, int(c.cx)), std::max(1, int(c.cy)));
}

void CConfig_View::showHeader()
{
    auto* frame = dynamic_cast<CConfig_Frm*>(GetParentFrame());
    if (!frame || !frame->headerPane() || !model_) return;
    // The scroll position is in pixels and the header wants a column: 20 pixels with cells 8 wide
    // give column 2.
    frame->headerPane()->SetWindowText(model_->view().headerFrom(GetScrollPosition().x / cell().cx).c_str());
}

void CConfig_View::shown()
{
    ScrollToPosition(CPoint(GetScrollPosition().x, 0));
    Invalidate();
    // Makes OnSize() run, which fits the scroll range to the new lines. The header follows last,
    // so that it uses the position left after that.
    SendMessage(WM_SIZE);
    showHeader();
}

void CConfig_View::showKind(CConfigViewModel::Kind kind)
{
    if (!model_ || kind == CConfigViewModel::None) return;
    vqStatus st = model_->view().show(kind);
    // Only the tables whose failures matter to the user say so; the rows read stay on show.
    if (!st && !CConfigViewModel::isListKind(kind) && kind != CConfigViewModel::PlsPwm &&
        kind != CConfigViewModel::AppName) {
        st.show(vqStatus::last);
        st.flush();
    }
    shown();
}

void CConfig_View::edit()
{
    if (!model_ || kind() == CConfigViewModel::None) return;
    CMainFrame* main = mainFrame();
    CConfigDialogRequest r;
    r.kind = kind();
    // Kinds that are not lists have instance -1, which becomes 0 for the dialog.
    r.instance = std::max(0, model_->view().currentInstance());
    r.inWindow = true;
    r.window = model_.get();
    r.application = main ? main->session->currentApplication() : nullptr;
    r.access = access_.get();
    // The table shows the pending values; a list goes back to its first row.
    if (openConfigDialog(r)) showKind(kind());
}

void CConfig_View::validate()
{
    if (!model_) return;
    // True means the model's transaction is over. The message runs the frame's OnClose() before it
    // returns, and the view may be gone afterwards, so no member may be used after it.
    if (model_->validate())
        if (CFrameWnd* f = GetParentFrame()) f->SendMessage(WM_CLOSE);
}

void CConfig_View::cancel()
{
    // False means the user kept the changes, and the window stays open with its transaction.
    if (!model_) return;
    if (model_->cancel())
        if (CFrameWnd* f = GetParentFrame()) f->SendMessage(WM_CLOSE);
}

void CConfig_View::OnDraw(CDC* dc)
{
    if (!model_) return;
    CFont* old = dc->SelectObject(&font_);
    TEXTMETRIC tm;
    dc->GetTextMetrics(&tm);
    const std::vector<std::string>& lines = model_->view().lines();
    // It is -1 for kinds that are not lists and can lie past the last line after a click; in both
    // cases no line is drawn inverted.
    const int highlighted = model_->view().highlightedRow();
    CRect client;
    GetClientRect(&client);
    const CPoint scrolled = GetScrollPosition();
    const COLORREF paper = dc->GetBkColor();
    // The page beyond the text is blank too, not the window's own background.
    dc->FillSolidRect(CRect(scrolled.x, scrolled.y, scrolled.x + client.Width(), scrolled.y + client.Height()),
                      RGB(255, 255, 255));
    // FillSolidRect leaves its own colour as the background colour, so the one read earlier is put
    // back before the text is drawn.
    dc->SetBkColor(paper);
    for (size_t i = 0; i < lines.size(); ++i) {
        // This row height has to agree with cell().cy, by which OnLButtonDown() turns a click into
        // a row.
        const int y = int(i) * tm.tmHeight;
        if (int(i) == highlighted) {
            // The selected row inverted, across the whole width of the view.
            const CRect row(client.left + 1, y - 1, std::max(client.right, GetTotalSize().cx) + 1, y + tm.tmHeight);
            textview::drawInverted(dc, row, y, lines[i]);
        } else {
            dc->TextOut(0, y, lines[i]);
        }
    }
    dc->SelectObject(old);
}

void CConfig_View::OnSize(UINT type, int cx, int cy)
{
    CScrollView::OnSize(type, cx, cy);
    // The pane is aligned even while there is no model, as a size message can come before
    // OnCreate() has finished.
    if (auto* f = dynamic_cast<CConfig_Frm*>(GetParentFrame()))
        if (auto* pane = dynamic_cast<CHeaderPane*>(f->headerPane())) pane->alignWith(this);
    if (!model_) return;
    const CSize c = cell();
    // Counted in bytes, so a double-byte character takes two cells of the scroll width.
    size_t longest = 0;
    for (const std::string& l : model_->view().lines()) longest = std::max(longest, l.size());
    textview::fitScrollSizes(*this, int(model_->view().lines().size()), int(longest), c);
}

void CConfig_View::OnHScroll(UINT code, UINT pos, void* bar)
{
    // The base class scrolls first; showHeader() then reads the new position.
    CScrollView::OnHScroll(code, pos, bar);
    showHeader();
}

void CConfig_View::OnLButtonDown(UINT flags, CPoint point)
{
    if (!model_ || !CConfigViewModel::isListKind(kind())) {
        CScrollView::OnLButtonDown(flags, point);
        return;
    }
    // The point is relative to the visible part, so the scrolled height is added. With cells 16
    // high, a scroll of 32 and y = 20, 52 / 16 gives row 3.
    model_->view().click((point.y + GetScrollPosition().y) / cell().cy);
    Invalidate();
    UpdateWindow();
}

void CConfig_View::OnLButtonDblClk(UINT flags, CPoint point)
{
    // The first press of the double click has already selected the row through OnLButtonDown().
    // Below the last line canEdit() is false and no dialog opens.
    if (model_ && CConfigViewModel::isListKind(kind()) && model_->view().canEdit()) edit();
    CScrollView::OnLButtonDblClk(flags, point);
}

void CConfig_View::OnKeyDown(UINT nChar, UINT repeat, UINT flags)
{
    CConfigViewModel* v = model_ ? &model_->view() : nullptr;
    switch (nChar) {
    case VK_UP:
        // For kinds that are not lists the selection does not move, and the key only scrolls the
        // view by a line.
        if (v) v->up();
        Invalidate();
        SendMessage(WM_VSCROLL, SB_LINEUP);
        break;
    case VK_DOWN:
        if (v) v->down();
        Invalidate();
        SendMessage(WM_VSCROLL, SB_LINEDOWN);
        break;
    case VK_RETURN:
        if (v && v->canEdit()) edit();
        break;
    default: textview::scrollKey(*this, nChar); break;
    }
    CScrollView::OnKeyDown(nChar, repeat, flags);
}
