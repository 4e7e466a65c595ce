// vqProgressRecorder: a progress bar and message pump for tests. It installs itself as
// the pump while it lives and counts steps and pumps; sleeps are recorded, not waited,
// once recordSleeps() is called.
#pragma once

#include <vector>

#include "common/vqProgressSteps.h"

class vqProgressRecorder : public vqProgressDisplay, public vqProgressPump {
public:
    vqProgressRecorder();
    ~vqProgressRecorder() override;
    vqProgressRecorder(const vqProgressRecorder&) = delete;
    vqProgressRecorder& operator=(const vqProgressRecorder&) = delete;

    int StepIt() override;
    int GetPos() override { return pos; }
    void handlePaintOnly() override;

    // Routes the steps' waits into sleeps until the recorder goes.
    void recordSleeps();

    int pos = 0;
    int steps = 0;
    int pumps = 0;
    std::vector<int> sleeps;

private:
    vqProgressPump* previous_;
    bool sleepsRecorded_ = false;
};
