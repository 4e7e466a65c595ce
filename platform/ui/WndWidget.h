// Internal: the Qt widget of a plain window and the event filter that turns
// Qt events of any window's widget into the window's messages.
#pragma once

#include <QObject>
#include <QWidget>

#include "platform/ui/uiTypes.h"

class CWnd;

namespace ui {

class WndWidget : public QWidget {
public:
    explicit WndWidget(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* e) override;
};

class WndFilter : public QObject {
public:
    explicit WndFilter(CWnd* wnd) : wnd_(wnd) {}
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    CWnd* wnd_;
};

// Virtual key of a Qt key, 0 when there is none.
UINT virtualKey(int qtKey);

}  // namespace ui
