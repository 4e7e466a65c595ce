// Registers every editor module with the shell (templates and main-frame commands); called
// once before the package starts.
#pragma once

namespace workbench {
void registerModules();
}
