// Registration of the system, port, pulse-output and fast-counter configuration: their tables
// in the configuration view and the openers of their dialogs. Idempotent.
#pragma once

namespace config {

void registerSystemConfig();

}  // namespace config
