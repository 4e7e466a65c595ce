// What Apply and the window's load do with the driver parameters server: the configured station
// read back, and a station's values written as the driver's parameters, each write checked.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "drvparams/IDrvregparam.h"
#include "stationcfg/StationRecord.h"

namespace station {

// The key the program opens ("dfrrlk", created when missing).
inline constexpr const char* kParametersPath = "dfrrlk";

struct ConfiguredStation {
    int32_t openCode = 0;           // the registry's code of the key open (0: opened)
    std::optional<std::string> id;  // the ten characters stored, when a StationID is stored
};
// Opens the key, reads StationID, closes the key.
ConfiguredStation readConfiguredStation(drvparams::IDrvregparam& server);

struct ApplyResult {
    enum Kind { Written, NoPort, UnknownSpeed, CannotOpen, WriteFailed } kind = Written;
    int32_t openCode = 0;
    std::vector<std::string> failed;  // values whose write the server reported failed
    std::string speedText;            // the speed text refused
    bool ok() const { return kind == Written; }
};

// One value as Apply writes it: a 32-bit word or a text.
struct ParameterValue {
    std::string name;
    bool isText = false;
    int32_t word = 0;
    std::string text;
};

// The values of r in the order they are written, or why r cannot be applied (a station without
// a port of COM1 to COM4, a speed text of no speed the driver has a rate code for).
std::vector<ParameterValue> parameterValues(const StationRecord& r, ApplyResult* refusal);

// Checks r, opens the key, writes every value (all of them, even after a failed one, so the
// result names each that failed) and closes the key.
ApplyResult applyStation(const StationRecord& r, drvparams::IDrvregparam& server);

}  // namespace station
