// The station dialog's state without its window: what each control shows, the rules its check
// boxes and options follow, the record it writes, and the checks of OK.
#pragma once

#include <string>

#include "platform/recordset/Recordset.h"
#include "stationcfg/StationRecord.h"

namespace station {

struct StationForm {
    enum Parity { None, Even, Odd };

    std::string stationId;  // as typed (at most 10 characters)
    bool idLocked = false;  // edit mode
    int portIndex = 1;      // 0 "(none)", 1 to 4 "COM1" to "COM4"
    int base = 1, number = 3;
    bool useModem = false;
    std::string password, phoneNumber, hayes;
    int speedIndex = 5;  // "9600 Bits/s"
    Parity parity = Odd;
    int dataBits = 8, stopBits = 1;
    bool useCts = false;
    int ctsDelay = 1;
    bool useSelfAdapt = true;
    int selfAdapt = 1;
    bool linkPC = false;
    bool numPlc = false;
    int linkTimeout = -1, rxTxDelay = -1;

    // The load defaults.
    static StationForm defaults() { return StationForm{}; }
    // Add: the defaults with the boxes empty, COM1, no modem.
    static StationForm forAdd();
    // Edit: the current record shown, the identifier locked.
    static StationForm forEdit(const StationRecord& r);

    // The rules of the check boxes and options, as a click applies them.
    void setUseModem(bool on);
    void setUseSelfAdapt(bool on);
    void setUseCts(bool on);
    void setLinkPC(bool pc) { linkPC = pc; }
    // The line defaults (the Default button).
    void lineDefaults();

    // Whether the controls that belong to the protocol's own link type can be used.
    bool ownLinkControlsEnabled() const { return !linkPC; }
    bool modemBoxesEnabled() const { return useModem && !linkPC; }
    bool selfAdaptListEnabled() const { return useSelfAdapt && !linkPC; }
    bool ctsListEnabled() const { return useCts && !linkPC; }

    // The record OK stores (StationID padded to 10).
    StationRecord record() const;
};

// What OK finds wrong with the identifier.
enum class OkCheck { Accepted, EmptyId, DuplicateId };
// Adding: an identifier of blanks only is refused as an empty one is, and one the list already
// has as a duplicate; the list is back at its record afterwards. Editing checks nothing.
OkCheck checkOk(const StationForm& form, rs::Recordset& list);
// Stores the form: the current record changed (edit) or a new one added; raises rs::Error.
void storeForm(const StationForm& form, rs::Recordset& list);

}  // namespace station
