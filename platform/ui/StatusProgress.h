// The progress display of long controller operations: a progress control in
// a pane of a status bar, and the message pump that keeps windows painted
// while the user's input is thrown away.
#pragma once

#include <QPointer>
#include <QProgressBar>

#include "common/vqProgressDisplay.h"

class CStatusBar;

namespace ui {

class StatusProgressBar : public vqProgressDisplay {
public:
    // Puts the bar over pane `pane` of the status bar, hidden until the first step.
    StatusProgressBar(CStatusBar* bar, int pane);
    ~StatusProgressBar() override;
    StatusProgressBar(const StatusProgressBar&) = delete;
    StatusProgressBar& operator=(const StatusProgressBar&) = delete;

    void SetRange(int lower, int upper);
    void SetStep(int step) { step_ = step; }
    int StepIt() override;
    int GetPos() override;
    QProgressBar* bar() const { return bar_.data(); }

private:
    QPointer<QProgressBar> bar_;
    int step_ = 10;
};

class PaintOnlyPump : public vqProgressPump {
public:
    void handlePaintOnly() override;
    int discarded() const { return discarded_; }

private:
    int discarded_ = 0;
};

}  // namespace ui
