/*
 * Puts the system's dialog controls (static text, edits, buttons, combo and list boxes, spin,
 * progress, date picker) on Qt widgets. A control's create builds the widget from a DlgItem,
 * connects the signals it reports with guard() as context, and hands the widget to Attach. User
 * actions arrive as Qt signals and leave through CControl::notify as WM_COMMAND to the parent.
 * Changes made by the program are mostly kept silent with QSignalBlocker or a quiet_ flag, while
 * the user... methods act out a user's action with its notifications. The list, combo, progress
 * and date methods use the widget pointer unchecked, so create must run first.
 */
#include "platform/ui/Controls.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/ui/CDC.h"

namespace {

// "&&" is a literal "&"; a single "&" marks the mnemonic, which a label shows as is.
QString labelText(const QString& s)
{
    QString out;
    for (int i = 0; i < s.size(); ++i) {
        if (s[i] == '&') {
            // A doubled "&" is consumed as a pair, so its second half cannot be taken for a
            // mnemonic mark: "Save && E&xit" becomes "Save & Exit".
            if (i + 1 < s.size() && s[i + 1] == '&') {
                out += '&';
                ++i;
            }
            continue;
        }
        out += s[i];
    }
    return out;
}

// Whether s holds a mnemonic: a single "&" before a character.
bool hasMnemonic(const QString& s)
{
    // The loop stops one short of the end, so a trailing "&" does not count. Pairs are skipped
    // whole: "A&&B" has no mnemonic, "A&&&B" has one on the B.
    for (int i = 0; i + 1 < s.size(); ++i) {
        if (s[i] != '&') continue;
        if (s[i + 1] != '&') return true;
        ++i;
    }
    return false;
}

// A label's or group box's mnemonic moves the focus on, as the platform's dialogs do.
template <class Base> class MnemonicOwner : public Base {
public:
    using Base::Base;

protected:
    bool event(QEvent* e) override
    {
        // The shortcut is consumed here and Base never sees it, since Qt would send the focus to
        // the buddy fixed earlier, even if that control is disabled or hidden by now.
        if (e->type() == QEvent::Shortcut) {
            if (auto* self = dynamic_cast<CStatic*>(CWnd::FromWidget(this))) self->mnemonicPressed();
            return true;
        }
        return Base::event(e);
    }
};

// A read-only field is drawn on the dialog's face, as the platform draws it, so that it does
// not look like one to type into.
void showReadOnly(QWidget* field, bool readOnly)
{
    QPalette p = field->palette();
    // The colours come from the application's palette for this kind of widget, not from the
    // field's current one, so switching read-only off restores the normal background after it was
    // replaced.
    const QPalette standard = QApplication::palette(field);
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(g, QPalette::Base, standard.color(g, readOnly ? QPalette::Window : QPalette::Base));
    field->setPalette(p);
}

// A push button that paints nothing itself: each paint is passed to the parent window's
// OnDrawItem, with the button's state as ODS_ flags.
class OwnerDrawButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent*) override
    {
        CWnd* self = CWnd::FromWidget(this);
        CWnd* parent = self ? self->GetParent() : nullptr;
        QPainter p(this);
        // The CDC draws through a painter that lives on this stack frame, so OnDrawItem must not
        // keep di or its pDC after it returns.
        CDC dc(&p);
        DRAWITEMSTRUCT di;
        di.CtlID = self ? static_cast<UINT>(self->GetDlgCtrlID()) : 0;
        di.itemState = (isDown() ? UINT(ODS_SELECTED) : 0u) | (hasFocus() ? UINT(ODS_FOCUS) : 0u) |
                       (isEnabled() ? 0u : UINT(ODS_DISABLED));
        di.pDC = &dc;
        di.rcItem = CRect(0, 0, width(), height());
        // QPushButton's own painting is not called, so without a parent window the button stays
        // blank.
        if (parent) parent->OnDrawItem(static_cast<int>(di.CtlID), &di);
    }
    // Owner-drawn buttons tell their parent of a double-click too.
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        // The base class would treat the second press as another press and so produce another
        // click. Skipping it makes a double-click arrive as one BN_CLICKED followed by one
        // BN_DOUBLECLICKED.
        if (auto* self = dynamic_cast<CControl*>(CWnd::FromWidget(this))) self->notify(BN_DOUBLECLICKED);
        else QPushButton::mouseDoubleClickEvent(e);
    }
};

}  // namespace

// Sends the parent WM_COMMAND with the control id in the low word and the code in the high word;
// lParam is the CControl pointer itself. SendMessage is synchronous, so the parent's handler has
// finished before the caller goes on, and control state should be up to date before this call.
// Without a parent the notification is dropped.
void CControl::notify(UINT code)
{
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(GetDlgCtrlID()), code),
                            reinterpret_cast<LPARAM>(this));
}

// Creates the control in code instead of from a dialog template, by filling a DlgItem and taking
// the same path through createFrom. It fails without a parent that has a widget, and on a control
// that already has its own.
BOOL CControl::Create(DWORD style, const CRect& rect, CWnd* parent, UINT id)
{
    if (!parent || !parent->widget() || IsWindow()) return FALSE;
    DlgItem item;
    item.id = static_cast<int>(id);
    item.kind = kind_;
    item.style = style;
    // Id and style are set before the widget exists, so that anything sent while it is being built
    // already carries the right id.
    SetDlgCtrlID(static_cast<int>(id));
    setStyle(style);
    createFrom(parent->widget(), item);
    if (!widget()) return FALSE;
    widget()->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
    if (style & WS_DISABLED) widget()->setEnabled(false);
    // Qt does not show a child added to a parent that is already visible, so visibility is set
    // explicitly from the style.
    widget()->setVisible(style & WS_VISIBLE);
    return TRUE;
}

// Tells the parent about the focus with the code that belongs to the control's kind. Both combo
// kinds share one code, and kinds without a case, such as buttons, stay silent.
void CControl::OnSetFocus(CWnd*)
{
    switch (kind_) {
    case CtlKind::Edit: notify(EN_SETFOCUS); break;
    case CtlKind::ComboBox:
    case CtlKind::DropDownList: notify(CBN_SETFOCUS); break;
    case CtlKind::ListBox: notify(LBN_SETFOCUS); break;
    default: break;
    }
}

// The counterpart of OnSetFocus, covering the same kinds.
void CControl::OnKillFocus(CWnd*)
{
    switch (kind_) {
    case CtlKind::Edit: notify(EN_KILLFOCUS); break;
    case CtlKind::ComboBox:
    case CtlKind::DropDownList: notify(CBN_KILLFOCUS); break;
    case CtlKind::ListBox: notify(LBN_KILLFOCUS); break;
    default: break;
    }
}

// Static --------------------------------------------------------------------

void CStatic::create(QWidget* parent, const DlgItem& item)
{
    // The kind is taken from the item because this class serves both group boxes and labels, and
    // the two get different widgets.
    kind_ = item.kind;
    nativeInput_ = true;
    if (item.kind == CtlKind::GroupBox) {
        auto* box = new MnemonicOwner<QGroupBox>(QString::fromStdString(item.text), parent);
        // A group box usually surrounds other controls that are its siblings. Being transparent to
        // the mouse, it cannot take clicks meant for a control it overlaps.
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        Attach(box, false);
        return;
    }
    auto* label = new MnemonicOwner<QLabel>(parent);
    // Plain text keeps Qt from reading a caption that contains markup characters as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setText(labelText(QString::fromStdString(item.text)));
    // text_ keeps the caption with its "&" marks, which the label's shown text has lost;
    // linkMnemonic needs them later.
    text_ = item.text;
    Qt::Alignment a = Qt::AlignVCenter;
    a |= (item.style & SS_CENTER) ? Qt::AlignHCenter : (item.style & SS_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
    // Text with neither of the two low style bits set starts at the top left; centred and
    // right-aligned text is also centred vertically.
    label->setAlignment((item.style & 0x3) ? a : (Qt::AlignLeft | Qt::AlignTop));
    nativeInput_ = true;
    Attach(label, false);
}

// Sets the caption of either widget kind; null counts as empty. For a label, text_ is updated as
// well, as GetWindowText reads from there and not from the widget.
void CStatic::SetWindowText(const char* cp936)
{
    if (auto* g = qobject_cast<QGroupBox*>(widget())) g->setTitle(ui::fromCp936(cp936 ? cp936 : ""));
    if (auto* l = qobject_cast<QLabel*>(widget())) {
        const QString text = ui::fromCp936(cp936 ? cp936 : "");
        text_ = text.toStdString();
        // With a control to go to, the label keeps its mnemonic, which it shows underlined.
        l->setText(l->buddy() && hasMnemonic(text) ? text : labelText(text));
    }
}

// Finds the next sibling that can be reached with Tab, or null. With usableNow it must also be
// enabled and not hidden at this moment.
QWidget* CStatic::nextControl(bool usableNow) const
{
    QWidget* self = widget();
    if (!self || !self->parentWidget()) return nullptr;
    // The focus chain holds the controls in the template's order.
    for (QWidget* w = self->nextInFocusChain(); w && w != self; w = w->nextInFocusChain()) {
        // The chain also runs through widgets inside other controls and through other containers;
        // comparing parents leaves only direct siblings.
        if (w->parentWidget() != self->parentWidget() || !(w->focusPolicy() & Qt::TabFocus)) continue;
        // isHidden is true only for a widget hidden itself, so controls still count as usable
        // while their dialog is not yet shown.
        if (!usableNow || (w->isEnabled() && !w->isHidden())) return w;
    }
    return nullptr;
}

void CStatic::linkMnemonic()
{
    // Turns the "&" in a label's text into a working shortcut. It needs the following control to
    // exist already, so it belongs after the dialog's controls have been created.
    auto* l = qobject_cast<QLabel*>(widget());
    if (!l) return;
    const QString text = QString::fromStdString(text_);
    // Disabled and hidden controls are accepted here, because their state may change before the
    // key is pressed.
    QWidget* next = nextControl(false);
    if (!hasMnemonic(text) || !next) return;
    // The buddy makes the label take its Alt+letter; where the focus goes is decided when pressed.
    l->setBuddy(next);
    // The marked text is set only once there is a buddy; without one QLabel would show the "&" as
    // a character.
    l->setText(text);
}

void CStatic::mnemonicPressed()
{
    // The target is looked up anew at each press, so a control disabled since linkMnemonic is
    // passed over.
    QWidget* target = nextControl(true);
    if (!target) return;
    // Into a group of radio buttons, the focus goes to the checked one, as Tab would.
    if (auto* radio = dynamic_cast<CButton*>(CWnd::FromWidget(target)); radio && radio->kind() == CtlKind::Radio) {
        // Walks the run of radio buttons that share the target's group and stops at the first
        // widget that is something else. The label itself is in the ring and is no radio button,
        // so the walk ends. If none is checked, the first usable radio button keeps the focus.
        for (QWidget* w = target; w; w = w->nextInFocusChain()) {
            auto* other = dynamic_cast<CButton*>(CWnd::FromWidget(w));
            if (!other || other->kind() != CtlKind::Radio || other->group != radio->group) break;
            if (other->GetCheck() && w->isEnabled()) {
                target = w;
                break;
            }
        }
    }
    target->setFocus(Qt::ShortcutFocusReason);
}

// A label's text is returned without mnemonic marks, while a group box returns its title as set,
// marks included.
std::string CStatic::GetWindowText() const
{
    if (auto* g = qobject_cast<QGroupBox*>(widget())) return ui::toCp936(g->title());
    auto* l = qobject_cast<QLabel*>(widget());
    return l ? ui::toCp936(labelText(QString::fromStdString(text_))) : std::string();
}

// Edit ----------------------------------------------------------------------

void CEdit::create(QWidget* parent, const DlgItem& item)
{
    nativeInput_ = true;
    upper_ = (item.style & ES_UPPERCASE) != 0;
    if (item.style & ES_MULTILINE) {
        multi_ = new QPlainTextEdit(parent);
        multi_->setReadOnly(item.style & ES_READONLY);
        showReadOnly(multi_, item.style & ES_READONLY);
        multi_->setPlainText(QString::fromStdString(item.text));
        QObject::connect(multi_, &QPlainTextEdit::textChanged, guard(), [this]() {
            // QPlainTextEdit has no signal for user edits alone. An undo step or the focus is
            // taken as the sign of one, since setPlainText clears the undo history.
            if (multi_->document()->isUndoAvailable() || multi_->hasFocus()) userEdited();
        });
        Attach(multi_, false);
    } else {
        line_ = new QLineEdit(parent);
        line_->setReadOnly(item.style & ES_READONLY);
        showReadOnly(line_, item.style & ES_READONLY);
        if (item.style & ES_PASSWORD) line_->setEchoMode(QLineEdit::Password);
        if (item.style & ES_NUMBER)
            line_->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), line_));
        if (item.style & ES_RIGHT) line_->setAlignment(Qt::AlignRight);
        else if (item.style & ES_CENTER) line_->setAlignment(Qt::AlignHCenter);
        line_->setText(QString::fromStdString(item.text));
        // textEdited, unlike textChanged, is not sent for setText, so program changes do not pass
        // through userEdited.
        QObject::connect(line_, &QLineEdit::textEdited, guard(), [this]() { userEdited(); });
        Attach(line_, false);
    }
    limit_ = item.limit;
    // last_ must hold the starting text before the first edit, because userEdited goes back to it
    // when an edit exceeds the limit.
    last_ = GetWindowText();
}

void CEdit::userEdited()
{
    // Runs after Qt has already changed the text: it undoes an edit that is too long, applies
    // upper case, and then reports EN_CHANGE. The limit counts code page 936 bytes, so a limit of
    // 4 allows four Latin letters or two Chinese characters, and a line end in a multi-line edit
    // counts as two.
    std::string now = GetWindowText();
    if (limit_ > 0 && static_cast<int>(now.size()) > limit_) {
        // Over the length limit: the keystroke is refused, as the platform's edit does.
        if (line_) {
            QSignalBlocker b(line_);
            // The cursor already stands behind the refused character. With limit 4 and "abcd",
            // typing x after b gives "abxcd" with the cursor at 3; the text goes back to "abcd"
            // and the cursor to 2.
            int cursor = line_->cursorPosition();
            line_->setText(ui::fromCp936(last_));
            line_->setCursorPosition(cursor > 0 ? cursor - 1 : 0);
        } else {
            QSignalBlocker b(multi_);
            multi_->setPlainText(ui::fromCp936(last_));
        }
        MessageBeep(0xFFFFFFFF);
        // A refused edit leaves last_ alone and sends no EN_CHANGE, as the text is the same as
        // before.
        return;
    }
    if (upper_ && line_) {
        QString t = line_->text();
        QString u = t.toUpper();
        if (u != t) {
            QSignalBlocker b(line_);
            // setText moves the cursor to the end, so it is saved and put back; otherwise typing
            // in the middle of a word would jump away.
            int cursor = line_->cursorPosition();
            line_->setText(u);
            line_->setCursorPosition(cursor);
        }
    }
    // Stored before the notification, so that a handler which changes the text again starts from
    // the current value.
    last_ = GetWindowText();
    notify(EN_CHANGE);
}

// Replaces the text without checking the length limit. The blockers hold back Qt's signal, so
// EN_CHANGE goes out once, from the end of this method. It is sent even if the text is unchanged,
// so a handler for EN_CHANGE that sets the same edit must guard against calling itself again.
void CEdit::SetWindowText(const char* cp936)
{
    QString t = ui::fromCp936(cp936 ? cp936 : "");
    if (upper_) t = t.toUpper();
    if (line_) {
        QSignalBlocker b(line_);
        line_->setText(t);
    } else if (multi_) {
        QSignalBlocker b(multi_);
        // Line ends of the system are CR LF.
        multi_->setPlainText(t.replace(QLatin1String("\r\n"), QLatin1String("\n")));
    }
    last_ = GetWindowText();
    notify(EN_CHANGE);
}

// The multi-line widget separates lines with LF; they are returned as CR LF, the reverse of what
// SetWindowText does.
std::string CEdit::GetWindowText() const
{
    if (line_) return ui::toCp936(line_->text());
    if (multi_) return ui::toCp936(multi_->toPlainText().replace(QLatin1String("\n"), QLatin1String("\r\n")));
    return std::string();
}

// The limit is in bytes, and zero or less means none. Text already present is not cut; the limit
// is checked at the next user edit.
void CEdit::LimitText(int bytes) { limit_ = bytes; }

// Changes the background together with the flag, so that both stay in step as they were in create.
void CEdit::SetReadOnly(BOOL readOnly)
{
    if (line_) {
        line_->setReadOnly(readOnly);
        showReadOnly(line_, readOnly);
    }
    if (multi_) {
        multi_->setReadOnly(readOnly);
        showReadOnly(multi_, readOnly);
    }
}

// Selects from start up to but not including end, counted in characters, not bytes: (2, 5) selects
// three. (0, -1) selects everything and a negative start removes the selection. Multi-line edits
// ignore the call.
void CEdit::SetSel(int start, int end)
{
    if (!line_) return;
    if (start == 0 && end == -1) line_->selectAll();
    else if (start < 0) line_->deselect();
    else line_->setSelection(start, end - start);
}

void CEdit::ReplaceSel(const char* cp936)
{
    if (line_) {
        line_->insert(ui::fromCp936(cp936 ? cp936 : ""));
        userEdited();
    }
}

void CEdit::userType(const std::string& cp936)
{
    QString t = ui::fromCp936(cp936);
    if (line_) {
        // Typing goes on at the end of the text; insert() reports each change as an edit.
        line_->deselect();
        line_->end(false);
        // One character at a time, so that limit and upper case are applied to each as in real
        // typing: with limit 3, "abcd" leaves "abc" and beeps once.
        for (QChar c : t) line_->insert(QString(c));
    } else if (multi_) {
        multi_->insertPlainText(t);
        userEdited();
    }
}

// Buttons -------------------------------------------------------------------

void CButton::create(QWidget* parent, const DlgItem& item)
{
    nativeInput_ = true;
    QString text = QString::fromStdString(item.text);
    switch (kind_) {
    case CtlKind::CheckBox: button_ = new QCheckBox(text, parent); break;
    case CtlKind::Radio: {
        auto* r = new QRadioButton(text, parent);
        // Groups are kept by the dialog: siblings are not exclusive by themselves.
        r->setAutoExclusive(false);
        button_ = r;
        break;
    }
    case CtlKind::OwnerDrawButton: button_ = new OwnerDrawButton(text, parent); break;
    default: {
        auto* b = new QPushButton(text, parent);
        // In a QDialog push buttons are auto-default, so a focused one would take over Enter from
        // the button marked as default.
        b->setAutoDefault(false);
        if (kind_ == CtlKind::DefButton) b->setDefault(true);
        button_ = b;
        break;
    }
    }
    // clicked is sent for the mouse, the keyboard and click(), but not for setChecked, so SetCheck
    // does not come through here.
    QObject::connect(button_, &QAbstractButton::clicked, guard(), [this]() { clicked(); });
    Attach(button_, false);
}

void CButton::clicked()
{
    // Without auto-exclusivity, Qt unchecks a checked radio button when it is clicked again, so
    // the check is put back before the others in its group are cleared.
    if (kind_ == CtlKind::Radio) {
        // A click on a radio always leaves it checked and its group mates unchecked.
        QSignalBlocker b(button_);
        button_->setChecked(true);
        if (CWnd* parent = GetParent())
            for (QAbstractButton* other : parent->widget()->findChildren<QAbstractButton*>()) {
                auto* o = dynamic_cast<CButton*>(CWnd::FromWidget(other));
                // SetCheck blocks signals, so the other buttons change without notifications of
                // their own.
                if (o && o != this && o->kind() == CtlKind::Radio && o->group == group) o->SetCheck(0);
            }
    }
    // Sent after the group has been settled, so the parent's handler reads the final checks.
    notify(BN_CLICKED);
}

// Acts as a user's click, with the check change and BN_CLICKED; a disabled button ignores it.
void CButton::click()
{
    if (button_ && button_->isEnabled()) button_->click();
}

void CButton::SetWindowText(const char* cp936)
{
    if (button_) button_->setText(ui::fromCp936(cp936 ? cp936 : ""));
}

std::string CButton::GetWindowText() const { return button_ ? ui::toCp936(button_->text()) : std::string(); }

int CButton::GetCheck() const { return button_ && button_->isChecked() ? 1 : 0; }

// Any non-zero value checks the button. Plain push buttons are not checkable and ignore the call,
// and the parent is not told.
void CButton::SetCheck(int check)
{
    if (!button_ || !button_->isCheckable()) return;
    QSignalBlocker b(button_);
    button_->setChecked(check != 0);
}

// Answers the button messages that carry state and passes the rest on to the base class.
LRESULT CButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == BM_GETCHECK) return GetCheck();
    if (message == BM_SETCHECK) {
        SetCheck(static_cast<int>(wParam));
        return 0;
    }
    if (message == BM_SETSTYLE) {
        // The window-style bits that come with it: a disabled style disables the button.
        if (button_ && (wParam & WS_DISABLED)) button_->setEnabled(false);
        if (lParam && button_) button_->update();
        return 0;
    }
    return CControl::WindowProc(message, wParam, lParam);
}

// Combo box -----------------------------------------------------------------

void CComboBox::create(QWidget* parent, const DlgItem& item)
{
    nativeInput_ = true;
    combo_ = new QComboBox(parent);
    // CtlKind::ComboBox gets an edit field, while the drop-down list allows only a choice from its
    // items.
    combo_->setEditable(kind_ == CtlKind::ComboBox);
    // Without this, pressing Enter in the edit field would add the typed text to the list.
    combo_->setInsertPolicy(QComboBox::NoInsert);
    // activated is sent for a user's choice, even of the item already selected, and not for
    // setCurrentIndex; this is why SetCurSel causes no CBN_SELCHANGE.
    QObject::connect(combo_, qOverload<int>(&QComboBox::activated), guard(), [this](int) { notify(CBN_SELCHANGE); });
    if (combo_->lineEdit())
        QObject::connect(combo_->lineEdit(), &QLineEdit::textEdited, guard(), [this]() { notify(CBN_EDITCHANGE); });
    Attach(combo_, false);
    (void)item;
}

int CComboBox::AddString(const char* s)
{
    combo_->addItem(ui::fromCp936(s ? s : ""));
    return combo_->count() - 1;
}

int CComboBox::AddString(const ui::Utf8& text)
{
    combo_->addItem(ui::fromUtf8(text.text));
    return combo_->count() - 1;
}

// An index outside the list appends, and the result is the position really used.
int CComboBox::InsertString(int index, const char* s)
{
    if (index < 0 || index > combo_->count()) index = combo_->count();
    QSignalBlocker b(combo_);
    combo_->insertItem(index, ui::fromCp936(s ? s : ""));
    return index;
}

// Returns the number of items left, or -1 for an index outside the list.
int CComboBox::DeleteString(int index)
{
    if (index < 0 || index >= combo_->count()) return -1;
    QSignalBlocker b(combo_);
    combo_->removeItem(index);
    return combo_->count();
}

void CComboBox::ResetContent()
{
    QSignalBlocker b(combo_);
    combo_->clear();
    // Clearing the items does not have to clear what stands in the edit field, so it is emptied
    // separately.
    if (combo_->isEditable()) combo_->setEditText(QString());
}

int CComboBox::GetCount() const { return combo_->count(); }
int CComboBox::GetCurSel() const { return combo_->currentIndex(); }

// An index outside the list, such as -1, removes the selection and returns -1.
int CComboBox::SetCurSel(int index)
{
    QSignalBlocker b(combo_);
    if (index < 0 || index >= combo_->count()) {
        combo_->setCurrentIndex(-1);
        return -1;
    }
    combo_->setCurrentIndex(index);
    return index;
}

std::string CComboBox::GetLBText(int index) const
{
    return index >= 0 && index < combo_->count() ? ui::toCp936(combo_->itemText(index)) : std::string();
}

int CComboBox::FindStringExact(int start, const char* s) const
{
    QString t = ui::fromCp936(s ? s : "");
    int n = combo_->count();
    for (int k = 1; k <= n; ++k) {
        // The search starts behind start and wraps round, looking at start itself last: with three
        // items and start 1 the order is 2, 0, 1. A negative start searches from the top. An empty
        // list never enters the loop, so there is no division by zero.
        int i = (start + k) % n;
        if (start < 0) i = k - 1;
        if (combo_->itemText(i).compare(t, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}

void CComboBox::SetItemData(int index, DWORD data) { combo_->setItemData(index, data); }
DWORD CComboBox::GetItemData(int index) const { return combo_->itemData(index).toUInt(); }

// Has an effect only with an edit field; a drop-down list changes its text through its selection.
void CComboBox::SetWindowText(const char* s)
{
    if (combo_->isEditable()) {
        QSignalBlocker b(combo_);
        combo_->setEditText(ui::fromCp936(s ? s : ""));
    }
}

std::string CComboBox::GetWindowText() const { return ui::toCp936(combo_->currentText()); }

void CComboBox::userSelect(int index)
{
    // SetCurSel is silent, so the emitted activated signal brings the one CBN_SELCHANGE, with the
    // new selection already in place.
    SetCurSel(index);
    emit combo_->activated(index);
}

// List box ------------------------------------------------------------------

void CListBox::create(QWidget* parent, const DlgItem& item)
{
    nativeInput_ = true;
    list_ = new QListWidget(parent);
    list_->setSelectionMode((item.style & LBS_MULTIPLESEL) ? QAbstractItemView::MultiSelection
                                                           : QAbstractItemView::SingleSelection);
    if (item.style & LBS_SORT) list_->setSortingEnabled(true);
    QObject::connect(list_, &QListWidget::itemSelectionChanged, guard(), [this]() {
        // itemSelectionChanged is also sent when the program changes the list, so the methods
        // below raise quiet_ around their changes to keep the parent from being told.
        if (!quiet_) notify(LBN_SELCHANGE);
    });
    QObject::connect(list_, &QListWidget::itemDoubleClicked, guard(), [this](QListWidgetItem*) { notify(LBN_DBLCLK); });
    Attach(list_, false);
}

int CListBox::AddString(const char* s)
{
    quiet_ = true;
    list_->addItem(ui::fromCp936(s ? s : ""));
    quiet_ = false;
    return list_->count() - 1;
}

int CListBox::InsertString(int index, const char* s)
{
    if (index < 0 || index > list_->count()) index = list_->count();
    quiet_ = true;
    list_->insertItem(index, ui::fromCp936(s ? s : ""));
    quiet_ = false;
    return index;
}

int CListBox::DeleteString(int index)
{
    if (index < 0 || index >= list_->count()) return -1;
    quiet_ = true;
    // takeItem hands the item over to the caller, which must delete it.
    delete list_->takeItem(index);
    quiet_ = false;
    return list_->count();
}

void CListBox::ResetContent()
{
    quiet_ = true;
    list_->clear();
    quiet_ = false;
}

int CListBox::GetCount() const { return list_->count(); }

int CListBox::GetCurSel() const
{
    auto sel = list_->selectedItems();
    return sel.isEmpty() ? -1 : list_->row(sel.first());
}

// Selects one item after clearing the others, without notifying. An index outside the list leaves
// nothing selected.
int CListBox::SetCurSel(int index)
{
    quiet_ = true;
    list_->clearSelection();
    if (index >= 0 && index < list_->count()) {
        list_->setCurrentRow(index);
        list_->item(index)->setSelected(true);
    }
    quiet_ = false;
    return index < list_->count() ? index : -1;
}

int CListBox::GetSel(int index) const
{
    return index >= 0 && index < list_->count() && list_->item(index)->isSelected() ? 1 : 0;
}

// Index -1 applies select to all items; other items keep their state when a single one is changed.
int CListBox::SetSel(int index, BOOL select)
{
    quiet_ = true;
    if (index == -1)
        for (int i = 0; i < list_->count(); ++i) list_->item(i)->setSelected(select);
    else if (index < list_->count()) list_->item(index)->setSelected(select);
    quiet_ = false;
    return 0;
}

int CListBox::GetSelCount() const { return static_cast<int>(list_->selectedItems().size()); }

std::string CListBox::GetText(int index) const
{
    return index >= 0 && index < list_->count() ? ui::toCp936(list_->item(index)->text()) : std::string();
}

int CListBox::GetTopIndex() const
{
    // Probes a point just inside the top left corner to find the first visible row; an empty list
    // gives 0.
    QListWidgetItem* top = list_->itemAt(2, 2);
    return top ? list_->row(top) : 0;
}

int CListBox::SetTopIndex(int index)
{
    if (index < 0 || index >= list_->count()) return -1;
    list_->scrollToItem(list_->item(index), QAbstractItemView::PositionAtTop);
    return 0;
}

void CListBox::SetItemData(int index, DWORD data)
{
    if (index >= 0 && index < list_->count()) list_->item(index)->setData(Qt::UserRole, data);
}

DWORD CListBox::GetItemData(int index) const
{
    return index >= 0 && index < list_->count() ? list_->item(index)->data(Qt::UserRole).toUInt() : 0;
}

void CListBox::userSelect(int index)
{
    if (index < 0 || index >= list_->count()) return;
    // Clearing and selecting could each raise a signal. Both are kept quiet, and one LBN_SELCHANGE
    // follows, even if the item was selected before.
    quiet_ = true;
    list_->clearSelection();
    list_->setCurrentRow(index);
    list_->item(index)->setSelected(true);
    quiet_ = false;
    notify(LBN_SELCHANGE);
}

void CListBox::userDoubleClick(int index)
{
    userSelect(index);
    // The index is checked again because userSelect runs the parent's handler, which may have
    // shortened the list.
    if (index >= 0 && index < list_->count()) emit list_->itemDoubleClicked(list_->item(index));
}

// List control (report view) -------------------------------------------------

void CListCtrl::create(QWidget* parent, const DlgItem&)
{
    nativeInput_ = true;
    tree_ = new QTreeWidget(parent);
    tree_->setRootIsDecorated(false);
    // Starts without columns; InsertColumn adds them, and SetItemText refuses a column that does
    // not exist yet.
    tree_->setColumnCount(0);
    tree_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    tree_->setUniformRowHeights(true);
    QObject::connect(tree_, &QTreeWidget::itemSelectionChanged, guard(), [this]() {
        if (!quiet_) notify(LVN_ITEMCHANGED);
    });
    QObject::connect(tree_, &QTreeWidget::itemClicked, guard(), [this](QTreeWidgetItem*, int) { notify(NM_CLICK); });
    QObject::connect(tree_, &QTreeWidget::itemDoubleClicked, guard(),
                     [this](QTreeWidgetItem*, int) { notify(NM_DBLCLK); });
    Attach(tree_, false);
}

int CListCtrl::InsertColumn(int col, const char* heading, int format, int width)
{
    // Converts the heading from code page 936 to UTF-8 and leaves the work to the other overload.
    return InsertColumn(col, ui::Utf8(ui::fromCp936(heading ? heading : "").toStdString()), format, width);
}

int CListCtrl::InsertColumn(int col, const ui::Utf8& heading, int format, int width)
{
    int n = tree_->columnCount();
    if (col < 0 || col > n) col = n;
    QStringList labels;
    // The headings are read out, the new one is put in its place and all are set again: inserting
    // X at 1 into A, B gives A, X, B. An index outside the range appends.
    for (int i = 0; i < n; ++i) labels << tree_->headerItem()->text(i);
    labels.insert(col, QString::fromStdString(heading.text));
    tree_->setColumnCount(n + 1);
    tree_->setHeaderLabels(labels);
    tree_->setColumnWidth(col, width);
    Qt::Alignment a = format == LVCFMT_RIGHT    ? Qt::AlignRight
                      : format == LVCFMT_CENTER ? Qt::AlignHCenter
                                                : Qt::AlignLeft;
    tree_->headerItem()->setTextAlignment(col, a | Qt::AlignVCenter);
    return col;
}

int CListCtrl::GetColumnCount() const { return tree_->columnCount(); }

int CListCtrl::InsertItem(int index, const char* s)
{
    int n = tree_->topLevelItemCount();
    if (index < 0 || index > n) index = n;
    auto* item = new QTreeWidgetItem();
    // The text is filled in before the item joins the tree. The tree owns it from then on.
    item->setText(0, ui::fromCp936(s ? s : ""));
    quiet_ = true;
    tree_->insertTopLevelItem(index, item);
    quiet_ = false;
    return index;
}

BOOL CListCtrl::SetItemText(int index, int sub, const char* s)
{
    QTreeWidgetItem* item = tree_->topLevelItem(index);
    if (!item || sub < 0 || sub >= tree_->columnCount()) return FALSE;
    item->setText(sub, ui::fromCp936(s ? s : ""));
    return TRUE;
}

// A row that does not exist gives an empty string.
std::string CListCtrl::GetItemText(int index, int sub) const
{
    QTreeWidgetItem* item = tree_->topLevelItem(index);
    return item ? ui::toCp936(item->text(sub)) : std::string();
}

BOOL CListCtrl::DeleteItem(int index)
{
    // Removing the selected row moves the selection, which would otherwise send LVN_ITEMCHANGED.
    // For a row that does not exist, takeTopLevelItem gives null and the result is FALSE.
    quiet_ = true;
    QTreeWidgetItem* item = tree_->takeTopLevelItem(index);
    quiet_ = false;
    delete item;
    return item != nullptr;
}

BOOL CListCtrl::DeleteAllItems()
{
    quiet_ = true;
    tree_->clear();
    quiet_ = false;
    return TRUE;
}

int CListCtrl::GetItemCount() const { return tree_->topLevelItemCount(); }

// Looks for the next row after start, so -1 begins with the first. With LVNI_SELECTED, rows that
// are not selected are skipped; passing each result back in visits all selected rows until -1
// comes.
int CListCtrl::GetNextItem(int start, UINT flags) const
{
    for (int i = start + 1; i < tree_->topLevelItemCount(); ++i)
        if (!(flags & LVNI_SELECTED) || tree_->topLevelItem(i)->isSelected()) return i;
    return -1;
}

BOOL CListCtrl::SetItemState(int index, UINT state, UINT mask)
{
    QTreeWidgetItem* item = tree_->topLevelItem(index);
    if (!item) return FALSE;
    // mask says which state bits to change. Selection is the one handled; other bits are ignored
    // and the call still returns TRUE for an existing row.
    if (mask & LVIS_SELECTED) {
        quiet_ = true;
        if (state & LVIS_SELECTED) tree_->setCurrentItem(item);
        item->setSelected(state & LVIS_SELECTED);
        quiet_ = false;
    }
    return TRUE;
}

BOOL CListCtrl::EnsureVisible(int index, BOOL)
{
    QTreeWidgetItem* item = tree_->topLevelItem(index);
    if (item) tree_->scrollToItem(item);
    return item != nullptr;
}

void CListCtrl::SetItemData(int index, DWORD data)
{
    if (QTreeWidgetItem* item = tree_->topLevelItem(index)) item->setData(0, Qt::UserRole, data);
}

DWORD CListCtrl::GetItemData(int index) const
{
    QTreeWidgetItem* item = tree_->topLevelItem(index);
    return item ? item->data(0, Qt::UserRole).toUInt() : 0;
}

void CListCtrl::userClick(int index)
{
    QTreeWidgetItem* item = tree_->topLevelItem(index);
    if (!item) return;
    // Making the row current also selects it, so LVN_ITEMCHANGED goes out first if the selection
    // changes, followed by NM_CLICK from the emitted signal.
    tree_->setCurrentItem(item);
    emit tree_->itemClicked(item, 0);
}

void CListCtrl::userDoubleClick(int index)
{
    QTreeWidgetItem* item = tree_->topLevelItem(index);
    if (!item) return;
    tree_->setCurrentItem(item);
    emit tree_->itemDoubleClicked(item, 0);
}

// Spin ----------------------------------------------------------------------

void CSpinButtonCtrl::create(QWidget* parent, const DlgItem&)
{
    nativeInput_ = true;
    // Qt has no separate spin control, so two arrow buttons share a plain widget. Their object
    // names allow finding them from outside.
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* up = new QToolButton(box);
    up->setArrowType(Qt::UpArrow);
    auto* down = new QToolButton(box);
    down->setArrowType(Qt::DownArrow);
    up->setObjectName("up");
    down->setObjectName("down");
    layout->addWidget(up);
    layout->addWidget(down);
    QObject::connect(up, &QToolButton::clicked, guard(), [this]() { step(+1); });
    QObject::connect(down, &QToolButton::clicked, guard(), [this]() { step(-1); });
    Attach(box, false);
}

// The range may run downwards, with lower above upper, so the bounds are sorted for comparing.
// SetPos is called only if the position now lies outside, so the buddy's text is otherwise left
// alone.
void CSpinButtonCtrl::SetRange(int lower, int upper)
{
    lower_ = lower;
    upper_ = upper;
    int lo = std::min(lower_, upper_), hi = std::max(lower_, upper_);
    if (pos_ < lo || pos_ > hi) SetPos(pos_);
}

// Keeps the position within the range, writes it to the buddy if there is one, and returns the
// previous position. With range 0 to 10, SetPos(12) stores 10.
int CSpinButtonCtrl::SetPos(int pos)
{
    int old = pos_;
    int lo = std::min(lower_, upper_), hi = std::max(lower_, upper_);
    pos_ = pos < lo ? lo : pos > hi ? hi : pos;
    if (buddy_) buddy_->SetWindowText(std::to_string(pos_).c_str());
    return old;
}

void CSpinButtonCtrl::step(int delta)
{
    // The up arrow counts towards the upper bound, whichever way the range runs.
    delta_ = upper_ >= lower_ ? delta : -delta;
    // The parent is told before the move: during its handler pos_ is still the old value and
    // delta_ the coming step. In a range from 10 to 0, the up arrow at 5 gives delta_ -1 and then
    // position 4.
    notify(UDN_DELTAPOS);
    SetPos(pos_ + delta_);
}

// Progress ------------------------------------------------------------------

void CProgressCtrl::create(QWidget* parent, const DlgItem&)
{
    nativeInput_ = true;
    bar_ = new QProgressBar(parent);
    bar_->setRange(0, 100);
    bar_->setValue(0);
    bar_->setTextVisible(false);
    Attach(bar_, false);
}

void CProgressCtrl::SetRange(int lower, int upper) { bar_->setRange(lower, upper); }

int CProgressCtrl::SetPos(int pos)
{
    int old = bar_->value();
    // QProgressBar ignores a value outside its range, so the value is clamped to make the bar stop
    // at the end instead of staying where it was.
    bar_->setValue(std::clamp(pos, bar_->minimum(), bar_->maximum()));
    return old;
}

int CProgressCtrl::GetPos() const { return bar_->value(); }

int CProgressCtrl::SetStep(int step)
{
    int old = step_;
    step_ = step;
    return old;
}

// Moves the bar by step_ and returns the value before the move.
int CProgressCtrl::StepIt()
{
    int old = bar_->value();
    int next = old + step_;
    // Past the end the bar starts again, as the platform's does.
    if (next > bar_->maximum()) next = bar_->minimum() + (next - bar_->maximum());
    bar_->setValue(next);
    return old;
}

// Date and time picker --------------------------------------------------------

void CDateTimeCtrl::create(QWidget* parent, const DlgItem& item)
{
    nativeInput_ = true;
    edit_ = new QDateTimeEdit(parent);
    // All bits of DTS_TIMEFORMAT must be set; a style that shares only some of them still shows a
    // date.
    bool time = (item.style & DTS_TIMEFORMAT) == DTS_TIMEFORMAT;
    edit_->setDisplayFormat(time ? "HH:mm:ss" : "dd/MM/yyyy");
    // A fixed starting value, set before the signal is connected, so creating the control notifies
    // nobody.
    edit_->setDateTime(QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
    QObject::connect(edit_, &QDateTimeEdit::dateTimeChanged, guard(), [this]() {
        if (!quiet_) notify(DTN_DATETIMECHANGE);
    });
    Attach(edit_, false);
}

// Sets date and time without notifying the parent. Both parts must be valid: 30 February, for
// example, returns FALSE and leaves the control as it was.
BOOL CDateTimeCtrl::SetTime(const SYSTEMTIME& t)
{
    QDate d(t.wYear, t.wMonth, t.wDay);
    QTime tm(t.wHour, t.wMinute, t.wSecond);
    if (!d.isValid() || !tm.isValid()) return FALSE;
    quiet_ = true;
    edit_->setDateTime(QDateTime(d, tm));
    quiet_ = false;
    return TRUE;
}

DWORD CDateTimeCtrl::GetTime(SYSTEMTIME& t) const
{
    QDateTime dt = edit_->dateTime();
    t.wYear = static_cast<WORD>(dt.date().year());
    t.wMonth = static_cast<WORD>(dt.date().month());
    t.wDay = static_cast<WORD>(dt.date().day());
    // Qt numbers the days from Monday as 1 to Sunday as 7, while SYSTEMTIME has Sunday as 0; the
    // remainder turns 7 into 0 and keeps the others.
    t.wDayOfWeek = static_cast<WORD>(dt.date().dayOfWeek() % 7);
    t.wHour = static_cast<WORD>(dt.time().hour());
    t.wMinute = static_cast<WORD>(dt.time().minute());
    t.wSecond = static_cast<WORD>(dt.time().second());
    t.wMilliseconds = 0;
    return 0;  // a valid time
}

void CDateTimeCtrl::userSetTime(const SYSTEMTIME& t)
{
    QDate d(t.wYear, t.wMonth, t.wDay);
    QTime tm(t.wHour, t.wMinute, t.wSecond);
    // quiet_ stays off here, so a changed value reaches the parent as DTN_DATETIMECHANGE. An
    // invalid time is ignored, and setting the same value again sends nothing.
    if (d.isValid() && tm.isValid()) edit_->setDateTime(QDateTime(d, tm));
}
