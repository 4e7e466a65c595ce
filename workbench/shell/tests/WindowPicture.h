// A window's picture for the documentation, with a caption band holding its title above it, as
// the window manager would draw it.
#pragma once

#include <string>

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPixmap>
#include <QString>
#include <QWidget>

inline bool saveTitledPicture(QWidget* w, const QString& title, const std::string& path, int band = 26)
{
    const QPixmap shot = w->grab();
    QPixmap framed(shot.width(), shot.height() + band);
    framed.fill(QColor(0, 0, 128));
    {
        QPainter p(&framed);
        p.drawPixmap(0, band, shot);
        p.setPen(Qt::white);
        QFont f = p.font();
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRect(8, 0, shot.width() - 16, band), Qt::AlignVCenter | Qt::AlignLeft, title);
    }
    return framed.save(QString::fromStdString(path), "PNG");
}
