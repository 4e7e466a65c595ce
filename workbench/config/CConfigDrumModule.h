// The registration of the drum-controller and schedule-block tables and dialogs and of the main
// frame's change-password command, idempotent.
#pragma once

namespace config {

void registerDrumSchedule();

}  // namespace config
