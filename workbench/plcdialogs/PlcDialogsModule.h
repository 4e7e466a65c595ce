// The controller's dialogs, the import and export commands and the main frame's flat toolbar,
// registered with the shell as one module.
#pragma once

class CMainFrame;
class CToolBarEx;

namespace plcdialogs {

// Adds the module's main-frame commands and toolbar; safe to call more than once.
void registerModule();

// The commands, as the menu runs them.
void plcOperations(CMainFrame& frame);
void plcAddress(CMainFrame& frame);
void plcToEeprom(CMainFrame& frame);
void changePlcVersion(CMainFrame& frame);
void preferences(CMainFrame& frame);

// The main frame's toolbar, once the frame's window exists.
CToolBarEx* mainToolBar(const CMainFrame& frame);
// Command ids of its buttons in order (0: a separator).
const unsigned* mainToolBarButtons(int& count);

}  // namespace plcdialogs
