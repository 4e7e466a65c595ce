#include "workbench/Modules.h"

#include "workbench/config/CConfigDrumModule.h"
#include "workbench/config/CConfigModule.h"
#include "workbench/config/CConfigSystemRegister.h"
#include "workbench/dataeditor/CDataEditor.h"
#include "workbench/listeditor/CListView.h"
#include "workbench/plcdialogs/PlcDialogsModule.h"
#include "workbench/printing/CPrintingModule.h"
#include "workbench/xref/XrefModule.h"

namespace workbench {

void registerModules()
{
    listeditor::registerModule();
    config::registerModule();
    config::registerSystemConfig();
    config::registerDrumSchedule();
    dataeditor::registerModule();
    xref::registerModule();
    plcdialogs::registerModule();
    printing::registerModule();
}

}  // namespace workbench
