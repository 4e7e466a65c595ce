// The links of driver/link/ as the device core starts them: the LinkProvider the daemon
// hands its device.
#pragma once

#include <functional>
#include <memory>

#include "driver/DfrrlkLink.h"
#include "platform/kernel/Clock.h"
#include "platform/serial/SerialPort.h"

namespace dfrrlk {

using SerialPortFactory = std::function<std::unique_ptr<serial::SerialPort>()>;

// The real links on termios ports and the steady clock.
std::unique_ptr<LinkProvider> makeFrrlkLinkProvider();
// The same on ports and a clock of the caller's (tests: fake ports, a manual clock).
std::unique_ptr<LinkProvider> makeFrrlkLinkProvider(SerialPortFactory ports, kern::Clock& clock);

}  // namespace dfrrlk
