/*
 * Runs a document/view program on Qt widgets: documents and their views, scrolling, status bar,
 * main and MDI frames, and the template and application objects that own them. OpenDocumentFile
 * makes a document, a child frame and a view and links them. Teardown runs the other way: a
 * destroyed view leaves its document, and the template deletes a document whose last view is gone.
 * Menus and shortcuts go through runCommand, which checks the command's state and then sends
 * WM_COMMAND. OnCmdMsg tries the active child's view and document, the child, the main frame and
 * then the application. An MDI frame must be loaded and be the main window before documents are
 * opened.
 */
#include "platform/ui/DocView.h"

#include <algorithm>
#include <cmath>

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPainter>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>

#include "platform/ui/CDC.h"
#include "platform/ui/CToolBar.h"

namespace {

// Set by the CWinApp constructor and cleared by its destructor, so AfxGetApp gives null outside
// the application object's life.
CWinApp* theApp = nullptr;
// Number of CWaitCursor objects alive; nested ones count separately.
int waitDepth = 0;

// Turns a table entry into a Qt key with its modifiers: 'S' with FCONTROL gives Key_A + 18 with
// CTRL, which is Ctrl+S. A key with no counterpart here gives an empty sequence, which
// addAcceleratorKeys skips.
QKeySequence accelKey(const AccelEntry& a)
{
    int key = 0;
    UINT k = a.key;
    // Letters, digits and function keys run without gaps in both numberings, so an offset is
    // enough; the remaining keys need the switch.
    if (k >= 'A' && k <= 'Z') key = Qt::Key_A + static_cast<int>(k - 'A');
    else if (k >= '0' && k <= '9') key = Qt::Key_0 + static_cast<int>(k - '0');
    else if (k >= VK_F1 && k <= VK_F12) key = Qt::Key_F1 + static_cast<int>(k - VK_F1);
    else switch (k) {
        case VK_INSERT: key = Qt::Key_Insert; break;
        case VK_DELETE: key = Qt::Key_Delete; break;
        case VK_BACK: key = Qt::Key_Backspace; break;
        case VK_RETURN: key = Qt::Key_Return; break;
        case VK_ESCAPE: key = Qt::Key_Escape; break;
        case VK_TAB: key = Qt::Key_Tab; break;
        case VK_UP: key = Qt::Key_Up; break;
        case VK_DOWN: key = Qt::Key_Down; break;
        case VK_LEFT: key = Qt::Key_Left; break;
        case VK_RIGHT: key = Qt::Key_Right; break;
        default: return QKeySequence();
        }
    int mods = 0;
    if (a.flags & FCONTROL) mods |= Qt::CTRL;
    if (a.flags & FSHIFT) mods |= Qt::SHIFT;
    if (a.flags & FALT) mods |= Qt::ALT;
    return QKeySequence(key | mods);
}

}  // namespace

// Document ------------------------------------------------------------------

CDocument::~CDocument() = default;

// The title is kept here and also written to the frame around each view; a view outside any frame
// is passed over. Null counts as an empty title.
void CDocument::SetTitle(const char* cp936)
{
    title_ = cp936 ? cp936 : "";
    for (CView* v : views_)
        if (CFrameWnd* f = v->GetParentFrame()) f->SetWindowText(title_.c_str());
}

// A null sender updates every view; otherwise the sender is left out, as it made the change
// itself.
void CDocument::UpdateAllViews(CView* sender, LPARAM hint)
{
    // Loops over a copy, because an OnUpdate that adds or removes a view would invalidate
    // iterators into views_.
    for (CView* v : std::vector<CView*>(views_))
        if (v != sender) v->OnUpdate(sender, hint);
}

// The list and the view's back pointer change together here and in removeView; setting one alone
// would break command routing and the clean-up in ~CView.
void CDocument::addView(CView* v)
{
    views_.push_back(v);
    v->document_ = this;
}

// Only unlinks. It never deletes the document; ~CView calls viewGone afterwards for that.
void CDocument::removeView(CView* v)
{
    views_.erase(std::remove(views_.begin(), views_.end(), v), views_.end());
    v->document_ = nullptr;
}

void CDocument::OnCloseDocument()
{
    // Closing a frame can lead back here, so a second call returns at once. closing_ is not reset:
    // the document is on its way out.
    if (closing_) return;
    closing_ = true;
    // Closing the frames removes the views; the last one deletes the document.
    CDocTemplate* t = template_;
    // A local copy, since each view that dies takes itself out of views_. The document itself may
    // be deleted with the last view, so nothing after the loop may touch a member.
    std::vector<CView*> views = views_;
    if (views.empty()) {
        // With no view there is no ~CView to report to the template, so it is told directly. This
        // object may be deleted by the call, hence the immediate return.
        if (t) t->viewGone(this);
        return;
    }
    for (CView* v : views)
        if (CFrameWnd* f = v->GetParentFrame()) f->DestroyWindow();
}

// View ----------------------------------------------------------------------

CView::~CView()
{
    if (document_) {
        // Kept in a local because removeView clears document_. The view must be off the list
        // before viewGone is called, which does nothing while views_ still has an entry.
        CDocument* d = document_;
        d->removeView(this);
        if (d->template_) d->template_->viewGone(d);
    }
}

// Finds the nearest frame above the view, starting at its parent; null when there is none, so
// callers test the result.
CFrameWnd* CView::GetParentFrame() const
{
    for (CWnd* p = GetParent(); p; p = p->GetParent())
        if (auto* f = dynamic_cast<CFrameWnd*>(p)) return f;
    return nullptr;
}

// The view's own handlers win over the document's for the same id. A view without a document just
// reports the command as not handled.
BOOL CView::OnCmdMsg(UINT id, int code, CCmdUI* ui)
{
    if (CWnd::OnCmdMsg(id, code, ui)) return TRUE;
    return document_ ? document_->OnCmdMsg(id, code, ui) : FALSE;
}

void CView::OnPaint()
{
    CPaintDC dc(this);
    OnDraw(&dc);
}

// A view belongs to its window and is deleted when that is gone, so it must come from new and have
// no other owner by then. The destructor then unlinks the document.
void CView::PostNcDestroy() { delete this; }

// A page or line of zero is allowed: scroll() then derives the step from the client area.
void CScrollView::SetScrollSizes(CSize total, CSize page, CSize line)
{
    total_ = total;
    page_ = page;
    line_ = line;
    updateBars();
}

// Brings bars, ranges and position into line with the sizes and the window. It runs after a change
// of size or position, so pos_ is always brought back into range here.
void CScrollView::updateBars()
{
    CRect c;
    // Which bars are needed is judged from the whole widget, not the client area, so bars already
    // shown do not influence the answer.
    if (widget()) c = CRect(0, 0, widget()->width(), widget()->height());
    bool v = total_.cy > c.Height(), h = total_.cx > c.Width();
    ShowScrollBar(SB_VERT, v);
    ShowScrollBar(SB_HORZ, h);
    // Read again after the bars were shown or hidden, because the ranges must fit the area that is
    // left.
    GetClientRect(&c);
    SetScrollRange(SB_VERT, 0, std::max(0, total_.cy - c.Height()));
    SetScrollRange(SB_HORZ, 0, std::max(0, total_.cx - c.Width()));
    // With a total height of 1000 and 400 visible the range is 0 to 600, so a position of 700
    // becomes 600. Content smaller than the window gives 0.
    pos_.x = std::clamp(pos_.x, 0, std::max(0, total_.cx - c.Width()));
    pos_.y = std::clamp(pos_.y, 0, std::max(0, total_.cy - c.Height()));
    SetScrollPos(SB_HORZ, pos_.x);
    SetScrollPos(SB_VERT, pos_.y);
}

void CScrollView::ScrollToPosition(CPoint p)
{
    // Stored as given; updateBars clamps it, so it has to run before the repaint.
    pos_ = p;
    updateBars();
    Invalidate();
}

// Handles both directions: v refers to the coordinate of pos_ that belongs to the bar, so the
// switch changes the position in place.
void CScrollView::scroll(int bar, UINT code, UINT pos)
{
    CRect c;
    GetClientRect(&c);
    int& v = bar == SB_VERT ? pos_.y : pos_.x;
    // An unset page is the visible extent and an unset line a tenth of the page, at least 1: with
    // 400 pixels visible, 400 and 40.
    int pageSize = bar == SB_VERT ? (page_.cy ? page_.cy : c.Height()) : (page_.cx ? page_.cx : c.Width());
    int lineSize = bar == SB_VERT ? (line_.cy ? line_.cy : std::max(1, pageSize / 10))
                                  : (line_.cx ? line_.cx : std::max(1, pageSize / 10));
    // The furthest position; negative when the content is smaller than the window. The clamp below
    // takes max(0, total) as its upper bound, so the position is then 0.
    int total = bar == SB_VERT ? total_.cy - c.Height() : total_.cx - c.Width();
    switch (code) {
    case SB_LINEUP: v -= lineSize; break;
    case SB_LINEDOWN: v += lineSize; break;
    case SB_PAGEUP: v -= pageSize; break;
    case SB_PAGEDOWN: v += pageSize; break;
    case SB_TOP: v = 0; break;
    case SB_BOTTOM: v = total; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: v = static_cast<int>(pos); break;
    // Other codes move nothing, so they also cause no repaint.
    default: return;
    }
    v = std::clamp(v, 0, std::max(0, total));
    SetScrollPos(bar, v);
    Invalidate();
}

void CScrollView::OnVScroll(UINT code, UINT pos, void*) { scroll(SB_VERT, code, pos); }
void CScrollView::OnHScroll(UINT code, UINT pos, void*) { scroll(SB_HORZ, code, pos); }
void CScrollView::OnSize(UINT, int, int) { updateBars(); }

void CScrollView::OnPaint()
{
    CPaintDC dc(this);
    // Moves the origin so that OnDraw can use content coordinates throughout: with pos_.y at 300,
    // something drawn at 320 appears at 20.
    dc.painter()->translate(-pos_.x, -pos_.y);
    OnDraw(&dc);
}

// Status bar ------------------------------------------------------------------

BOOL CStatusBar::Create(CFrameWnd* parent, DWORD style, UINT id)
{
    // The frame's QMainWindow must exist already, so a status bar can only be made once the
    // frame's window has been created.
    if (!parent || !parent->mainWindow()) return FALSE;
    bar_ = new QStatusBar(parent->mainWindow());
    bar_->setSizeGripEnabled(false);
    parent->mainWindow()->setStatusBar(bar_);
    nativeInput_ = true;
    Attach(bar_, false);
    SetDlgCtrlID(static_cast<int>(id));
    setStyle(style);
    bar_->setVisible(style & WS_VISIBLE);
    parent->setStatusBar(this);
    return TRUE;
}

BOOL CStatusBar::SetIndicators(const UINT* ids, int count)
{
    if (!bar_ || count <= 0) return FALSE;
    // The call may be repeated: the old labels are deleted, which also takes them out of the bar,
    // before new ones are made. Afterwards panes_ and ids_ have the same length and order, which
    // the index-based methods depend on.
    for (QLabel* l : panes_) delete l;
    panes_.clear();
    ids_.assign(ids, ids + count);
    QFontMetrics fm(bar_->font());
    for (int i = 0; i < count; ++i) {
        auto* label = new QLabel(bar_);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setTextFormat(Qt::PlainText);
        if (ids[i] == ID_SEPARATOR) {
            // A separator pane takes the spare width. The other panes are permanent widgets, which
            // Qt keeps at the right-hand end, but pane indexes still follow the order of ids.
            bar_->addWidget(label, 1);
        } else {
            std::string indicator = ui::loadString(ids[i]);
            // The indicator text gives the width; the pane starts blank.
            label->setFixedWidth(fm.horizontalAdvance(QString::fromStdString(indicator)) + 8);
            bar_->addPermanentWidget(label);
        }
        panes_.push_back(label);
    }
    return TRUE;
}

// Null blanks the pane; an index out of range changes nothing and gives FALSE. The last parameter
// has no effect.
BOOL CStatusBar::SetPaneText(int index, const char* cp936, BOOL)
{
    if (index < 0 || index >= static_cast<int>(panes_.size())) return FALSE;
    panes_[static_cast<size_t>(index)]->setText(ui::fromCp936(cp936 ? cp936 : ""));
    return TRUE;
}

std::string CStatusBar::GetPaneText(int index) const
{
    if (index < 0 || index >= static_cast<int>(panes_.size())) return std::string();
    return ui::toCp936(panes_[static_cast<size_t>(index)]->text());
}

// Gives 0 for an index out of range.
UINT CStatusBar::GetItemID(int index) const
{
    return index >= 0 && index < static_cast<int>(ids_.size()) ? ids_[static_cast<size_t>(index)] : 0;
}

// Returns the first match, so with several separators only the first can be found by id; -1 when
// the id has no pane.
int CStatusBar::CommandToIndex(UINT id) const
{
    for (size_t i = 0; i < ids_.size(); ++i)
        if (ids_[i] == id) return static_cast<int>(i);
    return -1;
}

int CStatusBar::paneWidth(int index) const
{
    if (index < 0 || index >= static_cast<int>(panes_.size())) return 0;
    return panes_[static_cast<size_t>(index)]->width();
}

// Frame -----------------------------------------------------------------------

CFrameWnd::CFrameWnd() = default;

CFrameWnd::~CFrameWnd() = default;

// main_ is the same widget as the frame's window, kept with its own type for the menu bar,
// toolbars and shortcuts.
QWidget* CFrameWnd::createWidget(QWidget* parent)
{
    main_ = new QMainWindow(parent);
    return main_;
}

// Builds the frame from one resource id, which serves for title, menu and accelerator table. The
// window comes first, since menu and shortcuts hang on main_. FALSE means that PreCreateWindow
// refused or no window was made.
BOOL CFrameWnd::LoadFrame(UINT resId, DWORD style, CWnd* parent)
{
    if (!PreCreateWindow(style)) return FALSE;
    // The platform's frame commands, after the frame's own handlers; only a loaded
    // (top-level) frame has them, so a child frame never takes Exit for itself.
    if (!HasCommandHandler(ID_APP_EXIT)) OnCommandId(ID_APP_EXIT, [this] { SendMessage(WM_CLOSE); });
    if (!HasCommandHandler(ID_VIEW_STATUS_BAR)) {
        OnCommandId(ID_VIEW_STATUS_BAR, [this] {
            if (statusBar_ && statusBar_->widget())
                statusBar_->widget()->setVisible(!statusBar_->widget()->isVisible());
        });
        OnUpdateCommandUI(ID_VIEW_STATUS_BAR, [this](CCmdUI* ui) {
            ui->Enable(statusBar_ != nullptr);
            // Asks isHidden and not isVisible: a bar in a frame that is not on screen yet is not
            // visible, but it has not been switched off either.
            ui->SetCheck(statusBar_ && statusBar_->widget() && !statusBar_->widget()->isHidden());
        });
    }
    const MenuResource* m = ui::findMenu(static_cast<int>(resId));
    // The resource string is the first title; the window's creation may write its own.
    std::string title = ui::toCp936(ui::fromUtf8(ui::loadString(resId)));
    // WS_VISIBLE is masked out so that the window is not shown before its menu and keys are in
    // place.
    if (!Create(nullptr, title.c_str(), style & ~WS_VISIBLE, CRect(), parent, resId)) return FALSE;
    if (!widget()) return FALSE;
    SetDlgCtrlID(static_cast<int>(resId));
    if (m) buildMenu(*m);
    // Remembered as the menu to go back to when the active MDI child has none of its own.
    frameMenu_ = m;
    accel_ = ui::findAccelerators(static_cast<int>(resId));
    addAcceleratorKeys(static_cast<int>(resId));
    // Work queued until the frame was complete; it runs in order, once, and can count on the menu
    // and the accelerators.
    for (auto& run : created_) run();
    created_.clear();
    return TRUE;
}

// Adds the keys of one table to the window. It is called for the frame and again for each MDI
// child, so tables overlap and may come repeatedly.
void CFrameWnd::addAcceleratorKeys(int tableId)
{
    const AccelTable* a = ui::findAccelerators(tableId);
    if (!a || !main_) return;
    for (const AccelEntry& e : a->entries) {
        // Only the three modifier flags identify a key; other flag bits are masked off here and in
        // acceleratorCommand, so both compare alike.
        std::pair<BYTE, UINT> key{static_cast<BYTE>(e.flags & (FSHIFT | FCONTROL | FALT)), e.key};
        // A second QShortcut for the same key would make it ambiguous in Qt, and activated would
        // not be emitted for either.
        if (std::find(keys_.begin(), keys_.end(), key) != keys_.end()) continue;
        QKeySequence seq = accelKey(e);
        if (seq.isEmpty()) continue;
        keys_.push_back(key);
        // One shortcut a key for the whole window: the tables decide which command it is.
        auto* sc = new QShortcut(seq, main_);
        sc->setContext(Qt::WindowShortcut);
        QObject::connect(sc, &QShortcut::activated, guard(), [this, key, seq, sc] {
            // The command is looked up at the moment of the key press, because the same key can
            // mean something else once another child is active.
            if (UINT cmd = acceleratorCommand(key.first, key.second)) {
                runCommand(cmd);
                return;
            }
            // No table of the windows in front has the key: it is the focused window's own key
            // (the shortcut exists for another child's table).
            QWidget* focus = QApplication::focusWidget();
            if (!focus) return;
            const QKeyCombination k = seq[0];
            // Filled only for a printable key without Ctrl or Alt; for F2 or Delete, for example,
            // the text stays empty.
            QString text;
            if (!(k.keyboardModifiers() & (Qt::ControlModifier | Qt::AltModifier)) && k.key() >= Qt::Key_Space &&
                k.key() <= Qt::Key_AsciiTilde)
                text = QChar(int(k.key()));
            // Sent again with the shortcut off, so that the key reaches the widget this time.
            sc->setEnabled(false);
            // sendEvent returns only after delivery, so these events can live on the stack and the
            // shortcut stays off for exactly this press and release.
            QKeyEvent press(QEvent::KeyPress, int(k.key()), k.keyboardModifiers(), text);
            QCoreApplication::sendEvent(focus, &press);
            QKeyEvent release(QEvent::KeyRelease, int(k.key()), k.keyboardModifiers(), text);
            QCoreApplication::sendEvent(focus, &release);
            sc->setEnabled(true);
        });
    }
}

// The active child's table goes before the frame's, so the child wins when both have the key.
// Modifiers must match exactly: an entry for Ctrl+S does not answer to Ctrl+Shift+S. 0 means no
// command.
UINT CFrameWnd::acceleratorCommand(BYTE flags, UINT key) const
{
    auto find = [&](const AccelTable* t) -> UINT {
        if (!t) return 0;
        for (const AccelEntry& e : t->entries)
            if (e.key == key && (e.flags & (FSHIFT | FCONTROL | FALT)) == flags) return e.cmd;
        return 0;
    };
    if (UINT c = find(activeChildAccelerators())) return c;
    return find(accel_);
}

// Calls itself for submenus. Each command's action is noted in actions_ with its id, where
// updateCommandUI finds it; an id that occurs twice has two entries.
void CFrameWnd::addMenuItems(QMenu* menu, const std::vector<MenuItem>& items)
{
    for (const MenuItem& it : items) {
        if (it.separator) {
            menu->addSeparator();
        } else if (!it.popup.empty()) {
            QMenu* sub = menu->addMenu(QString::fromStdString(it.text));
            addMenuItems(sub, it.popup);
            // States are worked out just before the menu opens, so they need not be kept current
            // in between.
            QObject::connect(sub, &QMenu::aboutToShow, guard(), [this] { updateCommandUI(); });
        } else {
            QAction* a = menu->addAction(QString::fromStdString(it.text));
            UINT id = it.id;
            QObject::connect(a, &QAction::triggered, guard(), [this, id] { runCommand(id); });
            actions_.push_back({id, a});
        }
    }
}

void CFrameWnd::buildMenu(const MenuResource& m)
{
    // Kept by address, so the resource must outlive its use by this frame.
    menu_ = &m;
    // Emptied along with the menu bar, so that updateCommandUI does not reach for actions of the
    // previous menu.
    actions_.clear();
    QMenuBar* bar = main_->menuBar();
    bar->clear();
    for (const MenuItem& top : m.items) {
        // A top-level entry without a popup is itself a command and gets an action directly in the
        // bar.
        if (top.popup.empty()) {
            QAction* a = bar->addAction(QString::fromStdString(top.text));
            UINT id = top.id;
            QObject::connect(a, &QAction::triggered, guard(), [this, id] { runCommand(id); });
            actions_.push_back({id, a});
            continue;
        }
        QMenu* menu = bar->addMenu(QString::fromStdString(top.text));
        addMenuItems(menu, top.popup);
        QObject::connect(menu, &QMenu::aboutToShow, guard(), [this] { updateCommandUI(); });
    }
    updateCommandUI();
}

std::vector<std::string> CFrameWnd::menuTitles() const
{
    std::vector<std::string> out;
    if (!main_) return out;
    for (QAction* a : main_->menuBar()->actions()) out.push_back(a->text().toStdString());
    return out;
}

std::vector<std::pair<UINT, std::string>> CFrameWnd::menuCommands() const
{
    std::vector<std::pair<UINT, std::string>> out;
    for (const auto& [id, a] : actions_) out.push_back({id, a->text().toStdString()});
    return out;
}

// The frame's handlers come first, then the application's; without an application object the
// command stays unhandled.
BOOL CFrameWnd::OnCmdMsg(UINT id, int code, CCmdUI* ui)
{
    if (CWnd::OnCmdMsg(id, code, ui)) return TRUE;
    CWinApp* app = AfxGetApp();
    return app && app->OnCmdMsg(id, code, ui);
}

// Sends CN_UPDATE_COMMAND_UI along the same route as the command itself. If nobody answers, or the
// answer leaves handled unset, the command counts as disabled, which greys out menu entries
// without a handler.
CCmdUI CFrameWnd::commandState(UINT id)
{
    CCmdUI ui;
    ui.m_nID = id;
    if (!OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui) || !ui.handled) ui.enabled = false;
    return ui;
}

bool CFrameWnd::runCommand(UINT id)
{
    // Checked at the moment of use: a shortcut fires whatever the menu shows, and the state may
    // have changed since the menu was last updated. A disabled command sends nothing.
    if (!commandState(id).enabled) return false;
    SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0);
    return true;
}

// The QPointers in bars_ become null when a toolbar's widget is destroyed, so an entry can stay in
// the list after its bar.
void CFrameWnd::updateBars()
{
    // A frame's bars show the states its own commands have, in front or not.
    for (const QPointer<QWidget>& w : bars_)
        if (auto* bar = dynamic_cast<CToolBar*>(CWnd::FromWidget(w.data()))) bar->OnUpdateCmdUI(this, TRUE);
}

void CFrameWnd::updateCommandUI()
{
    updateBars();
    for (auto& [id, a] : actions_) {
        CCmdUI ui = commandState(id);
        a->setEnabled(ui.enabled);
        // Must come before setChecked, since a QAction that is not checkable ignores it. Once
        // checkable an action stays so; any non-zero state shows as checked.
        a->setCheckable(ui.checked != 0 || a->isCheckable());
        a->setChecked(ui.checked != 0);
    }
}

CDocument* CFrameWnd::GetActiveDocument() const
{
    CView* v = GetActiveView();
    return v ? v->GetDocument() : nullptr;
}

void CFrameWnd::DockControlBarTop(CWnd* bar)
{
    if (!main_ || !bar || !bar->widget()) return;
    // Only a CToolBar has command states to refresh; other windows are docked without being
    // entered in bars_.
    if (auto* tb = dynamic_cast<CToolBar*>(bar)) {
        bars_.push_back(QPointer<QWidget>(tb->widget()));
        if (!barTimer_) {
            // The bars follow the commands' state while the program is idle.
            barTimer_ = new QTimer(main_);
            QObject::connect(barTimer_, &QTimer::timeout, guard(), [this] { updateBars(); });
            // One timer serves all bars, four times a second. Its parent is main_, so it ends with
            // the window.
            barTimer_->start(250);
        }
    }
    auto* tb = new QToolBar(main_);
    tb->setMovable(false);
    tb->setFloatable(false);
    tb->addWidget(bar->widget());
    main_->addToolBar(Qt::TopToolBarArea, tb);
}

void CFrameWnd::BreakControlBarRow()
{
    if (main_) main_->addToolBarBreak(Qt::TopToolBarArea);
}

// Exit arrives here too, as ID_APP_EXIT sends WM_CLOSE by default.
void CFrameWnd::OnClose() { DestroyWindow(); }

// MDI frame -------------------------------------------------------------------

BOOL CMDIFrameWnd::LoadFrame(UINT resId, DWORD style, CWnd* parent)
{
    // The base class finishes first, so the first menu build and the work queued in created_ run
    // while area_ is still null. That is one reason why the methods below test it.
    if (!CFrameWnd::LoadFrame(resId, style, parent)) return FALSE;
    area_ = new QMdiArea(main_);
    area_->setViewMode(QMdiArea::SubWindowView);
    area_->setBackground(QBrush(QColor(128, 128, 128)));
    main_->setCentralWidget(area_);
    // Qt's argument is ignored; childActivated asks MDIGetActive, which also covers the case that
    // no sub-window is active.
    QObject::connect(area_, &QMdiArea::subWindowActivated, guard(), [this](QMdiSubWindow*) { childActivated(); });
    OnCommandId(ID_WINDOW_CASCADE, [this] { MDICascade(); });
    OnCommandId(ID_WINDOW_TILE_HORZ, [this] { MDITile(); });
    // Arranging needs a child window to arrange.
    OnUpdateCommandUIRange(ID_WINDOW_CASCADE, ID_WINDOW_TILE_HORZ,
                           [this](CCmdUI* ui) { ui->Enable(MDIGetActive() != nullptr); });
    return TRUE;
}

// Chooses the menu for the active child: the one with the child's resource id if it exists, else
// the frame's own. When that menu is already up, only the states are refreshed.
void CMDIFrameWnd::childActivated()
{
    CMDIChildWnd* child = MDIGetActive();
    const MenuResource* wanted = frameMenu_;
    if (child)
        if (const MenuResource* m = ui::findMenu(static_cast<int>(child->resourceId()))) wanted = m;
    if (wanted && wanted != menuResource()) {
        // Not now: the activation may come from one of the menu's own commands.
        QMetaObject::invokeMethod(
            main_,
            [this] {
                // Worked out afresh, since another child may have become active, or the menu may
                // have been changed, before the queued call runs.
                CMDIChildWnd* c = MDIGetActive();
                const MenuResource* m = c ? ui::findMenu(static_cast<int>(c->resourceId())) : nullptr;
                if (!m) m = frameMenu_;
                if (m && m != menuResource()) buildMenu(*m);
            },
            Qt::QueuedConnection);
    } else {
        updateCommandUI();
    }
}

// Null when no child is active or its resource has no table; acceleratorCommand then uses only the
// frame's.
const AccelTable* CMDIFrameWnd::activeChildAccelerators() const
{
    CMDIChildWnd* child = MDIGetActive();
    return child ? ui::findAccelerators(static_cast<int>(child->resourceId())) : nullptr;
}

CMDIChildWnd* CMDIFrameWnd::MDIGetActive() const
{
    if (!area_) return nullptr;
    QMdiSubWindow* s = area_->activeSubWindow();
    // Qt reports no active sub-window while another window, such as a dialog, is active. The
    // current one stands in, so commands still reach the child.
    if (!s) s = area_->currentSubWindow();
    return s ? dynamic_cast<CMDIChildWnd*>(FromWidget(s)) : nullptr;
}

// Lists the children in Qt's default order and leaves out sub-windows that are not CMDIChildWnd.
std::vector<CMDIChildWnd*> CMDIFrameWnd::children() const
{
    std::vector<CMDIChildWnd*> out;
    if (!area_) return out;
    for (QMdiSubWindow* s : area_->subWindowList())
        if (auto* c = dynamic_cast<CMDIChildWnd*>(FromWidget(s))) out.push_back(c);
    return out;
}

namespace {

// The children that cascading and tiling arrange, front to back: the active one first, the
// maximised one restored; minimised ones stay where they are, and say how much room their row
// at the bottom takes.
std::vector<QMdiSubWindow*> arrangedChildren(QMdiArea* area, int& iconRow)
{
    std::vector<QMdiSubWindow*> out;
    iconRow = 0;
    QList<QMdiSubWindow*> stack = area->subWindowList(QMdiArea::StackingOrder);
    QMdiSubWindow* active = area->activeSubWindow();
    // Qt lists the stack from back to front, so the end is the front place. The active window is
    // moved there and the loop then walks backwards, which puts it first.
    if (active && stack.removeOne(active)) stack.append(active);
    for (auto i = stack.crbegin(); i != stack.crend(); ++i) {
        QMdiSubWindow* s = *i;
        if (!CWnd::FromWidget(s) || s->isHidden()) continue;
        if (s->isMinimized()) {
            // Minimised windows share a row, so the tallest one gives its height.
            iconRow = std::max(iconRow, s->height());
            continue;
        }
        // Restored before it is listed, so that the caller moves a normal window and not a
        // maximised one.
        if (s->isMaximized()) s->showNormal();
        out.push_back(s);
    }
    return out;
}

// How many steps a stagger takes down a height before it starts again: a third of it.
int staggerSteps(int height, int step) { return std::max(0, height / (3 * step)); }

}  // namespace

// One title bar and one frame width, so that each staggered window leaves the title of the one
// behind it readable.
int CMDIFrameWnd::staggerStep() const
{
    QStyle* style = area_ ? area_->style() : QApplication::style();
    return style->pixelMetric(QStyle::PM_TitleBarHeight) + style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
}

void CMDIFrameWnd::MDICascade()
{
    if (!area_) return;
    int iconRow = 0;
    std::vector<QMdiSubWindow*> front = arrangedChildren(area_, iconRow);
    const int height = area_->viewport()->height() - iconRow;
    const int step = staggerStep();
    const int stagger = staggerSteps(height, step);
    // From the back: each window one step further, the active one last and on top.
    int k = 0;
    for (auto i = front.crbegin(); i != front.crend(); ++i, ++k) {
        // With a height of 600 and a step of 25 the stagger is 8: offsets run from 0 to 200, and
        // the tenth window starts at 0 again. Only positions change; the windows keep their sizes.
        const int offset = step * (k % (stagger + 1));
        (*i)->move(offset, offset);
        (*i)->raise();
    }
}

void CMDIFrameWnd::MDITile()
{
    if (!area_) return;
    int iconRow = 0;
    std::vector<QMdiSubWindow*> front = arrangedChildren(area_, iconRow);
    const int total = static_cast<int>(front.size());
    if (total == 0) return;
    QRect r = area_->viewport()->rect();
    // The row of minimised windows stays visible, unless nothing else would.
    if (r.height() - iconRow > iconRow) r.setHeight(r.height() - iconRow);
    // Wide windows one above the other: as many columns as the square root, the windows that
    // are left over going into the last column.
    const int columns = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(total))));
    // With 7 windows: two columns, three rows each, and the last column takes 7 - 3 = 4. There are
    // never more columns than windows, so each column has at least one row and the divisions below
    // are by non-zero.
    const int rowsEach = total / columns;
    size_t next = 0;
    for (int c = 0; c < columns; ++c) {
        const int rows = c == columns - 1 ? total - rowsEach * (columns - 1) : rowsEach;
        // Both edges come from the same formula, so neighbours meet in spite of rounding: three
        // columns in 1000 pixels have edges at 0, 333, 666 and 1000.
        const int x0 = r.left() + r.width() * c / columns, x1 = r.left() + r.width() * (c + 1) / columns;
        for (int row = 0; row < rows && next < front.size(); ++row, ++next) {
            const int y0 = r.top() + r.height() * row / rows, y1 = r.top() + r.height() * (row + 1) / rows;
            // Windows are taken front to back, so the active one lands at the top left.
            front[next]->setGeometry(x0, y0, x1 - x0, y1 - y0);
        }
    }
}

// Gives a new child its place and size before it is shown. The child is in the area already, so it
// is included in children().
void CMDIFrameWnd::placeNewChild(CMDIChildWnd* child)
{
    QWidget* sub = child ? child->widget() : nullptr;
    if (!area_ || !sub) return;
    const QSize room = area_->viewport()->size();
    const int step = staggerStep();
    const int stagger = staggerSteps(room.height(), step);
    // The stagger starts again at the top left once every child has gone.
    if (children().size() <= 1) created_ = 0;
    const int offset = step * (created_++ % (stagger + 1));
    // All positions of the stagger fit: in an area of 1000 by 600 with a step of 25, the size is
    // 800 by 400, and the last offset of 200 ends exactly at the right and bottom edges.
    QSize size(room.width() - stagger * step, room.height() - stagger * step);
    // Its bars shown whole, as far as the client area allows.
    if (QWidget* inner = child->mainWindow()) {
        const int frame = 2 * area_->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
        size.setWidth(std::max(size.width(), inner->sizeHint().width() + frame));
    }
    // The order matters: the window is first cut to the area and then raised to its minimum size,
    // so the minimum wins in a very small area.
    size = size.boundedTo(room).expandedTo(sub->minimumSize());
    QPoint at(offset, offset);
    // Toolbars may have made the window wider than planned. In 1000 pixels, a width of 900 at
    // offset 200 moves back to 100; a window wider than the area starts at 0.
    if (at.x() + size.width() > room.width()) at.setX(std::max(0, room.width() - size.width()));
    if (at.y() + size.height() > room.height()) at.setY(std::max(0, room.height() - size.height()));
    sub->setGeometry(QRect(at, size));
}

// Adds the list of open children to the menu that holds the cascade or tile command. The menu is
// recognised by those ids and not by its title, and only the first such menu gets the list.
void CMDIFrameWnd::buildMenu(const MenuResource& m)
{
    CFrameWnd::buildMenu(m);
    childItems_.clear();
    const QList<QAction*> titles = main_->menuBar()->actions();
    // The base class adds one action per top-level item in the same order, so one index serves
    // both lists.
    for (size_t i = 0; i < m.items.size() && i < static_cast<size_t>(titles.size()); ++i) {
        const std::vector<MenuItem>& popup = m.items[i].popup;
        const bool windowMenu = std::any_of(popup.begin(), popup.end(), [](const MenuItem& it) {
            return it.id == ID_WINDOW_CASCADE || it.id == ID_WINDOW_TILE_HORZ;
        });
        QMenu* menu = titles[static_cast<qsizetype>(i)]->menu();
        if (!windowMenu || !menu) continue;
        QObject::connect(menu, &QMenu::aboutToShow, guard(), [this, menu] { listChildren(menu); });
        break;
    }
}

void CMDIFrameWnd::listChildren(QMenu* menu)
{
    // Deleting an action also takes it out of its menu, so the entries of the last opening go
    // before new ones come. A QPointer is null if its action went with an earlier menu, and
    // deleting null does nothing.
    for (const QPointer<QAction>& a : childItems_) delete a.data();
    childItems_.clear();
    if (!area_) return;
    QMdiSubWindow* active = area_->activeSubWindow();
    int n = 0;
    for (QMdiSubWindow* s : area_->subWindowList(QMdiArea::CreationOrder)) {
        if (!dynamic_cast<CMDIChildWnd*>(FromWidget(s))) continue;
        // The separator comes with the first child, so an empty area adds nothing to the menu.
        if (n == 0) childItems_.push_back(menu->addSeparator());
        ++n;
        QString title = s->windowTitle();
        // In a menu text a single & marks the mnemonic; doubled, it shows as a plain &.
        title.replace(QLatin1Char('&'), QLatin1String("&&"));
        // The first nine windows get their digit as mnemonic, as in &3 for the third; from the
        // tenth on the number is only shown.
        QAction* a = menu->addAction(n <= 9 ? QStringLiteral("&%1 %2").arg(n).arg(title)
                                            : QStringLiteral("%1 %2").arg(n).arg(title));
        a->setCheckable(true);
        a->setChecked(s == active);
        // The window may be gone by the time its entry is chosen; the QPointer is then null and
        // the click does nothing.
        QPointer<QMdiSubWindow> target(s);
        QObject::connect(a, &QAction::triggered, guard(), [this, target] {
            if (!target || !area_) return;
            if (target->isMinimized()) target->showNormal();
            area_->setActiveSubWindow(target);
        });
        childItems_.push_back(a);
    }
}

CView* CMDIFrameWnd::GetActiveView() const
{
    CMDIChildWnd* c = MDIGetActive();
    return c ? c->GetActiveView() : nullptr;
}

BOOL CMDIFrameWnd::OnCmdMsg(UINT id, int code, CCmdUI* ui)
{
    // The active child (and through it its view and document) comes first.
    if (CMDIChildWnd* c = MDIGetActive())
        if (c->OnCmdMsg(id, code, ui)) return TRUE;
    return CFrameWnd::OnCmdMsg(id, code, ui);
}

// MDI child ---------------------------------------------------------------------

bool CMDIChildWnd::createIn(CMDIFrameWnd* mdi, UINT resId)
{
    // The MDI frame must be loaded, as its area exists only after that.
    if (!mdi || !mdi->mdiArea()) return false;
    mdi_ = mdi;
    resId_ = resId;
    sub_ = new QMdiSubWindow();
    // Closing must not let Qt delete the sub-window: OnClose ends it through DestroyWindow, which
    // this object takes part in.
    sub_->setAttribute(Qt::WA_DeleteOnClose, false);
    // The sub-window keeps Qt's own mouse and keys: its caption's boxes, dragging, its menu.
    nativeInput_ = true;
    // Inside, a frame of its own for the view and the child's bars.
    main_ = new QMainWindow(sub_);
    // A QMainWindow is a top-level window by default; as a plain widget it can sit inside the
    // sub-window.
    main_->setWindowFlags(Qt::Widget);
    // A child may be smaller than its bars (tiled, or restored to such a size), its bars then
    // cut at its edge, as the platform's are: they set no least size on it.
    main_->setMinimumSize(1, 1);
    sub_->setWidget(main_);
    Attach(sub_, false);
    SetDlgCtrlID(static_cast<int>(resId));
    mdi->mdiArea()->addSubWindow(sub_);
    // Shortcuts live on the main frame, so the child's table is added there. For a second child of
    // the same kind this adds nothing.
    mdi->addAcceleratorKeys(static_cast<int>(resId));
    // The frame's own creation work (registering itself with the main frame, bars...).
    if (OnCreate() != -1) return true;
    // Not made after all: the caller deletes the object.
    failedCreate_ = true;
    DestroyWindow();
    failedCreate_ = false;
    return false;
}

// Order: the view with its document, this frame, the main frame, the application. The call to
// CFrameWnd's version is qualified on purpose: the override in CMDIFrameWnd would come back to the
// active child without end.
BOOL CMDIChildWnd::OnCmdMsg(UINT id, int code, CCmdUI* ui)
{
    if (view_ && view_->OnCmdMsg(id, code, ui)) return TRUE;
    if (CWnd::OnCmdMsg(id, code, ui)) return TRUE;
    // Then the main frame's own commands and the application's, never another child's.
    return mdi_ && mdi_->CFrameWnd::OnCmdMsg(id, code, ui);
}

// Goes to the sub-window's title, which listChildren shows in the menu. Before createIn there is
// no sub-window and the text is dropped.
void CMDIChildWnd::SetWindowText(const char* cp936)
{
    if (sub_) sub_->setWindowTitle(ui::fromCp936(cp936 ? cp936 : ""));
}

std::string CMDIChildWnd::GetWindowText() const { return sub_ ? ui::toCp936(sub_->windowTitle()) : std::string(); }

void CMDIChildWnd::MDIActivate()
{
    if (mdi_ && sub_ && mdi_->mdiArea()) mdi_->mdiArea()->setActiveSubWindow(sub_);
}

void CMDIChildWnd::OnClose() { DestroyWindow(); }

// The frame deletes itself with its window, so a pointer to it is no longer valid after
// DestroyWindow.
void CMDIChildWnd::PostNcDestroy() { delete this; }

// Document template ------------------------------------------------------------

CDocTemplate::CDocTemplate(UINT resId, std::string docString, DocMaker doc, FrameMaker frame, ViewMaker view)
    : resId_(resId), docString_(std::move(docString)), makeDoc_(std::move(doc)), makeFrame_(std::move(frame)),
      makeView_(std::move(view))
{}

CDocTemplate::~CDocTemplate()
{
    for (CDocument* d : std::vector<CDocument*>(docs_)) {
        // Views are detached before the document is deleted, so that a view destroyed later finds
        // no document and does not call viewGone on this template. Both loops use copies, as
        // removeView changes the list.
        for (CView* v : std::vector<CView*>(d->views_)) d->removeView(v);
        delete d;
    }
}

// The fields of docString_ are separated by newlines and counted from 0: in "A\nB", index 1 gives
// "B" and index 2 fails. An empty field also returns FALSE, and out is then empty.
BOOL CDocTemplate::GetDocString(std::string& out, DocStringIndex index) const
{
    out.clear();
    size_t start = 0;
    for (int i = 0; i < index; ++i) {
        size_t nl = docString_.find('\n', start);
        if (nl == std::string::npos) return FALSE;
        start = nl + 1;
    }
    size_t end = docString_.find('\n', start);
    out = docString_.substr(start, end == std::string::npos ? std::string::npos : end - start);
    return !out.empty();
}

// Always starts a new untitled document; the path is not used. Until their release the unique_ptrs
// clean up after an early return; after that the objects follow the lifetime of their windows.
CDocument* CDocTemplate::OpenDocumentFile(const char*, BOOL makeVisible)
{
    auto* mdi = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
    if (!mdi) return nullptr;
    std::unique_ptr<CDocument> doc = makeDoc_ ? makeDoc_() : nullptr;
    if (!doc) return nullptr;
    doc->template_ = this;
    std::unique_ptr<CMDIChildWnd> frame = makeFrame_ ? makeFrame_() : nullptr;
    std::unique_ptr<CView> view = makeView_ ? makeView_() : nullptr;
    if (!frame || !view) return nullptr;
    CMDIChildWnd* f = frame.release();  // deletes itself with its window
    if (!f->createIn(mdi, resId_)) {
        delete f;
        return nullptr;
    }
    // If this fails, destroying the window disposes of the frame, while view and document are
    // still held by their unique_ptrs.
    if (!view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(), f, 0xE900)) {
        f->DestroyWindow();
        return nullptr;
    }
    CView* v = view.release();  // deletes itself with its window
    f->view_ = v;
    f->mainWindow()->setCentralWidget(v->widget());
    // From here the template owns the document through docs_, and viewGone deletes it when its
    // last view goes.
    CDocument* d = doc.release();
    docs_.push_back(d);
    d->addView(v);
    // No delete here: destroying the frame takes the view along, and the view's destructor has the
    // template delete the document.
    if (!d->OnNewDocument()) {
        f->DestroyWindow();
        return nullptr;
    }
    std::string name;
    GetDocString(name, fileNewName);
    // Comes after addView because SetTitle finds the frame through the views. With the name "Part"
    // and untitled_ at 2 the title is "Part3"; numbers are not used again after a document closes.
    d->SetTitle((name + std::to_string(++untitled_)).c_str());
    // Document, frame and title are in place by now, and nothing has been shown yet.
    v->OnInitialUpdate();
    if (makeVisible) {
        mdi->placeNewChild(f);
        f->widget()->show();
        f->MDIActivate();
        v->SetFocus();
    }
    return d;
}

// Called whenever a view has gone, but acts only when none is left. A document not in docs_ is
// ignored, and the entry is erased before the delete, so no document is deleted twice.
void CDocTemplate::viewGone(CDocument* doc)
{
    if (!doc->views_.empty()) return;
    auto i = std::find(docs_.begin(), docs_.end(), doc);
    if (i == docs_.end()) return;
    docs_.erase(i);
    delete doc;
}

void CDocTemplate::CloseAllDocuments(BOOL)
{
    // Closing a document erases it from docs_ through viewGone, so the loop needs a copy.
    for (CDocument* d : std::vector<CDocument*>(docs_)) d->OnCloseDocument();
}

// Application -------------------------------------------------------------------

CWinApp::CWinApp(const char* appName) : name_(appName ? appName : "MZ462Win") { theApp = this; }

CWinApp::~CWinApp()
{
    // Cleared by hand while theApp is still set, so that code run by the destructors of templates
    // and documents can still reach the application.
    templates_.clear();
    if (theApp == this) theApp = nullptr;
}

int CWinApp::Run()
{
    // Returns when the event loop ends. ExitInstance runs after that, and its result does not
    // affect the exit code.
    int r = QApplication::exec();
    ExitInstance();
    return r;
}

void CWinApp::AddDocTemplate(std::unique_ptr<CDocTemplate> t) { templates_.push_back(std::move(t)); }

void CWinApp::CloseAllDocuments(BOOL endSession)
{
    for (auto& t : templates_) t->CloseAllDocuments(endSession);
}

// The first call asks for the default printer without showing a dialog and keeps the answer; later
// calls return what is kept, including a choice from OnFilePrintSetup. A failure is not
// remembered, so the next call asks again.
BOOL CWinApp::GetPrinterDeviceDefaults(PRINTDLG* pd)
{
    if (!pd) return FALSE;
    if (!printerChosen_) {
        PRINTDLG defaults;
        defaults.Flags = PD_RETURNDEFAULT;
        if (!PrintDlg(&defaults)) return FALSE;
        printer_ = defaults;
        // PD_RETURNDEFAULT belonged to that one request; kept in printer_, it would stop a
        // caller's dialog from appearing.
        printer_.Flags = 0;
        printerChosen_ = true;
    }
    *pd = printer_;
    return TRUE;
}

void CWinApp::OnFilePrintSetup()
{
    PRINTDLG pd;
    // Opens with the present choice; without a default printer the dialog starts from blank
    // settings.
    if (!GetPrinterDeviceDefaults(&pd)) pd = PRINTDLG();
    pd.Flags = PD_PRINTSETUP;
    pd.hwndOwner = m_pMainWnd;
    // Cancelling leaves the earlier choice untouched.
    if (!PrintDlg(&pd)) return;
    pd.Flags = 0;
    // The kept settings must not hold a window that may be gone when they are used next.
    pd.hwndOwner = nullptr;
    printer_ = pd;
    printerChosen_ = true;
}

CWinApp* AfxGetApp() { return theApp; }
// Null both without an application and before the main window has been set.
CWnd* AfxGetMainWnd() { return theApp ? theApp->m_pMainWnd : nullptr; }

// Qt stacks override cursors, so wait cursors may be nested: each object pushes one and its
// destructor pops one. The normal cursor returns when the outermost ends.
CWaitCursor::CWaitCursor()
{
    ++waitDepth;
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

CWaitCursor::~CWaitCursor()
{
    --waitDepth;
    QApplication::restoreOverrideCursor();
}

int CWaitCursor::depth() { return waitDepth; }
