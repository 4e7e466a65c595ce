/*
 * Turns the driver's registry values into a checked DfrrlkParameters. readDfrrlkParameters ties
 * value names to their destinations and defaults in one table, lets kern::queryParameters fill
 * them, then corrects a timeout or slave addresses that are out of range. The remaining functions
 * keep no state: they hold the range rules, the speed codes and the key path.
 */
#include "driver/DfrrlkParameters.h"

#include <array>
#include <cstdio>
#include <vector>

#include "platform/kernel/Parameters.h"

namespace dfrrlk {

namespace {

// The index is the speed code, so the order must stay: 9600 at index 5 has code 5.
constexpr std::array<int32_t, 10> kSpeeds = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

}  // namespace

int32_t normalizedMaxTimeout(int32_t value) { return value < 1000 || value > 10000 ? 5000 : value; }

bool slaveAddressesFit(int32_t adrBase, int32_t adrNb)
{
    // Added in 64 bits because two large int32_t values would overflow. Base 100 with 56 addresses
    // ends at 155 and fits; 57 does not.
    return adrBase >= 1 && adrNb >= 1 && int64_t(adrBase) + adrNb - 1 <= 155;
}

uint8_t speedCode(int32_t baud)
{
    for (std::size_t i = 0; i < kSpeeds.size(); ++i)
        if (kSpeeds[i] == baud) return uint8_t(i);
    return 0;
}

int32_t speedOfCode(uint8_t code) { return code < kSpeeds.size() ? kSpeeds[code] : 0; }

std::string parametersKeyPath(std::string_view registryPath)
{
    // For kDriverRegistryPath this drops "\0000". A path under 5 characters would wrap the
    // unsigned subtraction, so its base is empty.
    std::string_view base =
        registryPath.size() >= 5 ? registryPath.substr(0, registryPath.size() - 5) : std::string_view{};
    return std::string(base) + "\\Parameters";
}

ParametersRead readDfrrlkParameters(std::string_view keyPath, const reg::Registry* store)
{
    ParametersRead r;
    DfrrlkParameters& p = r.params;
    const DfrrlkParameters d;
    int32_t maxTimeout = 5000;
    using Q = kern::ParamQuery;
    // A text too long for its buffer keeps its default: a clipped phone number or password
    // would be worse than none.
    std::vector<Q> table = {
        Q::number("PortName", &p.PortName, d.PortName),
        Q::number("Speed", &p.Speed, d.Speed),
        Q::number("AutoSpeed", &p.AutoSpeed, d.AutoSpeed),
        Q::number("AdrBase", &p.AdrBase, d.AdrBase),
        Q::number("AdrNb", &p.AdrNb, d.AdrNb),
        Q::number("AddrMode", &p.AddrMode, d.AddrMode),
        Q::number("ComConf", &p.ComConf, d.ComConf),
        Q::number("LinkTimeOut", &p.LinkTimeOut, d.LinkTimeOut),
        Q::number("RxTxTempo", &p.RxTxTempo, d.RxTxTempo),
        Q::number("LinkType", &p.LinkType, d.LinkType),
        Q::number("ConnMode", &p.ConnMode, d.ConnMode),
        Q::text("ModemNumber", &p.ModemNumber, "", textCapacity(kModemNumberBytes)),
        Q::text("ModemHayes", &p.ModemHayes, "", textCapacity(kModemHayesBytes)),
        Q::number("RtsDelay", &p.RtsDelay, d.RtsDelay),
        Q::number("NumPlc", &p.NumPlc, d.NumPlc),
        Q::number("RtsCtsTempo", &p.RtsCtsTempo, d.RtsCtsTempo),
        Q::text("ModemPass", &p.ModemPass, "", textCapacity(kModemPassBytes)),
        Q::text("PortDevice", &p.PortDevice, "", 4095),
        Q::number("MaxTimeout", &maxTimeout, 5000),
    };
    kern::queryParameters(keyPath, table, store);  // an absent key leaves every default
    // 1000 and 10000 are kept; 999 and 10001 become 5000.
    r.maxTimeout = normalizedMaxTimeout(maxTimeout);
    // Link addresses outside the socket table would index past it.
    if (!p.isMaster() && p.NumPlc != 1 && !slaveAddressesFit(p.AdrBase, p.AdrNb)) {
        std::fprintf(stderr, "DFRRLK: AdrBase %d / AdrNb %d out of range, 1 / 3 used\n", p.AdrBase, p.AdrNb);
        // Both values go back together, since the check is on the pair: 150 with 10 would end at
        // 159. NumPlc 1 skips it because the link then uses 1 and 16 anyway.
        p.AdrBase = d.AdrBase;
        p.AdrNb = d.AdrNb;
        r.addressesRefused = true;
    }
    return r;
}

}  // namespace dfrrlk
