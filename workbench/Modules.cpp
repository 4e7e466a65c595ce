#include "workbench/Modules.h"

namespace workbench {

void registerModules()
{
    // Each module's registration joins here as the module is written.
}

}  // namespace workbench
