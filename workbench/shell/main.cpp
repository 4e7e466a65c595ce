// mz462win: the programming package. The command line is not looked at: not
// even Qt sees it, so a file name or an option there changes nothing.
#include <QApplication>

#include "workbench/Modules.h"
#include "workbench/shell/CMainApp.h"

int main(int, char** argv)
{
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication qt(qtArgc, qtArgv);
    QApplication::setQuitOnLastWindowClosed(false);
    workbench::registerModules();
    CMainApp app;
    if (!app.InitInstance()) return 0;
    return app.Run();
}
