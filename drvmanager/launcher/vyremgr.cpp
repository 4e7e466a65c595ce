// vyremgr: opens the driver manager applet as a control panel would. The module is the one
// beside the program unless the first argument names another (an absolute path).
#include <QApplication>

#include <cstdio>

#include "drvmanager/launcher/ControlPanelHost.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("VYRE Drivers");
    const std::string module = argc > 1 ? argv[1] : vyre::defaultModulePath();
    vyre::ControlPanelHost host;
    std::string why;
    if (!host.load(module, &why)) {
        std::fprintf(stderr, "vyremgr: %s\n", why.c_str());
        return 2;
    }
    return host.run(nullptr, 0, nullptr) ? 0 : 1;
}
