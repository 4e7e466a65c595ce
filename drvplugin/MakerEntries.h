// The protocol driver's entries below the maker key, as the driver manager reads them: its
// COM object (class id, name, open names, folders) and its version key (title, version,
// configuration program, copyright). The plug-in's registration writes them, so that the
// manager finds the driver on a fresh machine.
#pragma once

#include <string>

#include "platform/registry/Registry.h"

namespace drvplugin {

inline constexpr const char* kServiceKey = "Software\\Korvanta Rorovaduvu\\DFRRLK";
// The driver's configuration program, a program of the installation's bin folder.
inline constexpr const char* kConfigurationProgram = "lynkset3";

// modulePath: the plug-in's file (<prefix>/lib/libferrolk.so); the programs are in
// <prefix>/bin and the installation's source is <prefix>. The first failure is the result.
reg::LONG writeMakerEntries(const reg::Registry& r, const std::string& modulePath);
// Removes the service's key and all below; a key already gone is no failure.
reg::LONG removeMakerEntries(const reg::Registry& r);

}  // namespace drvplugin
