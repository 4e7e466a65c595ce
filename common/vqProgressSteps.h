// Progress steps: long synchronous operations with the controller call a step function
// after each unit of work; it advances the bar registered for that kind of operation, if
// any, and keeps the windows painted. Without a registered bar a step does nothing at all.
#pragma once

#include <functional>

#include "common/vqProgressDisplay.h"

// 0 and 1 load, 2 compare the local application with the PLC, 3 and 4 EEPROM, 5 open
// the communication.
enum ProgressBarType {
    ProgressLoad = 0,
    ProgressLoad1 = 1,
    ProgressCompare = 2,
    ProgressEeprom = 3,
    ProgressEeprom1 = 4,
    ProgressOpenComm = 5,
};

// Registers bar for the type's operation. A null bar first runs the registered one to its
// end (about one and a half seconds) and then clears the slot. A type outside 0 to 5
// changes nothing.
void SetProgressBar(vqProgressDisplay* bar, ProgressBarType type);

void LoadStepIt();
void CompLocalAppToPlcStepIt();
void EepromStepIt();  // also waits 100 ms
void OpenCommStepIt();
void HandleMessage();

// The waits of the steps go through this (tests make them instant); null restores the
// real sleep.
void SetProgressSleep(std::function<void(int milliseconds)> sleep);
// A wait through that same hook, for the callers that wait between steps.
void ProgressSleep(int milliseconds);
bool HasProgressBar(ProgressBarType type);
