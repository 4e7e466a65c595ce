// vyremgr: opens the driver manager applet as a control panel would. The module is the one
// beside the program unless the first argument names another (an absolute path).
#include <QApplication>

#include "drvmanager/launcher/ControlPanelHost.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("VYRE Drivers");
    return vyre::launch(argc > 1 ? argv[1] : vyre::defaultModulePath());
}
