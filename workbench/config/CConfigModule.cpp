#include "workbench/config/CConfigModule.h"

#include "workbench/config/CConfigDialogs.h"
#include "workbench/config/CTimerDlg.h"

namespace config {

void registerModule() { registerConfigDialog(CConfigViewModel::Timers, &CTimerDlg::open); }

}  // namespace config
