// mz462win: the programming package. The command line is not looked at.
#include <QApplication>

#include "workbench/shell/CMainApp.h"

int main(int argc, char** argv)
{
    QApplication qt(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    CMainApp app;
    if (!app.InitInstance()) return 0;
    return app.Run();
}
