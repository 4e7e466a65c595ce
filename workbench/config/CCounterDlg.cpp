/*
 * Provides two dialogs that differ in little but their data: one for the counters, one for the
 * registers. Each consists of a template, a frame listing the attributes with their ranges, and
 * bindings that tie a control to a position in that list. Opening a dialog builds it on the stack
 * and runs the request; loading, moving between instances and storing are left to the base class.
 * Template, positions and bindings have to be changed together.
 */
#include "workbench/config/CCounterDlg.h"

namespace {

// WS_GROUP on the first radio starts the group in which the arrow keys move; the group box is just
// a drawn frame.
const DlgTemplate counterTemplate = {
    IDD_CONFIG_COUNTER,
    "COMPTEURS",
    WS_POPUP | WS_CAPTION,
    256,
    86,
    {
        {-1, CtlKind::Static, "Co&mpteur:", 8, 9, 50, 10},
        {IDC_COUNTER_INSTANCE, CtlKind::Edit, "", 60, 7, 30, 12, ES_NUMBER},
        {-1, CtlKind::Static, "Symbole:", 100, 9, 34, 10},
        {IDC_COUNTER_SYMBOL, CtlKind::Edit, "", 136, 7, 112, 12, ES_READONLY},
        {-1, CtlKind::Static, "Pré&sélection:", 8, 32, 56, 10},
        {IDC_COUNTER_PRESET, CtlKind::Edit, "", 66, 30, 50, 12, ES_NUMBER},
        {1363, CtlKind::GroupBox, "&Réglage", 130, 24, 118, 32},
        {IDC_COUNTER_ADJUST_NO, CtlKind::Radio, "Non", 138, 38, 44, 10, WS_GROUP},
        {IDC_COUNTER_ADJUST_YES, CtlKind::Radio, "Oui", 192, 38, 44, 10},
        {IDC_COUNTER_PREVIOUS, CtlKind::Button, "&Précédent", 8, 66, 56, 14},
        {IDC_COUNTER_NEXT, CtlKind::Button, "S&uivant", 68, 66, 56, 14},
        {IDOK, CtlKind::DefButton, "&OK", 136, 66, 54, 14},
        {IDCANCEL, CtlKind::Button, "&Annuler", 194, 66, 54, 14},
    },
};

// LIFO stands first on screen although its code is 1; the code comes from the binding and not from
// the place in the template.
const DlgTemplate registerTemplate = {
    IDD_CONFIG_REGISTER,
    "REGISTRES LIFO/FIFO",
    WS_POPUP | WS_CAPTION,
    256,
    86,
    {
        {-1, CtlKind::Static, "&Registre:", 8, 9, 50, 10},
        {IDC_REGISTER_INSTANCE, CtlKind::Edit, "", 60, 7, 30, 12, ES_NUMBER},
        {-1, CtlKind::Static, "Symbole:", 100, 9, 34, 10},
        {IDC_REGISTER_SYMBOL, CtlKind::Edit, "", 136, 7, 112, 12, ES_READONLY},
        {1005, CtlKind::GroupBox, "&Type", 8, 24, 240, 32},
        {IDC_REGISTER_LIFO, CtlKind::Radio, "LIFO", 16, 38, 60, 10, WS_GROUP},
        {IDC_REGISTER_FIFO, CtlKind::Radio, "FIFO", 96, 38, 60, 10},
        {IDC_REGISTER_PREVIOUS, CtlKind::Button, "&Précédent", 8, 66, 56, 14},
        {IDC_REGISTER_NEXT, CtlKind::Button, "S&uivant", 68, 66, 56, 14},
        {IDOK, CtlKind::DefButton, "&OK", 136, 66, 54, 14},
        {IDCANCEL, CtlKind::Button, "&Annuler", 194, 66, 54, 14},
    },
};

// Both registrations come after the templates, which are initialised first by order of definition.
const ui::DialogTemplateRegistration counterRegistration(counterTemplate);
const ui::DialogTemplateRegistration registerRegistration(registerTemplate);

}  // namespace

std::unique_ptr<CConfigDialogFrame> CCounterDlg::makeFrame()
{
    // 15 is the highest instance. The order of the list gives the positions used by the bindings:
    // 0 for the preset, 1 for the adjust flag.
    return std::make_unique<CConfigDialogFrame>("%C", 15,
                                                std::vector<CConfigAttribute>{{".SP", 0, 9999}, {".ADJ", 0, 1}});
}

// The four ids are given in the order instance, symbol, previous, next.
CCounterDlg::CCounterDlg()
    : CConfigDialog(counterTemplate, makeFrame(),
                    {IDC_COUNTER_INSTANCE, IDC_COUNTER_SYMBOL, IDC_COUNTER_PREVIOUS, IDC_COUNTER_NEXT})
{
    bindNumber(IDC_COUNTER_PRESET, 0);
    // Both radios share position 1 and differ in the code they stand for, so choosing Oui gives
    // the attribute 1.
    bindRadio(IDC_COUNTER_ADJUST_NO, 1, 0);
    bindRadio(IDC_COUNTER_ADJUST_YES, 1, 1);
}

bool CCounterDlg::open(const CConfigDialogRequest& request)
{
    CCounterDlg dialog;
    return dialog.run(request);
}

std::unique_ptr<CConfigDialogFrame> CLifoFifoDlg::makeFrame()
{
    // 3 is the highest instance, and the type is the single attribute, at position 0.
    return std::make_unique<CConfigDialogFrame>("%R", 3, std::vector<CConfigAttribute>{{".TYP", 0, 1}});
}

CLifoFifoDlg::CLifoFifoDlg()
    : CConfigDialog(registerTemplate, makeFrame(),
                    {IDC_REGISTER_INSTANCE, IDC_REGISTER_SYMBOL, IDC_REGISTER_PREVIOUS, IDC_REGISTER_NEXT})
{
    // These codes match the order of registerTypes in CConfigWords, where 0 is FIFO and 1 is LIFO;
    // the tables would show the wrong word if one changed alone.
    bindRadio(IDC_REGISTER_FIFO, 0, 0);
    bindRadio(IDC_REGISTER_LIFO, 0, 1);
}

bool CLifoFifoDlg::open(const CConfigDialogRequest& request)
{
    CLifoFifoDlg dialog;
    return dialog.run(request);
}
