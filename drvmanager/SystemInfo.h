// What the Drivers page reports of the system, in its Linux forms: the kernel line from uname,
// the C library's version where the sockets come from, and a module's version record.
#pragma once

#include <string>

namespace vyre {

// pattern "%s V%d.%d (Build %d)" with the system's name and the first three numbers of its
// release ("6.1.0-13-amd64" gives 6, 1 and 0); missing numbers read 0.
std::string systemLine(const std::string& pattern, const std::string& sysname, const std::string& release);
// The kernel's build text, or none when it is empty.
std::string extendedInfo(const std::string& version, const std::string& none);
// "V%d.%d" with the numbers of a "major.minor" version text, or notInstalled without one.
std::string libraryVersionLine(const std::string& pattern, const char* version, const std::string& notInstalled);

// The running system's values.
std::string systemName();
std::string systemRelease();
std::string systemVersion();
const char* cLibraryVersion();

}  // namespace vyre
