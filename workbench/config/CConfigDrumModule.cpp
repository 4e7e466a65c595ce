/*
 * Enters the drum and schedule-block tables, the static open function of each dialog and the
 * password command in the registries through which the configuration view, the dialog lookup and
 * the main frame reach them.
 */
#include "workbench/config/CConfigDrumModule.h"

#include "workbench/config/CChangePasswordDlg.h"
#include "workbench/config/CConfigDialogs.h"
#include "workbench/config/CConfigDrumDlg.h"
#include "workbench/config/CConfigDrumTable.h"
#include "workbench/config/CConfigScheduleDlg.h"
#include "workbench/shell/ShellModules.h"

namespace config {

void registerDrumSchedule()
{
    registerDrumScheduleTables();
    registerConfigDialog(CConfigViewModel::Drums, &CDrumDlg::open);
    registerConfigDialog(CConfigViewModel::Schedule, &CScheduleDlg::open);
    shell::registerFrameCommands(&addChangePasswordCommand);
}

}  // namespace config
