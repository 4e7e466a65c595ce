/*
 * Shows a program's rungs in a document, frame and view, and turns mouse, keyboard, menu and
 * session events into scrolling, edits and live animation. Events go to the view model for
 * scrolling and cursor moves, or to the document's CLadderEditor for changes to the program.
 * OnDraw paints the rungs the editor holds in its window and hands the visible slots back to the
 * model; animation registration relies on those slots. A slot is a position in that window and a
 * rung a position in the program, so code that reloads the window keeps the rung, not the slot.
 */
#include "workbench/ladderview/CLadderView.h"

#include <algorithm>
#include <cstdlib>

#include <QAbstractScrollArea>
#include <QEvent>
#include <QMdiSubWindow>
#include <QMetaObject>
#include <QMouseEvent>
#include <QRect>
#include <QWidget>

#include "common/vqStatus.h"
#include "common/vqUserProfile.h"
#include "model/ladder/vqRungBuilder.h"
#include "model/program/vqApplication.h"
#include "model/program/vqLineArray.h"
#include "platform/ui/Resources.h"
#include "workbench/config/CConfigDialogs.h"
#include "workbench/config/CSessionConfigAccess.h"
#include "workbench/ladderview/CListRungDlg.h"
#include "workbench/search/CSearchDialogs.h"
#include "workbench/shell/CAnimation.h"
#include "workbench/shell/CMainFrame.h"
#include "workbench/shell/CSessionManager.h"
#include "workbench/shell/ShellIds.h"
#include "workbench/shell/ShellModules.h"
#include "workbench/steptable/CGrafcetStepTableDlg.h"

using namespace ladderinfo;

namespace {

// The view posts these three messages to itself, so that a report, a deletion or a scroll step
// runs after the paint or handler that asked for it has returned.
constexpr UINT WM_LADDER_REPORT = WM_USER + 40;
constexpr UINT WM_LADDER_DELETE = WM_USER + 41;
constexpr UINT WM_LADDER_HSCROLL = WM_USER + 42;
constexpr long kNotConfigurable = 2400;
constexpr long kTitle = 5161;
constexpr long kAnimatedTitle = 5162;
constexpr long kInsertRungTitle = 5163;
constexpr long kEditRungTitle = 5168;
constexpr long kListRungTooLarge = 5183;
constexpr long kReplaceWhileAnimating = 5412;
constexpr UINT_PTR kAnimationTimer = 1;
constexpr int kListRungMaxLines = 60;

// Graphic codes whose elements show live values.
bool animatable(unsigned code)
{
    // addAnimatedCells and clearAnimatedValues both filter with this test, so what the one
    // prepares the other can clear. The ranges have gaps: 11 and 16, for example, are left out.
    return (code >= 2 && code <= 5) || code == 10 || (code >= 12 && code <= 15) || (code >= 17 && code <= 19) ||
           code == 32 || (code >= 37 && code <= 42) || (code >= 140 && code <= 147);
}

// A double click or the edit command on such a rung leads to editListRung instead of the rung
// editor.
bool shownAsText(unsigned code) { return code >= 46 && code <= 49; }

// Looks for the document name that rungCommand later passes to openEditor, so that editCell can
// tell beforehand whether there is an editor to open. Without an application object the answer is
// false.
bool hasRungTemplate()
{
    CWinApp* app = AfxGetApp();
    if (!app) return false;
    for (const auto& t : app->templates()) {
        std::string name;
        t->GetDocString(name, CDocTemplate::docName);
        if (name == "Rung") return true;
    }
    return false;
}

// A static inside a function is built on first use, so setting the callback works whatever the
// order in which the modules start up. It stays empty until setBlockConfigurator is called, and
// callers must test it before calling through it.
ladderview::BlockConfigurator& configuratorSlot()
{
    static ladderview::BlockConfigurator c;
    return c;
}

// Same arrangement as configuratorSlot; doubleClick tests it for empty before it asks whether the
// program may be changed.
ladderview::HeaderEditor& headerEditor()
{
    static ladderview::HeaderEditor e;
    return e;
}

// The size here is only a start: OnInitDialog moves the popup over the cell and stretches the
// field to fill it. The field's length limit from this template stays in force only in mode 2.
const DlgTemplate kInPlaceTemplate = {
    IDD_INPLACE_EDIT,
    "",
    WS_POPUP,
    80,
    12,
    {{IDC_INPLACE_EDIT, CtlKind::Edit, "", 0, 0, 80, 12, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL,
      CInPlaceEditDlg::kMaxText}},
};
// Must stay below the template: objects of one source file are initialized from top to bottom, and
// this constructor reads the one above.
const ui::DialogTemplateRegistration kInPlaceRegistration(kInPlaceTemplate);

// The table shares its resource id with the menu and the toolbar. Delete and Return are not in it:
// OnKeyDown and OnChar handle those keys themselves.
const AccelTable kAccelerators = {
    ID_LADDER_RESOURCE,
    {
        {FVIRTKEY, VK_INSERT, ID_LADDER_INSERT_RUNG},
        {FVIRTKEY | FCONTROL, VK_INSERT, ID_LADDER_INSERT_LIST},
        {FVIRTKEY | FCONTROL, 'E', ID_LADDER_EDIT_RUNG},
        {FVIRTKEY | FCONTROL, 'D', ID_LADDER_DELETE_RUNG},
        {FVIRTKEY | FCONTROL, VK_F2, ID_LADDER_SHOW_SYMBOLS},
        {FVIRTKEY | FCONTROL, VK_F3, ID_LADDER_SHOW_ADDRESSES},
        {FVIRTKEY | FCONTROL, 'H', ID_LADDER_TOGGLE_HEADER},
        {FVIRTKEY | FCONTROL, 'Z', ID_EDIT_UNDO_VIEW},
        {FVIRTKEY | FCONTROL, 'X', ID_EDIT_CUT_VIEW},
        {FVIRTKEY | FCONTROL, 'C', ID_EDIT_COPY_VIEW},
        {FVIRTKEY | FCONTROL, 'V', ID_EDIT_PASTE_VIEW},
        {FVIRTKEY | FCONTROL, 'F', ID_EDIT_FIND_VIEW},
        {FVIRTKEY | FCONTROL, 'R', ID_EDIT_REPLACE_VIEW},
        {FVIRTKEY | FCONTROL, VK_F6, ID_ANIMATION},
        {FVIRTKEY | FCONTROL, VK_F5, ID_PLC_STOP},
    },
};

// Buttons take their images by position, separators not counted, so a button added, removed or
// moved here needs the same change in the signs of registerToolBarImages.
const ToolBarResource kToolBar = {
    ID_LADDER_RESOURCE,
    21,
    16,
    {ID_LADDER_INSERT_RUNG, ID_LADDER_EDIT_RUNG, ID_LADDER_DELETE_RUNG, ID_SEPARATOR, ID_LADDER_SHOW_SYMBOLS,
     ID_LADDER_SHOW_ADDRESSES, ID_LADDER_ONE_LINE, ID_LADDER_THREE_LINES_OR, ID_LADDER_THREE_LINES_AND, ID_SEPARATOR,
     ID_LADDER_TOGGLE_HEADER, ID_LADDER_TOGGLE_GRID, ID_SEPARATOR, ID_LADDER_TOGGLE_LIST, ID_LADDER_SHOW_ALL_LADDER,
     ID_LADDER_GRAFCET_TABLE, ID_SEPARATOR, ID_HELP_INDEX},
};

// The toolbar's images: a short sign per button, drawn once.
void registerToolBarImages()
{
    // One sign for each button of kToolBar, in the same order: 14 signs make a strip of 14 * 21 =
    // 294 pixels by 16.
    static const char* const signs[] = {"+R", "E", "X", "S", "%", "1", "3", "3+", "H", "#", "LI", "LD", "G", "?"};
    const int n = int(std::size(signs));
    CImageDC dc(21 * n, 16, RGB(192, 192, 192));
    CFont font;
    font.CreateFont(-9, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, FIXED_PITCH, "Courier");
    dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    for (int i = 0; i < n; ++i) {
        CRect r(21 * i, 0, 21 * i + 21, 16);
        dc.DrawText(signs[i], -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    ui::registerBitmap(ID_LADDER_RESOURCE, dc.image());
}

// Menu 131: the main frame's menu with the view's own popup before "Fenêtre".
void registerMenu()
{
    // Static because its address is handed to registerMenu below and has to stay valid after this
    // function returns.
    static MenuResource menu;
    // Each new ladder frame calls this function, but the menu is built once. If the main menu is
    // not registered yet, nothing is stored and the next frame tries again.
    if (ui::findMenu(ID_LADDER_RESOURCE)) return;
    const MenuResource* main = ui::findMenu(IDR_MAINFRAME);
    if (!main) return;
    using M = MenuItem;
    menu = *main;
    menu.id = ID_LADDER_RESOURCE;
    M ladder = M::sub("&Ladder", {
                                     M::item("Insérer &réseau\tIns", ID_LADDER_INSERT_RUNG),
                                     M::item("Insérer &List\tCtrl+Ins", ID_LADDER_INSERT_LIST),
                                     M::item("&Editer réseau actuel\tCtrl+E", ID_LADDER_EDIT_RUNG),
                                     M::item("E&ffacer réseau actuel  Ctrl+D", ID_LADDER_DELETE_RUNG),
                                     M::sep(),
                                     M::item("Montrer &symboles\tCtrl+F2", ID_LADDER_SHOW_SYMBOLS),
                                     M::item("Montrer re&pères\tCtrl+F3", ID_LADDER_SHOW_ADDRESSES),
                                     M::item("&1 Ligne repère ou symbole", ID_LADDER_ONE_LINE),
                                     M::item("&3 Lignes repère ou symbole", ID_LADDER_THREE_LINES_OR),
                                     M::item("3 Lignes repère e&t symbole", ID_LADDER_THREE_LINES_AND),
                                     M::sep(),
                                     M::item("Bas&culer en-tête réseau\tCtrl+H", ID_LADDER_TOGGLE_HEADER),
                                     M::item("Basculer &grille", ID_LADDER_TOGGLE_GRID),
                                     M::item("&Basculer Ladder/List", ID_LADDER_TOGGLE_LIST),
                                     M::item("M&ontrer tout en Ladder (schéma à contacts)", ID_LADDER_SHOW_ALL_LADDER),
                                     M::item("T&able des Etapes Grafcet", ID_LADDER_GRAFCET_TABLE),
                                     M::sep(),
                                     M::item("A&nimation\tCtrl+F6", ID_ANIMATION),
                                 });
    // With 7 top-level items the popup goes in at index 5, ahead of the last two. A menu of fewer
    // than two items would give a negative index, which the lower bound turns into 0.
    const auto at = std::max<ptrdiff_t>(ptrdiff_t(menu.items.size()) - 2, 0);
    menu.items.insert(menu.items.begin() + at, ladder);
    ui::registerMenu(&menu);
}

std::unique_ptr<CDocTemplate> makeTemplate(UINT resourceId, const char* docString)
{
    return makeDocTemplate<CLadder_Doc, CLadder_Frm, CLadder_View>(resourceId, docString);
}

}  // namespace

namespace ladderview {

// Registers what needs no other resource. The menu, which is copied from the main frame's, and the
// button images wait for CLadder_Frm::OnCreate.
void registerModule()
{
    shell::registerTemplate(ID_LADDER_RESOURCE, &makeTemplate);
    ui::registerAccelerators(&kAccelerators);
    ui::registerToolBar(&kToolBar);
}

void setBlockConfigurator(BlockConfigurator configure) { configuratorSlot() = std::move(configure); }

// Returns nonzero when a dialog has dealt with the block, even if the user cancelled it, and 0
// when the caller should edit the operand in place. The operand goes both ways: "%TM3" opens the
// timers dialog on instance 3, and OK on instance 5 turns it into "%TM5". After a cancel it is
// unchanged.
int configureBlock(CMainFrame& frame, vqApplication& application, unsigned code, std::string& operand)
{
    using Kind = CConfigViewModel::Kind;
    // An empty prefix marks a block whose operand is neither parsed for an instance number before
    // the dialog nor rewritten after it.
    struct Block {
        unsigned code;
        Kind kind;
        const char* prefix;
    };
    static const Block blocks[] = {
        {18, Kind::Counters, "%C"},   {19, Kind::Timers, "%TM"}, {140, Kind::Drums, "%DR"},
        {141, Kind::Registers, "%R"}, {142, Kind::PlsPwm, ""},   {147, Kind::PlsPwm, ""},
        {146, Kind::FastCounter, ""},
    };
    CMainFrame* main = &frame;
    if (!main->session) return 0;
    // Step counters and shift registers take their instance number from a dialog of their own.
    if (code == vqGraphic::kStepCounter || code == vqGraphic::kShiftRegister)
        return configuratorSlot() ? configuratorSlot()(*main, code, operand) : 0;
    const Block* block = nullptr;
    for (const Block& b : blocks)
        if (b.code == code) block = &b;
    // Without its dialog the block is edited as any element is.
    if (!block || !hasConfigDialog(block->kind)) return 0;
    const std::string prefix = block->prefix;
    CConfigDialogRequest request;
    request.kind = block->kind;
    // Searching backwards from position 0 can match only at the start, so this tests for the
    // prefix. An operand without it leaves the request's own default instance, and one with no
    // digits after it gives 0.
    if (!prefix.empty() && operand.rfind(prefix, 0) == 0) request.instance = std::atoi(operand.c_str() + prefix.size());
    request.application = &application;
    CSessionConfigAccess access(*main->session);
    request.access = &access;
    CConfigDialogResult result;
    request.result = &result;
    // The previous value is put back rather than false, so that a call made while a configuration
    // editor is already open does not clear the flag for that editor.
    const bool wasOpen = main->configEditorOpen;
    main->configEditorOpen = true;
    openConfigDialog(request);
    main->configEditorOpen = wasOpen;
    if (result.closedWithOk && !prefix.empty()) operand = prefix + std::to_string(result.instance);
    return 1;
}
void setHeaderEditor(HeaderEditor edit) { headerEditor() = std::move(edit); }

}  // namespace ladderview

// ---------------------------------------------------------------------------------------------

CInPlaceEditDlg::CInPlaceEditDlg(CWnd* parent) : CDialog(IDD_INPLACE_EDIT, parent) {}

// Sets up the field from text, mode, font and rect, which the caller must fill in before DoModal.
// Only mode 1 turns an empty text into "%", and only mode 2 keeps the longer text allowance of the
// template. The result is FALSE because the focus is set here; TRUE would let the dialog choose
// the focus itself.
BOOL CInPlaceEditDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    CEdit* field = edit(IDC_INPLACE_EDIT);
    if (!field) return TRUE;
    if (text.empty() && mode == 1) text = "%";
    if (font) field->SetFont(font);
    if (mode != 2) field->LimitText(kOperandLimit);
    field->SetWindowText(text.c_str());
    // The caret after the text, so that a "%" given goes on with the typing.
    field->SetSel(int(text.size()), int(text.size()));
    field->EnableWindow(TRUE);
    field->SetFocus();
    // The popup is placed in screen coordinates, but its field in the popup's own, hence 0, 0.
    MoveWindow(rect.left, rect.top, rect.Width(), rect.Height());
    field->MoveWindow(0, 0, rect.Width(), rect.Height());
    return FALSE;
}

// Takes the cell in screen coordinates and needs font set first, since the height comes from the
// font. With a cell from 100 to 160 and a text height of 13 the box ends at min(160, 100 + 8 + 13)
// = 121; in a lower cell it stops at the cell's bottom.
void CInPlaceEditDlg::placeOver(const CRect& cell)
{
    CDC dc;
    CFont* old = font ? dc.SelectObject(font) : nullptr;
    TEXTMETRIC tm;
    dc.GetTextMetrics(&tm);
    // The earlier font goes back in before the device context ends, so that the caller's font is
    // not left selected in it.
    if (old) dc.SelectObject(old);
    rect = CRect(cell.left, cell.top, cell.right, std::min(cell.bottom, cell.top + 8 + int(tm.tmHeight)));
}

// The text member takes the typed text only here, cut to kMaxText bytes; cancelling never copies
// the field back.
void CInPlaceEditDlg::OnOK()
{
    text = GetDlgItemText(IDC_INPLACE_EDIT);
    if (text.size() > size_t(kMaxText)) text.resize(size_t(kMaxText));
    CDialog::OnOK();
}

// ---------------------------------------------------------------------------------------------

class CClickEdit::Filter : public QObject {
public:
    explicit Filter(CClickEdit* box) : box_(box) {}
    // Makes the box transparent to the left button: a press or double click on it reaches the view
    // as if the cell underneath had been hit, and is then consumed so that the box starts no text
    // selection. Other events return false and go on to the widget.
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::FocusIn) {
            // The focus goes back to the view at once.
            if (CWnd* parent = box_->GetParent()) parent->SetFocus();
            return false;
        }
        if (e->type() != QEvent::MouseButtonPress && e->type() != QEvent::MouseButtonDblClick) return false;
        auto* m = static_cast<QMouseEvent*>(e);
        if (m->button() != Qt::LeftButton) return false;
        auto* w = static_cast<QWidget*>(watched);
        CWnd* parent = box_->GetParent();
        if (!parent || !parent->widget()) return false;
        // The watched widget may be the box or its viewport, so the point goes through global
        // coordinates to reach the parent's. A click at (10, 5) in a widget standing at (40, 200)
        // in the view becomes (50, 205).
        const QPoint p = parent->widget()->mapFromGlobal(w->mapToGlobal(m->position().toPoint()));
        UINT flags = MK_LBUTTON;
        if (m->modifiers() & Qt::ShiftModifier) flags |= MK_SHIFT;
        if (m->modifiers() & Qt::ControlModifier) flags |= MK_CONTROL;
        // Each coordinate is masked to 16 bits because the two share one LPARAM; without the mask
        // a negative value would spill into the other half.
        parent->SendMessage(e->type() == QEvent::MouseButtonPress ? WM_LBUTTONDOWN : WM_LBUTTONDBLCLK, flags,
                            MAKELPARAM(unsigned(p.x()) & 0xFFFFu, unsigned(p.y()) & 0xFFFFu));
        return true;
    }

private:
    CClickEdit* box_;
};

// Returns FALSE when the window cannot be created, and showBox then drops its entry. Having no
// focus policy keeps the keyboard with the view, and the filter covers whatever focus still
// arrives.
BOOL CClickEdit::CreateBox(const CRect& rect, CWnd* parent, CFont* font)
{
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL | ES_MULTILINE | ES_AUTOHSCROLL | ES_READONLY;
    if (!Create(style, rect, parent, 1)) return FALSE;
    if (font) SetFont(font);
    if (QWidget* w = widget()) {
        w->setFocusPolicy(Qt::NoFocus);
        filter_ = new Filter(this);
        w->installEventFilter(filter_);
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
            // In a Qt scroll area mouse events arrive at the viewport, not at the area itself, so
            // the filter has to sit on both.
            area->viewport()->installEventFilter(filter_);
            area->viewport()->setCursor(parent->widget() ? parent->widget()->cursor() : area->viewport()->cursor());
        }
    }
    return TRUE;
}

// The filter has no QObject parent, so this class deletes it, after taking it off both widgets it
// was installed on.
CClickEdit::~CClickEdit()
{
    if (QWidget* w = widget()) {
        w->removeEventFilter(filter_);
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) area->viewport()->removeEventFilter(filter_);
    }
    delete filter_;
}

// ---------------------------------------------------------------------------------------------

CLadder_Doc::CLadder_Doc() = default;

// The editor was built on a reference to the host, so it has to go first.
CLadder_Doc::~CLadder_Doc()
{
    editor_.reset();
    host_.reset();
}

// Returning FALSE refuses the document when there is no main frame, no session or no open
// application. Otherwise the host is made before the editor, which takes a reference to it.
BOOL CLadder_Doc::OnNewDocument()
{
    frame_ = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    if (!frame_ || !frame_->session) return FALSE;
    // The session's application itself: the frame's copy of the pointer may outlive a release.
    vqApplication* app = frame_->session->currentApplication();
    if (!app) return FALSE;
    host_ = std::make_unique<CSessionLadderHost>(*frame_->session);
    editor_ = std::make_unique<CLadderEditor>(*host_, *app, frame_->session);
    return TRUE;
}

// ---------------------------------------------------------------------------------------------

int CLadder_Frm::OnCreate()
{
    auto* main = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    registerMenu();
    static bool images = false;
    // The strip is drawn once per run, and before LoadToolBar below, which loads the toolbar under
    // the same resource id.
    if (!images) {
        registerToolBarImages();
        images = true;
    }
    // A profile value of 0 means no toolbar; with no session, or no entry in the profile, the
    // toolbar is shown.
    const int palette = main && main->session ? main->session->profile().getInteger("DisplayPalette", 1) : 1;
    if (palette != 0) {
        if (!toolBar_.Create(this, WS_CHILD | WS_VISIBLE, 0xE800)) return -1;
        if (!toolBar_.LoadToolBar(ID_LADDER_RESOURCE)) return -1;
    }
    // The session talks to the frame, which passes the message on to its active view. The answer
    // is 1 even when that is not a ladder view.
    OnMessage(WM_SESSION_NOTIFY, [this](WPARAM code, LPARAM arg) -> LRESULT {
        if (auto* view = dynamic_cast<CLadder_View*>(GetActiveView())) view->OnSessionNotify(code, arg);
        return 1;
    });
    // Without a main frame there is no neighbour to replace and nowhere to record this frame, but
    // the frame itself is still usable.
    if (!main) return 0;
    // In place of the instruction-list editor: its placement, and it goes.
    auto takePlacement = [this](CMDIChildWnd* other) {
        if (!other || !other->widget() || !widget()) return;
        // The geometry of a maximized or minimized window is not its normal placement, so it is
        // not copied.
        if (other->widget()->isMaximized() || other->widget()->isMinimized()) return;
        // Once the template has sized the new frame, which it does after this returns.
        const QRect place = other->widget()->geometry();
        // guard() is the context object of the queued call: if it is destroyed before the call
        // runs, Qt drops the call. The widget is tested again inside because it may have gone in
        // the meantime.
        QMetaObject::invokeMethod(
            guard(),
            [this, place] {
                if (widget()) widget()->setGeometry(place);
            },
            Qt::QueuedConnection);
    };
    if (main->listFrame) {
        takePlacement(main->listFrame);
        // Posted, so the list frame closes only after this creation is over; its geometry has been
        // read by then.
        main->listFrame->PostMessage(WM_CLOSE);
    }
    // Queued calls run in order, so when both frames exist the rung frame's placement is applied
    // last and wins. The rung frame itself stays open.
    if (main->rungFrame) takePlacement(main->rungFrame);
    main->ladderFrame = this;
    main->ladderViewOpen = true;
    return 0;
}

// The main frame's pointer and flag are cleared only if they still name this frame, so that
// closing an old frame cannot wipe out the entry of a newer one. OnDestroy makes the same test and
// finds nothing left to do after a normal close.
void CLadder_Frm::OnClose()
{
    if (auto* main = dynamic_cast<CMainFrame*>(AfxGetMainWnd()); main && main->ladderFrame == this) {
        main->ladderViewOpen = false;
        main->ladderFrame = nullptr;
    }
    CMDIChildWnd::OnClose();
}

void CLadder_Frm::OnDestroy()
{
    // Closing all documents destroys the frame without WM_CLOSE, and its view gets no WM_DESTROY.
    if (auto* main = dynamic_cast<CMainFrame*>(AfxGetMainWnd()); main && main->ladderFrame == this) {
        main->ladderViewOpen = false;
        main->ladderFrame = nullptr;
    }
    CMDIChildWnd::OnDestroy();
}

// ---------------------------------------------------------------------------------------------

CLadder_View::CLadder_View() { registerCommands(); }

CLadder_View::~CLadder_View()
{
    textBoxes_.clear();
    model_.reset();
}

CLadder_Doc* CLadder_View::doc() const { return dynamic_cast<CLadder_Doc*>(GetDocument()); }
// Needs a document that has its editor. Handlers that test model_ first are covered by that, since
// OnInitialUpdate makes the model only when there is an editor.
CLadderEditor& CLadder_View::editor() const { return *doc()->editor(); }

int CLadder_View::OnCreate()
{
    SetFont(&painter_.font);
    return 0;
}

// Runs at opening and again from restartAsOpened; the model is made the first time and kept
// afterwards. The first rung shown is the session's returnRung.
void CLadder_View::OnInitialUpdate()
{
    if (!doc() || !doc()->editor()) return;
    if (!model_) model_ = std::make_unique<CLadderViewModel>(editor(), *this);
    int rung = 0;
    if (CMainFrame* main = doc()->mainFrame(); main && main->session) {
        CSessionManager& s = *main->session;
        rung = s.returnRung;
        // With a deletion pending the rung number must survive, because the first OnDraw still
        // reads it to post the deletion. Otherwise it is used up here, so that a later restart
        // begins at rung 0.
        if (!s.deleteReturnRung) s.returnRung = 0;
    }
    // Forgetting what was reported lets a cell that still has no figure be reported once more
    // after a reload.
    reported_.clear();
    model_->initialUpdate(rung);
    Invalidate();
}

void CLadder_View::OnDestroy()
{
    deleteTextBoxes();
    if (doc() && doc()->editor()) editor().clearWindow();
    if (auto* main = dynamic_cast<CMainFrame*>(AfxGetMainWnd())) {
        CFrameWnd* frame = GetParentFrame();
        if (main->ladderFrame == frame) {
            main->ladderViewOpen = false;
            main->ladderFrame = nullptr;
        }
    }
    CView::OnDestroy();
}

CRect CLadder_View::clientRect() const
{
    CRect r;
    GetClientRect(&r);
    return r;
}

int CLadder_View::screenHeight() const
{
    CDC dc;
    return dc.GetDeviceCaps(VERTRES);
}

// The range is set before the position, because a position is held within the range in force. A
// negative maximum becomes the range 0 to 0.
void CLadder_View::setScrollBar(int bar, int maxPos, int pos, bool show)
{
    ShowScrollBar(bar, show ? TRUE : FALSE);
    SetScrollRange(bar, 0, std::max(maxPos, 0), TRUE);
    SetScrollPos(bar, pos);
}

// The code comes back through WM_LADDER_HSCROLL to the model's onHScroll with position 0.
void CLadder_View::postHScroll(UINT code) { PostMessage(WM_LADDER_HSCROLL, code); }

// The windows are destroyed before the objects that own them are released. The next paint creates
// again, through showBox, the boxes it needs.
void CLadder_View::deleteTextBoxes()
{
    for (auto& [slot, box] : textBoxes_)
        if (box && box->IsWindow()) box->DestroyWindow();
    textBoxes_.clear();
}

void CLadder_View::deleteBox(int slot)
{
    auto it = textBoxes_.find(slot);
    if (it == textBoxes_.end()) return;
    if (it->second && it->second->IsWindow()) it->second->DestroyWindow();
    textBoxes_.erase(it);
}

// The painter calls this during a paint, so the box is moved or given its text only when something
// differs. Doing it every time would disturb a box the user has scrolled.
void CLadder_View::showBox(int slot, const CRect& r, const std::string& text)
{
    auto& box = textBoxes_[slot];
    if (!box) {
        box = std::make_unique<CClickEdit>();
        if (!box->CreateBox(r, this, &painter_.font)) {
            // Looking up the slot has already put an empty entry in the map, so it is removed and
            // the next paint can try again. The reference to it is dead after the erase, hence the
            // immediate return.
            textBoxes_.erase(slot);
            return;
        }
    }
    // The window rectangle is in screen coordinates and the wanted one in client coordinates. Only
    // the corner needs converting, as width and height are the same in both.
    CRect now;
    box->GetWindowRect(&now);
    CPoint tl(now.left, now.top);
    ScreenToClient(&tl);
    if (tl.x != r.left || tl.y != r.top || now.Width() != r.Width() || now.Height() != r.Height()) box->MoveWindow(r);
    if (box->GetWindowText() != text) box->SetWindowText(text.c_str());
}

CClickEdit* CLadder_View::textBox(int slot) const
{
    auto it = textBoxes_.find(slot);
    return it == textBoxes_.end() ? nullptr : it->second.get();
}

// Paints, then deals with what the paint brought to light: cells without a figure, a changed range
// of animated rungs, and a deletion left pending by the session. Anything that could open a box or
// change the program is posted, not done here.
void CLadder_View::OnDraw(CDC* dc)
{
    if (!model_ || !dc) return;
    const CRect client = clientRect();
    dc->FillRect(client, &painter_.falseBrush);
    // Text boxes are child windows, so the painter gets them only when the view has a window of
    // its own.
    painter_.paint(*dc, editor(), client, model_->firstColumn, model_->rowOffset, IsWindow() ? this : nullptr);
    // Has to come before the animation test below, which reads the visible slots from the model.
    model_->setVisibleSlots(painter_.firstVisibleSlot, painter_.lastVisibleSlot);
    // What the paint found is told once it is over, never from inside it.
    for (const auto& p : painter_.problems())
        if (std::find(reported_.begin(), reported_.end(), p) == reported_.end()) {
            // reported_ holds every problem already noted since the last reload and pendingReport_
            // those still to be told, so repainting the same bad cell does not bring the message
            // up again.
            reported_.push_back(p);
            pendingReport_.push_back(p);
        }
    if (!pendingReport_.empty() && IsWindow()) PostMessage(WM_LADDER_REPORT);
    if (editor().animating() && model_->firstVisibleSlot >= 0 && model_->lastVisibleSlot >= 0) {
        // Rungs are compared, not slots, because a reload can put other rungs into the same slots.
        // If rungs 4 to 7 are registered and the paint shows 5 to 8, the registration is renewed.
        const int first = editor().grid(model_->firstVisibleSlot)->userRung;
        const int last = editor().grid(model_->lastVisibleSlot)->userRung;
        if (first != firstAnimatedRung_ || last != lastAnimatedRung_) reregisterAnimation();
    }
    if (CMainFrame* main = doc()->mainFrame(); main && main->session && main->session->deleteReturnRung) {
        CSessionManager& s = *main->session;
        const int rung = s.returnRung;
        // Both values are cleared before the message is posted; otherwise the next paint would
        // post a second deletion.
        s.deleteReturnRung = 0;
        s.returnRung = 0;
        if (IsWindow()) PostMessage(WM_LADDER_DELETE, WPARAM(rung));
    }
}

void CLadder_View::reportProblems()
{
    if (pendingReport_.empty()) return;
    // Emptied before the box opens, because paints that happen while it is up may add new problems
    // and post another message. However many problems were waiting, one box is shown.
    pendingReport_.clear();
    vqStatus(CLadderEditor::kInternalError).show(2);
}

void CLadder_View::OnSize(UINT type, int cx, int cy)
{
    CView::OnSize(type, cx, cy);
    if (model_) model_->onSize(cx, cy);
}

void CLadder_View::OnVScroll(UINT code, UINT pos, void*)
{
    if (!model_) return;
    model_->onVScroll(code, pos, false);
    Invalidate(FALSE);
}

void CLadder_View::OnHScroll(UINT code, UINT pos, void*)
{
    if (model_) model_->onHScroll(code, pos);
}

void CLadder_View::OnKeyDown(UINT key, UINT repeat, UINT flags)
{
    if (!model_) return CView::OnKeyDown(key, repeat, flags);
    if (key == VK_DELETE) {
        deleteCommand();
        Invalidate(FALSE);
        return;
    }
    // GetKeyState sets its high bit while a key is down, which makes the value negative.
    model_->onKeyDown(key, GetKeyState(VK_SHIFT) < 0, GetKeyState(VK_CONTROL) < 0);
}

// Return does what a double click on the cursor does: it aims at the middle of the cursor's
// rectangle, for example (70, 130) for one from (40, 100) to (100, 160).
void CLadder_View::OnChar(UINT ch, UINT repeat, UINT flags)
{
    if (ch != VK_RETURN || !model_) return CView::OnChar(ch, repeat, flags);
    const CRect r = model_->cursorRect();
    doubleClick(CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
}

void CLadder_View::OnLButtonDown(UINT flags, CPoint point)
{
    if (model_) model_->onLButtonDown(point);
    SetFocus();
    CView::OnLButtonDown(flags, point);
}

void CLadder_View::OnLButtonDblClk(UINT flags, CPoint point)
{
    if (!model_) return CView::OnLButtonDblClk(flags, point);
    doubleClick(point);
}

// A negative kind means nothing was hit and 0 means a rung header; anything else is a cell and
// ends in editCell, once the cursor has been moved there.
void CLadder_View::doubleClick(CPoint point)
{
    CWaitCursor wait;
    const CLadderViewModel::Hit hit = model_->hitTest(point);
    if (hit.kind < 0) return;
    CLadderEditor& ed = editor();
    vqLadderGrid* grid = ed.grid(hit.slot);
    if (hit.kind == 0) {
        // The position after the last rung carries the number numRungs() and has no header to
        // edit.
        if (grid->userRung == ed.numRungs()) return;
        ed.setCurrentIndex(hit.slot);
        ed.setCursor(ed.cursorColumn(), -1, grid->userRung);
        // No question for a dialog that is not there.
        if (headerEditor() && ed.mayChange(false, true)) {
            // The dialog edits a copy; the head kind and number go back with the strings.
            vqLadderGrid edited(*grid);
            if (headerEditor()(this, edited, ed.lineArray())) {
                vqStatus s = ed.rungBuilder().updateRungHeader(edited);
                if (!s) ed.showStatus(s);
            }
            // Reloads the window whether the dialog was accepted or cancelled. The grid pointer
            // taken above must not be used after this.
            OnSessionNotify(1, 0);
        }
        Invalidate(FALSE);
        return;
    }
    ed.setCurrentIndex(hit.slot);
    ed.setCursor(hit.column, hit.row, grid->userRung);
    ed.setRefreshNeeded(true);
    editCell(hit.slot, hit.column, hit.row);
}

// Decides by graphic code what a double click opens, and the order of the tests matters: the rung
// editor for codes 0 and 6, nothing for 30, 31 and 33 to 36, the list dialog for text rungs, then
// the block's own dialog, and last the in-place field. The slot must be in the loaded window.
void CLadder_View::editCell(int slot, int column, int row)
{
    CLadderEditor& ed = editor();
    vqGridNode& cell = *ed.grid(slot)->cell(column, row);
    const unsigned code = cell.code;
    auto* element = dynamic_cast<CLadderElement*>(cell.editObject);
    if (code == 0 || code == 6) {
        // No question asked for a rung editor that is not there.
        if (hasRungTemplate()) rungCommand(false);
        return;
    }
    if (code == 30 || code == 31 || (code >= 33 && code <= 36)) return;
    // Codes 0 and 6 have left before this point because rungCommand puts the same question itself;
    // asking here first would ask twice.
    if (!ed.mayChange(false, true)) return;
    if (shownAsText(code)) {
        editListRung(ed.grid(slot)->userRung);
        return;
    }
    if (std::string(cell.label) == "%MSG") {
        vqStatus(kNotConfigurable).show(2);
        return;
    }
    std::string operand(cell.label);
    CMainFrame* main = doc()->mainFrame();
    // The operand is a copy of the label. It is handed to the element even after a cancelled
    // dialog, in which case it still equals the label.
    if (main && ladderview::configureBlock(*main, editor().application(), code, operand)) {
        if (element) element->quitEditObj(vqString(operand.c_str()));
        Invalidate(FALSE);
        return;
    }
    if (!element) return;
    CInPlaceEditDlg dlg(this);
    // The cell's rectangle is the one the last paint stored, in client coordinates, while the
    // popup is placed on the screen.
    CPoint tl(cell.rect[0], cell.rect[1]), br(cell.rect[2], cell.rect[3]);
    ClientToScreen(&tl);
    ClientToScreen(&br);
    dlg.font = &painter_.font;
    dlg.placeOver(CRect(tl.x, tl.y, br.x, br.y));
    // Codes 16, 40 and 41 get mode 0, codes 10 and 17 mode 2, and the rest mode 1, where an empty
    // operand starts with "%".
    dlg.mode = code == 16 || code == 40 || code == 41 ? 0 : code == 10 || code == 17 ? 2 : 1;
    dlg.text = std::string(cell.label);
    if (dlg.DoModal() != IDOK) return;
    element->quitEditObj(vqString(dlg.text.c_str()));
    Invalidate(FALSE);
}

// A rung of 0 or more, as WM_LADDER_DELETE passes it, drops the mark before that number goes to
// deleteRungs. A negative one leaves the mark as it is.
void CLadder_View::deleteCommand(int rung)
{
    CLadderEditor& ed = editor();
    if (!ed.mayChange(true, true)) return;
    if (rung >= 0) ed.clearMark();
    ed.deleteRungs(rung);
    Invalidate(FALSE);
}

// The setting is saved at once, so it outlasts this view. Callers ask for a refresh when the
// change affects texts or layout; the grid marks need only the repaint.
void CLadder_View::displayCommand(Word word, int value, bool refresh)
{
    CLadderEditor& ed = editor();
    ed.setSetting(word, value);
    ed.saveSettings();
    if (refresh) ed.setRefreshNeeded(true);
    Invalidate(FALSE);
}

void CLadder_View::restartAsOpened()
{
    editor().clearWindow();
    OnInitialUpdate();
}

// Code 1 reloads the window, code 2 reads the settings again and then does the same, and code 4
// with argument 1 ends a running animation. Other codes are ignored.
void CLadder_View::OnSessionNotify(WPARAM code, LPARAM arg)
{
    if (!model_) return;
    CLadderEditor& ed = editor();
    switch (code) {
    case 2: ed.loadSettings(); [[fallthrough]];
    case 1: {
        // Read before the window is emptied, since the cursor's rung is what the reload returns
        // to. An empty window has a negative last index and gives rung 0.
        const int rung = ed.lastIndex() >= 0 ? ed.cursorRung() : 0;
        ed.clearWindow();
        deleteTextBoxes();
        reported_.clear();
        const bool animating = ed.animating();
        if (animating) {
            ed.animationTable().stop();
            ed.animationTable().removeAll();
            // No rung has the number -1, so the next paint sees a changed range and registers the
            // newly loaded cells.
            firstAnimatedRung_ = lastAnimatedRung_ = -1;
        }
        model_->goToRung(rung, 0);
        if (animating) ed.animationTable().start();
        break;
    }
    case 4:
        // The whole switch, so that the timer and the title go with it.
        if (arg == 1 && ed.animating()) OnAnimation();
        break;
    default: break;
    }
}

// Called from the constructor, before there is a model, so handlers can be reached early; those
// that use the model directly or through a method have to allow for that.
void CLadder_View::registerCommands()
{
    OnMessage(WM_LADDER_REPORT, [this](WPARAM, LPARAM) -> LRESULT {
        reportProblems();
        return 0;
    });
    OnMessage(WM_LADDER_DELETE, [this](WPARAM rung, LPARAM) -> LRESULT {
        CWaitCursor wait;
        deleteCommand(int(rung));
        return 0;
    });
    OnMessage(WM_LADDER_HSCROLL, [this](WPARAM code, LPARAM) -> LRESULT {
        if (model_) model_->onHScroll(UINT(code), 0);
        return 0;
    });
    OnCommandId(ID_LADDER_DELETE_RUNG, [this] { deleteCommand(); });
    OnCommandId(ID_LADDER_INSERT_RUNG, [this] { rungCommand(true); });
    OnCommandId(ID_LADDER_EDIT_RUNG, [this] { rungCommand(false); });
    OnCommandId(ID_LADDER_INSERT_LIST, [this] { insertListCommand(); });
    OnCommandId(ID_EDIT_FIND_VIEW, [this] { search(false); });
    OnCommandId(ID_EDIT_REPLACE_VIEW, [this] { search(true); });
    OnCommandId(ID_LADDER_GRAFCET_TABLE, [this] { stepTableCommand(); });
    OnCommandId(ID_ANIMATION, [this] { OnAnimation(); });
    OnUpdateCommandUI(ID_ANIMATION, [this](CCmdUI* ui) {
        CMainFrame* main = doc() ? doc()->mainFrame() : nullptr;
        // Animation can be chosen only while the session is connected; a connectedIndex of -1
        // means it is not.
        ui->Enable(main && main->session && main->session->connectedIndex != -1);
    });
    OnCommandId(ID_LADDER_SHOW_SYMBOLS, [this] {
        if (editor().setting(kDisplaySymbols) == 0) displayCommand(kDisplaySymbols, 1, true);
    });
    OnCommandId(ID_LADDER_SHOW_ADDRESSES, [this] {
        if (editor().setting(kDisplaySymbols) == 1) displayCommand(kDisplaySymbols, 0, true);
    });
    // The stored values do not follow the menu's order: 0 is one line, 2 is three lines with
    // address or symbol, 1 is three lines with both.
    OnCommandId(ID_LADDER_ONE_LINE, [this] { displayCommand(kLadderInformation, 0, true); });
    OnCommandId(ID_LADDER_THREE_LINES_OR, [this] { displayCommand(kLadderInformation, 2, true); });
    OnCommandId(ID_LADDER_THREE_LINES_AND, [this] { displayCommand(kLadderInformation, 1, true); });
    OnCommandId(ID_LADDER_TOGGLE_GRID,
                [this] { displayCommand(kShowGrid, editor().setting(kShowGrid) ? 0 : 1, false); });
    OnCommandId(ID_LADDER_TOGGLE_HEADER, [this] {
        displayCommand(kShowHeader, editor().setting(kShowHeader) ? 0 : 1, true);
        // Showing or hiding the header bands changes how much fits in the window, so the window is
        // loaded afresh from rung 0 and the unchanged client size is put through the model again,
        // before the thumb is set.
        editor().clearWindow();
        deleteTextBoxes();
        model_->loadRungWindow(0, 0);
        const CRect c = clientRect();
        model_->onSize(c.Width(), c.Height());
        model_->syncVerticalThumb();
        Invalidate(FALSE);
    });
    OnCommandId(ID_LADDER_TOGGLE_LIST, [this] {
        CLadderEditor& ed = editor();
        vqRungBuilder& rb = ed.rungBuilder();
        // Works on the marked rungs if there is a mark, otherwise on the cursor's rung alone.
        const int first = ed.markFirst() >= 0 ? ed.markFirst() : ed.cursorRung();
        const int last = ed.markFirst() >= 0 ? ed.markLast() : ed.cursorRung();
        if (first >= rb.numRungs()) return;
        // The range may reach the position after the last rung, so it is cut: with 5 rungs and a
        // mark from 3 to 5, rungs 3 and 4 are switched.
        for (int u = first; u <= std::min(last, rb.numRungs() - 1); ++u) rb.toggleListLadder(u);
        restartAsOpened();
    });
    OnCommandId(ID_LADDER_SHOW_ALL_LADDER, [this] {
        editor().rungBuilder().showAllLadder();
        restartAsOpened();
    });
    OnCommandId(ID_EDIT_UNDO_VIEW, [this] {
        CWaitCursor wait;
        editor().undo();
    });
    OnCommandId(ID_EDIT_CUT_VIEW, [this] {
        CWaitCursor wait;
        editor().cutRungs();
    });
    OnCommandId(ID_EDIT_COPY_VIEW, [this] {
        CWaitCursor wait;
        editor().copyRungs();
    });
    OnCommandId(ID_EDIT_PASTE_VIEW, [this] {
        CWaitCursor wait;
        editor().pasteRungs();
    });
}

// lastIndex() is itself a valid slot, hence the inclusive bound. The result is -1 for a rung that
// exists but is not loaded in the window.
int CLadder_View::slotOfRung(int rung) const
{
    CLadderEditor& ed = editor();
    for (int i = 0; i <= ed.lastIndex(); ++i)
        if (ed.grid(i) && ed.grid(i)->userRung == rung) return i;
    return -1;
}

void CLadder_View::goToRung(int rung, int line)
{
    if (!model_) return;
    model_->goToRung(rung, line);
    Invalidate(FALSE);
}

// Opens the rung editor on the cursor's rung, to insert or to edit. The position after the last
// rung accepts only an insertion.
void CLadder_View::rungCommand(bool insert)
{
    if (!model_) return;
    CLadderEditor& ed = editor();
    if (!ed.mayChange(false, true)) return;
    const int rung = ed.cursorRung();
    if (!insert && rung == ed.numRungs()) return;
    vqRungBuilder& rb = ed.rungBuilder();
    // While a rung editor is open its rung and mode are left alone, so that the one at work does
    // not lose its target.
    if (!rb.rungEditorOpen) {
        if (!insert) {
            const int slot = slotOfRung(rung);
            // A rung outside the loaded window has no slot and goes on to the rung editor.
            if (slot >= 0 && shownAsText(ed.grid(slot)->cell(0, 0)->code)) {
                editListRung(rung);
                return;
            }
        }
        rb.editRung = rung;
        rb.insertMode = insert ? 1 : 0;
    }
    CMainFrame* main = doc()->mainFrame();
    if (!main || main->rungEditorOpen) return;
    main->openEditor("Rung", insert ? kInsertRungTitle : kEditRungTitle, &main->rungEditorOpen);
}

// Returns true only when the dialog was accepted. Its line range comes from the rung builder, and
// the window is reloaded at the same rung because the lines may have changed.
bool CLadder_View::editListRung(int rung)
{
    CLadderEditor& ed = editor();
    vqRungBuilder& rb = ed.rungBuilder();
    const int first = rb.hLine(rung), last = rb.eLine(rung);
    if (last - first + 1 > kListRungMaxLines) {
        vqStatus(kListRungTooLarge).show(0);
        return false;
    }
    CListRungDlg dlg;
    dlg.program = &ed.lineArray();
    dlg.firstLine = first;
    dlg.lastLine = last;
    dlg.displayContext = &ed.info();
    if (dlg.DoModal() != IDOK) return false;
    ed.clearWindow();
    deleteTextBoxes();
    goToRung(rung, 0);
    return true;
}

void CLadder_View::insertListCommand()
{
    if (!model_) return;
    CLadderEditor& ed = editor();
    // A rung editor at work: nothing, and nothing said.
    if (!ed.animating() && !ed.host().plcRunning(ed.lineArray()) && ed.rungBuilder().rungEditorOpen) return;
    if (!ed.mayChange(false, true)) return;
    vqLineArray& la = ed.lineArray();
    const int rung = ed.cursorRung();
    CListRungDlg dlg;
    dlg.program = &la;
    dlg.firstLine = rung < ed.numRungs() ? ed.rungBuilder().hLine(rung) : la.NumLines() + 1;
    dlg.lastLine = -1;
    dlg.displayContext = &ed.info();
    if (dlg.DoModal() != IDOK) return;
    restartAsOpened();
}

// Refuses in a fixed order: animation first, then a running controller, and only then the
// password, so that nobody is asked for one when the replacement is impossible anyway.
bool CLadder_View::mayReplace()
{
    CLadderEditor& ed = editor();
    if (ed.animating()) {
        ed.beep();
        ed.showMessage(kReplaceWhileAnimating);
        return false;
    }
    if (ed.host().plcRunning(ed.lineArray())) {
        ed.showBox(vqStatus(CLadderEditor::kRunningRefusal));
        return false;
    }
    return ed.host().checkPassword(CLadderEditor::kAskAdministrator) != 0;
}

namespace {

// What the find and replace dialogs ask of the ladder view.
class LadderSearchHost : public CSearchHost {
public:
    explicit LadderSearchHost(CLadder_View& view) : view_(view) {}
    // UpdateWindow paints at once, so the place found is visible while the search is still going
    // on.
    void showFound(const CSearchCriteria& c) override
    {
        view_.goToRung(int(c.cursorRung), int(c.currentLine));
        view_.UpdateWindow();
    }
    // A replacement alters program lines, so the window is reloaded as for a session notice of
    // code 1.
    void replaced(int) override
    {
        view_.OnSessionNotify(1, 0);
        view_.Invalidate(FALSE);
        view_.UpdateWindow();
    }
    bool mayChangeProgram() override { return view_.mayReplace(); }

private:
    CLadder_View& view_;
};

}  // namespace

void CLadder_View::search(bool replace)
{
    if (!model_) return;
    if (replace && !mayReplace()) return;
    CLadderEditor& ed = editor();
    // The criteria are a member and keep the rest of their values from one search to the next;
    // only the cursor, the marked region and the symbol setting are brought up to date here.
    searchCriteria_.cursorRung = ed.cursorRung();
    searchCriteria_.regionFirstRung = ed.markFirst();
    searchCriteria_.regionLastRung = ed.markLast();
    searchCriteria_.textSymbols = ed.setting(kDisplaySymbols) ? 1 : 0;
    LadderSearchHost host(*this);
    runSearch(replace, ed.lineArray(), searchCriteria_, CSearchEngine::LadderView, host, [&](int result) {
        // A rung number, or the rung of the first place found.
        if (result == 2) goToRung(int(searchCriteria_.cursorRung), replace ? 0 : int(searchCriteria_.currentLine));
    });
}

// The dialog fills in the line when it returns true; otherwise the view stays where it is.
void CLadder_View::stepTableCommand()
{
    if (!model_) return;
    int line = 0;
    if (!CGrafcetStepTableDlg::open(&editor().lineArray(), line)) return;
    editor().jumpToLine(line);
    Invalidate(FALSE);
    UpdateWindow();
}

void CLadder_View::setTitle()
{
    if (CDocument* d = GetDocument()) d->SetTitle(vqStatus(editor().animating() ? kAnimatedTitle : kTitle).error(0));
}

// The editor switches first and its state is read afterwards, so timer, values and title follow
// what the editor reports. Starting registers the visible cells; stopping clears the live values
// and forgets the registered range.
void CLadder_View::OnAnimation()
{
    if (!model_) return;
    CLadderEditor& ed = editor();
    ed.toggleAnimation();
    if (ed.animating()) {
        animationTimer_ = SetTimer(kAnimationTimer, 100);
        if (CAnimationManager* m = CAnimationManager::instance()) m->step();
        addAnimatedCells();
    } else {
        clearAnimatedValues();
        firstAnimatedRung_ = lastAnimatedRung_ = -1;
        if (animationTimer_) KillTimer(animationTimer_);
        // Zero marks the timer as off, and OnTimer tests for it, so a tick still on its way after
        // the stop does nothing.
        animationTimer_ = 0;
        UpdateWindow();
    }
    Invalidate(FALSE);
    setTitle();
}

void CLadder_View::OnTimer(UINT_PTR id)
{
    if (id == animationTimer_ && animationTimer_) {
        if (CAnimationManager* m = CAnimationManager::instance()) m->step();
        CMainFrame* main = doc()->mainFrame();
        if (main && main->liveValuesChanged) {
            // Cleared before repainting, so that a change noted from then on brings a repaint at
            // the next tick. Ticks without a change cost no paint.
            main->liveValuesChanged = 0;
            Invalidate(FALSE);
            UpdateWindow();
        }
    }
    CView::OnTimer(id);
}

// Registers the live operands of the visible slots only and notes the first and last rung, which
// OnDraw compares to notice scrolling. Before the first paint there are no visible slots and
// nothing is done.
void CLadder_View::addAnimatedCells()
{
    if (!model_ || model_->firstVisibleSlot < 0 || model_->lastVisibleSlot < 0) return;
    CLadderEditor& ed = editor();
    firstAnimatedRung_ = ed.grid(model_->firstVisibleSlot)->userRung;
    lastAnimatedRung_ = ed.grid(model_->lastVisibleSlot)->userRung;
    for (int slot = model_->firstVisibleSlot; slot <= model_->lastVisibleSlot; ++slot) {
        vqLadderGrid* grid = ed.grid(slot);
        if (!grid) continue;
        for (int y = 0; y < vqLadderGrid::kRows; ++y)
            for (int x = 0; x < vqLadderGrid::kColumns; ++x) {
                vqGridNode& cell = *grid->cell(x, y);
                if (!animatable(cell.code)) continue;
                if (auto* e = dynamic_cast<CLadderElement*>(cell.editObject)) e->prepareAnimation();
            }
    }
}

void CLadder_View::clearAnimatedValues()
{
    if (!model_ || model_->firstVisibleSlot < 0 || model_->lastVisibleSlot < 0) return;
    CLadderEditor& ed = editor();
    // Every entry of the window: what scrolled out since the registration is cleared too.
    for (int slot = 0; slot <= ed.lastIndex(); ++slot) {
        vqLadderGrid* grid = ed.grid(slot);
        if (!grid) continue;
        for (int y = 0; y < vqLadderGrid::kRows; ++y)
            for (int x = 0; x < vqLadderGrid::kColumns; ++x) {
                vqGridNode& cell = *grid->cell(x, y);
                if (!animatable(cell.code)) continue;
                if (auto* e = dynamic_cast<CLadderElement*>(cell.editObject)) e->unprepare();
            }
    }
}

// The table is stopped while its entries are exchanged and started once the new ones are in.
// addAnimatedCells also records the new range, so the next paint of the same rungs does not
// register again.
void CLadder_View::reregisterAnimation()
{
    CAnimationTable& table = editor().animationTable();
    table.stop();
    table.removeAll();
    addAnimatedCells();
    table.start();
}
