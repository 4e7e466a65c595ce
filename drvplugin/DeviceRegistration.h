// The protocol driver's device as registry records, written and removed by the plug-in's
// self-registration.
//
// Linux takes the branch of the system that creates a device from its root enumeration key:
// the key is the device node, and its "Driver" value names the device's software key in the
// class branch ("FRRLKDevice\0000"), from which the driver daemon derives its parameters key
// ("SYSTEM\CurrentControlSet\Services\Class\FrrlkDevice\Parameters"). The other branch writes
// only the class key and would leave the node without the key the daemon's path comes from.
#pragma once

#include <string>

#include "platform/com/Com.h"
#include "platform/registry/Registry.h"

namespace drvplugin {

inline constexpr const char* kDeviceClassGuid = "{8BC6EF72-6C15-11d3-AD11-00105A3A873D}";
inline constexpr const char* kClassKey =
    "SYSTEM\\CurrentControlSet\\Control\\Class\\{8BC6EF72-6C15-11d3-AD11-00105A3A873D}";
// The device node, HKLM "Enum\" + the device instance id "Root\FRRLKDEVICE\0000" (key names
// compare without regard to case).
inline constexpr const char* kDeviceNodeKey = "Enum\\Root\\FRRLKDevice\\0000";

struct DeviceStepResult {
    bool existed = false;      // a device node was there before
    reg::LONG removal = 0;     // the registry's result of removing it (0 when none was there)
    reg::LONG classKey = 0;    // of writing the class key
    reg::LONG deviceNode = 0;  // of writing the new device node
};

// Registration's device steps: removes an existing device node, writes the class key and the
// device node with its six values in their order.
DeviceStepResult registerDevice(const reg::Registry& r);
// Unregistration's device step: removes the device node; existed and removal as above.
DeviceStepResult removeDevice(const reg::Registry& r);

}  // namespace drvplugin
