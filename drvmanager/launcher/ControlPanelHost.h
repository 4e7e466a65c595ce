// What a control panel does with an applet module: loads it, finds its CPlApplet entry and
// drives it (init, count, inquire, double-click, stop, exit).
#pragma once

#include <string>
#include <vector>

#include "drvmanager/Applet.h"

namespace vyre {

class ControlPanelHost {
public:
    using Entry = int32_t (*)(CWnd*, UINT, LPARAM, LPARAM);

    // false, with why, when the module does not load or lacks its entry.
    bool load(const std::string& modulePath, std::string* why);
    int32_t send(UINT message, LPARAM lParam1 = 0, LPARAM lParam2 = 0) const;

    struct AppletInfo {
        CPLINFO info;
        NEWCPLINFOA newInfo;
        bool inquired = false;
        bool newInquired = false;
    };
    // The whole run: init, count, inquire each applet, double-click one, stop each, exit.
    // The applets' answers go to infos; false when init fails or the index names no applet.
    bool run(CWnd* window, int appletIndex, std::vector<AppletInfo>* infos);

private:
    Entry entry_ = nullptr;
};

// The module beside the program: <program folder>/../lib/libvyremgr.so.
std::string defaultModulePath();

// What vyremgr does: loads the module and opens its first applet. 0 once the applet's window
// has been closed; 1 when the applet did not open, 2 when the module did not load, each told
// to the user in a message box (and on standard error).
int launch(const std::string& modulePath);

}  // namespace vyre
