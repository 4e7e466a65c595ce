// The program model before any header that brings in Qt, whose "slots" macro it would meet.
#include "model/program/vqApplication.h"
#include "model/program/vqPLCObjectList.h"
#include "model/program/vqReference.h"
#include "model/program/vqValue.h"

#include "workbench/dataeditor/CDataEditor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "common/vqCodePage.h"
#include "common/vqUserProfile.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resources.h"
#include "plc/vqPlc.h"
#include "workbench/dataeditor/CDataDialogs.h"
#include "workbench/dataeditor/DataEditorIds.h"
#include "workbench/shell/CAnimation.h"
#include "workbench/shell/CMainFrame.h"
#include "workbench/shell/CMz462Text.h"
#include "workbench/shell/CSessionManager.h"
#include "workbench/shell/ShellIds.h"
#include "workbench/shell/ShellModules.h"
#include "workbench/shell/TextView.h"

namespace {

constexpr long kOffline = 1758;
constexpr long kEmptyForce = 1766;
constexpr long kNotDiscrete = 1767;
constexpr long kCloseQuestion = 1768;
constexpr long kPageFull = 1771;
constexpr long kTitle = 1777;
constexpr long kTitleAnimated = 1778;
constexpr long kNotWritten = 1779;
constexpr long kOpenOverModified = 1783;
constexpr long kNotAvailable = 3015;
constexpr long kCancelled = 2351;
constexpr long kGateQuestion = 5210;
constexpr long kObjectLine = 6;
constexpr int kConstantWord = 23;
constexpr int kTimeBaseLimited = 46;
constexpr int kDiscreteInput = 17, kDiscreteOutput = 18;

using M = MenuItem;

const AccelTable accelerators = {
    IDR_DATA_EDITOR,
    {
        {FVIRTKEY, VK_INSERT, ID_DATA_INSERT},
        {FVIRTKEY, VK_DELETE, ID_DATA_DELETE},
        {FVIRTKEY | FCONTROL, VK_DOWN, ID_DATA_ADD_NEXT},
        {FVIRTKEY | FCONTROL, VK_UP, ID_DATA_ADD_PREVIOUS},
        {FVIRTKEY | FCONTROL, VK_F6, ID_DATA_ANIMATION},
        {FVIRTKEY, VK_F1, ID_DATA_HELP},
        {FVIRTKEY | FCONTROL, VK_F5, ID_PLC_STOP},
    },
};

// The buttons that are not separators take their images in this order, so the labels in
// registerPaletteImages have to follow any change made here.
const ToolBarResource paletteBar = {
    IDR_DATA_EDITOR,
    19,
    16,
    {ID_DATA_INSERT, ID_DATA_DELETE, ID_DATA_ADD_PREVIOUS, ID_DATA_ADD_NEXT, ID_SEPARATOR, ID_DATA_NEXT_FORMAT,
     ID_SEPARATOR, ID_DATA_ANIMATION, ID_SEPARATOR, ID_DATA_READ_RETAINED, ID_DATA_WRITE_RETAINED, ID_DATA_WRITE_VALUE,
     ID_SEPARATOR, ID_DATA_FORCE_1, ID_DATA_FORCE_0, ID_DATA_UNFORCE, ID_DATA_UNFORCE_ALL, ID_SEPARATOR, ID_DATA_HELP},
};

const ToolBarResource headerBarResource = {IDR_DATA_HEADER, 16, 15, {ID_DATA_HEADER_BUTTON}};

MenuItem toolsMenu()
{
    return M::sub("&Outils", {
                                 M::item("&Insérer\tIns", ID_DATA_INSERT),
                                 M::item("&Effacer\tDel", ID_DATA_DELETE),
                                 M::item("&Ajouter objet suivant\tCtrl+Down", ID_DATA_ADD_NEXT),
                                 M::item("Ajouter objet &précédent\tCtrl+Up", ID_DATA_ADD_PREVIOUS),
                                 M::sep(),
                                 M::item("Forcer à &1", ID_DATA_FORCE_1),
                                 M::item("Forcer à &0", ID_DATA_FORCE_0),
                                 M::item("Annule&r forçage", ID_DATA_UNFORCE),
                                 M::item("Annuler &tout forçage", ID_DATA_UNFORCE_ALL),
                                 M::sep(),
                                 M::item("&Lire les valeurs retenues", ID_DATA_READ_RETAINED),
                                 M::item("Ecrire les vale&urs retenues", ID_DATA_WRITE_RETAINED),
                                 M::item("E&crire valeur données", ID_DATA_WRITE_VALUE),
                                 M::sep(),
                                 M::item("&Ouvrir page de données", ID_DATA_OPEN_PAGE),
                                 M::item("Enregistrer page de &données", ID_DATA_SAVE_PAGE),
                                 M::item("Enregistrer page de données &sous", ID_DATA_SAVE_PAGE_AS),
                                 M::sep(),
                                 M::item("A&nimation\tCtrl+F6", ID_DATA_ANIMATION),
                             });
}

// Menu 133: the main frame's menu with the data tools at the end of its tools popup (a popup
// of their own when it has none). Made when the template is, once the main menu is there.
void registerMenu()
{
    // Static because ui::registerMenu is given its address. A nonzero id shows that the menu has
    // been made already, so later templates reuse it.
    static MenuResource menu;
    if (menu.id != 0) return;
    menu.id = IDR_DATA_EDITOR;
    if (const MenuResource* main = ui::findMenu(IDR_MAINFRAME)) menu.items = main->items;
    MenuItem tools = toolsMenu();
    for (MenuItem& item : menu.items)
        if (item.text == tools.text && !item.popup.empty()) {
            item.popup.push_back(M::sep());
            item.popup.insert(item.popup.end(), tools.popup.begin(), tools.popup.end());
            ui::registerMenu(&menu);
            return;
        }
    // The tools popup goes before the last item of the menu, so that item stays at the end. A menu
    // with fewer than two items gets it appended.
    const auto at = menu.items.size() >= 2 ? menu.items.end() - 1 : menu.items.end();
    menu.items.insert(at, tools);
    ui::registerMenu(&menu);
}

// The palette's images: a short label a button, in the buttons' order.
void registerPaletteImages()
{
    // The strip is drawn once; later frames find it registered.
    if (ui::findBitmap(IDR_DATA_EDITOR)) return;
    static const char* const labels[] = {"+", "x", "^", "v", "#", "~", "R", "W", "=", "1", "0", "u", "U", "?"};
    const int w = paletteBar.imageWidth, h = paletteBar.imageHeight;
    const int n = int(sizeof labels / sizeof *labels);
    // One image strip with a 19 by 16 cell for each label: 14 labels give a strip 266 pixels wide,
    // and label i is drawn from x = 19 * i.
    CImageDC dc(w * n, h, RGB(236, 236, 236));
    CFont font;
    font.CreateFont(-12, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, FIXED_PITCH, "Courier");
    CFont* old = dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(0, 0, 128));
    for (int i = 0; i < n; ++i) {
        CRect r(i * w, 0, (i + 1) * w, h);
        dc.DrawText(labels[i], -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    dc.SelectObject(old);
    ui::registerBitmap(IDR_DATA_EDITOR, dc.image());
}

std::unique_ptr<CDocTemplate> makeTemplate(UINT resourceId, const char* docString)
{
    registerMenu();
    return makeDocTemplate<CData_Doc, CData_Frm, CData_View>(resourceId, docString);
}

// Adds the command that opens the editor. It is enabled while the session has something open and
// no data editor is open, so there is one editor at a time. The flag it tests is handed to
// openEditor and cleared again in CData_Frm::OnClose.
void addFrameCommands(CMainFrame& frame)
{
    CMainFrame* f = &frame;
    frame.OnCommandId(ID_DATA_EDITOR, [f] { f->openEditor("Data", kTitle, &f->dataEditorOpen); });
    frame.OnUpdateCommandUI(ID_DATA_EDITOR, [f](CCmdUI* ui) {
        ui->Enable(f->session && f->session->openCount != 0 && !f->dataEditorOpen);
    });
}

// Returns a string of its own, because the status that holds the text is gone when the function
// ends.
std::string messageText(long id)
{
    vqStatus s(id);
    return static_cast<const char*>(s.error(0));
}

// A dot counts only after the last slash: "/a.b/page" has no extension, while "/a/page.dat" has
// one.
bool hasExtension(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

// Null when the main window is missing or of another type, so callers test the result.
CMainFrame* mainFrame() { return dynamic_cast<CMainFrame*>(AfxGetMainWnd()); }

// The header bar: its wide separator only holds the pane, so it draws no line under the text.
class CDataHeaderBar : public CToolBar {
protected:
    void drawButton(CDC* dc, int index, const CRect& rect) override
    {
        if (GetButtonStyle(index) & TBBS_SEPARATOR) return;
        CToolBar::drawButton(dc, index, rect);
    }
};

// The row dialog over the view's application; what the user accepts goes into the page
// through put, as a new row or over the current one.
void runRowDialog(CDataEditDlg& dialog, vqApplication* application, CSessionManager* session, CDataPage& page,
                  vqStatus (CDataPage::*put)(const char*, const char*, bool, uint32_t, int))
{
    // Set before DoModal, because the dialog takes its object list from the application while it
    // opens.
    dialog.application = application;
    dialog.session = session;
    if (dialog.DoModal() == IDOK && dialog.accepted == 1) {
        vqStatus s = (page.*put)(dialog.name, dialog.symbol, dialog.hasRetainedValue, dialog.retainedValue,
                                 dialog.displayFormat);
        if (!s) s.show(1);
    }
}

}  // namespace

namespace dataeditor {

// Registers the editor's resources and the two hooks through which the shell reaches it: the
// template factory and the frame commands. The bars and the header string must be registered
// before a data frame is created, since CData_Frm::OnCreate loads them by id.
void registerModule()
{
    ui::registerAccelerators(&accelerators);
    ui::registerToolBar(&paletteBar);
    ui::registerToolBar(&headerBarResource);
    ui::setString(IDS_DATA_HEADER, "Repère        Valeur courante    Valeur Retenue        Symbole");
    shell::registerTemplate(IDR_DATA_EDITOR, makeTemplate);
    shell::registerFrameCommands(addFrameCommands);
}

}  // namespace dataeditor

// ---- Frame ----

CData_Frm::CData_Frm()
{
    if (CMainFrame* f = mainFrame()) f->dataFrame = this;
}

CData_Frm::~CData_Frm()
{
    // The pointer is cleared only if it still names this frame, so the end of an old frame does
    // not wipe out a newer one.
    if (CMainFrame* f = mainFrame(); f && f->dataFrame == this) f->dataFrame = nullptr;
}

// Builds the optional palette and, below it, the header bar with the column titles. Each bar is
// held by a unique_ptr until AddChild takes it over, so an early return of -1 frees a bar that
// failed to load.
int CData_Frm::OnCreate()
{
    if (CMDIChildWnd::OnCreate() == -1) return -1;
    CMainFrame* f = mainFrame();
    if (f) f->dataFrame = this;
    // The palette is shown unless the user's profile says 0. Without a main frame or a session
    // there is no profile to ask, and it is shown too.
    const bool showPalette = !f || !f->session || f->session->profile().getInteger("DisplayPalette", 1) != 0;
    if (showPalette) {
        registerPaletteImages();
        auto bar = std::make_unique<CToolBar>();
        if (!bar->Create(this, WS_CHILD | WS_VISIBLE, 0xE800) || !bar->LoadToolBar(IDR_DATA_EDITOR)) return -1;
        palette_ = static_cast<CToolBar*>(AddChild(std::move(bar)));
    }
    // The header bar has a row of its own below the palette.
    if (palette_) BreakControlBarRow();
    auto header = std::make_unique<CDataHeaderBar>();
    if (!header->Create(this, WS_CHILD | WS_VISIBLE, 0xE800) || !header->LoadToolBar(IDR_DATA_HEADER)) return -1;
    header_ = static_cast<CToolBar*>(AddChild(std::move(header)));
    TBBUTTON gap;
    // In a separator this field holds a width in pixels, not an image index. The 800 matches the
    // width of the text pane created on top of it.
    gap.iBitmap = 800;
    gap.idCommand = ID_SEPARATOR;
    gap.style = TBBS_SEPARATOR;
    header_->InsertButton(0, gap);
    pane_ = new CMz462Text;
    if (!pane_->Create("STATIC", "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 800, 20), header_, IDC_DATA_HEADER_PANE)) {
        // A pane that could not be created is deleted here, and the pointer is cleared so that
        // nothing goes on using it.
        delete pane_;
        pane_ = nullptr;
        return -1;
    }
    headerFont_.CreateFont(-13, 0, 0, 0, 500, 0, 0, 0, 0, 0, 0, 0, FIXED_PITCH, "Courier");
    pane_->SetFont(&headerFont_);
    // The full title line is kept, because horizontal scrolling shows only a part of it in the
    // pane.
    headerText_ = vqCodePage::fromUtf8(ui::loadString(IDS_DATA_HEADER));
    pane_->SetWindowText(headerText_.c_str());
    return 0;
}

CData_View* CData_Frm::view() const { return dynamic_cast<CData_View*>(GetActiveView()); }

// Asks about unsaved changes before the frame goes. Yes closes only if save returns 1, so
// cancelling the file dialog keeps the editor open. No drops the modified mark and closes. Cancel
// also clears the session's pending action, so that whatever was waiting for this close does not
// go on.
void CData_Frm::OnClose()
{
    CMainFrame* f = mainFrame();
    if (page && page->modified) {
        const std::string text = messageText(kCloseQuestion);
        const int answer =
            MessageBox(nullptr, text.c_str(), "Exit Warning", MB_YESNOCANCEL | MB_ICONEXCLAMATION | MB_TASKMODAL);
        if (answer == IDYES) {
            CData_View* v = view();
            if (!v || v->save() != 1) return;
        } else if (answer == IDNO) {
            page->modified = false;
        } else {
            if (f && f->session) f->session->clearPendingAction();
            return;
        }
    }
    if (f) {
        // Enables the command that opens the editor again.
        f->dataEditorOpen = false;
        if (f->dataFrame == this) f->dataFrame = nullptr;
    }
    CMDIChildWnd::OnClose();
}

// ---- View ----

CData_View::CData_View()
{
    font_.CreateFont(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, FIXED_PITCH, "Courier");
    OnCommandId(ID_DATA_INSERT, [this] { insert(); });
    OnCommandId(ID_DATA_DELETE, [this] { deleteRow(); });
    OnCommandId(ID_DATA_ADD_NEXT, [this] { addAdjacent(true); });
    OnCommandId(ID_DATA_ADD_PREVIOUS, [this] { addAdjacent(false); });
    OnCommandId(ID_DATA_NEXT_FORMAT, [this] { nextFormat(); });
    OnCommandId(ID_DATA_ANIMATION, [this] { toggleAnimation(); });
    OnCommandId(ID_DATA_READ_RETAINED, [this] { readRetained(); });
    OnCommandId(ID_DATA_WRITE_RETAINED, [this] { writeRetained(); });
    OnCommandId(ID_DATA_WRITE_VALUE, [this] { writeValue(); });
    // The second argument is the order: 1 forces the row to the first argument, 2 removes the
    // forcing.
    OnCommandId(ID_DATA_FORCE_1, [this] { force(1, 1); });
    OnCommandId(ID_DATA_FORCE_0, [this] { force(0, 1); });
    OnCommandId(ID_DATA_UNFORCE, [this] { force(0, 2); });
    OnCommandId(ID_DATA_UNFORCE_ALL, [this] { unforceAll(); });
    OnCommandId(ID_DATA_OPEN_PAGE, [this] { openPage(); });
    OnCommandId(ID_DATA_SAVE_PAGE, [this] { save(); });
    OnCommandId(ID_DATA_SAVE_PAGE_AS, [this] { saveAs(); });
    const auto hasRow = [this](CCmdUI* ui) { ui->Enable(page_ && page_->count() > 0); };
    for (UINT id : {ID_DATA_DELETE, ID_DATA_ADD_PREVIOUS, ID_DATA_ADD_NEXT, ID_DATA_NEXT_FORMAT})
        OnUpdateCommandUI(id, hasRow);
    // Commands that work on a row with the PLC need a row, an open application and a connection.
    const auto rowOnline = [this](CCmdUI* ui) { ui->Enable(page_ && page_->count() > 0 && open() && connected()); };
    for (UINT id : {ID_DATA_ANIMATION, ID_DATA_READ_RETAINED, ID_DATA_WRITE_RETAINED, ID_DATA_FORCE_1, ID_DATA_FORCE_0,
                    ID_DATA_UNFORCE, ID_DATA_UNFORCE_ALL})
        OnUpdateCommandUI(id, rowOnline);
    // Writing a value needs no row, since the object can be typed in the dialog.
    OnUpdateCommandUI(ID_DATA_WRITE_VALUE, [this](CCmdUI* ui) { ui->Enable(open() && connected()); });
}

CData_View::~CData_View()
{
    // The page is shared with the frame and can outlive the view, while the table belongs to the
    // view. The page must therefore let go of the table before it is destroyed.
    if (table_) {
        table_->removeAll();
        table_->stop();
    }
    if (page_) page_->setLiveTable(nullptr);
}

CData_Frm* CData_View::frame() const { return dynamic_cast<CData_Frm*>(GetParentFrame()); }

// Picks up the session's objects and creates the table and the page over the same object list. An
// application set on the main frame comes before the session's current one. Without any session
// the list stays null, and the commands that need it return early.
int CData_View::OnCreate()
{
    if (CScrollView::OnCreate() == -1) return -1;
    mainFrame_ = mainFrame();
    session_ = mainFrame_ ? mainFrame_->session : nullptr;
    if (session_) {
        application_ = mainFrame_->editorApplication ? mainFrame_->editorApplication : session_->currentApplication();
        plc_ = &session_->plc();
    }
    objects_ = application_ ? application_->GetObjList() : nullptr;
    table_ = std::make_unique<CAnimationTable>(objects_);
    page_ = std::make_shared<CDataPage>(objects_);
    // The frame shares the page so that its OnClose can see whether there are unsaved changes.
    if (CData_Frm* f = frame()) f->page = page_;
    page_->modified = false;
    return 0;
}

// Ends live values while the window still exists. The timer goes first, so that no tick can reach
// a table that is being emptied.
void CData_View::OnDestroy()
{
    if (!animationOff_) {
        KillTimer(timerId_);
        timerId_ = 0;
        animationOff_ = 1;
        if (vqStatus s = stopAnimation(); !s) s.show(1);
        table_->removeAll();
    }
    CScrollView::OnDestroy();
}

bool CData_View::connected() const { return session_ && session_->connectedIndex != -1; }
bool CData_View::open() const { return session_ && session_->openCount != 0; }

// Guard for the commands that talk to the PLC: it shows message 1758 itself, so callers simply
// return when it gives false.
bool CData_View::needConnection() const
{
    if (connected()) return true;
    vqStatus(kOffline).show(1);
    return false;
}

// Asks for the password before a write. Cancelling the question ends the command without a
// message, while other failures are shown. Without a session the answer is no.
bool CData_View::gate() const
{
    if (!session_) return false;
    vqStatus g = session_->checkPassword(kGateQuestion);
    if (g) return true;
    if (g.code() != kCancelled) g.show(1);
    return false;
}

// At least 1, because OnLButtonDown divides by it. The casts are needed since textCell takes the
// window and the font as non-const.
int CData_View::lineHeight() const
{
    const int h = textview::textCell(*const_cast<CData_View*>(this), const_cast<CFont&>(font_)).cy;
    return h > 0 ? h : 1;
}

// The title tells whether live values run and adds the page's file once it has one. Call it after
// either of them changes.
void CData_View::setTitle()
{
    std::string title = messageText(animationOff_ ? kTitle : kTitleAnimated);
    if (pageFile_.length() > 0) title += std::string(" - ") + static_cast<const char*>(pageFile_);
    if (CDocument* d = GetDocument()) d->SetTitle(title.c_str());
}

// To be called after the rows change. Repainting alone is not enough: the WM_SIZE makes OnSize
// measure the rows again and adapt the scroll range. It is sent only once the view has a widget.
void CData_View::changed()
{
    Invalidate();
    if (widget()) SendMessage(WM_SIZE);
}

// Draws the mark of the current row first and the text of the rows over it. A page with a single
// row makes that row current, so the row commands have a target without a click.
void CData_View::OnDraw(CDC* dc)
{
    if (!page_) return;
    CFont* old = dc->SelectObject(&font_);
    TEXTMETRIC tm;
    dc->GetTextMetrics(&tm);
    const int h = tm.tmHeight > 0 ? tm.tmHeight : 1;
    if (page_->count() == 1) page_->current = page_->clicked = 0;
    CRect client;
    GetClientRect(&client);
    // Takes the wider of the window and the scrolled content, so the mark still reaches the right
    // edge after scrolling sideways.
    const int width = std::max<int>(client.Width(), GetTotalSize().cx);
    if (page_->count() > 0 && page_->current >= 0 && page_->current < page_->count()) {
        // The current row's mark under its text.
        const int i = page_->current;
        // FillSolidRect also changes the background colour of the device context, so the old one
        // is saved and put back.
        const COLORREF background = dc->GetBkColor();
        // With a line height of 16, row 2 is marked from y = 31 to 48, one pixel above the start
        // of its text.
        dc->FillSolidRect(CRect(1, i * h - 1, width, (i + 1) * h), RGB(0xC8, 0xDC, 0xF0));
        dc->SetBkColor(background);
        // Otherwise each character would paint its own background over the mark.
        dc->SetBkMode(TRANSPARENT);
        CPen white(PS_SOLID, 1, RGB(255, 255, 255));
        CPen* oldPen = dc->SelectObject(&white);
        // The empty brush leaves just the white outline; a filled rectangle would cover the mark.
        CGdiObject* oldBrush = dc->SelectStockObject(NULL_BRUSH);
        dc->Rectangle(1, i * h - 1, width, (i + 1) * h);
        dc->SelectObject(oldBrush);
        dc->SelectObject(oldPen);
    }
    for (int i = 0; i < page_->count(); ++i) dc->TextOut(0, i * h, page_->rowText(i));
    dc->SelectObject(old);
}

// Sets the scroll range from the number of rows and the longest row text. It is also reached
// through changed, and may run before OnCreate has made the page.
void CData_View::OnSize(UINT type, int cx, int cy)
{
    CScrollView::OnSize(type, cx, cy);
    if (!page_) return;
    const CSize cell = textview::textCell(*this, font_);
    size_t longest = 0;
    for (int i = 0; i < page_->count(); ++i) longest = std::max(longest, page_->rowText(i).size());
    textview::fitScrollSizes(*this, page_->count(), int(longest), CSize(cell.cx, cell.cy > 0 ? cell.cy : 1));
}

// Moves the column titles along with the rows. The scroll position is turned into whole
// characters, which works because the view and the pane use a fixed-pitch font: with characters 8
// pixels wide, position 24 drops the first 3 characters. Past the end of the titles the pane is
// empty.
void CData_View::OnHScroll(UINT code, UINT pos, void* bar)
{
    CScrollView::OnHScroll(code, pos, bar);
    CData_Frm* f = frame();
    if (!f || !f->headerPane()) return;
    const int charWidth = textview::textCell(*this, font_).cx;
    const int column = charWidth > 0 ? GetScrollPosition().x / charWidth : 0;
    const std::string& header = f->headerText();
    f->headerPane()->SetWindowText(size_t(column) < header.size() ? header.substr(size_t(column)).c_str() : "");
}

void CData_View::OnKeyDown(UINT nChar, UINT repeat, UINT flags)
{
    switch (nChar) {
    case VK_UP:
        if (page_->current > 0) {
            // clicked follows current, because edit refuses to open when the last clicked position
            // is not a row.
            page_->clicked = --page_->current;
            Invalidate();
        }
        // Sent even at the first row, so the view can still scroll when the mark cannot move.
        SendMessage(WM_VSCROLL, SB_LINEUP);
        break;
    case VK_DOWN:
        if (page_->current < page_->count() - 1) {
            page_->clicked = ++page_->current;
            Invalidate();
        }
        SendMessage(WM_VSCROLL, SB_LINEDOWN);
        break;
    case VK_RETURN: edit(); break;
    default:
        if (!textview::scrollKey(*this, nChar)) CScrollView::OnKeyDown(nChar, repeat, flags);
    }
}

void CData_View::OnLButtonDown(UINT flags, CPoint point)
{
    CScrollView::OnLButtonDown(flags, point);
    if (page_->count() == 0) {
        page_->current = page_->clicked = 0;
    } else {
        // Turns the click into a row by adding the scroll offset: offset 24 and y 10 with lines of
        // 16 give 34 / 16, row 2. A click below the last row is remembered in clicked but leaves
        // current alone, so a double-click there opens nothing.
        page_->clicked = (GetScrollPosition().y + point.y) / lineHeight();
        if (page_->clickedIsRow()) page_->current = page_->clicked;
    }
    Invalidate();
}

void CData_View::OnLButtonDblClk(UINT, CPoint) { edit(); }

// ---- Editing ----

void CData_View::insert()
{
    // The limit is tested before the dialog opens, so nobody fills in a row that cannot be added.
    if (page_->full()) {
        vqStatus(kPageFull, CDataPage::kMaxRows).show(1);
        return;
    }
    CDataEditDlg dialog;
    runRowDialog(dialog, application_, session_, *page_, &CDataPage::addObject);
    changed();
}

void CData_View::deleteRow()
{
    // Set by the page when the deletion calls for live values to stop.
    bool stop = false;
    vqStatus s = page_->deleteCurrent(stop);
    if (!s) {
        s.show(1);
        return;
    }
    if (stop) {
        // The last row went while live values ran: they stop, and the timer's next tick
        // empties the table (and the timer goes).
        if (vqStatus st = stopAnimation(); !st) st.show(1);
        table_->removeAll();
    }
    changed();
}

// Opens the row dialog on the current row, from Enter or a double-click. Both clicked and current
// must be rows. The dialog works on copies, and editCurrent changes the page only if the user
// accepts.
void CData_View::edit()
{
    if (page_->count() == 0 || !page_->clickedIsRow()) return;
    if (page_->current < 0 || page_->current >= page_->count()) return;
    const CDataRow& r = page_->row(page_->current);
    CDataEditDlg dialog;
    dialog.name = r.name;
    dialog.symbol = r.symbol;
    dialog.retainedValue = r.retained;
    dialog.hasRetainedValue = r.hasRetained;
    dialog.displayFormat = r.format;
    dialog.valueSize = r.valueSize;
    runRowDialog(dialog, application_, session_, *page_, &CDataPage::editCurrent);
    changed();
}

// The page adds the neighbouring object and picks the current row. The view then scrolls to that
// row: row 5 with lines of 16 goes to y = 80. changed must come first, because it extends the
// scroll range to the new row.
void CData_View::addAdjacent(bool next)
{
    vqStatus s = page_->addAdjacent(next);
    if (!s) {
        s.show(1);
        return;
    }
    changed();
    ScrollToPosition(CPoint(GetScrollPosition().x, page_->current * lineHeight()));
}

void CData_View::nextFormat()
{
    vqStatus s = page_->nextFormat();
    if (!s) {
        s.show(1);
        return;
    }
    changed();
}

// ---- Live values ----

vqStatus CData_View::stopAnimation()
{
    vqStatus s = table_->stop();
    // The flag, the page's live table and the title change together, and only when the table has
    // really stopped.
    if (s) {
        animationOff_ = 1;
        page_->setLiveTable(nullptr);
        setTitle();
    }
    return s;
}

// Starting fills the table with the name of each row before anything runs. If one name is refused,
// the table is emptied and live values stay off, so a partly filled table is not started. From
// then on OnTimer drives the reading.
void CData_View::toggleAnimation()
{
    if (!needConnection()) return;
    if (animationOff_) {
        table_->removeAll();
        for (int i = 0; i < page_->count(); ++i) {
            vqStatus s = table_->addReference(page_->row(i).name);
            if (!s) {
                table_->removeAll();
                s.show(1);
                return;
            }
        }
        // A retained read may already have started the timer, and it is then reused.
        if (!timerId_) timerId_ = SetTimer(DATA_VIEW_TIMER, DATA_VIEW_PERIOD);
        table_->start();
        animationOff_ = 0;
        page_->setLiveTable(table_.get());
        setTitle();
        return;
    }
    vqStatus s = stopAnimation();
    KillTimer(timerId_);
    timerId_ = 0;
    if (!s) {
        s.show(1);
        return;
    }
    table_->removeAll();
    // A retained read waiting for its values ends with them.
    retainedPending_ = false;
}

void CData_View::OnTimer(UINT_PTR id)
{
    // A timerId_ of 0 means no timer runs, so an id of 0 must not be taken for a match.
    if (id != timerId_ || id == 0) {
        CScrollView::OnTimer(id);
        return;
    }
    // The step moves the animation on, so everything below works with what this tick has brought.
    if (CAnimationManager* m = CAnimationManager::instance()) m->step();
    tickSeen_ = true;
    // A retained read copies once every row has been read since it started, not the values
    // the table held before its first answer.
    if (retainedPending_ && table_->valuesValid) {
        if (vqStatus s = copyRetained(); !s) s.show(1);
    }
    if (animationOff_) {
        // copyRetained has cleared the flag by now, so a retained read with live values off stops
        // its table and its timer in the same tick that copied the values. Until the values are
        // valid, the timer keeps running.
        if (!retainedPending_) {
            table_->stop();
            table_->removeAll();
            KillTimer(timerId_);
            timerId_ = 0;
        }
    } else {
        refresh();
    }
    CScrollView::OnTimer(id);
}

// Copies the live values into the rows and repaints once at the end, and only if a value or a
// forcing has changed. A row that cannot be read loses its current value, and the loop goes on
// with the others.
void CData_View::refresh()
{
    bool redraw = false;
    for (int i = 0; i < page_->count(); ++i) {
        CDataRow& r = page_->row(i);
        vqValue v;
        vqStatus s = table_->readValue(r.name, v);
        if (!s) {
            s.show(1);
            r.hasCurrent = false;
            continue;
        }
        unsigned value = 0, forced = 0;
        // The second number tells whether the object is forced; anything but 0 counts.
        v.get(value, forced);
        const bool isForced = forced != 0;
        if (r.hasCurrent && value == r.current && isForced == r.forced) continue;
        if (value != r.current || !r.hasCurrent) {
            r.current = value;
            r.hasCurrent = true;
        }
        if (isForced != r.forced) r.forced = isForced;
        redraw = true;
    }
    if (redraw) changed();
}

// Takes the table's values as the retained values of the rows. A row that cannot be read shows its
// error and loses its retained value without stopping the rest, so the returned status stays a
// success.
vqStatus CData_View::copyRetained()
{
    retainedPending_ = false;
    vqStatus result;
    for (int i = 0; i < page_->count(); ++i) {
        CDataRow& r = page_->row(i);
        vqValue v;
        vqStatus s = table_->readValue(r.name, v);
        if (!s) {
            s.show(1);
            r.hasRetained = false;
            continue;
        }
        unsigned value = 0;
        v.get(value);
        r.setRetained(value);
    }
    changed();
    return result;
}

// With live values on, the table already holds the values and they are copied at once. With them
// off, the table is filled and started, and OnTimer makes the copy once valuesValid is set. A
// second call before the first tick starts the table again without refilling it; after a tick it
// copies immediately.
void CData_View::readRetained()
{
    if (!needConnection()) return;
    if (animationOff_ && (!retainedPending_ || !tickSeen_)) {
        if (!retainedPending_) {
            table_->removeAll();
            for (int i = 0; i < page_->count(); ++i) {
                vqStatus s = table_->addReference(page_->row(i).name);
                if (!s) {
                    table_->removeAll();
                    s.show(1);
                    return;
                }
            }
        }
        retainedPending_ = true;
        tickSeen_ = false;
        table_->start();
        // With live values off nothing else ticks: the read has a timer of its own, which the
        // tick after the copy kills.
        if (!timerId_) timerId_ = SetTimer(DATA_VIEW_TIMER, DATA_VIEW_PERIOD);
        return;
    }
    if (vqStatus s = copyRetained(); !s) s.show(1);
}

// Writes the retained value of each row that has one. Rows that are refused are collected under
// one heading and shown together at the end, so one bad row does not hold up the others.
void CData_View::writeRetained()
{
    if (!needConnection() || !objects_ || !gate()) return;
    vqStatus errors(kNotWritten);
    for (int i = 0; i < page_->count(); ++i) {
        const CDataRow& r = page_->row(i);
        if (!r.hasRetained) continue;
        vqReference ref;
        vqStatus s = objects_->getReference(r.name, ref, 1, 0);
        if (!s) {
            s.show(1);
            continue;
        }
        if (ref.getObjectType() == kConstantWord) {
            errors.log(kObjectLine, r.name);
            continue;
        }
        if (ref.getAttrType() == kTimeBaseLimited) {
            vqReference base;
            s = objects_->getReference(vqString("%PLS.TB"), base, 2, 0);
            if (!s) {
                s.show(1);
                return;
            }
            // With the base at 5, a retained value of 255 is written, while 256 is listed as not
            // written.
            if (base.getValueAsUInt() == 5 && r.retained >= 256) {
                errors.log(kObjectLine, r.name);
                continue;
            }
        }
        // The value is first put into the reference and then written through the object list; both
        // steps have to succeed.
        s = ref.write(vqValue(r.retained, 0));
        if (s) s = objects_->write(ref);
        if (!s) errors.log(kObjectLine, r.name);
    }
    // The heading itself counts as one, so more than one means that at least one row was refused.
    if (errors.numErrors() > 1) errors.show(2);
}

// Repeats the dialog until a write succeeds, the user cancels or OK is given without a value. The
// password is asked once, before the first round.
void CData_View::writeValue()
{
    if (!needConnection() || !objects_ || !gate()) return;
    auto dialog = std::make_unique<CWriteValueDlg>();
    dialog->objects = objects_;
    // The dialog starts from the current row if there is one, and otherwise empty so that an
    // object can be typed.
    if (page_->count() > 0 && page_->current >= 0 && page_->current < page_->count()) {
        const CDataRow& r = page_->row(page_->current);
        dialog->setData(r.name, r.symbol, r.format, r.hasCurrent, r.hasCurrent ? r.current : 0, r.valueSize);
    } else {
        dialog->reset();
    }
    for (;;) {
        if (dialog->DoModal() != IDOK) return;
        vqString name, symbol;
        uint32_t value = 0;
        bool entered = false;
        int format = 0, size = 0;
        dialog->getData(name, value, entered, format, symbol, size);
        if (!entered) return;
        // Puts the refused object and format back for the next round, without a current value and
        // with the entered value forgotten.
        const auto again = [&] { dialog->setData(name, symbol, format, false, 0, size); };
        vqReference ref;
        vqStatus s = objects_->getReference(name, ref, 1, 1);
        if (!s) {
            s.show(1);
            again();
            continue;
        }
        if (ref.getObjectType() == kConstantWord) {
            vqStatus(kNotAvailable).show(1);
            again();
            continue;
        }
        // Reads what the reference holds and replaces only the first number, so the second one
        // goes back as it was.
        vqValue held;
        ref.read(held);
        unsigned w0 = 0, w1 = 0;
        held.get(w0, w1);
        held.put(value, w1);
        s = ref.write(held);
        if (s) s = objects_->write(ref);
        if (s) return;
        s.show(1);
        again();
    }
}

// Forces or releases the current row. Order 1 forces it to value, order 2 takes the forcing off
// and is called with value 0. Only discrete inputs and outputs, types 17 and 18, are accepted.
void CData_View::force(unsigned value, unsigned order)
{
    if (!needConnection() || !objects_) return;
    if (page_->count() == 0) {
        vqStatus(kEmptyForce).show(1);
        return;
    }
    if (page_->current < 0 || page_->current >= page_->count()) return;
    const vqString name = page_->row(page_->current).name;
    if (name.length() == 0) return;
    vqReference ref;
    vqStatus s = objects_->getReference(name, ref, 1, 0);
    if (!s) {
        s.show(1);
        return;
    }
    if (ref.getObjectType() != kDiscreteInput && ref.getObjectType() != kDiscreteOutput) {
        vqStatus(kNotDiscrete).show(1);
        return;
    }
    // Asked last, so the password question appears only for a row that can be forced.
    if (!gate()) return;
    s = ref.write(vqValue(value, order));
    if (s) s = objects_->write(ref);
    if (!s) s.show(1);
}

void CData_View::unforceAll()
{
    if (!needConnection() || !plc_ || !gate()) return;
    // Modules 0 and 1 in turn. A failure on module 0 ends the command before module 1 is tried.
    for (unsigned module : {0u, 1u}) {
        vqStatus s = plc_->CdUnforcAllIO(module);
        if (!s) {
            s.show(1);
            return;
        }
    }
}

// ---- Data-page files ----

bool CData_View::chooseFile(bool saving, std::string& path)
{
    OPENFILENAME ofn;
    if (session_) {
        // The dialog starts in the current working directory, which is also stored in the session.
        // If it cannot be read, the stored path is made empty.
        if (!getcwd(session_->directory, sizeof session_->directory)) session_->directory[0] = '\0';
        ofn.initialDir = session_->directory;
    }
    ofn.hwndOwner = nullptr;
    ofn.filters = {{"Data (*.dat)", "*.dat"}};
    ofn.nFilterIndex = 0;
    // Offers the file chosen last time.
    ofn.file = filePath_;
    ofn.title = CSessionManager::fileDialogTitle();
    ofn.flags = OFN_OVERWRITEPROMPT;
    const BOOL chosen = saving ? GetSaveFileName(&ofn) : GetOpenFileName(&ofn);
    if (!chosen || ofn.file.empty()) return false;
    // The copy is cut to the size of the buffer and still terminated, while the caller gets the
    // full path.
    std::snprintf(filePath_, sizeof filePath_, "%s", ofn.file.c_str());
    path = ofn.file;
    // A name without an extension gets one: "/tmp/page" becomes "/tmp/page.dat".
    if (!hasExtension(path)) path += ".dat";
    return true;
}

void CData_View::openPage()
{
    // Asked before the file dialog, because loading replaces the rows that have not been saved.
    if (page_->modified && !vqStatus(kOpenOverModified).question(0, 0, 0)) return;
    std::string path;
    if (!chooseFile(false, path) || !plc_) return;
    // A file that does not load leaves the page, its file and its title as they were.
    vqStatus s = page_->load(*plc_, path.c_str());
    if (!s) {
        s.show(1);
        return;
    }
    pageFile_ = path.c_str();
    setTitle();
    changed();
}

// Callers must have tested plc_, which is used here without a check. The title is set again
// because saveAs may have given the page a new file.
vqStatus CData_View::writePage(const char* file)
{
    vqStatus s = page_->save(*plc_, file);
    if (s) setTitle();
    return s;
}

// Returns 1 when the page has been written and 2 when it has not, which OnClose relies on to
// decide whether to close. A page without a file goes through saveAs, with the same results.
int CData_View::save()
{
    if (pageFile_.length() == 0) return saveAs();
    vqStatus s = plc_ ? writePage(pageFile_) : vqStatus(kNotAvailable);
    if (!s) {
        s.show(1);
        // A failed save also drops the session's pending action, so nothing that waited for the
        // save goes on without it.
        if (session_) session_->clearPendingAction();
        return 2;
    }
    return 1;
}

int CData_View::saveAs()
{
    std::string path;
    // Cancelling the file dialog returns 2 without a message and leaves the page's file name as it
    // was.
    if (!chooseFile(true, path)) return 2;
    pageFile_ = path.c_str();
    vqStatus s = plc_ ? writePage(pageFile_) : vqStatus(kNotAvailable);
    if (!s) {
        s.show(1);
        if (session_) session_->clearPendingAction();
        return 2;
    }
    return 1;
}
