// The progress display of long controller operations: a progress control in
// a pane of a status bar, and the message pump that keeps windows painted
// while the user's input is thrown away.
#pragma once

#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QProgressBar>

#include "common/vqProgressDisplay.h"

class CStatusBar;

namespace ui {

class StatusProgressBar : public vqProgressDisplay {
public:
    // Puts the bar in pane `pane` of the status bar, hidden until the first step: after the
    // pane's text, over `size` percent of the width left. It hides again, back at its start,
    // once the program waits for the user (the operation that stepped it has ended, or asks a
    // question).
    StatusProgressBar(CStatusBar* bar, int pane, int size = 100);
    ~StatusProgressBar() override;
    StatusProgressBar(const StatusProgressBar&) = delete;
    StatusProgressBar& operator=(const StatusProgressBar&) = delete;

    void SetRange(int lower, int upper);
    void SetStep(int step) { step_ = step; }
    void SetPos(int pos);
    int StepIt() override;
    int GetPos() override;
    // Hides the bar and puts it back to its start.
    void Clear();
    QProgressBar* bar() const { return bar_.data(); }

private:
    // Places the bar in its pane as the pane stands now.
    void place();

    QPointer<QProgressBar> bar_;
    QPointer<QLabel> pane_;
    QMetaObject::Connection idle_;
    int size_ = 100;
    int step_ = 10;
};

// Dispatches what the windows need to paint themselves again; the user's input is thrown
// away, and the timers do not tick meanwhile (a tick could start a second request in the
// middle of the running one).
class PaintOnlyPump : public vqProgressPump {
public:
    void handlePaintOnly() override;
    int discarded() const { return discarded_; }

private:
    int discarded_ = 0;
};

}  // namespace ui
