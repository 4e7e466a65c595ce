#include "platform/ui/StatusProgress.h"

#include <QApplication>
#include <QEvent>
#include <QProgressBar>
#include <QStatusBar>

#include "platform/ui/DocView.h"

namespace ui {

StatusProgressBar::StatusProgressBar(CStatusBar* bar, int pane)
{
    if (!bar || !bar->widget() || pane < 0 || pane >= bar->GetCount()) return;
    auto* status = static_cast<QStatusBar*>(bar->widget());
    bar_ = new QProgressBar(status);
    bar_->setRange(0, 100);
    bar_->setTextVisible(false);
    // Over the pane's label, at its size.
    QList<QWidget*> labels;
    for (QObject* c : status->children())
        if (auto* w = qobject_cast<QWidget*>(c); w && w != bar_ && w->inherits("QLabel")) labels << w;
    if (pane < labels.size()) bar_->setGeometry(labels[pane]->geometry());
    bar_->hide();
}

StatusProgressBar::~StatusProgressBar() { delete bar_.data(); }

void StatusProgressBar::SetRange(int lower, int upper)
{
    if (bar_) bar_->setRange(lower, upper);
}

int StatusProgressBar::StepIt()
{
    if (!bar_) return 0;
    if (!bar_->isVisible()) {
        bar_->show();
        bar_->raise();
    }
    int old = bar_->value() < bar_->minimum() ? bar_->minimum() : bar_->value();
    int next = old + step_;
    // Past the end the bar starts again from its beginning.
    if (next > bar_->maximum()) next = bar_->minimum() + (next - bar_->maximum());
    bar_->setValue(next);
    bar_->repaint();
    return old;
}

int StatusProgressBar::GetPos()
{
    if (!bar_) return 0;
    return bar_->value() < bar_->minimum() ? bar_->minimum() : bar_->value();
}

namespace {

// Eats the user's input while the pump runs.
class InputEater : public QObject {
public:
    int eaten = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride: ++eaten; return true;
        default: return false;
        }
    }
};

}  // namespace

void PaintOnlyPump::handlePaintOnly()
{
    if (!QApplication::instance()) return;
    InputEater eater;
    qApp->installEventFilter(&eater);
    QApplication::sendPostedEvents();
    QApplication::processEvents(QEventLoop::AllEvents);
    qApp->removeEventFilter(&eater);
    discarded_ += eater.eaten;
}

}  // namespace ui
