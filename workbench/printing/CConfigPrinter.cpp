/*
 * Prints the chosen sections of the PLC configuration: a formatter builds a section's text in a
 * string, and the print manager then receives it. print() walks a table that ties a flag to one or
 * two section methods and stops at the first status that fails. Most sections go through
 * printKept, which looks for a cancel at each character, so a cancel in the middle of a text
 * climbs back through the section method to print(). The constants are sent in one call instead.
 * The object list is handed to the formatters and is not read here.
 */
#include "workbench/printing/CConfigPrinter.h"

#include "common/vqPrintManager.h"
#include "workbench/config/CConfigDrumTable.h"
#include "workbench/config/CConfigPortText.h"
#include "workbench/config/CConfigPulseText.h"
#include "workbench/config/CConfigScheduleTable.h"
#include "workbench/config/CConfigSystemText.h"
#include "workbench/config/CConfigText.h"
#include "workbench/config/CFastCounterText.h"

namespace {

constexpr long kCancelled = 5409;
constexpr long kSystemHeading = 3576;
constexpr long kScheduleHeading = 3586;

// A heading as the window shows it, on a line of its own.
std::string heading(long id)
{
    // Adds the newline only when the message lacks one, so a heading never runs into the table's
    // first line; an empty message still gives a blank line.
    std::string h = CConfigText::messageText(id).charText();
    if (h.empty() || h.back() != '\n') h += '\n';
    return h;
}

// Positions in ConfigPrintFlags::section, not bits to combine. The configuration selection dialog
// writes the same positions, so a number changed here must change in its table too. Index 0 is
// absent because it is no section.
enum Flag {
    kConstants = 1,
    kCounters = 2,
    kDrums = 3,
    kFastCounter = 4,
    kInputFilter = 5,
    kExtension = 6,
    kLatch = 7,
    kPlsPwm = 8,
    kRegisters = 9,
    kSchedule = 10,
    kSystem = 11,
    kTimers = 12,
};

}  // namespace

CConfigPrinter::CConfigPrinter(vqPrintManager* printer, vqPLCObjectList* objects) : printer_(printer), objects_(objects)
{}

// Logging the code is what makes the status fail, so callers can return it as it is; without a
// cancel the status stays untouched.
bool CConfigPrinter::aborted(vqStatus& status)
{
    if (!printer_->userCancelled()) return false;
    printer_->SetAppliAbort();
    status.log(kCancelled);
    return true;
}

// A cancel leaves from inside the loop, so newLine and keepEnd run only after a text that was sent
// whole.
vqStatus CConfigPrinter::printKept(const std::string& text)
{
    vqStatus st;
    printer_->keepStart();
    for (char c : text) {
        if (aborted(st)) return st;
        // The cast keeps a character above 127, such as an accented letter, from turning negative
        // where char is signed.
        printer_->putch(static_cast<unsigned char>(c));
    }
    printer_->newLine();
    printer_->keepEnd();
    return st;
}

vqStatus CConfigPrinter::print(ConfigPrintFlags flags)
{
    using Section = vqStatus (CConfigPrinter::*)();
    struct Row {
        int flag;
        Section first, second;
    };
    // The row order is the print order and differs from the flag numbers: kSystem (11) comes
    // first, kConstants (1) next to last.
    static const Row rows[] = {
        {kSystem, &CConfigPrinter::printSystemInformation, nullptr},
        {kLatch, &CConfigPrinter::printLatchInputs, nullptr},
        {kInputFilter, &CConfigPrinter::printInputFilters, nullptr},
        {kExtension, &CConfigPrinter::printExtensionPort, &CConfigPrinter::printProgrammingPort},
        {kTimers, &CConfigPrinter::printTimers, nullptr},
        {kCounters, &CConfigPrinter::printCounters, nullptr},
        {kRegisters, &CConfigPrinter::printLifoFifo, nullptr},
        {kPlsPwm, &CConfigPrinter::printPlsPwm, nullptr},
        {kFastCounter, &CConfigPrinter::printFastCounter, nullptr},
        {kDrums, &CConfigPrinter::printDrums, nullptr},
        {kConstants, &CConfigPrinter::printConstants, nullptr},
        {kSchedule, &CConfigPrinter::printScheduleBlocks, nullptr},
    };
    vqStatus st;
    if (aborted(st)) return st;
    for (const Row& row : rows) {
        if (aborted(st)) return st;
        // Only the value 1 selects a section; any other value skips it.
        if (flags.section[row.flag] != 1) continue;
        st = (this->*row.first)();
        if (!st) return st;
        // The extension flag also prints the programming port, which has no flag of its own; a
        // failure in the first half skips the second.
        if (row.second) {
            st = (this->*row.second)();
            if (!st) return st;
        }
    }
    printer_->newLine();
    return st;
}

vqStatus CConfigPrinter::printSystemInformation()
{
    vqStatus st;
    if (aborted(st)) return st;
    // The heading is added here, ahead of four tables appended to the same string, so that they
    // share one kept block.
    std::string text = heading(kSystemHeading);
    CConfigSystemText system(objects_);
    // A table that stops early is printed as far as it goes.
    system.formatAppName(text);
    system.formatScanMode(text);
    system.formatRunStopInput(text);
    system.formatSafetyOutput(text);
    if (aborted(st)) return st;
    return printKept(text);
}

vqStatus CConfigPrinter::printLatchInputs()
{
    vqStatus st;
    if (aborted(st)) return st;
    std::string text;
    CConfigSystemText(objects_).formatLatchInputs(text);
    return printKept(text);
}

vqStatus CConfigPrinter::printInputFilters()
{
    vqStatus st;
    if (aborted(st)) return st;
    std::string text;
    CConfigSystemText(objects_).formatInputFilter(text);
    return printKept(text);
}

vqStatus CConfigPrinter::printExtensionPort()
{
    vqStatus st;
    if (aborted(st)) return st;
    std::string text;
    CConfigPortText(objects_).formatExtPort(text);
    return printKept(text);
}

vqStatus CConfigPrinter::printProgrammingPort()
{
    vqStatus st;
    if (aborted(st)) return st;
    std::string text;
    CConfigPortText(objects_).formatProgPort(text);
    return printKept(text);
}

vqStatus CConfigPrinter::printTimers()
{
    vqStatus st;
    if (aborted(st)) return st;
    std::string text;
    CConfigText(objects_).formatTimers(text, false);
    return printKept(text);
}

vqStatus CConfigPrinter::printCounters()
{
    vqStatus st;
    if (aborted(st)) return st;
    std::string text;
    CConfigText(objects_).formatCounters(text);
    return printKept(text);
}

vqStatus CConfigPrinter::printLifoFifo()
{
    vqStatus st;
    if (aborted(st)) return st;
    std::string text;
    CConfigText(objects_).formatRegisters(text);
    return printKept(text);
}

vqStatus CConfigPrinter::printPlsPwm()
{
    vqStatus st;
    if (aborted(st)) return st;
    std::string text;
    CConfigPulseText(objects_).formatPlsPwm(text);
    return printKept(text);
}

vqStatus CConfigPrinter::printFastCounter()
{
    vqStatus st;
    if (aborted(st)) return st;
    std::string text;
    CFastCounterText(objects_).formatFastCounter(text);
    return printKept(text);
}

vqStatus CConfigPrinter::printDrums()
{
    vqStatus st;
    CConfigText formatter(objects_);
    // One kept block per drum, so the request to stay together covers a single drum and not the
    // whole set.
    for (int drum = 0; drum < config::drumCount; ++drum) {
        if (aborted(st)) return st;
        std::string text;
        config::formatDrum(formatter, text, drum);
        st = printKept(text);
        if (!st) return st;
    }
    printer_->newLine();
    return st;
}

vqStatus CConfigPrinter::printConstants()
{
    vqStatus st;
    if (aborted(st)) return st;
    std::string text;
    CConfigText(objects_).formatConstants(text, true, false);
    // Sent in one call outside a kept block, so a cancel is looked for before the formatting and
    // not again within this text.
    printer_->putstr(text.c_str());
    printer_->newLine();
    return st;
}

vqStatus CConfigPrinter::printScheduleBlocks()
{
    vqStatus st;
    CConfigText formatter(objects_);
    // No cancel test is needed in this loop: the heading makes the text non-empty, so printKept
    // tests at its first character.
    for (int block = 0; block < config::scheduleCount; ++block) {
        std::string text = heading(kScheduleHeading);
        config::formatSchedule(formatter, text, block);
        st = printKept(text);
        if (!st) return st;
    }
    printer_->newLine();
    return st;
}
