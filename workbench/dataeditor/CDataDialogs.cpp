// The program model before any header that brings in Qt, whose "slots" macro it would meet.
#include "model/program/vqApplication.h"
#include "model/program/vqPLCObjectList.h"
#include "model/program/vqReference.h"

#include "workbench/dataeditor/CDataDialogs.h"

#include "common/vqCodePage.h"
#include "platform/ui/Controls.h"
#include "workbench/dataeditor/CDataPage.h"
#include "workbench/dataeditor/DataEditorIds.h"

namespace {

constexpr long kNotDataObject = 1757;
constexpr long kBadValue = 1776;
constexpr long kAsciiOnlyWords = 1784;
constexpr long kNotAvailable = 3015;
// Compared with getObjectType. Objects of this type are refused by the write-value dialog.
constexpr int kConstantWord = 23;
// Compared with getAttrType. Attributes of this type take values below 256 while %PLS.TB reads 5.
constexpr int kTimeBaseLimited = 46;
constexpr size_t kMaxNameText = 32;

// The position in this list is also the format code: the combo's selected index is stored directly
// as the display format and compared with dataformat::Ascii. Reordering the names would change the
// meaning of every stored format.
const char* const kFormatNames[] = {"Décimal", "Hexadécimal", "Binaire", "ASCII"};

const DlgTemplate editTemplate = {
    IDD_DATA_EDIT,
    "Edition des données",
    WS_POPUP | WS_CAPTION | WS_SYSMENU,
    230,
    132,
    {
        {-1, CtlKind::Static, "Tapez le repère ou le symbole à &Insérer. Puis tapez Entrée:", 8, 8, 214, 10},
        {IDC_DATA_NAME, CtlKind::Edit, "", 8, 20, 150, 12, ES_AUTOHSCROLL},
        {-1, CtlKind::Static, "&Format d'affichage:", 8, 40, 90, 10},
        {IDC_DATA_FORMAT, CtlKind::DropDownList, "", 8, 52, 90, 14},
        {-1, CtlKind::Static, "Valeur &retenue:", 110, 40, 90, 10},
        {IDC_DATA_VALUE, CtlKind::Edit, "", 110, 52, 112, 12, ES_AUTOHSCROLL},
        {-1, CtlKind::Static, "Repère:", 8, 74, 40, 10},
        {IDC_DATA_RESOLVED, CtlKind::Edit, "", 50, 72, 108, 12, ES_READONLY},
        {-1, CtlKind::Static, "Symbole:", 8, 90, 40, 10},
        {IDC_DATA_SYMBOL, CtlKind::Edit, "", 50, 88, 108, 12, ES_READONLY},
        {IDC_DATA_FORMAT_NAME, CtlKind::Edit, "", 162, 72, 60, 12, ES_READONLY},
        {IDOK, CtlKind::DefButton, "&OK", 112, 110, 50, 14},
        {IDCANCEL, CtlKind::Button, "&Annuler", 172, 110, 50, 14},
    },
};

const DlgTemplate writeTemplate = {
    IDD_WRITE_VALUE,
    "Ecrire valeur données",
    WS_POPUP | WS_CAPTION | WS_SYSMENU,
    230,
    118,
    {
        {-1, CtlKind::Static, "&Donnée:", 8, 8, 60, 10},
        {IDC_WRITE_OBJECT, CtlKind::Edit, "", 8, 20, 100, 12, ES_AUTOHSCROLL},
        {-1, CtlKind::Static, "Valeur courante:", 120, 8, 100, 10},
        {IDC_WRITE_CURRENT, CtlKind::Edit, "", 120, 20, 102, 12, ES_READONLY},
        {-1, CtlKind::Static, "&Ecrire valeur données:", 8, 38, 100, 10},
        {IDC_WRITE_VALUE, CtlKind::Edit, "", 8, 50, 100, 12, ES_AUTOHSCROLL},
        {IDC_WRITE_FORMAT, CtlKind::DropDownList, "", 120, 50, 102, 14},
        {-1, CtlKind::Static, "Pour sélectionner un autre objet, entrer le repère ou le symbole", 8, 70, 214, 10},
        {-1, CtlKind::Static, "dans le champ objet. Puis appuyer sur Entrée.", 8, 80, 214, 10},
        {IDOK, CtlKind::DefButton, "&OK", 112, 98, 50, 14},
        {IDCANCEL, CtlKind::Button, "&Annuler", 172, 98, 50, 14},
    },
};

// Objects at namespace scope are initialised in the order they are written, so the registrations
// have to stay below the templates they refer to.
const ui::DialogTemplateRegistration editRegistration(editTemplate);
const ui::DialogTemplateRegistration writeRegistration(writeTemplate);

// Empties the combo first, so that filling it twice cannot double the entries. The names are
// written here in UTF-8 and converted to the code page the controls use.
void fillFormats(CComboBox* combo)
{
    if (!combo) return;
    combo->ResetContent();
    for (const char* f : kFormatNames) combo->AddString(vqCodePage::fromUtf8(f).c_str());
}

// A control that does not exist reads as empty text, so callers need no null test of their own.
std::string itemText(const CDialog& d, int id)
{
    const CWnd* w = d.GetDlgItem(id);
    return w ? w->GetWindowText() : std::string();
}

void enable(CDialog& d, int id, bool on)
{
    if (CWnd* w = d.GetDlgItem(id)) w->EnableWindow(on ? TRUE : FALSE);
}

}  // namespace

// ---- Data edit dialog ----

CDataEditDlg::CDataEditDlg() : CDialog(editTemplate)
{
    // Typing in the name or value field and choosing a format all arrive as notifications. The
    // handlers change the work copies, and OnOK alone copies those back to the public fields.
    OnNotify(IDC_DATA_NAME, EN_CHANGE, [this] { nameChanged(); });
    OnNotify(IDC_DATA_FORMAT, CBN_SELCHANGE, [this] { formatChanged(); });
    OnNotify(IDC_DATA_VALUE, EN_CHANGE, [this] { valueChanged(); });
}

// Takes work copies of the public fields, so that Cancel leaves the caller's values untouched and
// accepted at 0. With a name already given the focus goes to the value, since the object is then
// usually known.
BOOL CDataEditDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    workName_ = name;
    workSymbol_ = symbol;
    workRetained_ = retainedValue;
    workHasRetained_ = hasRetainedValue;
    workFormat_ = displayFormat;
    workValueSize_ = valueSize;
    accepted = 0;
    // Filling the value field below is not an entry by the user, so the first change notification
    // of that field is swallowed by valueChanged.
    skipNextValueChange_ = true;
    lastName_.clear();
    objects_ = application ? application->GetObjList() : nullptr;
    fillFormats(combo(IDC_DATA_FORMAT));
    SetDlgItemText(IDC_DATA_NAME, workName_);
    SetDlgItemText(IDC_DATA_RESOLVED, workName_);
    SetDlgItemText(IDC_DATA_SYMBOL, workSymbol_);
    SetDlgItemText(IDC_DATA_VALUE, dataformat::valueText(workRetained_, workFormat_).c_str());
    showFormat(workFormat_);
    if (workName_.length() > 0) GotoDlgCtrl(GetDlgItem(IDC_DATA_VALUE));
    return TRUE;
}

// The mask keeps the index inside the four names: a format of 5 would be labelled with name 1. The
// combo gets the unmasked number.
void CDataEditDlg::showFormat(int format)
{
    if (CComboBox* c = combo(IDC_DATA_FORMAT)) c->SetCurSel(format);
    const std::string label = "(" + vqCodePage::fromUtf8(kFormatNames[format & 3]) + ")";
    SetDlgItemText(IDC_DATA_FORMAT_NAME, label.c_str());
}

// Tells typing from confirming by comparing with the last text seen. A notification with new text
// only records it; one with the same text again triggers the lookup. Typing "%MW1" therefore
// records each step, and a further notification on "%MW1" resolves it.
void CDataEditDlg::nameChanged()
{
    const std::string text = itemText(*this, IDC_DATA_NAME);
    // More than 32 characters are refused by putting the last accepted text back.
    if (text.size() > kMaxNameText) {
        SetDlgItemText(IDC_DATA_NAME, lastName_.c_str());
        return;
    }
    if (text != lastName_) {
        lastName_ = text;
        return;
    }
    if (vqStatus s = resolveName(); !s) s.show(1);
}

// Looks up the typed name and refreshes the symbol, the resolved name and the value size that the
// other checks depend on. An empty field, or no object list, counts as success and leaves the work
// copies as they were. A failed lookup also returns before they are touched.
vqStatus CDataEditDlg::resolveName()
{
    // Both fields are enabled again first, because an earlier name may have disabled them.
    enable(*this, IDC_DATA_VALUE, true);
    enable(*this, IDC_DATA_FORMAT, true);
    const std::string text = itemText(*this, IDC_DATA_NAME);
    if (text.empty() || !objects_) return vqStatus();
    vqReference ref;
    vqStatus s = objects_->getReference(vqString(text.c_str()), ref, 1, 1);
    if (!s) return s;
    if (ref.isBaseReference()) {
        // A whole object goes in component by component, each with retained value 0.
        enable(*this, IDC_DATA_VALUE, false);
        enable(*this, IDC_DATA_FORMAT, false);
    } else if (!ref.isAnimatable()) {
        // Logging a message turns the successful status into a failed one, which the caller then
        // shows.
        s.log(kNotDataObject);
        return s;
    } else if (ref.getSizeOfValue() == 0) {
        // An object whose value size is 0 can be shown in format 0 alone, so the combo is set back
        // and locked.
        if (CComboBox* c = combo(IDC_DATA_FORMAT)) c->SetCurSel(0);
        workFormat_ = 0;
        enable(*this, IDC_DATA_FORMAT, false);
        GotoDlgCtrl(GetDlgItem(IDC_DATA_VALUE));
    }
    workValueSize_ = ref.getSizeOfValue();
    ref.getSymbolic(workSymbol_);
    SetDlgItemText(IDC_DATA_SYMBOL, workSymbol_);
    ref.getResolved(workName_);
    SetDlgItemText(IDC_DATA_RESOLVED, workName_);
    return s;
}

// Parses the value text in the current work format, then checks it against the last resolved
// object. A refused value resets the retained value to 0 and puts the focus back on the field.
// Callers must have workName_ up to date, since the typed name is not read here.
vqStatus CDataEditDlg::checkValue()
{
    const std::string text = itemText(*this, IDC_DATA_VALUE);
    vqStatus s;
    uint32_t value = 0;
    // An empty field means 0 in the numeric formats. In ASCII the empty text goes through the
    // parser like any other.
    if (text.empty() && workFormat_ != dataformat::Ascii) {
        value = 0;
    } else if (!dataformat::parse(text, workFormat_, true, value)) {
        workRetained_ = 0;
        workHasRetained_ = true;
        s.log(kBadValue);
        GotoDlgCtrl(GetDlgItem(IDC_DATA_VALUE));
        return s;
    }
    workRetained_ = value;
    workHasRetained_ = true;
    if (objects_ && workName_.length() > 0)
        s = dataformat::checkForObject(*objects_, workName_, 0, text, workFormat_, value);
    if (!s) {
        workRetained_ = 0;
        GotoDlgCtrl(GetDlgItem(IDC_DATA_VALUE));
    }
    return s;
}

void CDataEditDlg::valueChanged()
{
    if (skipNextValueChange_) {
        skipNextValueChange_ = false;
        return;
    }
    if (vqStatus s = checkValue(); !s) s.show(1);
}

// Converts the entry from one format to another: the text is first parsed in the old format, and
// only then is workFormat_ changed and the number written out again. Switching first would read
// the old digits in the new base. Any refusal selects the old format again.
void CDataEditDlg::formatChanged()
{
    CComboBox* c = combo(IDC_DATA_FORMAT);
    if (!c) return;
    const int old = workFormat_;
    if (vqStatus s = checkValue(); !s) {
        c->SetCurSel(old);
        s.show(1);
        return;
    }
    const int chosen = c->GetCurSel();
    // ASCII is accepted for value sizes 2 and 3. With size 1, for example, the combo jumps back
    // and message 1784 appears.
    if (chosen == dataformat::Ascii && workValueSize_ != 2 && workValueSize_ != 3) {
        c->SetCurSel(old);
        vqStatus(kAsciiOnlyWords).show(1);
        return;
    }
    // GetCurSel gives a negative index when nothing is selected, and the old format is then kept.
    workFormat_ = chosen < 0 ? old : chosen;
    showFormat(workFormat_);
    SetDlgItemText(IDC_DATA_VALUE, dataformat::valueText(workRetained_, workFormat_).c_str());
}

// Resolves the name before checking the value, because checkValue tests against the name resolved
// here. The public fields are written after both have passed, so a refused OK leaves the caller's
// data and the dialog as they were.
void CDataEditDlg::OnOK()
{
    vqStatus s = resolveName();
    if (s) s = checkValue();
    if (!s) {
        s.show(1);
        return;
    }
    retainedValue = workRetained_;
    accepted = 1;
    hasRetainedValue = workHasRetained_;
    name = workName_;
    symbol = workSymbol_;
    displayFormat = workFormat_;
    EndDialog(IDOK);
}

// ---- Write-value dialog ----

CWriteValueDlg::CWriteValueDlg() : CDialog(writeTemplate)
{
    OnNotify(IDC_WRITE_OBJECT, EN_CHANGE, [this] { objectChanged(); });
    OnNotify(IDC_WRITE_FORMAT, CBN_SELCHANGE, [this] { formatChanged(); });
}

// Prepares the dialog for one object before DoModal. Any value entered in an earlier run is
// forgotten, so the caller can use the same dialog again after a refused write.
void CWriteValueDlg::setData(const char* n, const char*, int format, bool hasCurrent, uint32_t current, int size)
{
    name_ = n;
    symbol_ = "";
    format_ = format;
    hasCurrent_ = hasCurrent;
    current_ = current;
    valueSize_ = size;
    value_ = 0;
    entered_ = false;
}

void CWriteValueDlg::reset()
{
    name_ = "";
    symbol_ = "";
    format_ = 0;
    hasCurrent_ = false;
    current_ = 0;
    value_ = 0;
    entered_ = false;
    valueSize_ = 0;
}

void CWriteValueDlg::getData(vqString& nameOut, uint32_t& value, bool& entered, int& format, vqString& symbolOut,
                             int& valueSizeOut) const
{
    nameOut = name_;
    value = value_;
    entered = entered_;
    format = format_;
    symbolOut = symbol_;
    valueSizeOut = valueSize_;
}

BOOL CWriteValueDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    lastObject_.clear();
    fillFormats(combo(IDC_WRITE_FORMAT));
    SetDlgItemText(IDC_WRITE_OBJECT, name_);
    SetDlgItemText(IDC_WRITE_CURRENT, hasCurrent_ ? dataformat::valueText(current_, format_).c_str() : "");
    if (CComboBox* c = combo(IDC_WRITE_FORMAT)) c->SetCurSel(format_);
    return TRUE;
}

// Works like the name field of the edit dialog: new text is just remembered, and a notification
// with unchanged text reads the object and shows its current value. Text over 32 characters is
// replaced by the last accepted one.
void CWriteValueDlg::objectChanged()
{
    const std::string text = itemText(*this, IDC_WRITE_OBJECT);
    if (text.size() > kMaxNameText) {
        SetDlgItemText(IDC_WRITE_OBJECT, lastObject_.c_str());
        return;
    }
    if (text != lastObject_) {
        lastObject_ = text;
        return;
    }
    vqStatus s = readObject();
    if (!s) {
        s.show(1);
        return;
    }
    SetDlgItemText(IDC_WRITE_CURRENT, dataformat::valueText(current_, format_).c_str());
}

// Makes the typed text the current object, then fetches its live value and size. An empty field
// keeps the previous name. name_ changes before the lookup, so after a failure it holds the
// refused text while hasCurrent_ is false.
vqStatus CWriteValueDlg::readObject()
{
    const std::string text = itemText(*this, IDC_WRITE_OBJECT);
    if (!text.empty()) name_ = text.c_str();
    if (!objects) return vqStatus(kNotAvailable);
    vqReference ref;
    vqStatus s = objects->getReference(name_, ref, 1, 1);
    if (!s) {
        hasCurrent_ = false;
        current_ = 0;
        return s;
    }
    if (ref.getObjectType() == kConstantWord) {
        hasCurrent_ = false;
        s.log(kNotAvailable);
        return s;
    }
    // The first lookup is used to check that the object exists and can be written. The value and
    // its size come from this second one, made with 2 as its third argument.
    vqReference live;
    s = objects->getReference(name_, live, 2, 1);
    if (!s) {
        hasCurrent_ = false;
        current_ = 0;
        return s;
    }
    valueSize_ = live.getSizeOfValue();
    current_ = live.getValueAsUInt();
    hasCurrent_ = true;
    return s;
}

// An empty value is a success with nothing entered, so OK closes the dialog and the view then
// writes nothing. Otherwise the text is parsed in the current format and checked against name_,
// which readObject must have set.
vqStatus CWriteValueDlg::checkValue()
{
    const std::string text = itemText(*this, IDC_WRITE_VALUE);
    if (text.empty()) {
        entered_ = false;
        return vqStatus();
    }
    uint32_t value = 0;
    if (!dataformat::parse(text, format_, false, value)) {
        entered_ = false;
        return vqStatus(kBadValue);
    }
    value_ = value;
    entered_ = true;
    if (!objects) return vqStatus();
    vqReference ref;
    vqStatus s = objects->getReference(name_, ref, 1, 1);
    // A whole object skips the value checks that follow.
    if (!s || ref.isBaseReference()) return s;
    s = dataformat::checkForObject(*objects, name_, 1, text, format_, value);
    if (!s) return s;
    if (ref.getAttrType() == kTimeBaseLimited) {
        vqReference base;
        s = objects->getReference(vqString("%PLS.TB"), base, 2, 0);
        if (!s) return s;
        // With %PLS.TB at 5 the value must be below 256: 255 passes and 256 is refused.
        if (base.getValueAsUInt() == 5 && value >= 256) s.log(kBadValue);
    }
    return s;
}

// The order matters: the format decides how the value text is parsed, and readObject sets the name
// that checkValue tests against. A failure in either keeps the dialog open.
void CWriteValueDlg::OnOK()
{
    if (CComboBox* c = combo(IDC_WRITE_FORMAT); c && c->GetCurSel() >= 0) format_ = c->GetCurSel();
    vqStatus s = readObject();
    if (s) s = checkValue();
    if (!s) {
        s.show(1);
        return;
    }
    EndDialog(IDOK);
}

void CWriteValueDlg::formatChanged()
{
    CComboBox* c = combo(IDC_WRITE_FORMAT);
    if (!c) return;
    const int old = format_;
    // When the object text differs from the last one read, the new object is read first, which
    // also refreshes valueSize_ for the ASCII test below. With the same object, the entered value
    // is checked in the old format instead.
    if (itemText(*this, IDC_WRITE_OBJECT) != static_cast<const char*>(name_)) {
        vqStatus s = readObject();
        if (!s) {
            s.show(1);
            return;
        }
        SetDlgItemText(IDC_WRITE_CURRENT, dataformat::valueText(current_, format_).c_str());
    } else if (vqStatus s = checkValue(); !s) {
        s.show(1);
        c->SetCurSel(old);
        return;
    }
    const int chosen = c->GetCurSel();
    if (chosen == dataformat::Ascii && valueSize_ != 2 && valueSize_ != 3) {
        c->SetCurSel(old);
        vqStatus(kAsciiOnlyWords).show(1);
        return;
    }
    format_ = chosen < 0 ? old : chosen;
    // Both numbers are kept as integers, so the new format merely writes them out again. A field
    // without a number is left alone.
    if (hasCurrent_) SetDlgItemText(IDC_WRITE_CURRENT, dataformat::valueText(current_, format_).c_str());
    if (entered_) SetDlgItemText(IDC_WRITE_VALUE, dataformat::valueText(value_, format_).c_str());
}
