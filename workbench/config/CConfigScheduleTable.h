// The schedule blocks' configuration as text tables: one table per block, its output, dates,
// daily times and week days, as the configuration window shows and the printer prints them.
#pragma once

#include <string>

#include "common/vqStatus.h"
#include "workbench/config/CConfigText.h"

class vqPLCObjectList;

namespace config {

constexpr int scheduleCount = 16;

// Appends the table of block 0 to 15; nothing is appended when one of its attributes cannot
// be read (that status is returned).
vqStatus formatSchedule(CConfigText& text, std::string& out, int block);
// All sixteen blocks in turn, as the configuration window shows them; the status of the last.
vqStatus formatScheduleTables(vqPLCObjectList* objects, std::string& out);

// The two little-endian 32-bit words of an 8-byte attribute value, first word first.
void scheduleWords(const unsigned char (&bytes)[8], unsigned& first, unsigned& second);

}  // namespace config
