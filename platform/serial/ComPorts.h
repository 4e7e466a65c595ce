// The COM name table: which device "COMn" is on this machine. It lives in the registry, as
// the platform keeps it (HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM, value "COMn" =
// device path, REG_SZ). The daemon fills the names nobody gave yet when it starts; an entry
// already there is never changed, so a user's choice stays and a USB cable, named by its
// stable link, keeps its COM name in whichever socket it is plugged.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace reg {
class Registry;
}

namespace serial {

inline constexpr std::string_view kComTableKey = "HARDWARE\\DEVICEMAP\\SERIALCOMM";

struct ComEntry {
    std::string name;    // "COM3" as stored
    std::string device;  // empty when the value is no text
};

// "COM<portName + 1>": the driver's PortName 0 is COM1.
std::string comName(uint32_t portName);

// The folder the machine's devices are looked for in: $MZ_DEV_ROOT, else "/dev".
std::string deviceRoot();

// True when path opens (O_NOCTTY | O_NONBLOCK) as a character device and either TIOCGSERIAL
// reports a UART type other than PORT_UNKNOWN or, where the device has no TIOCGSERIAL,
// tcgetattr succeeds.
bool answersAsSerialPort(const std::string& path);

// The serial devices below root, in the order they are given COM names: the links of
// serial/by-id (in byte order of their names), then ttyACM<n> and ttyUSB<n> (by number) that
// none of those links leads to, then ttyS<n> that answer as serial ports. Each device once,
// by the first name that reaches it; paths are root + "/" + name.
std::vector<std::string> serialDevices(const std::string& root);

// The table's entries in the order they were made (empty when there is no table).
std::vector<ComEntry> readComTable(const reg::Registry& store);

// The device of a COM name in the table; empty when the table has none (or no text).
std::string comDevice(const reg::Registry& store, std::string_view name);

// Gives every device of serialDevices(root) that no entry holds yet (by its path, or by what
// the path leads to) the lowest COM name not in the table. The entries made are added to
// *added. False with a reason when the table cannot be read or written.
bool fillComTable(const reg::Registry& store, const std::string& root, std::vector<ComEntry>* added, std::string* why);

// The table devicePathFor reads (the daemon installs its registry). Without one, a port is
// its PortDevice or /dev/ttyS<n>, as before the table existed.
void useComTable(std::shared_ptr<const reg::Registry> store);
std::shared_ptr<const reg::Registry> comTable();

}  // namespace serial
