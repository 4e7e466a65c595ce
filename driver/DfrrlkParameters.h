// The driver's registry parameters (the values of its Parameters key), read with defaults when
// the device is created and again on each reset.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace reg {
class Registry;
}

namespace dfrrlk {

// Capacities of the text buffers, in bytes of wide characters (the terminating NUL included),
// so a text holds at most capacity / 2 - 1 characters.
constexpr std::size_t kModemNumberBytes = 128;
constexpr std::size_t kModemHayesBytes = 256;
constexpr std::size_t kModemPassBytes = 128;

constexpr std::size_t textCapacity(std::size_t bytes) { return bytes / 2 - 1; }

struct DfrrlkParameters {
    int32_t PortName = 0;  // COM(PortName + 1)
    int32_t Speed = 9600;
    int32_t AdrBase = 1;
    int32_t AdrNb = 3;
    int32_t AutoSpeed = 10;
    int32_t AddrMode = 1;
    int32_t ComConf = 11;  // 8 data bits, odd parity, one stop bit
    int32_t RxTxTempo = -1;
    int32_t RtsDelay = -1;
    int32_t RtsCtsTempo = 0;
    int32_t LinkTimeOut = -1;
    int32_t LinkType = 0;  // 0 slave link, other master link
    int32_t ConnMode = 0;  // 1 through a modem
    std::string ModemNumber;
    std::string ModemHayes;
    std::string ModemPass;  // never logged nor shown
    int32_t NumPlc = 0;
    // Where "COMn" is on this machine (a tty path); empty: the serial layer's default.
    std::string PortDevice;

    bool isMaster() const { return LinkType != 0; }
    // AdrBase and AdrNb as the slave link uses them (NumPlc 1 forces 1 and 16).
    int32_t effectiveAdrBase() const { return NumPlc == 1 ? 1 : AdrBase; }
    int32_t effectiveAdrNb() const { return NumPlc == 1 ? 16 : AdrNb; }
};

// Driver-wide "MaxTimeout": values below 1000 or above 10000 count as 5000.
int32_t normalizedMaxTimeout(int32_t value);

// True when link addresses AdrBase .. AdrBase + AdrNb - 1 map onto sockets 101 .. 255.
bool slaveAddressesFit(int32_t adrBase, int32_t adrNb);

// Speed code of the local information: 0 for 300 baud and any speed not listed, 1 for 600 ...
// 9 for 115200.
uint8_t speedCode(int32_t baud);
// Baud of a speed code 0-9; 0 for a code above 9.
int32_t speedOfCode(uint8_t code);

// Registry key of the parameters: the driver's registry path without its last 5 characters,
// followed by "\Parameters".
std::string parametersKeyPath(std::string_view registryPath);
// The registry path the daemon is given, under HKEY_LOCAL_MACHINE.
constexpr std::string_view kDriverRegistryPath = "SYSTEM\\CurrentControlSet\\Services\\Class\\FrrlkDevice\\0000";

struct ParametersRead {
    DfrrlkParameters params;
    int32_t maxTimeout = 5000;
    bool addressesRefused = false;  // AdrBase/AdrNb did not fit and the defaults were kept
};

// Reads the values of the key at keyPath (a kernel path "\Registry\Machine\...", or a path
// below HKEY_LOCAL_MACHINE) in store (null: the standard registry). A missing key or value,
// a value of the wrong type, or a text too long for its buffer gives the default.
ParametersRead readDfrrlkParameters(std::string_view keyPath, const reg::Registry* store = nullptr);

}  // namespace dfrrlk
