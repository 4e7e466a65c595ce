// CConnectDlg: dialog 180, the choice when the PC's and the controller's
// applications differ. The result is the button that ended it.
#pragma once

#include "platform/ui/CDialog.h"

enum : UINT {
    IDD_CONNECT = 180,
    IDC_CONNECT_PLC_TO_PC = 1396,
    IDC_CONNECT_PC_TO_PLC = 1397,
    IDC_CONNECT_MONITOR = 1398,
    IDC_CONNECT_ABANDON = 1400,
};

class CConnectDlg : public CDialog {
public:
    enum Choice { PlcToPc = 0, PcToPlc = 1, Monitor = 2, Abandon = 3 };
    explicit CConnectDlg(CWnd* parent = nullptr);

protected:
    void OnCancel() override;
};
