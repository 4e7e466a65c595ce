/*
 * Builds the question box from a fixed template and maps each of its four buttons to a Choice
 * value handed to EndDialog(), which makes the user's decision the dialog's result.
 */
#include "workbench/shell/CConnectDlg.h"

namespace {

const DlgTemplate connectTemplate = {
    IDD_CONNECT,
    "Connexion à l'AP",
    WS_POPUP | WS_CAPTION | WS_SYSMENU,
    236,
    70,
    {
        // Two lines: a static text here does not wrap by itself.
        {-1, CtlKind::Static, "Les applications dans le PC et dans l'AP sont différentes.", 10, 8, 216, 10},
        {-1, CtlKind::Static, "Choisissez une des options suivantes pour continuer.", 10, 20, 216, 10},
        {IDC_CONNECT_PLC_TO_PC, CtlKind::DefButton, "A&P -> PC", 10, 42, 48, 16},
        {IDC_CONNECT_PC_TO_PLC, CtlKind::Button, "P&C ->AP", 65, 42, 48, 16},
        {IDC_CONNECT_MONITOR, CtlKind::Button, "&Moniteur", 120, 42, 48, 16},
        {IDC_CONNECT_ABANDON, CtlKind::Button, "&Annuler", 178, 42, 48, 16},
    },
};

}  // namespace

// PlcToPc is 0, so the result has to be compared with the Choice values, not tested as true or
// false. A button added to the template needs its own handler here to yield a choice.
CConnectDlg::CConnectDlg(CWnd* parent) : CDialog(connectTemplate, parent)
{
    OnCommandId(IDC_CONNECT_PLC_TO_PC, [this] { EndDialog(PlcToPc); });
    OnCommandId(IDC_CONNECT_PC_TO_PLC, [this] { EndDialog(PcToPlc); });
    OnCommandId(IDC_CONNECT_MONITOR, [this] { EndDialog(Monitor); });
    OnCommandId(IDC_CONNECT_ABANDON, [this] { EndDialog(Abandon); });
}

// Escape abandons like the last button.
void CConnectDlg::OnCancel() { EndDialog(Abandon); }
