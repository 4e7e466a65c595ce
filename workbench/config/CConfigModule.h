// The configuration editor's registration with the shell: its dialogs by kind (for now the
// timers'), idempotent.
#pragma once

namespace config {

void registerModule();

}  // namespace config
