/*
 * Edits one constant word at a time in a choice of notations. The frame holds the word as a number
 * from 0 to 65535, and the value field is a text made from it by CConstantNotation. An edit
 * travels from the field through readValue into the frame; a load or a change of notation travels
 * the other way and rewrites the field. notation_ says how the field's text is to be read, so it
 * must change before the text does.
 */
#include "workbench/config/CConstantsDlg.h"

#include "common/vqCodePage.h"
#include "model/program/vqPLCObjectList.h"
#include "model/program/vqReference.h"

namespace {

constexpr long msgNotationMismatch = 1776;

const DlgTemplate constantTemplate = {
    IDD_CONFIG_CONSTANT,
    "CONSTANTES",
    WS_POPUP | WS_CAPTION,
    256,
    88,
    {
        {-1, CtlKind::Static, "Cons&tante:", 8, 9, 50, 10},
        {IDC_CONSTANT_INSTANCE, CtlKind::Edit, "", 60, 7, 30, 12, ES_NUMBER},
        {-1, CtlKind::Static, "Symbole:", 100, 9, 34, 10},
        {IDC_CONSTANT_SYMBOL, CtlKind::Edit, "", 136, 7, 112, 12, ES_READONLY},
        {-1, CtlKind::Static, "&Format valeur:", 8, 29, 58, 10},
        {IDC_CONSTANT_NOTATION, CtlKind::DropDownList, "", 68, 26, 80, 13},
        {-1, CtlKind::Static, "Va&leur:", 8, 47, 58, 10},
        {IDC_CONSTANT_VALUE, CtlKind::Edit, "", 68, 45, 120, 12},
        {IDC_CONSTANT_PREVIOUS, CtlKind::Button, "&Précédent", 8, 68, 56, 14},
        {IDC_CONSTANT_NEXT, CtlKind::Button, "S&uivant", 68, 68, 56, 14},
        {IDOK, CtlKind::DefButton, "&OK", 136, 68, 54, 14},
        {IDCANCEL, CtlKind::Button, "&Annuler", 194, 68, 54, 14},
    },
};

// Defined after the template because objects of one file are initialised in the order of their
// definition.
const ui::DialogTemplateRegistration registration(constantTemplate);

// A constant is the word of the object itself; the list may give it sign-extended, so only
// its low 16 bits count.
class CConstantFrame : public CConfigDialogFrame {
public:
    // The range is unsigned: a typed -1 is held as 65535, which the decimal notation writes as -1
    // again.
    CConstantFrame() : CConfigDialogFrame("%KW", 63, {{"", 0, 65535}}) {}

    void loadValues() override
    {
        CConfigDialogFrame::loadValues();
        setValue(0, value(0) & 0xFFFF);
    }

protected:
    // The stored word is masked as in loadValues; otherwise a sign-extended -1 would not equal the
    // 65535 held here, and an untouched constant would count as changed.
    bool differs() override
    {
        vqReference ref;
        objects()->getReference(attributeName(0), ref, 2, 0);
        return static_cast<long>(ref.getValueAsUInt() & 0xFFFFu) != value(0);
    }
};

}  // namespace

// The frame class is local to this file, so this is how other code obtains one without opening a
// window.
std::unique_ptr<CConfigDialogFrame> CConstantsDlg::makeFrame() { return std::make_unique<CConstantFrame>(); }

CConstantsDlg::CConstantsDlg()
    : CConfigDialog(constantTemplate, makeFrame(),
                    {IDC_CONSTANT_INSTANCE, IDC_CONSTANT_SYMBOL, IDC_CONSTANT_PREVIOUS, IDC_CONSTANT_NEXT})
{
    // The value field has its own handlers because the meaning of its text depends on the notation
    // on show.
    OnNotify(IDC_CONSTANT_VALUE, EN_CHANGE, [this] { valueEdited(); });
    OnNotify(IDC_CONSTANT_NOTATION, CBN_SELCHANGE, [this] { notationChosen(); });
}

// notationChosen casts the list index to a Notation, so the items must be added in the order of
// that enum.
BOOL CConstantsDlg::OnInitDialog()
{
    // The list is filled before the base loads the first constant into it.
    if (CComboBox* list = combo(IDC_CONSTANT_NOTATION))
        for (const char* item : {"Décimal", "Hexadécimal", "Binaire", "ASCII"})
            list->AddString(vqCodePage::fromUtf8(item).c_str());
    return CConfigDialog::OnInitDialog();
}

void CConstantsDlg::showValues()
{
    CConfigDialog::showValues();
    // Each load shows the constant in decimal.
    notation_ = CConstantNotation::Decimal;
    if (CComboBox* list = combo(IDC_CONSTANT_NOTATION)) list->SetCurSel(0);
    // The list, notation_ and the text are set together here, so they agree after a load whatever
    // notation was on show before.
    setFieldText(IDC_CONSTANT_VALUE, CConstantNotation::write(static_cast<uint16_t>(frame().value(0)), notation_));
}

bool CConstantsDlg::readValue(vqStatus& refusal)
{
    CEdit* field = edit(IDC_CONSTANT_VALUE);
    // Without the field the read fails and no message is logged.
    if (!field) return false;
    uint16_t v = 0;
    if (!CConstantNotation::read(field->GetWindowText(), notation_, v)) {
        refusal.log(msgNotationMismatch);
        GotoDlgCtrl(field);
        return false;
    }
    // Reached only by a text that reads, so after a refusal the frame still holds the last word
    // that did.
    frame().choose(0, v);
    return true;
}

void CConstantsDlg::valueEdited()
{
    // Text put in by the program while the dialog fills its fields is not an edit.
    if (filling()) return;
    vqStatus refusal;
    if (!readValue(refusal)) refusal.show(vqStatus::last);
}

bool CConstantsDlg::readFields()
{
    vqStatus refusal;
    if (readValue(refusal)) return true;
    refusal.show(vqStatus::last);
    return false;
}

void CConstantsDlg::notationChosen()
{
    CComboBox* list = combo(IDC_CONSTANT_NOTATION);
    // A negative index means that no item is selected, and the notation on show stays.
    if (!list || list->GetCurSel() < 0) return;
    notation_ = static_cast<CConstantNotation::Notation>(list->GetCurSel());
    // The text is rebuilt from the frame's word, not from what stands in the field: 65 becomes
    // 0041, 1000001 or A, and a text that did not read is replaced.
    setFieldText(IDC_CONSTANT_VALUE, CConstantNotation::write(static_cast<uint16_t>(frame().value(0)), notation_));
    vqStatus refusal;
    if (!readValue(refusal)) refusal.show(vqStatus::last);
    if (CWnd* field = GetDlgItem(IDC_CONSTANT_VALUE)) GotoDlgCtrl(field);
}

bool CConstantsDlg::open(const CConfigDialogRequest& request)
{
    CConstantsDlg dialog;
    return dialog.run(request);
}
