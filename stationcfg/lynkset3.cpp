// Lynkset3: the station configuration program. One instance per user: a later start raises the
// first one's window and ends. A first argument starting with "1" applies without restarting
// the driver.
#include <QApplication>

#include "platform/ui/SingleInstance.h"
#include "stationcfg/StationListWindow.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Lynkset3");
    ui::SingleInstance instance("lynkset3");
    if (!instance.isFirst()) {
        // 0 once the first instance raised its window, 2 when it did not answer.
        return instance.activateFirst() ? 0 : 2;
    }
    const bool noDriverRestart = argc > 1 && argv[1][0] == '1';
    station::StationListWindow window(nullptr, std::string(), noDriverRestart);
    instance.setWindow(&window);
    window.DoModal();
    return window.loadFailure().empty() ? 0 : 1;
}
