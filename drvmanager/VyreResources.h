// The driver manager module's resources: its strings and dialogs in English and French.
#pragma once

#include <string>

#include "platform/ui/ModuleResources.h"

namespace vyre {

enum : int {
    IDD_DRIVERS_PAGE = 106,
    IDD_TEST_PAGE = 115,
    IDD_ABOUT = 205,
    IDD_DRIVER_INFO = 209,
    IDD_INSTALL = 227,
};

const ui::ModuleResources& resources();

// String id in the language, as UTF-8 and as code page 936.
std::string text(unsigned id, uint16_t langId);
std::string textCp936(unsigned id, uint16_t langId);
std::string toCp936(const std::string& utf8);

// The Linux forms of the installer's defaults: the script a driver's installation source holds,
// and where a removable medium is mounted.
inline constexpr const char* kSetupProgram = "setup.sh";
inline constexpr const char* kDefaultSetupPath = "/media/cdrom/setup.sh";

}  // namespace vyre
