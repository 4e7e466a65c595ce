// vqProgressDisplay: what the progress steps (common/vqProgressSteps.h) need of a
// progress bar and of the user interface. The library does not link a window system: the
// program's bar (a progress control in a pane of the main frame's status bar, platform/ui)
// derives from vqProgressDisplay, and the program installs a vqProgressPump; tests use
// vqProgressRecorder. With no pump installed, handling messages does nothing.
#pragma once

class vqProgressDisplay {
public:
    virtual ~vqProgressDisplay() = default;
    // Shows the bar and advances it by one step; 0 when the bar has no window.
    virtual int StepIt() = 0;
    virtual int GetPos() = 0;
};

class vqProgressPump {
public:
    virtual ~vqProgressPump() = default;
    // Removes every message waiting for the thread: paint messages are dispatched, all
    // others (the user's keys and clicks) are thrown away.
    virtual void handlePaintOnly() = 0;

    // Installs pump (null: none) for the whole process; returns the one it replaces.
    static vqProgressPump* install(vqProgressPump* pump);
    static vqProgressPump* installed();
};
