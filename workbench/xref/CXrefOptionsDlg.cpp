/*
 * Builds the cross-reference options dialog in code, fills its controls from the settings file
 * and, on OK, checks the range before copying the choices to the caller's record and back to the
 * file. The constructor ties clicks to handlers that keep the all-elements button, the element
 * boxes and the two range fields in step. setOptions has to give the record before the dialog
 * runs, because OnOK stores and saves the choices only when there is one. Element i has the same
 * place in kElementIds and in the record's flags, and sits one letter further on in the saved
 * string.
 */
#include "workbench/xref/CXrefOptionsDlg.h"

#include <cstdlib>
#include <string>

#include "common/vqUserProfile.h"
#include "workbench/xref/CXrefTable.h"

namespace {

// The largest number OK accepts, and the end it stores for a whole program. The table's tags add
// 1000 to a line or rung number in a part four characters wide, so 8999 becomes 9999, the last
// value that fits.
constexpr int kLastNumber = 8999;

DlgTemplate makeTemplate()
{
    DlgTemplate t;
    t.id = IDD_XREF_OPTIONS;
    t.caption = "Générer références croisées";
    t.cx = 330;
    t.cy = 206;
    auto add = [&t](int id, CtlKind kind, const char* text, int x, int y, int cx, int cy, DWORD style = 0) {
        t.items.push_back({id, kind, std::string(text), x, y, cx, cy, style});
    };
    add(1559, CtlKind::GroupBox, "&Référence par:", 7, 5, 104, 40);
    add(IDC_XREF_BY_RUNG, CtlKind::Radio, "Numéro réseau", 14, 16, 90, 10);
    add(IDC_XREF_BY_LINE, CtlKind::Radio, "Numéro ligne", 14, 29, 90, 10);
    add(1364, CtlKind::GroupBox, "&Plage:", 7, 50, 104, 62);
    add(IDC_XREF_ALL_LINES, CtlKind::Radio, "Tout", 14, 61, 40, 10);
    add(IDC_XREF_FROM, CtlKind::Radio, "Début", 14, 76, 40, 10);
    add(IDC_XREF_START, CtlKind::Edit, "", 58, 75, 46, 12, ES_RIGHT);
    add(-1, CtlKind::Static, "Fin", 26, 94, 28, 10);
    add(IDC_XREF_END, CtlKind::Edit, "", 58, 92, 46, 12, ES_RIGHT);
    add(-1, CtlKind::Static, "&Trier par:", 7, 120, 60, 10);
    add(IDC_XREF_SORT, CtlKind::DropDownList, "", 7, 131, 104, 12);
    add(1565, CtlKind::GroupBox, "E&léments:", 117, 5, 206, 174);
    const char* const names[24] = {"Compteur rapide",
                                   "%PLS/%PWM",
                                   "Temporisateurs",
                                   "Compteurs",
                                   "Programmateurs",
                                   "Registers",
                                   "Registres à décalage",
                                   "Pas à pas",
                                   "Bits système",
                                   "Bits mémoire",
                                   "Bits entrée",
                                   "Bits sortie",
                                   "Mots système",
                                   "Mots mémoire",
                                   "Mots entrée",
                                   "Mots sortie",
                                   "Mots constants",
                                   "Bloc message",
                                   "Grafcet",
                                   "Etiquettes",
                                   "Valeurs immédiates",
                                   "Sous-programmes",
                                   "Symboles non résolus",
                                   "Q, E, D, F, TH0, TH1"};
    // Two columns of twelve boxes: box 13 goes to x 222 and y 16 + 12 * 1 = 28. Ids and names are
    // paired by index, so both arrays must be changed together.
    for (int i = 0; i < 24; ++i)
        add(CXrefOptionsDlg::kElementIds[i], CtlKind::CheckBox, names[i], i < 12 ? 124 : 222, 16 + 12 * (i % 12),
            i < 12 ? 96 : 98, 10);
    add(IDC_XREF_ALL_ELEMENTS, CtlKind::Radio, "Tous éléments", 124, 164, 96, 10, WS_GROUP);
    add(IDOK, CtlKind::DefButton, "&OK", 212, 186, 52, 14);
    add(IDCANCEL, CtlKind::Button, "&Annuler", 270, 186, 52, 14);
    return t;
}

// Built on the first call and kept until the program ends, so the reference passed to the base
// class stays valid for each dialog opened later.
const DlgTemplate& optionsTemplate()
{
    static const DlgTemplate t = makeTemplate();
    return t;
}

}  // namespace

// The place in this array ties a box to its flag, not the value of the id: 1421 stands sixth,
// before 1419. Another order would give the letters of strings already saved a different meaning.
const int CXrefOptionsDlg::kElementIds[24] = {1414, 1415, 1416, 1417, 1418, 1421, 1419, 1420, 1454, 1455, 1456, 1457,
                                              1458, 1459, 1460, 1461, 1422, 1423, 1424, 1425, 1426, 1427, 1428, 1429};

CXrefOptionsDlg::CXrefOptionsDlg(CWnd* parent) : CDialog(optionsTemplate(), parent)
{
    OnCommandId(IDC_XREF_ALL_ELEMENTS, [this] { allElementsClicked(); });
    // The id is captured by value because the handler is called long after the loop variable is
    // gone.
    for (int id : kElementIds) OnCommandId(UINT(id), [this, id] { elementClicked(id); });
    OnCommandId(IDC_XREF_FROM, [this] { enableRange(true); });
    OnCommandId(IDC_XREF_ALL_LINES, [this] { enableRange(false); });
}

// Keeps the pointer, not a copy, so the record must live until the dialog has closed. A null
// argument leaves a record given earlier in place.
vqStatus CXrefOptionsDlg::setOptions(CXrefOptions* options)
{
    vqStatus st;
    if (!options) {
        st.log(2503);
        return st;
    }
    options_ = options;
    return st;
}

void CXrefOptionsDlg::enableRange(bool on)
{
    for (int id : {IDC_XREF_START, IDC_XREF_END})
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(on ? TRUE : FALSE);
}

BOOL CXrefOptionsDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    CComboBox* sort = combo(IDC_XREF_SORT);
    if (sort)
        for (const char* s : {"Opérande", "Symbole", "Opérateur", "Num. ligne/réseau"}) sort->AddString(ui::Utf8(s));
    CheckDlgButton(IDC_XREF_BY_RUNG, 0);
    CheckDlgButton(IDC_XREF_BY_LINE, 0);
    // Line or rung starts from the application's own section: EditWithList non-zero, which is also
    // its default, checks the line button. Without that section the rung button is checked.
    vqUserProfile app("AppDefaults", "mz462.ini", "MZ462WIN");
    if (app.validSection())
        CheckDlgButton(app.getInteger("EditWithList", 1) != 0 ? IDC_XREF_BY_LINE : IDC_XREF_BY_RUNG, 1);
    else CheckDlgButton(IDC_XREF_BY_RUNG, 1);

    vqUserProfile cross("CrossRef", "mz462.ini", "MZ462WIN");
    for (int id : kElementIds) CheckDlgButton(id, 0);
    if (cross.validSection()) {
        const bool all = cross.getInteger("DoAll", 1) != 0;
        CheckDlgButton(IDC_XREF_ALL_LINES, all ? 1 : 0);
        CheckDlgButton(IDC_XREF_FROM, all ? 0 : 1);
        enableRange(!all);
        SetDlgItemInt(IDC_XREF_START, UINT(cross.getInteger("startAddr", 0)), FALSE);
        SetDlgItemInt(IDC_XREF_END, UINT(cross.getInteger("endAddr", kLastNumber)), FALSE);
        char elements[32] = {};
        cross.getString("Elements", "FFFFFFFFFFFFFFFFFFFFFFFFF", elements, sizeof elements);
        allElements_ = elements[0] == 'T';
        CheckDlgButton(IDC_XREF_ALL_ELEMENTS, allElements_ ? 1 : 0);
        for (int i = 0; i < 24; ++i) {
            // Letter 0 stands for all elements, so box i reads letter i + 1. A string that ends
            // earlier counts as F from there on: "FTT" checks boxes 0 and 1 and leaves the other
            // 22 clear.
            const bool on = allElements_ || (std::string(elements).size() > size_t(i + 1) && elements[i + 1] == 'T');
            CheckDlgButton(kElementIds[i], on ? 1 : 0);
        }
        const int mode = cross.getInteger("sortMode", 0);
        // A saved mode outside 0 to 3 leaves the list without a choice. GetCurSel then gives -1 on
        // OK, which the listings treat as the order by operand.
        if (sort) sort->SetCurSel(mode >= 0 && mode < 4 ? mode : -1);
    } else {
        CheckDlgButton(IDC_XREF_ALL_LINES, 1);
        CheckDlgButton(IDC_XREF_FROM, 0);
        enableRange(false);
        allElements_ = true;
        CheckDlgButton(IDC_XREF_ALL_ELEMENTS, 1);
        for (int id : kElementIds) CheckDlgButton(id, 1);
        if (sort) sort->SetCurSel(-1);
    }
    return TRUE;
}

void CXrefOptionsDlg::allElementsClicked()
{
    // A radio button cannot be cleared by a click: the dialog keeps its state itself.
    allElements_ = !allElements_;
    CheckDlgButton(IDC_XREF_ALL_ELEMENTS, allElements_ ? 1 : 0);
    for (int id : kElementIds) CheckDlgButton(id, allElements_ ? 1 : 0);
}

// Clearing one box ends the all-elements state, but checking the last clear box does not bring it
// back.
void CXrefOptionsDlg::elementClicked(int id)
{
    if (IsDlgButtonChecked(id)) return;
    allElements_ = false;
    CheckDlgButton(IDC_XREF_ALL_ELEMENTS, 0);
}

void CXrefOptionsDlg::OnOK()
{
    const bool whole = IsDlgButtonChecked(IDC_XREF_ALL_LINES) != 0;
    long start = 0, end = kLastNumber;
    if (!whole) {
        auto number = [this](int id) {
            const std::string text = GetDlgItemText(id);
            char* stop = nullptr;
            const long v = std::strtol(text.c_str(), &stop, 10);
            // An empty or unreadable field is out of range like a negative one.
            return text.empty() || (stop && *stop != '\0' && *stop != ' ') ? -1L : v;
        };
        start = number(IDC_XREF_START);
        end = number(IDC_XREF_END);
        long refused = 0;
        int focus = IDC_XREF_START;
        // The start is tested first, then the end, then their order, so one message is shown at a
        // time. 20 to 10 gives 2517 with the focus on the start field. The return keeps the dialog
        // open with nothing stored.
        if (start < 0 || start > kLastNumber) refused = 2518;
        else if (end < 0 || end > kLastNumber) refused = 2519, focus = IDC_XREF_END;
        else if (start > end) refused = 2517;
        if (refused) {
            vqStatus(refused).show(1);
            if (CWnd* w = GetDlgItem(focus)) GotoDlgCtrl(w);
            return;
        }
    }
    if (options_) {
        options_->allElements = IsDlgButtonChecked(IDC_XREF_ALL_ELEMENTS) ? 1 : 0;
        options_->wholeProgram = whole ? 1 : 0;
        options_->byLine = IsDlgButtonChecked(IDC_XREF_BY_LINE) ? 1 : 0;
        for (int i = 0; i < 24; ++i) options_->elements[i] = IsDlgButtonChecked(kElementIds[i]) ? 1 : 0;
        options_->start = int32_t(start);
        options_->end = int32_t(end);
        CComboBox* sort = combo(IDC_XREF_SORT);
        options_->sortMode = sort ? sort->GetCurSel() : -1;

        vqUserProfile cross("CrossRef", "mz462.ini", "MZ462WIN");
        // One letter for all elements and then 24 for the boxes, the layout OnInitDialog reads
        // back: 25 letters, which fit its 32-byte buffer with the terminator.
        std::string elements(1, options_->allElements ? 'T' : 'F');
        for (unsigned char flag : options_->elements) elements += flag ? 'T' : 'F';
        cross.setString("Elements", elements.c_str());
        cross.setInteger("DoAll", whole ? 1 : 0);
        cross.setInteger("startAddr", int(start));
        cross.setInteger("endAddr", int(end));
        cross.setInteger("xrefLines", options_->byLine ? 1 : 0);
        cross.setInteger("sortMode", int(options_->sortMode));
    }
    EndDialog(IDOK);
}
