/*
 * Converts a station between a row of texts and a struct, and its texts into the numbers the
 * driver takes. Rows are read by position but written by column name, so kFieldNames, fields() and
 * fromFields() must keep one order. The text conversions compare only the start of a text, so what
 * follows, such as a blank or a unit, has no effect.
 */
#include "stationcfg/StationRecord.h"

#include <charconv>

#include "driver/DfrrlkParameters.h"

namespace station {

const std::array<const char*, kFieldCount> kFieldNames = {
    "StationID", "Port",   "Password",  "PhoneNumber", "Parity",   "DataBits",    "StopBits",  "Hayes", "Speed",
    "Base",      "Number", "SelfAdapt", "ctsDelay",    "LinkType", "LinkTimeout", "RxTxDelay", "numplc"};

const std::array<const char*, 10> kSpeedTexts = {"300 Bits/s",   "600 Bits/s",   "1200 Bits/s",  "2400 Bits/s",
                                                 "4800 Bits/s",  "9600 Bits/s",  "19200 Bits/s", "38400 Bits/s",
                                                 "57600 Bits/s", "115200 Bits/s"};
// Runs parallel to kSpeedTexts: SpeedFromText returns one index that is valid for both.
const std::array<int32_t, 10> kSpeedValues = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
const std::array<const char*, 5> kPortTexts = {"(none)", "COM1", "COM2", "COM3", "COM4"};

namespace {

// A text shorter than the prefix does not match, so an empty text matches none of the prefixes
// used here.
bool startsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// Leading blanks are skipped by hand because from_chars does not accept them. Reading stops at the
// first character that is no digit, so " 12 s" gives 12; null, unreadable and out of range texts
// give 0.
int number(const rs::Value& v)
{
    if (!v) return 0;
    int n = 0;
    const char* b = v->data();
    const char* e = b + v->size();
    while (b < e && *b == ' ') ++b;
    auto [p, ec] = std::from_chars(b, e, n);
    return ec == std::errc() ? n : 0;
}

}  // namespace

std::vector<rs::Value> StationRecord::fields() const
{
    auto n = [](int v) { return rs::Value(std::to_string(v)); };
    return {StationID, Port,      Password,     PhoneNumber, Parity,      DataBits,       StopBits,     Hayes,    Speed,
            n(Base),   n(Number), n(SelfAdapt), n(ctsDelay), n(LinkType), n(LinkTimeout), n(RxTxDelay), n(numplc)};
}

StationRecord StationRecord::fromFields(const std::vector<rs::Value>& f)
{
    StationRecord r;
    // A row with too few fields reads as null from there on. Its numbers then become 0, not the
    // defaults of the struct.
    auto at = [&](std::size_t i) { return i < f.size() ? f[i] : rs::Value(); };
    r.StationID = at(0);
    r.Port = at(1);
    r.Password = at(2);
    r.PhoneNumber = at(3);
    r.Parity = at(4);
    r.DataBits = at(5);
    r.StopBits = at(6);
    r.Hayes = at(7);
    r.Speed = at(8);
    r.Base = number(at(9));
    r.Number = number(at(10));
    r.SelfAdapt = number(at(11));
    r.ctsDelay = number(at(12));
    r.LinkType = number(at(13));
    r.LinkTimeout = number(at(14));
    r.RxTxDelay = number(at(15));
    r.numplc = number(at(16));
    return r;
}

StationRecord StationRecord::current(const rs::Recordset& list)
{
    std::vector<rs::Value> f;
    for (long i = 0; i < kFieldCount && i < list.fieldCount(); ++i) f.push_back(list.field(i));
    return fromFields(f);
}

void StationRecord::assignTo(rs::Recordset& list, bool withStationId) const
{
    const std::vector<rs::Value> f = fields();
    // StationID is field 0, so starting at 1 leaves the stored identifier alone.
    for (std::size_t i = withStationId ? 0 : 1; i < f.size(); ++i) list.setField(kFieldNames[i], f[i]);
}

int PortFromText(const std::string& text)
{
    // Starts at 1 to pass over "(none)", which ends up as 0 like a text that matches nothing.
    for (int i = 1; i <= 4; ++i)
        if (startsWith(text, kPortTexts[static_cast<std::size_t>(i)])) return i;
    return 0;
}

std::optional<Speed> SpeedFromText(const std::string& text)
{
    // No value in the list is the beginning of another, so at most one can match: "38400 Bits/s"
    // gives index 7 and 38400.
    for (std::size_t i = 0; i < kSpeedValues.size(); ++i)
        if (startsWith(text, std::to_string(kSpeedValues[i]).c_str())) return Speed{int(i), kSpeedValues[i]};
    return std::nullopt;
}

bool driverKnowsSpeed(int32_t baud)
{
    for (uint8_t code = 0; code < 10; ++code)
        if (dfrrlk::speedOfCode(code) == baud) return true;
    return false;
}

int32_t ComConf(const std::string& parity, const std::string& dataBits, const std::string& stopBits)
{
    // Each text adds its own bits: "Odd ", "8 bits " and "1 bit " give 8 + 3 + 0 = 11, while
    // "Even", "7" and "2" give 16 + 2 + 4 = 22.
    int32_t c = 0;
    if (startsWith(parity, "Odd")) c = 8;
    if (startsWith(parity, "Even")) c += 16;
    if (startsWith(dataBits, "7")) c += 2;
    if (startsWith(dataBits, "8")) c += 3;
    if (startsWith(stopBits, "2")) c += 4;
    return c;
}

int32_t ConnMode(const StationRecord& r)
{
    // A mixture of null and empty fields meets neither test and gives 1.
    const bool allNull = !r.Password && !r.PhoneNumber && !r.Hayes;
    const bool allEmpty =
        r.Password && r.Password->empty() && r.PhoneNumber && r.PhoneNumber->empty() && r.Hayes && r.Hayes->empty();
    return allNull || allEmpty ? 0 : 1;
}

std::string padStationId(const std::string& typed)
{
    // "PLC1" gets six blanks. kDefaultStationId already has ten characters, its last a blank, so
    // it passes unchanged.
    std::string id = typed.substr(0, kStationIdLength);
    id.resize(kStationIdLength, ' ');
    return id;
}

bool isBlankStationId(const std::string& id) { return id.find_first_not_of(' ') == std::string::npos; }

}  // namespace station
