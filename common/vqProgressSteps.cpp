/*
 * Routes each kind of progress step to the bar registered for it and lets the installed pump
 * repaint after the step. Bars, pump and sleep hook are process-wide and held without ownership of
 * the bars or the pump, so a bar has to outlive its registration. Waits pass through sleepFor,
 * which lets the recorder replace real sleeping by a list of durations.
 */
#include "common/vqProgressSteps.h"

#include <chrono>
#include <thread>

#include "common/vqProgressRecorder.h"

namespace {

enum Slot { LoadSlot, CompareSlot, EepromSlot, OpenCommSlot, SlotCount };

vqProgressDisplay* g_bars[SlotCount] = {};
vqProgressPump* g_pump = nullptr;
std::function<void(int)> g_sleep;

void sleepFor(int ms)
{
    if (g_sleep) g_sleep(ms);
    else std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The slot of a type, or -1 for a type outside 0 to 5.
int slotOf(int type)
{
    switch (type) {
    case ProgressLoad:
    case ProgressLoad1: return LoadSlot;
    case ProgressCompare: return CompareSlot;
    case ProgressEeprom:
    case ProgressEeprom1: return EepromSlot;
    case ProgressOpenComm: return OpenCommSlot;
    default: return -1;
    }
}

int targetOf(int type) { return type <= ProgressCompare ? 130 : 500; }

void step(Slot slot, int waitMs)
{
    vqProgressDisplay* bar = g_bars[slot];
    // Without a bar the step also skips its wait and the message handling.
    if (!bar) return;
    bar->StepIt();
    if (waitMs > 0) sleepFor(waitMs);
    HandleMessage();
}

}  // namespace

vqProgressPump* vqProgressPump::install(vqProgressPump* pump)
{
    vqProgressPump* previous = g_pump;
    g_pump = pump;
    return previous;
}

vqProgressPump* vqProgressPump::installed() { return g_pump; }

void SetProgressBar(vqProgressDisplay* bar, ProgressBarType type)
{
    int slot = slotOf(type);
    if (slot < 0) return;
    if (!bar && g_bars[slot]) {
        // Runs the bar to its end in about one and a half seconds.
        vqProgressDisplay* old = g_bars[slot];
        int p = old->GetPos();
        int t = targetOf(type);
        // This test also keeps the division below from dividing by zero.
        if (p < t) {
            // From position 30 to a target of 130 there are 100 steps of 1500 / 100 = 15 ms each.
            int wait = 1500 / (t - p);
            for (int i = 0; i < t - p; ++i) {
                old->StepIt();
                sleepFor(wait);
            }
        }
    }
    g_bars[slot] = bar;
}

void LoadStepIt() { step(LoadSlot, 0); }
void CompLocalAppToPlcStepIt() { step(CompareSlot, 0); }
void EepromStepIt() { step(EepromSlot, 100); }
void OpenCommStepIt() { step(OpenCommSlot, 0); }

void HandleMessage()
{
    if (g_pump) g_pump->handlePaintOnly();
}

void SetProgressSleep(std::function<void(int)> sleep) { g_sleep = std::move(sleep); }

void ProgressSleep(int milliseconds) { sleepFor(milliseconds); }

bool HasProgressBar(ProgressBarType type)
{
    const int slot = slotOf(type);
    return slot >= 0 && g_bars[slot];
}

vqProgressRecorder::vqProgressRecorder() : previous_(vqProgressPump::install(this)) {}

vqProgressRecorder::~vqProgressRecorder()
{
    // Recorders that overlap must go in reverse order of creation, or a pump that is already gone
    // gets reinstalled.
    vqProgressPump::install(previous_);
    // The hook captures this recorder, so it must not outlive it; a hook set by others is left
    // alone.
    if (sleepsRecorded_) SetProgressSleep(nullptr);
}

int vqProgressRecorder::StepIt()
{
    ++pos;
    ++steps;
    return 1;
}

void vqProgressRecorder::handlePaintOnly() { ++pumps; }

void vqProgressRecorder::recordSleeps()
{
    sleepsRecorded_ = true;
    SetProgressSleep([this](int ms) { sleeps.push_back(ms); });
}
