// mz462shot <png>: starts the main window as the program does and writes what
// it shows to a PNG file, with the first menu open.
#include <cstdio>

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

#include "workbench/Modules.h"
#include "workbench/shell/CMainApp.h"
#include "workbench/shell/CMainFrame.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: mz462shot <file.png>\n");
        return 2;
    }
    QApplication qt(argc, argv);
    workbench::registerModules();
    CMainApp app;
    if (!app.InitInstance()) return 1;
    auto* frame = static_cast<CMainFrame*>(app.m_pMainWnd);
    QApplication::processEvents();
    QMainWindow* w = frame->mainWindow();
    QPixmap shot = w->grab();
    // The "Automate" menu drawn open below its title, as a user sees it.
    QList<QAction*> titles = w->menuBar()->actions();
    if (titles.size() > 4 && titles[4]->menu()) {
        frame->updateCommandUI();
        QMenu* menu = titles[4]->menu();
        menu->ensurePolished();
        menu->adjustSize();
        QPixmap open = menu->grab();
        QRect at = w->menuBar()->actionGeometry(titles[4]);
        QPainter p(&shot);
        p.drawPixmap(w->menuBar()->mapTo(w, at.bottomLeft()) + QPoint(0, 1), open);
    }
    // The window manager's caption is not part of the window: draw a plain one with the title.
    const int band = 26;
    QPixmap framed(shot.width(), shot.height() + band);
    framed.fill(QColor(0, 0, 128));
    {
        QPainter p(&framed);
        p.drawPixmap(0, band, shot);
        p.setPen(Qt::white);
        QFont f = p.font();
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRect(8, 0, shot.width() - 16, band), Qt::AlignVCenter | Qt::AlignLeft, w->windowTitle());
    }
    shot = framed;
    if (!shot.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "mz462shot: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
