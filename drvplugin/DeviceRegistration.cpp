/*
 * Replaces or removes the device's records under HKEY_LOCAL_MACHINE and keeps the registry's
 * result of each step apart. registerDevice() begins with removeDevice() and goes on filling the
 * same result, so the caller also learns what became of the old node. A failed step does not stop
 * the ones after it.
 */
#include "drvplugin/DeviceRegistration.h"

#include <utility>

namespace drvplugin {

namespace {

using reg::ERROR_SUCCESS;
using reg::HKEY_LOCAL_MACHINE;

// Writes the values in order; the first failure is the result.
reg::LONG writeKey(const reg::Registry& r, const char* path,
                   std::initializer_list<std::pair<const char*, const char*>> values)
{
    reg::Key key;
    reg::LONG rc = r.createKey(HKEY_LOCAL_MACHINE, path, reg::KEY_ALL_ACCESS, key);
    // When the key cannot be created no value is written; values written before a failure stay.
    for (auto it = values.begin(); rc == ERROR_SUCCESS && it != values.end(); ++it)
        rc = key.setString(it->first, it->second);
    return rc;
}

}  // namespace

DeviceStepResult removeDevice(const reg::Registry& r)
{
    DeviceStepResult result;
    reg::Key node;
    const reg::LONG opened = r.openKey(HKEY_LOCAL_MACHINE, kDeviceNodeKey, reg::KEY_READ, node);
    node.close();
    // A missing node is no error: existed stays false and removal 0. Any other failed open is
    // reported in removal, and nothing is deleted.
    if (opened == reg::ERROR_FILE_NOT_FOUND) return result;
    result.existed = opened == ERROR_SUCCESS;
    result.removal = result.existed ? r.deleteTree(HKEY_LOCAL_MACHINE, kDeviceNodeKey) : opened;
    return result;
}

DeviceStepResult registerDevice(const reg::Registry& r)
{
    DeviceStepResult result = removeDevice(r);
    result.classKey = writeKey(r, kClassKey, {{"Class", "FRRLKDevice"}});
    result.deviceNode = writeKey(r, kDeviceNodeKey,
                                 {{"Class", "FRRLKDevice"},
                                  {"ClassGUID", kDeviceClassGuid},
                                  {"DeviceDesc", "FRRLK WDM Device"},
                                  {"HardwareID", "*FrrlkWDMDeviceDriver"},
                                  {"Mfg", "Korvanta Rorovaduvu"},
                                  {"Driver", "FRRLKDevice\\0000"}});
    return result;
}

}  // namespace drvplugin
