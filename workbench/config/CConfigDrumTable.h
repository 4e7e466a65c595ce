// The drum controllers' configuration as text tables: one table per drum, its steps and the
// output of each drum bit, as the configuration window shows and the configuration printer
// prints them.
#pragma once

#include <string>

#include "common/vqStatus.h"
#include "workbench/config/CConfigText.h"

class vqPLCObjectList;

namespace config {

constexpr int drumCount = 4;

// Appends the table of drum 0 to 3. A read that fails ends the table there and its status is
// returned.
vqStatus formatDrum(CConfigText& text, std::string& out, int drum);
// All four drums in turn, as the configuration window shows them; the status of the last.
vqStatus formatDrumTables(vqPLCObjectList* objects, std::string& out);

// The drum and schedule-block tables join the configuration window's view (idempotent).
void registerDrumScheduleTables();

}  // namespace config
