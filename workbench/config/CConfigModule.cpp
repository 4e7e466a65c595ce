#include "workbench/config/CConfigModule.h"

#include "workbench/config/CConfigDialogs.h"
#include "workbench/config/CConstantsDlg.h"
#include "workbench/config/CCounterDlg.h"
#include "workbench/config/CTimerDlg.h"

namespace config {

void registerModule()
{
    registerConfigDialog(CConfigViewModel::Timers, &CTimerDlg::open);
    registerConfigDialog(CConfigViewModel::Counters, &CCounterDlg::open);
    registerConfigDialog(CConfigViewModel::Registers, &CLifoFifoDlg::open);
    registerConfigDialog(CConfigViewModel::Constants, &CConstantsDlg::open);
}

}  // namespace config
