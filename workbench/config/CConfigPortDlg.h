// The programming port dialog (172, %PROG) and the extension port dialog (167, %XBNET), over
// CConfigPortFrame: the type buttons preset and enable the other controls.
#pragma once

#include <vector>

#include "workbench/config/CConfigDialog.h"
#include "workbench/config/CConfigPortDialogs.h"

// Ids are not contiguous within a group. The programming types are 1333 to 1335 plus 1350 and
// 1351, with rates, parity and number fields in between, so a range call such as CheckRadioButton
// from the first to the last would reach into other groups.
enum : int {
    IDD_CONFIG_EXTPORT = 167,
    IDD_CONFIG_PROGPORT = 172,

    IDC_PROG_ASCII = 1335,
    IDC_PROG_LINK_SLAVE = 1334,
    IDC_PROG_LINK_MASTER = 1333,
    IDC_PROG_MODBUS_SLAVE = 1350,
    IDC_PROG_MODBUS_MASTER = 1351,
    IDC_PROG_9600 = 1349,
    IDC_PROG_19200 = 1348,
    IDC_PROG_1200 = 1347,
    IDC_PROG_2400 = 1346,
    IDC_PROG_4800 = 1345,
    IDC_PROG_8BITS = 1344,
    IDC_PROG_7BITS = 1343,
    IDC_PROG_1STOP = 1338,
    IDC_PROG_2STOP = 1337,
    IDC_PROG_ODD = 1342,
    IDC_PROG_EVEN = 1341,
    IDC_PROG_NOPARITY = 1340,
    IDC_PROG_SLAVE = 1339,
    IDC_PROG_TIMEOUT = 1336,

    IDC_EXT_PLC = 1095,
    IDC_EXT_MODBUS = 1094,
    IDC_EXT_9600 = 1120,
    IDC_EXT_19200 = 1119,
    IDC_EXT_1200 = 1118,
    IDC_EXT_2400 = 1117,
    IDC_EXT_4800 = 1116,
    IDC_EXT_EXT_YES = 1111,
    IDC_EXT_EXT_NO = 1112,
    IDC_EXT_IO_YES = 1109,
    IDC_EXT_IO_NO = 1110,
    IDC_EXT_AP2_YES = 1097,
    IDC_EXT_AP2_NO = 1098,
    IDC_EXT_AP3_YES = 1101,
    IDC_EXT_AP3_NO = 1102,
    IDC_EXT_AP4_YES = 1104,
    IDC_EXT_AP4_NO = 1105,
    IDC_EXT_8BITS = 1114,
    IDC_EXT_7BITS = 1113,
    IDC_EXT_1STOP = 1100,
    IDC_EXT_2STOP = 1099,
    IDC_EXT_EVEN = 1108,
    IDC_EXT_ODD = 1107,
    IDC_EXT_NOPARITY = 1106,
    IDC_EXT_SLAVE = 1103,
    IDC_EXT_TIMEOUT = 1096,
};

// Serves both ports. The constructor is protected, so an object is made through one of the derived
// classes, which fix the port.
class CConfigPortDlg : public CConfigDialog {
public:
    static bool openProg(const CConfigDialogRequest& request);
    static bool openExt(const CConfigDialogRequest& request);

protected:
    explicit CConfigPortDlg(CConfigPortFrame::Port port);
    void showValues() override;
    bool readFields() override;

private:
    struct Radio {
        int id;
        CConfigPortFrame::Attribute attribute;
        long code;
    };
    // The unchecked cast holds because the constructor hands the base class a CConfigPortFrame; it
    // would break if another frame type were passed there.
    CConfigPortFrame& port() const { return static_cast<CConfigPortFrame&>(frame()); }
    void enable(const std::vector<int>& ids, bool on);
    void numberEdited(int id, bool slave);

    std::vector<Radio> radios_;
    // Control ids of the address and time-out fields for this port, chosen once in the
    // constructor.
    int slaveId_, timeoutId_;
};

// Adds no behaviour, it just names the port; the same goes for CExtPortDlg.
class CProgPortDlg : public CConfigPortDlg {
public:
    CProgPortDlg() : CConfigPortDlg(CConfigPortFrame::Port::Programming) {}
};

class CExtPortDlg : public CConfigPortDlg {
public:
    CExtPortDlg() : CConfigPortDlg(CConfigPortFrame::Port::Extension) {}
};
