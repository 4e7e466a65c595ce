#include "platform/serial/SerialPort.h"

#include "platform/serial/ComPorts.h"

namespace serial {

LineSettings settingsFromComConf(uint32_t comConf, uint32_t baud)
{
    LineSettings s;
    s.baud = baud;
    s.dataBits = (comConf & 0x03) == 2 ? 7 : 8;
    s.stopBits = (comConf & 0x04) ? 2 : 1;
    switch (comConf & 0x18) {
    case 0x00: s.parity = Parity::None; break;
    case 0x08: s.parity = Parity::Odd; break;
    default: s.parity = Parity::Even; break;
    }
    return s;
}

std::string devicePathFor(uint32_t portName, const std::string& portDevice)
{
    if (!portDevice.empty()) return portDevice;
    if (auto table = comTable()) {
        std::string device = comDevice(*table, comName(portName));
        if (!device.empty()) return device;
    }
    // Installs from before the table: the name has no entry, the port is what it was.
    return "/dev/ttyS" + std::to_string(portName);
}

}  // namespace serial
