// CConfigPrinter: the application's PLC configuration printed as the configuration window's text
// tables, section after section, each kept on one page where it fits, stopped by the user's
// Cancel while the output is the printer.
#pragma once

#include <string>

#include "common/vqStatus.h"
#include "workbench/shell/CPrintOptions.h"

class vqPLCObjectList;
class vqPrintManager;

class CConfigPrinter {
public:
    // Both stay the caller's.
    CConfigPrinter(vqPrintManager* printer, vqPLCObjectList* objects);

    // The sections the flags choose (index 0 is the caller's); empty when finished, 5409 when
    // the user cancelled (the job is then marked aborted and closed).
    vqStatus print(ConfigPrintFlags flags);

    vqStatus printSystemInformation();
    vqStatus printLatchInputs();
    vqStatus printInputFilters();
    vqStatus printExtensionPort();
    vqStatus printProgrammingPort();
    vqStatus printTimers();
    vqStatus printCounters();
    vqStatus printLifoFifo();
    vqStatus printPlsPwm();
    vqStatus printFastCounter();
    vqStatus printDrums();
    vqStatus printConstants();
    vqStatus printScheduleBlocks();

private:
    // True (with 5409 logged into status) when the user cancelled a printer job.
    bool aborted(vqStatus& status);
    // text inside one kept block, a character at a time, and a newline.
    vqStatus printKept(const std::string& text);

    vqPrintManager* printer_;
    vqPLCObjectList* objects_;
};
