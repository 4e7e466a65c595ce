// CPlcOperationsDlg: dialog 187, the controller's front panel. Its lamps, state boxes, scan
// times, station, potentiometers and clock follow the live-value engine, which the dialog
// steps itself every 50 ms through its own table; Run, Stop and Init go through the session.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "common/vqStatus.h"
#include "common/vqString.h"
#include "platform/ui/CDC.h"
#include "platform/ui/CDialog.h"
#include "plc/vqPlcIdentity.h"

class CAnimationTable;
class CSessionManager;

enum : UINT {
    IDD_PLC_OPERATIONS = 187,
    IDC_OPS_STOP = 1417,
    IDC_OPS_RUN = 3,
    IDC_OPS_INIT = 4,
    IDC_OPS_SET_CLOCK = 5,
    IDC_OPS_DETAILS = 6,
    IDC_OPS_CLOSE = 8,
    IDC_OPS_FORCED = 1414,
    IDC_OPS_RAM_EXECUTABLE = 1476,
    IDC_OPS_RAM_PROTECTED = 1477,
    IDC_OPS_STATION = 1427,
    IDC_OPS_POT0 = 1430,
    IDC_OPS_POT1 = 1431,
    IDC_OPS_SCAN_MAX = 1424,
    IDC_OPS_SCAN_LAST = 1425,
    IDC_OPS_SCAN_MIN = 1426,
    IDC_OPS_DATE = 1428,
    IDC_OPS_TIME = 1429,
    IDC_LAMP_RUN = 1481,
    IDC_LAMP_ERR = 1482,
    IDC_LAMP_COM = 1483,
    IDC_LAMP_IO = 1484,
    IDC_LAMP_INPUT0 = 1485,
    IDC_LAMP_OUTPUT0 = 1501,
    IDC_OPS_LEGEND_INPUTS = 1480,
    IDC_OPS_LEGEND_OUTPUTS = 1479,
    OPS_TIMER = 1,
    OPS_TIMER_PERIOD = 50,
};

// The lamp images, by their bitmap numbers.
enum LampImage : int {
    LampNone = 0,
    LampForced0 = 250,
    LampForced1Green = 249,
    LampForced1Red = 255,
    LampOff = 215,
    LampGreen = 217,
    LampRed = 214,
    LampUnknown = 218,
    LampYellow = 219,
    LampForced1Unlit = 256,
};

class CPlcOperationsDlg : public CDialog {
public:
    static constexpr int kMaxInputs = 14, kMaxOutputs = 10;

    CPlcOperationsDlg();
    ~CPlcOperationsDlg() override;

    // Four packed-decimal digits of a word (a byte passed as the word gives two).
    static int packedDecimal(unsigned v);
    // The image of an input or output lamp: its bit, whether it is forced, the override (the
    // controller stopped with %S8 set) and the colour limit (48 or more draws green).
    static LampImage ioLamp(unsigned bit, bool forced, unsigned override, unsigned colourLimit);
    // Lamps and legends of a catalogue reference.
    struct Layout {
        int inputs, outputs;
        const char* inputLegend;
        const char* outputLegend;
    };
    static Layout layoutFor(unsigned catalogueReference);

    CSessionManager* session = nullptr;

    // What the panel shows, for tests and the drawing.
    LampImage lampImage(int id) const;
    bool lampDrawn(int id) const;
    int inputCount() const { return inputs_; }
    int outputCount() const { return outputs_; }
    bool clockShown() const { return dateShown_; }
    CAnimationTable* table() const { return table_.get(); }

protected:
    BOOL OnInitDialog() override;
    void OnTimer(UINT_PTR id) override;
    void OnCancel() override;
    void OnOK() override;
    void OnDrawItem(int id, DRAWITEMSTRUCT* item) override;

private:
    void refresh();
    void placeLamps();
    void setLamp(int id, LampImage image);
    void drawLamp(int id, const char* object, unsigned override, unsigned colourLimit);
    void statusLamp(int id, int ledState, bool* phase, LampImage lit);
    unsigned word(const char* object) const;
    void setIfChanged(int id, const std::string& text);
    void refreshRunStop();
    void onRun();
    void onStop();
    void onInit();
    void onSetClock();
    void onDetails();
    void close();

    int stationIndex_ = 8;
    vqString stationTexts_[8];
    bool dateShown_ = false, timeShown_ = false;
    bool runPhase_ = false, ioPhase_ = false, errPhase_ = false;
    vqStatus status_;
    vqPlcState state_;
    std::unique_ptr<CAnimationTable> table_;
    vqPlcIdent identity_;
    int inputs_ = 0, outputs_ = 0;
    // True until the dialog makes the PLC object target the controller itself.
    bool wasPlcMode_ = true;
    UINT_PTR timerId_ = 0;
    bool closed_ = false;
    std::map<int, LampImage> lamps_;
    CFont legendFont_;
};
