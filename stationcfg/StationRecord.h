// One station of the station list, its fields in the order of the list's columns, and the
// conversions of its texts into the driver's parameter values.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/recordset/Recordset.h"

namespace station {

inline constexpr int kFieldCount = 17;
// Column names, in the order the list keeps them.
extern const std::array<const char*, kFieldCount> kFieldNames;

inline constexpr const char* kDefaultStationId = "(Default) ";
inline constexpr std::size_t kStationIdLength = 10;
// The ten speed texts of the speed list, index 0 to 9.
extern const std::array<const char*, 10> kSpeedTexts;
extern const std::array<int32_t, 10> kSpeedValues;
// The port list: "(none)", "COM1" ... "COM4".
extern const std::array<const char*, 5> kPortTexts;

struct StationRecord {
    rs::Value StationID, Port, Password, PhoneNumber, Parity, DataBits, StopBits, Hayes, Speed;
    int Base = 1, Number = 3, SelfAdapt = 1, ctsDelay = 0, LinkType = 0, LinkTimeout = -1, RxTxDelay = -1, numplc = 0;

    // The record as the list stores it: texts, numbers written as decimal texts.
    std::vector<rs::Value> fields() const;
    // From the fields by position; a number that does not read as one is 0.
    static StationRecord fromFields(const std::vector<rs::Value>& f);
    // The current record of a list.
    static StationRecord current(const rs::Recordset& list);
    // Assigns every field but StationID by name to the list's current (or new) record.
    void assignTo(rs::Recordset& list, bool withStationId) const;
};

// "COM1*" ... "COM4*": 1 to 4; 0 when none matches.
int PortFromText(const std::string& text);
// The speed list's index and the baud of the first of "300*" ... "115200*" the text matches;
// nothing when it matches none.
struct Speed {
    int index;
    int32_t value;
};
std::optional<Speed> SpeedFromText(const std::string& text);
// True when the driver has a rate code for baud.
bool driverKnowsSpeed(int32_t baud);

// Character format bits of the parity, data bits and stop bits texts.
int32_t ComConf(const std::string& parity, const std::string& dataBits, const std::string& stopBits);
// 0 when the three modem fields are all empty texts or all null, else 1.
int32_t ConnMode(const StationRecord& r);

// The identifier as stored: cut to 10 characters, padded with blanks to 10.
std::string padStationId(const std::string& typed);
// True when the identifier holds nothing but blanks (or nothing at all).
bool isBlankStationId(const std::string& id);

}  // namespace station
