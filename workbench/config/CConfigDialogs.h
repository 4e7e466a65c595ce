// The configuration dialog of each object kind, found by kind: the configuration window's edit,
// the main frame's configuration commands and the ladder editors' double-click all open the
// dialogs through openConfigDialog. Each dialog registers its opener with its kind.
#pragma once

#include "workbench/config/CConfigViewModel.h"

class CConfigAccess;
class CConfigWindowModel;
class vqApplication;

// What the opener tells the caller once the dialog has closed.
struct CConfigDialogResult {
    bool modified = false;
    bool closedWithOk = false;
    int instance = 0;  // the instance on show at closing
};

struct CConfigDialogRequest {
    CConfigViewModel::Kind kind = CConfigViewModel::None;
    int instance = 0;
    // Inside the configuration window's transaction (its model given): the dialog only writes
    // into it and shows Previous and Next. Standalone, the dialog runs a transaction of its own.
    bool inWindow = false;
    CConfigWindowModel* window = nullptr;
    vqApplication* application = nullptr;
    CConfigAccess* access = nullptr;
    // Filled when given.
    CConfigDialogResult* result = nullptr;
};

// Runs the dialog modal; true when it reported a change (its modified flag).
using CConfigDialogOpener = bool (*)(const CConfigDialogRequest& request);

// A later registration of a kind replaces an earlier one.
void registerConfigDialog(CConfigViewModel::Kind kind, CConfigDialogOpener opener);
bool hasConfigDialog(CConfigViewModel::Kind kind);
// Runs the kind's dialog; true when it reported a change, false also for a kind without a
// dialog. A change made inside the window's transaction marks the window changed, so that
// closing it asks about the change.
bool openConfigDialog(const CConfigDialogRequest& request);
