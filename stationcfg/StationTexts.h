// The program's user texts in English and French (UTF-8), chosen once from the user's language.
#pragma once

#include <cstdint>
#include <string>

namespace station {

struct Texts {
    bool french = false;
    // Station list window.
    const char* listCaption = "FERROLINK Configuration";
    const char* targetStation;
    const char* addStation;
    const char* edit;
    const char* remove;
    const char* ok;
    const char* cancel;
    const char* apply;
    const char* stationListTab = "Station List";
    const char* noDataAccess;
    const char* cannotOpenRegistry = "Cannot open Registry !!!";
    const char* cannotWrite;     // followed by the value names
    const char* noPort;          // the station has no port the driver can use
    const char* unknownSpeed;    // followed by the speed text
    const char* cannotOpenList;  // followed by why
    const char* listError;       // followed by the error number and description
    // Station dialog.
    const char* dialogCaption;
    const char* slaveFrame;
    const char* numbers;
    const char* useModem;
    const char* phoneNumber;
    const char* lineTab;
    const char* advancedTab;
    const char* baudRate;
    const char* dataBits;
    const char* parity;
    const char* parityNone;
    const char* parityEven;
    const char* parityOdd;
    const char* selfAdaptation;
    const char* selfAdaptationUse;
    const char* other;
    const char* linkType;
    // Restart window.
    const char* resetCaption = "Ferrolink Configuration";
    const char* resetting;
    const char* resetRefused;
    const char* resetFailed;
    const char* resetOk;
};

const Texts& englishTexts();
const Texts& frenchTexts();
// French when the primary language of langId is French (0x0C).
const Texts& textsFor(int32_t langId);

// The station dialog's messages exist in English only.
inline constexpr const char* kEnterStationId = "You have to enter StationID parameter !!";
inline constexpr const char* kStationIdExists = "StationID Parameter already exists !!";
inline constexpr const char* kProgramName = "Lynkset3";

}  // namespace station
