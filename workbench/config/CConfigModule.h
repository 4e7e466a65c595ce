// The configuration editor's registration with the shell: template 130 (the configuration
// window), the main frame's configuration commands and the dialogs of the timers, counters,
// LIFO/FIFO registers and constants. Idempotent.
#pragma once

namespace config {

void registerModule();

}  // namespace config
