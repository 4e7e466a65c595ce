/*
 * Lays a progress bar over one pane of a Qt status bar, and pumps events so that windows repaint
 * while input is dropped. The constructor creates the bar hidden; the first StepIt() hides other
 * bars of the same pane, then places and shows this one, and later steps just move its value. When
 * the event dispatcher is about to block, the bar is cleared, ready for the next operation. The
 * pump is independent of the bar and filters events for the length of one call.
 */
#include "platform/ui/StatusProgress.h"

#include <algorithm>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>

#include "platform/ui/DocView.h"

namespace ui {

namespace {
const char* const kPaneProperty = "mzProgressPane";
}

StatusProgressBar::StatusProgressBar(CStatusBar* bar, int pane, int size)
    : size_(size < 1     ? 1
            : size > 100 ? 100
                         : size)
{
    if (!bar || !bar->widget() || pane < 0 || pane >= bar->GetCount()) return;
    auto* status = static_cast<QStatusBar*>(bar->widget());
    bar_ = new QProgressBar(status);
    bar_->setRange(0, 100);
    bar_->setTextVisible(false);
    bar_->setProperty(kPaneProperty, pane);
    QList<QLabel*> labels;
    // Only labels are counted, so progress bars among the children, which raise() also moves
    // within the list, do not shift the pane numbers.
    for (QObject* c : status->children())
        if (auto* l = qobject_cast<QLabel*>(c)) labels << l;
    if (pane < labels.size()) pane_ = labels[pane];
    bar_->hide();
    // A loop about to wait for the user's next event: the stepping is over.
    if (QAbstractEventDispatcher* events = QAbstractEventDispatcher::instance())
        idle_ = QObject::connect(events, &QAbstractEventDispatcher::aboutToBlock, bar_.data(), [this] {
            if (bar_ && bar_->isVisible()) Clear();
        });
}

StatusProgressBar::~StatusProgressBar()
{
    QObject::disconnect(idle_);
    // The status bar is the parent and may have deleted the bar already; the QPointer is then null
    // and this delete does nothing.
    delete bar_.data();
}

void StatusProgressBar::place()
{
    if (!bar_ || !pane_) return;
    QRect r = pane_->geometry();
    // After the pane's text and four blanks, in the status bar's font.
    if (!pane_->text().isEmpty()) {
        const QFontMetrics fm(pane_->font());
        r.setLeft(r.left() + fm.horizontalAdvance(pane_->text()) + 4 * fm.horizontalAdvance(QLatin1Char(' ')));
    }
    // Keeps size_ percent of the width after the text: with left 40, right 240 and size 50, 100
    // comes off and right becomes 140. If the text runs past the pane, right is set to left
    // instead of lying before it.
    r.setRight(std::max(r.left(), r.right() - (100 - size_) * (r.right() - r.left()) / 100));
    const int inset = r.height() / 10;
    r.adjust(0, inset, 0, -inset);
    if (bar_->geometry() != r) bar_->setGeometry(r);
}

void StatusProgressBar::SetPos(int pos)
{
    if (bar_) bar_->setValue(pos);
}

void StatusProgressBar::Clear()
{
    if (!bar_) return;
    bar_->hide();
    bar_->reset();
}

void StatusProgressBar::SetRange(int lower, int upper)
{
    if (bar_) bar_->setRange(lower, upper);
}

int StatusProgressBar::StepIt()
{
    if (!bar_) return 0;
    if (!bar_->isVisible()) {
        // One bar at a time in a pane: the operation before this one has ended.
        for (QObject* c : bar_->parent()->children())
            if (auto* other = qobject_cast<QProgressBar*>(c);
                other && other != bar_ && other->property(kPaneProperty) == bar_->property(kPaneProperty)) {
                other->hide();
                other->reset();
            }
        place();
        bar_->show();
        bar_->raise();
    }
    // reset() leaves the value below the minimum, which counts as the minimum here: with 0 to 100
    // and a step of 10, the first step returns 0 and shows 10.
    int old = bar_->value() < bar_->minimum() ? bar_->minimum() : bar_->value();
    int next = old + step_;
    // Past the end the bar starts again from its beginning.
    if (next > bar_->maximum()) next = bar_->minimum() + (next - bar_->maximum());
    bar_->setValue(next);
    // repaint() draws at once; an update() would wait for the event loop, which a running
    // operation may not reach between steps.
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
        // Skipped, not lost: a timer ticks again at its next interval.
        case QEvent::Timer: return true;
        default: return false;
        }
    }
};

}  // namespace

void PaintOnlyPump::handlePaintOnly()
{
    if (!QApplication::instance()) return;
    InputEater eater;
    // Installed before sendPostedEvents() so that events already waiting pass through the filter
    // too.
    qApp->installEventFilter(&eater);
    QApplication::sendPostedEvents();
    QApplication::processEvents(QEventLoop::AllEvents);
    qApp->removeEventFilter(&eater);
    discarded_ += eater.eaten;
}

}  // namespace ui
