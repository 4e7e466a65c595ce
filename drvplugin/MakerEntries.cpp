/*
 * Builds the driver's registry description from constants and the module's own path, and deletes
 * it as one tree on removal. The writer keeps its first error yet still attempts the later writes.
 */
#include "drvplugin/MakerEntries.h"

namespace drvplugin {

reg::LONG writeMakerEntries(const reg::Registry& r, const std::string& modulePath)
{
    // Cuts the path twice, as text only: "/opt/x/lib/libferrolk.so" gives "/opt/x/lib", then
    // "/opt/x", so bin is "/opt/x/bin". With no second slash left the prefix is empty and bin is
    // "/bin".
    std::string prefix = modulePath.substr(0, modulePath.rfind('/'));  // <prefix>/lib
    const std::size_t up = prefix.rfind('/');
    prefix = up == std::string::npos ? std::string() : prefix.substr(0, up);
    const std::string bin = prefix + "/bin";

    reg::LONG rc = reg::ERROR_SUCCESS;
    // The argument is evaluated before the call, so a write after a failure still runs; just its
    // result is dropped.
    auto step = [&rc](reg::LONG result) {
        if (rc == reg::ERROR_SUCCESS) rc = result;
    };
    reg::Key version, object;
    const std::string versionKey = std::string(kServiceKey) + "\\CurrentVersion";
    step(r.createKey(reg::HKEY_LOCAL_MACHINE, versionKey, reg::KEY_ALL_ACCESS, version));
    step(version.setString("Title", "Ferrolink Protocol Driver"));
    step(version.setString("Version", "V1.0"));
    step(version.setString("Path", kConfigurationProgram));
    step(version.setString("Copyright", "Copyright (C) Korvanta Rorovaduvu"));
    step(r.createKey(reg::HKEY_LOCAL_MACHINE, versionKey + "\\COMObject", reg::KEY_ALL_ACCESS, object));
    step(object.setString("CLSID", "{EA70484F-2156-11D2-B1F3-00600817D7EE}"));
    step(object.setString("Name", "FERROLINK Driver"));
    step(object.setDword("OpenNameCount", 1));
    step(object.setString("OpenName1", "FRRLK01"));
    step(object.setString("InstallPath", bin));
    step(object.setString("InstallSourcePath", prefix));
    return rc;
}

reg::LONG removeMakerEntries(const reg::Registry& r)
{
    const reg::LONG rc = r.deleteTree(reg::HKEY_LOCAL_MACHINE, kServiceKey);
    return rc == reg::ERROR_FILE_NOT_FOUND ? reg::ERROR_SUCCESS : rc;
}

}  // namespace drvplugin
