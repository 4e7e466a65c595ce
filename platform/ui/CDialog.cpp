/*
 * Turns a dialog template into live widgets and runs the result, modal or modeless. build makes
 * the widget, takes the dialog units from its font, creates and places the controls and installs
 * the key filters; DoModal and Create both call it before OnInitDialog. Enter, Esc and the close
 * box don't close the widget directly: they become commands or OnClose and reach OnOK or OnCancel,
 * which call EndDialog. EndDialog stores the result and ends the modal loop, after which DoModal
 * destroys the window and its controls. A modeless dialog is only hidden.
 */
#include "platform/ui/CDialog.h"

#include <algorithm>
#include <map>

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>

#include "platform/ui/TestHooks.h"
#include "platform/ui/WndWidget.h"

namespace {

// The map keeps pointers, not copies, so a registered template must outlive every dialog made from
// it.
std::map<int, const DlgTemplate*>& templates()
{
    // A function-local static is made at its first use, so templates can also be registered while
    // other static objects are still being constructed.
    static std::map<int, const DlgTemplate*> t;
    return t;
}

// Esc and the close box end a dialog through its own OnCancel.
class DialogWidget : public QDialog {
public:
    using QDialog::QDialog;
    // A child dialog (a property page) leaves Enter and Esc to the window it sits in.
    void reject() override
    {
        // QDialog::reject is not called, so the widget stays open unless OnCancel ends the dialog.
        // That is how an override can refuse to close. EndDialog goes through done, which does not
        // come back here.
        if (CWnd* w = CWnd::FromWidget(isWindow() ? this : window()))
            w->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    }
    void accept() override
    {
        if (CWnd* w = CWnd::FromWidget(isWindow() ? this : window()))
            w->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    }

protected:
    // Enter in a modal dialog without a default button is IDOK, as the dialog manager has it
    // (the in-place operand edit has no button at all).
    void keyPressEvent(QKeyEvent* e) override
    {
        // The keypad's Enter arrives as Key_Enter with KeypadModifier set; the modifier is masked
        // out below so that both Enter keys count as unmodified.
        const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
        const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
        auto* dialog = dynamic_cast<CDialog*>(CWnd::FromWidget(this));
        if (enter && mods == Qt::NoModifier && isWindow() && dialog && dialog->IsModalRunning()) {
            const auto buttons = findChildren<QPushButton*>();
            // With a visible default button the key falls through to QDialog, which clicks that
            // button. An empty list also satisfies none_of, so a dialog without buttons gets IDOK.
            if (std::none_of(buttons.begin(), buttons.end(),
                             [](const QPushButton* b) { return b->isDefault() && b->isVisible(); })) {
                accept();
                return;
            }
        }
        QDialog::keyPressEvent(e);
    }
};

// Alt+letter in a dialog is a mnemonic or nothing: when no control took it, the field that has
// the focus does not get the letter, and the dialog beeps.
class MnemonicKeys : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        // Qt tries shortcuts before it delivers a KeyPress, so an Alt+letter that arrives here
        // matched no mnemonic. Combinations with Ctrl pass, since AltGr can be reported as
        // Ctrl+Alt and types real characters.
        if (e->type() != QEvent::KeyPress) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        const Qt::KeyboardModifiers m = k->modifiers();
        if (!(m & Qt::AltModifier) || (m & Qt::ControlModifier) || k->text().isEmpty() || !k->text()[0].isPrint())
            return false;
        MessageBeep(0);
        return true;
    }
};

// A key goes to the dialog's PreTranslateMessage before the control that has the focus sees
// it. Alt+key is not a WM_KEYDOWN, and stays the mnemonics'.
class PreTranslateKeys : public QObject {
public:
    PreTranslateKeys(CDialog* dialog, QObject* parent) : QObject(parent), dialog_(dialog) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress) return false;
        // Asked once a key: where the keyboard sends it, the focus or else the dialog; not again
        // when a control passes the key on to its parent.
        QWidget* focus = QApplication::focusWidget();
        QWidget* own = dialog_->widget();
        // If the focus is inside the dialog, only the event at the focus widget counts; otherwise
        // only the one at the dialog itself. When an edit ignores a key and Qt hands it to the
        // dialog, watched is no longer the focus and PreTranslateMessage is not asked twice.
        if (watched != (focus && own && own->isAncestorOf(focus) ? focus : own)) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        const UINT vk = ui::virtualKey(k->key());
        if (!vk || (k->modifiers() & Qt::AltModifier)) return false;
        MSG msg;
        // The focus may be an inner widget of a control with no CWnd of its own, so the search
        // climbs to the nearest parent that has one.
        for (auto* w = qobject_cast<QWidget*>(watched); w && !msg.hwnd; w = w->parentWidget())
            msg.hwnd = CWnd::FromWidget(w);
        msg.message = WM_KEYDOWN;
        msg.wParam = vk;
        // lParam tells only whether the key repeats: 1 for an auto-repeat, 0 for the first press.
        msg.lParam = k->isAutoRepeat() ? 1 : 0;
        return dialog_->PreTranslateMessage(&msg) != FALSE;
    }

private:
    CDialog* dialog_;
};

// Only makes the object; build creates its widget afterwards. A new kind needs a case here and, if
// its class is new, a create branch in build.
std::unique_ptr<CWnd> makeControl(CtlKind kind)
{
    switch (kind) {
    case CtlKind::Static:
    case CtlKind::GroupBox: return std::make_unique<CStatic>();
    case CtlKind::Edit: return std::make_unique<CEdit>();
    case CtlKind::Button:
    case CtlKind::DefButton:
    case CtlKind::OwnerDrawButton:
    case CtlKind::CheckBox:
    case CtlKind::Radio: return std::make_unique<CButton>(kind);
    case CtlKind::ComboBox:
    case CtlKind::DropDownList: return std::make_unique<CComboBox>(kind);
    case CtlKind::ListBox: return std::make_unique<CListBox>();
    case CtlKind::ListCtrl: return std::make_unique<CListCtrl>();
    case CtlKind::Spin: return std::make_unique<CSpinButtonCtrl>();
    case CtlKind::Progress: return std::make_unique<CProgressCtrl>();
    case CtlKind::DateTimePicker: return std::make_unique<CDateTimeCtrl>();
    }
    return nullptr;
}

// Height in dialog units of a control placed without a size.
int defaultHeight(CtlKind k)
{
    switch (k) {
    case CtlKind::ListBox:
    case CtlKind::ListCtrl: return 60;
    case CtlKind::GroupBox: return 40;
    case CtlKind::Button:
    case CtlKind::DefButton:
    case CtlKind::OwnerDrawButton: return 14;
    default: return 12;
    }
}

}  // namespace

namespace ui {

// The members are filled when the struct is constructed, before the modal window exists. QPointer
// turns null if a widget is deleted meanwhile, so the destructor can test it.
struct ModalFocus::Before {
    QPointer<QWidget> focus = QApplication::focusWidget();
    QPointer<QWidget> active = QApplication::activeWindow();
};

ModalFocus::ModalFocus() : before_(std::make_unique<Before>()) {}

ModalFocus::~ModalFocus()
{
    // The window of the old focus widget is preferred; the old active window serves when nothing
    // had the focus or that widget is gone. A hidden window is left alone.
    QWidget* window = before_->focus ? before_->focus->window() : before_->active.data();
    if (!window || !window->isVisible()) return;
    window->activateWindow();
    if (before_->focus) before_->focus->setFocus(Qt::ActiveWindowFocusReason);
}

// Registering an id again replaces the earlier template.
void registerDialogTemplate(const DlgTemplate* t) { templates()[t->id] = t; }

const DlgTemplate* findDialogTemplate(int id)
{
    auto i = templates().find(id);
    return i == templates().end() ? nullptr : i->second;
}

}  // namespace ui

CDialog::CDialog(UINT templateId, CWnd* parent) : templateId_(templateId), parentWnd_(parent) {}

// Keeps the address of t, so t must outlive the dialog; build then skips the lookup by id.
CDialog::CDialog(const DlgTemplate& t, CWnd* parent)
    : templateId_(static_cast<UINT>(t.id)), tmpl_(&t), parentWnd_(parent)
{}

CDialog::~CDialog() = default;

// Four horizontal units make one baseX_ and eight vertical units one baseY_. Edges are converted,
// not sizes: with a base of 6 by 13, (7, 7, 157, 19) becomes (10, 11, 235, 30).
CRect CDialog::MapDialogRect(const CRect& du) const
{
    return CRect(du.left * baseX_ / 4, du.top * baseY_ / 8, du.right * baseX_ / 4, du.bottom * baseY_ / 8);
}

bool CDialog::build(CWnd* parent)
{
    children_.clear();
    if (!tmpl_) tmpl_ = ui::findDialogTemplate(static_cast<int>(templateId_));
    if (!tmpl_) return false;
    // A WS_CHILD template (a property page) makes a child of the parent window itself.
    const bool child = (tmpl_->style & WS_CHILD) && parent && parent->widget();
    // A dialog that is not a child is owned by the parent's top-level window, even when parent is
    // a control inside it.
    QWidget* parentWidget = child                        ? parent->widget()
                            : parent && parent->widget() ? parent->widget()->window()
                                                         : nullptr;
    dialog_ = new DialogWidget(parentWidget);
    dialog_->setWindowTitle(QString::fromStdString(tmpl_->caption));
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (tmpl_->style & WS_SYSMENU) flags |= Qt::WindowCloseButtonHint;
    // A popup without a caption has no frame either: it stands exactly where it is put.
    if ((tmpl_->style & WS_POPUP) && !(tmpl_->style & WS_CAPTION)) flags = Qt::Dialog | Qt::FramelessWindowHint;
    dialog_->setWindowFlags(child ? Qt::Widget : flags);
    // Points become pixels at 96 per inch, rounded to nearest: 8 points give (768 + 36) / 72 = 11.
    QFont f = ui::mapFont(tmpl_->font, (tmpl_->pointSize * 96 + 36) / 72, 400, false);
    dialog_->setFont(f);
    QFontMetrics fm(f);
    // The average width of the 52 letters, rounded: a total advance of 312 gives 12, then 13 / 2 =
    // 6. Fonts must be set before any call of MapDialogRect, which depends on both bases.
    baseX_ =
        (fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 26 + 1) / 2;
    baseY_ = fm.height();
    setStyle(tmpl_->style);
    id_ = tmpl_->id;
    // Enter, Esc and Tab work as in any dialog; the dialog still sees focus and close.
    nativeInput_ = true;
    Attach(dialog_, true);

    int nextY = 7, maxX = 0, maxY = 0, group = 0;
    CtlKind previous = CtlKind::Static;
    bool first = true;
    for (const DlgItem& item : tmpl_->items) {
        DlgItem placed = item;
        // An item without a width or a height is stacked in a column at x = 7. The first edit
        // lands at y = 7 with height 12, so the next such item starts at 7 + 12 + 3 = 22.
        if (placed.cx == 0 || placed.cy == 0) {
            placed.x = 7;
            placed.y = nextY;
            placed.cx = 150;
            placed.cy = defaultHeight(item.kind);
        }
        // A combo box's height in a template is that of its dropped list; the box is one line.
        if (item.kind == CtlKind::ComboBox || item.kind == CtlKind::DropDownList)
            placed.cy = std::min(placed.cy, defaultHeight(item.kind));
        nextY = placed.y + placed.cy + 3;
        auto control = makeControl(item.kind);
        // The dialog owns the control from here on; control is empty after the move, so only c may
        // be used.
        CWnd* c = AddChild(std::move(control));
        c->SetDlgCtrlID(item.id);
        c->setStyle(item.style);
        if (auto* s = dynamic_cast<CStatic*>(c)) s->create(dialog_, placed);
        else if (auto* e = dynamic_cast<CEdit*>(c)) e->create(dialog_, placed);
        else if (auto* b = dynamic_cast<CButton*>(c)) {
            b->create(dialog_, placed);
            if (item.kind == CtlKind::Radio) {
                // Consecutive radio buttons share a group number; another kind of control between
                // them, or WS_GROUP, starts a new one. Radio, radio, edit, radio get 1, 1, 2, 2
                // being exclusive of the first pair.
                if (first || previous != CtlKind::Radio || (item.style & WS_GROUP)) ++group;
                b->group = group;
            }
        } else if (auto* cb = dynamic_cast<CComboBox*>(c)) cb->create(dialog_, placed);
        else if (auto* lb = dynamic_cast<CListBox*>(c)) lb->create(dialog_, placed);
        else if (auto* lc = dynamic_cast<CListCtrl*>(c)) lc->create(dialog_, placed);
        else if (auto* sp = dynamic_cast<CSpinButtonCtrl*>(c)) sp->create(dialog_, placed);
        else if (auto* pr = dynamic_cast<CProgressCtrl*>(c)) pr->create(dialog_, placed);
        else if (auto* dt = dynamic_cast<CDateTimeCtrl*>(c)) dt->create(dialog_, placed);
        CRect px = MapDialogRect(CRect(placed.x, placed.y, placed.x + placed.cx, placed.y + placed.cy));
        if (QWidget* w = c->widget()) {
            w->setGeometry(px.left, px.top, px.Width(), px.Height());
            if (item.style & WS_DISABLED) w->setEnabled(false);
            // A group box goes beneath its siblings, or it could cover the controls placed inside
            // it and take their clicks.
            if (item.kind == CtlKind::GroupBox) w->lower();
        }
        maxX = std::max(maxX, placed.x + placed.cx);
        maxY = std::max(maxY, placed.y + placed.cy);
        previous = item.kind;
        first = false;
    }
    // A second pass, because only now do all controls of the template exist.
    for (auto& c : children_)
        if (auto* s = dynamic_cast<CStatic*>(c.get())) s->linkMnemonic();
    // Both filters are children of the dialog widget and are deleted with it. Qt runs the filter
    // installed last first, so PreTranslateMessage is asked before the mnemonic check.
    auto* keys = new MnemonicKeys(dialog_);
    auto* offered = new PreTranslateKeys(this, dialog_);
    dialog_->installEventFilter(offered);
    for (QWidget* w : dialog_->findChildren<QWidget*>()) {
        w->installEventFilter(keys);
        w->installEventFilter(offered);
    }
    // A template without a size is fitted to its controls with a margin of 7 units: a single
    // stacked edit reaches 157 by 19, so the dialog is 164 by 26 units.
    int cx = tmpl_->cx ? tmpl_->cx : maxX + 7;
    int cy = tmpl_->cy ? tmpl_->cy : maxY + 7;
    CRect size = MapDialogRect(CRect(0, 0, cx, cy));
    dialog_->setFixedSize(size.Width(), size.Height());
    return true;
}

int CDialog::DoModal()
{
    // Declared first so that it is destroyed last: the focus goes back only after the dialog's
    // window has been destroyed.
    const ui::ModalFocus focus;
    if (!build(parentWnd_)) return -1;
    result_ = IDCANCEL;
    ended_ = false;
    OnInitDialog();
    // OnInitDialog may already have called EndDialog; the dialog is then never shown and that
    // result is returned.
    if (ended_) {
        int r = result_;
        DestroyWindow();
        dialog_ = nullptr;
        children_.clear();
        return r;
    }
    // Set only now, so that EndDialog calls done only for a dialog that has reached its modal run.
    running_ = true;
    if (ui::test::ModalDialogHook* hook = ui::test::ModalDialogHook::installed()) {
        hook->run(*this);
    } else {
        // exec also returns when the widget is merely hidden, so it is entered again until
        // EndDialog has set ended_.
        dialog_->setWindowModality(Qt::ApplicationModal);
        while (!ended_ && dialog_) dialog_->exec();
    }
    running_ = false;
    int r = result_;
    DestroyWindow();
    dialog_ = nullptr;
    // The control objects are destroyed here, so their values must be read while the dialog still
    // runs, in OnOK for example.
    children_.clear();
    return r;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent)
{
    // A given id replaces the constructor's template, even one passed by reference; clearing tmpl_
    // makes build look it up. With 0 the earlier template stays.
    if (templateId) {
        templateId_ = templateId;
        tmpl_ = nullptr;
    }
    if (!build(parent ? parent : parentWnd_)) return FALSE;
    OnInitDialog();
    dialog_->setModal(false);
    if (tmpl_->style & WS_VISIBLE) dialog_->show();
    return TRUE;
}

void CDialog::EndDialog(int result)
{
    result_ = result;
    ended_ = true;
    // done makes exec return and leaves the cleanup to DoModal. Under a test hook there is no exec
    // to leave, so setting ended_ is all that happens.
    if (dialog_ && running_ && !ui::test::ModalDialogHook::installed()) dialog_->done(result);
    if (!running_ && dialog_ && dialog_->isVisible()) dialog_->hide();
}

BOOL CDialog::OnInitDialog()
{
    // The focus goes to the first control that takes it.
    for (QWidget* w : dialog_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (w->isEnabled() && w->focusPolicy() != Qt::NoFocus) {
            w->setFocus();
            break;
        }
    }
    return TRUE;
}

void CDialog::OnOK() { EndDialog(IDOK); }
void CDialog::OnCancel() { EndDialog(IDCANCEL); }
// The close box and Esc both end in OnCancel, so one override covers them.
void CDialog::OnClose() { OnCancel(); }

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    UINT id = LOWORD(wParam), code = HIWORD(wParam);
    // Registered handlers come first: one that handles IDOK or IDCANCEL replaces the call of OnOK
    // or OnCancel.
    if (OnCmdMsg(id, static_cast<int>(code), nullptr)) return TRUE;
    if (code == BN_CLICKED && id == IDOK) {
        OnOK();
        return TRUE;
    }
    if (code == BN_CLICKED && id == IDCANCEL) {
        OnCancel();
        return TRUE;
    }
    (void)lParam;
    return FALSE;
}
