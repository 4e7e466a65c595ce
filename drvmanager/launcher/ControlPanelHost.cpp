/*
 * Drives an applet module the way a control panel does and starts the driver manager with it. A
 * successful load() has to come first: it finds the entry point that run() and send() call. run()
 * then walks the applet through its fixed message sequence, and launch() turns the outcome into an
 * exit status and a message for the user.
 */
#include "drvmanager/launcher/ControlPanelHost.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>

#include "platform/ui/MessageBox.h"

namespace vyre {

bool ControlPanelHost::load(const std::string& modulePath, std::string* why)
{
    // Only an absolute path is loaded: a bare name would be searched for.
    if (modulePath.empty() || modulePath[0] != '/') {
        if (why) *why = "not an absolute path: " + modulePath;
        return false;
    }
    // The handle is not closed, so the entry point stays valid after this returns.
    void* handle = ::dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        if (why) *why = ::dlerror();
        return false;
    }
    entry_ = reinterpret_cast<Entry>(::dlsym(handle, "CPlApplet"));
    if (!entry_) {
        if (why) *why = "no CPlApplet in " + modulePath;
        return false;
    }
    return true;
}

int32_t ControlPanelHost::send(UINT message, LPARAM lParam1, LPARAM lParam2) const
{
    return entry_ ? entry_(nullptr, message, lParam1, lParam2) : 0;
}

bool ControlPanelHost::run(CWnd* window, int appletIndex, std::vector<AppletInfo>* infos)
{
    // An applet that refuses init gets no further message, not even the exit.
    if (!entry_ || entry_(window, CPL_INIT, 0, 0) == 0) return false;
    const int32_t count = entry_(window, CPL_GETCOUNT, 0, 0);
    for (int32_t i = 0; i < count; ++i) {
        AppletInfo a;
        // The applet answers 0 when it has handled the message, here and for the double-click.
        a.inquired = entry_(window, CPL_INQUIRE, i, reinterpret_cast<LPARAM>(&a.info)) == 0;
        a.newInfo.dwSize = sizeof a.newInfo;
        a.newInquired = entry_(window, CPL_NEWINQUIRE, i, reinterpret_cast<LPARAM>(&a.newInfo)) == 0;
        if (infos) infos->push_back(a);
    }
    bool opened = false;
    // An index out of range opens nothing, but the stops and the exit below are still sent.
    if (appletIndex >= 0 && appletIndex < count) {
        entry_(window, CPL_SELECT, appletIndex, 0);
        opened = entry_(window, CPL_DBLCLK, appletIndex, 0) == 0;
    }
    for (int32_t i = 0; i < count; ++i) entry_(window, CPL_STOP, i, 0);
    entry_(window, CPL_EXIT, 0, 0);
    return opened;
}

std::string defaultModulePath()
{
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return {};
    // readlink writes no terminator, so the length it returns bounds the string.
    std::string path(self, std::size_t(n));
    // Two folders are cut: /opt/v/bin/vyremgr becomes /opt/v/bin, then /opt/v, giving
    // /opt/v/lib/libvyremgr.so. From /bin/vyremgr the rest is empty and the result is
    // /lib/libvyremgr.so.
    path.erase(path.rfind('/'));
    const std::size_t up = path.rfind('/');
    return (up == std::string::npos ? path : path.substr(0, up)) + "/lib/libvyremgr.so";
}

namespace {

int cannotStart(int status, const std::string& why)
{
    std::fprintf(stderr, "vyremgr: %s\n", why.c_str());
    ui::MessageBoxRequest box;
    box.caption = "VYRE Drivers";
    box.text = why;
    box.type = MB_OK | MB_ICONERROR;
    ui::messageBox(box);
    return status;
}

}  // namespace

int launch(const std::string& modulePath)
{
    ControlPanelHost host;
    std::string why;
    if (!host.load(modulePath, &why)) return cannotStart(2, "The driver manager's module cannot be loaded: " + why);
    // The applet opens nothing, and says nothing, when it cannot create the manager.
    if (!host.run(nullptr, 0, nullptr))
        return cannotStart(1, "The driver manager cannot start: its server (VYREDriverManager) is not registered or "
                              "does not load. Register the driver tools' servers with mzregsvr.");
    return 0;
}

}  // namespace vyre
