/*
 * Lays out and runs two modal dialogs of the ladder editor: one edits a rung's title, comments,
 * head kind and number, the other picks a special element. The header dialog copies the grid into
 * its own members when it opens, and OnOK reads the controls back, checks them and writes the grid
 * as its last step, so a refused entry leaves the grid as it was. The palette hands its result
 * back through chosen. Both layouts are registered during static initialisation, before a dialog
 * can look one up by its id.
 */
#include "workbench/rungeditor/CRungDialogs.h"

#include <cstdlib>

#include "common/vqStatus.h"
#include "model/ladder/vqLadderGrid.h"
#include "model/program/vqLineArray.h"
#include "platform/ui/Controls.h"
#include "workbench/ladderview/CLadderPainter.h"
#include "workbench/shell/CSessionManager.h"

namespace {

const DlgTemplate headerTemplate = {
    IDD_RUNG_HEADER,
    "En-tête réseau",
    WS_POPUP | WS_CAPTION | WS_SYSMENU,
    300,
    170,
    {
        {-1, CtlKind::Static, "&Titre:", 8, 8, 50, 10},
        {IDC_HEAD_TITLE, CtlKind::Edit, "", 60, 6, 232, 12, ES_AUTOHSCROLL},
        {-1, CtlKind::Static, "&Commentaires:", 8, 24, 50, 10},
        {IDC_HEAD_COMMENT1, CtlKind::Edit, "", 60, 22, 232, 12, ES_AUTOHSCROLL},
        {IDC_HEAD_COMMENT1 + 1, CtlKind::Edit, "", 60, 36, 232, 12, ES_AUTOHSCROLL},
        {IDC_HEAD_COMMENT1 + 2, CtlKind::Edit, "", 60, 50, 232, 12, ES_AUTOHSCROLL},
        {IDC_HEAD_COMMENT1 + 3, CtlKind::Edit, "", 60, 64, 232, 12, ES_AUTOHSCROLL},
        {-1, CtlKind::GroupBox, "", 8, 82, 284, 48},
        {IDC_HEAD_STANDARD, CtlKind::Radio, "&Standard", 14, 90, 80, 10, WS_GROUP},
        {IDC_HEAD_LABEL, CtlKind::Radio, "Etiquette %&Li:", 14, 102, 80, 10},
        {IDC_HEAD_SUBROUTINE, CtlKind::Radio, "Sous-p&rogram. SRn:", 14, 114, 90, 10},
        {IDC_HEAD_INITIAL_STEP, CtlKind::Radio, "Etape &Initiale =*=i", 110, 90, 90, 10},
        {IDC_HEAD_STEP, CtlKind::Radio, "&Etape -*-i", 110, 102, 90, 10},
        {IDC_HEAD_POST, CtlKind::Radio, "=*= &POST", 110, 114, 90, 10},
        {-1, CtlKind::Static, "&Numéro Etiquette/Sous-programme/Etape:", 8, 136, 150, 10},
        {IDC_HEAD_NUMBER, CtlKind::Edit, "", 160, 134, 40, 12, ES_AUTOHSCROLL},
        {IDOK, CtlKind::DefButton, "&OK", 180, 152, 50, 14},
        {IDCANCEL, CtlKind::Button, "&Annuler", 240, 152, 50, 14},
    },
};
// Must stay below its template: objects in one source file are initialised in the order they are
// defined.
const ui::DialogTemplateRegistration headerRegistration(headerTemplate);

// Ties a radio button to the kind stored in the grid. The ids do not follow the order of the kinds
// (1534 is kind 4, 1535 is kind 1), so a table is needed instead of arithmetic.
struct KindButton {
    UINT id;
    int kind;
};
constexpr KindButton kKinds[] = {{IDC_HEAD_STANDARD, 0},     {IDC_HEAD_LABEL, 1}, {IDC_HEAD_SUBROUTINE, 2},
                                 {IDC_HEAD_INITIAL_STEP, 4}, {IDC_HEAD_STEP, 5},  {IDC_HEAD_POST, 6}};

bool hasNumber(int kind) { return kind == 1 || kind == 2 || kind == 4 || kind == 5; }

// The literal button ids must match the button column of kElements, which binds each one to an
// element code. Ids 1387 and 1388 have no button.
const DlgTemplate paletteTemplate = {
    IDD_EXT_PALETTE,
    "Palette Ladder étendue",
    WS_POPUP | WS_CAPTION | WS_SYSMENU,
    312,
    150,
    {
        {-1, CtlKind::GroupBox, "Contacts spéc.", 6, 4, 96, 124},
        {1381, CtlKind::Button, "-|  &XOR  |-", 12, 16, 84, 14},
        {1382, CtlKind::Button, "-|  X&ORN  |-", 12, 34, 84, 14},
        {1383, CtlKind::Button, "-|  XO&RR  |-", 12, 52, 84, 14},
        {1384, CtlKind::Button, "-|  XOR&F  |-", 12, 70, 84, 14},
        {1385, CtlKind::Button, "-[  O&PEN  ]-", 12, 88, 84, 14},
        {1386, CtlKind::Button, "-[  S&HORT  ]-", 12, 106, 84, 14},
        {-1, CtlKind::GroupBox, "Blocs fonction", 108, 4, 104, 142},
        {1395, CtlKind::Button, "%Ri - Re&gistre", 114, 16, 92, 14},
        {1396, CtlKind::Button, "%S&BRi - Reg. à décalage", 114, 32, 92, 14},
        {1397, CtlKind::Button, "%&DRi - Programmateur", 114, 48, 92, 14},
        {1398, CtlKind::Button, "%SC&i - Pas à pas", 114, 64, 92, 14},
        {1399, CtlKind::Button, "%FC - Compte&ur rapide", 114, 80, 92, 14},
        {1400, CtlKind::Button, "%P&LS", 114, 96, 92, 14},
        {1401, CtlKind::Button, "%P&WM", 114, 112, 92, 14},
        {1402, CtlKind::Button, "%MSG - Blo&c message", 114, 128, 92, 14},
        {-1, CtlKind::GroupBox, "Bobines spéc.", 218, 4, 88, 124},
        {1389, CtlKind::Button, "-<  RE&T  >-", 224, 16, 76, 14},
        {1390, CtlKind::Button, "-<  &END  >-", 224, 34, 76, 14},
        {1391, CtlKind::Button, "-(  MC&S  )-", 224, 52, 76, 14},
        {1392, CtlKind::Button, "-(  &MCR  )-", 224, 70, 76, 14},
        {1393, CtlKind::Button, "-(    #    )-", 224, 88, 76, 14},
        {1394, CtlKind::Button, "-(   #&D  )-", 224, 106, 76, 14},
        {IDCANCEL, CtlKind::Button, "&Annuler", 240, 132, 60, 14},
    },
};
const ui::DialogTemplateRegistration paletteRegistration(paletteTemplate);

}  // namespace

// Set when a duplicate step number is reported and cleared when a changed header's number is found
// free. While it is set, a step that changes kind but keeps its number is reported too.
int CRungHeaderDlg::stepDuplicate = 0;

CRungHeaderDlg::CRungHeaderDlg(CWnd* parent) : CDialog(IDD_RUNG_HEADER, parent)
{
    for (const KindButton& k : kKinds) {
        const int kind = k.kind;
        OnCommandId(k.id, [this, kind] { onKind(kind); });
    }
}

BOOL CRungHeaderDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (!grid) return TRUE;
    headKind = initialKind = grid->headKind;
    for (int i = 0; i < 5; ++i) texts[i] = std::string(grid->comment[i]);
    number = grid->headNumber;
    // Paired with restoreState in OnCancel.
    if (program) program->saveState();
    for (const KindButton& k : kKinds)
        if (k.kind == headKind) CheckRadioButton(IDC_HEAD_STANDARD, IDC_HEAD_POST, int(k.id));
    // -1 stands for a head kind without a number. It also differs from every number the range
    // checks accept.
    initialNumber = hasNumber(headKind) ? number : -1;
    if (CWnd* n = GetDlgItem(IDC_HEAD_NUMBER)) n->EnableWindow(initialNumber != -1);
    for (int i = 0; i < 5; ++i) {
        // Index 0 is the title, and 1 to 4 are the comment fields with consecutive ids: i = 3
        // gives 1541 + 3 - 1 = 1543.
        const int id = i == 0 ? IDC_HEAD_TITLE : IDC_HEAD_COMMENT1 + i - 1;
        if (CEdit* e = edit(id)) {
            e->LimitText(kTextLimit);
            e->SetWindowText(texts[i].c_str());
        }
    }
    SetDlgItemText(IDC_HEAD_NUMBER, std::to_string(number).c_str());
    return TRUE;
}

void CRungHeaderDlg::onKind(int kind)
{
    headKind = kind;
    // Disabling the field leaves its text alone, so the number is still there when the user
    // returns to a numbered kind.
    if (CWnd* n = GetDlgItem(IDC_HEAD_NUMBER)) n->EnableWindow(hasNumber(kind));
}

void CRungHeaderDlg::OnOK()
{
    for (int i = 0; i < 5; ++i) {
        // Never half a double-byte character at the cut.
        texts[i] = CLadderPainter::cut(GetDlgItemText(i == 0 ? IDC_HEAD_TITLE : IDC_HEAD_COMMENT1 + i - 1), kTextLimit);
    }
    // atoi gives 0 for text without leading digits, so an empty field counts as 0: accepted for a
    // label or subroutine, refused for a step, which starts at 1.
    number = std::atoi(GetDlgItemText(IDC_HEAD_NUMBER).c_str());
    if (hasNumber(headKind)) {
        vqStatus range;
        if ((headKind == 4 || headKind == 5) && (number < 1 || number > 62)) range = vqStatus(5004);
        else if (headKind == 1 && (number < 0 || number > 15)) range = vqStatus(5005);
        else if (headKind == 2 && (number < 0 || number > 15)) range = vqStatus(5006);
        if (!range) {
            range.show(0);
            return;
        }
        // An unchanged header is not looked up, since it would be found as a duplicate of itself.
        if (program && (headKind != initialKind || number != initialNumber)) {
            vqStatus dup;
            if (program->labelCount(number, vqRUNGTYPE(headKind)) >= 1) {
                if (headKind == 1) dup.log(5008, number);
                else if (headKind == 2) dup.log(5010, number);
                else if (number != initialNumber || stepDuplicate) {
                    dup.log(5073, number);
                    stepDuplicate = 1;
                }
            } else {
                stepDuplicate = 0;
            }
            if (!dup) {
                // While connected, a duplicate is an error and the dialog stays open. Offline it
                // is only a warning, and the header is still written.
                if (program->connected()) {
                    dup.show(0);
                    return;
                }
                if (session) session->showStatus(dup);
                MessageBeep(0xFFFFFFFFu);
            }
        }
        // A declared rung may not end the program or its section before it does anything.
        if (grid) {
            bool counted = false, refused = false;
            for (int y = 0; y < vqLadderGrid::kRows && !refused; ++y)
                for (int x = 0; x < vqLadderGrid::kColumns && !refused; ++x) {
                    const unsigned c = grid->cell(x, y)->code;
                    if (c == 0 || c == 6) continue;
                    // Codes 33 and 36 are refused anywhere in the rung; 16 and 34 only when they
                    // are the first element met, row by row from the left. A contact in column 0
                    // followed by 34 in column 10 passes, but 34 with nothing except links (code
                    // 6) before it does not.
                    if (c == 33 || c == 36 || (!counted && (c == 16 || c == 34))) refused = true;
                    counted = true;
                }
            if (refused) {
                vqStatus(5413).show(0);
                return;
            }
        }
    }
    // The checks are over, so the three header fields are written together.
    if (grid) {
        grid->headKind = headKind;
        for (int i = 0; i < 5; ++i) grid->comment[i] = texts[i].c_str();
        grid->headNumber = number;
    }
    EndDialog(IDOK);
}

void CRungHeaderDlg::OnCancel()
{
    if (program) program->restoreState();
    EndDialog(IDCANCEL);
}

// ---------------------------------------------------------------------------------------------

const CExtPaletteDlg::Element CExtPaletteDlg::kElements[20] = {
    {1381, 32, 5269},  {1382, 37, 5272},  {1383, 39, 5271},  {1384, 38, 5270},  {1385, 30, 5275},
    {1386, 31, 5276},  {1389, 33, 5274},  {1390, 34, 5273},  {1391, 35, 5267},  {1392, 36, 5268},
    {1393, 40, 5285},  {1394, 41, 5286},  {1395, 141, 5278}, {1396, 144, 5281}, {1397, 140, 5277},
    {1398, 143, 5280}, {1399, 146, 5283}, {1400, 147, 5284}, {1401, 142, 5279}, {1402, 145, 5282},
};

const CExtPaletteDlg::Element* CExtPaletteDlg::find(unsigned code)
{
    for (const Element& e : kElements)
        if (e.code == code) return &e;
    return nullptr;
}

CExtPaletteDlg::CExtPaletteDlg(CWnd* parent) : CDialog(IDD_EXT_PALETTE, parent)
{
    for (const Element& e : kElements) {
        const unsigned code = e.code;
        // The code is captured by value because the handler runs long after the loop. It is stored
        // before EndDialog so that the caller finds it when the dialog returns.
        OnCommandId(e.button, [this, code] {
            chosen = code;
            EndDialog(IDOK);
        });
    }
}

BOOL CExtPaletteDlg::OnInitDialog()
{
    // Clears the choice of an earlier run, so a cancelled dialog leaves 0.
    chosen = 0;
    return CDialog::OnInitDialog();
}
