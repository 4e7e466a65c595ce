#include "workbench/Modules.h"

#include "workbench/listeditor/CListView.h"
#include "workbench/printing/CPrintingModule.h"

namespace workbench {

void registerModules() { printing::registerModule(); }

}  // namespace workbench
