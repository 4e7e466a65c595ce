// CDrumDlg: dialog 1307, the drum controllers %DR0 to %DR3: the step count, the 128 drum-bit boxes
// of the eight steps and the output of each of the 16 drum bits.
#pragma once

#include "workbench/config/CConfigDialog.h"
#include "workbench/config/CConfigDrum.h"

enum : int {
    IDD_CONFIG_DRUM = 1307,
    IDC_DRUM_INSTANCE = 1304,
    IDC_DRUM_STEPS = 1306,
    IDC_DRUM_SYMBOL = 1175,
    IDC_DRUM_PREVIOUS = 32939,
    IDC_DRUM_NEXT = 32938,
};

class CDrumDlg : public CConfigDialog {
public:
    CDrumDlg();
    static bool open(const CConfigDialogRequest& request);

protected:
    BOOL OnInitDialog() override;
    void showValues() override;
    bool readFields() override;

private:
    CConfigDrumFrame& drum() const { return static_cast<CConfigDrumFrame&>(frame()); }
    void stepCountEdited();
    void enableStepRows();
};
