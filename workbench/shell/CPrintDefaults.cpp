/*
 * Fills the print manager from the settings file and remembers its page size, which the margin
 * rule and other callers then use.
 */
#include "workbench/shell/CPrintDefaults.h"

#include "common/vqPrintManager.h"
#include "common/vqUserProfile.h"

namespace {

long pageLines = 60;

std::string readText(vqUserProfile& section, const char* key, const char* fallback)
{
    char buffer[132] = {};
    // One byte less than the buffer is offered, so the last zero stays as terminator.
    section.getString(key, fallback, buffer, sizeof buffer - 1);
    return buffer;
}

}  // namespace

long printDefaultsPageSize() { return pageLines; }

void applyMarginRule(vqPrintManager& printer)
{
    const long room = pageLines - printer.TopAdjust();
    // With 60 lines and a top adjust of 1 the room is 59: margins of 40 and 30 exceed it, and both
    // become 59 / 2 - 1 = 28. A sum of exactly 59 is left as it is.
    if (printer.TopMargin() + printer.BottomMargin() > room) {
        const int half = static_cast<int>(room / 2 - 1);
        printer.TopMargin(half);
        printer.BottomMargin(half);
    }
}

void LoadPrintDefaults(vqPrintManager& printer, void*)
{
    vqUserProfile section("PrnDefaults", "mz462.ini", "PATH");
    if (!section.validSection()) {
        printer.FileName("PRN");
        printer.Port(vqString("LPT1"));
    } else {
        printer.TopMargin(section.getInteger("TopMargin", 0));
        printer.BottomMargin(section.getInteger("BottomMargin", 3));
        printer.LeftMargin(section.getInteger("LeftMargin", 0));
        printer.RightMargin(section.getInteger("RightMargin", 0));
        printer.TopAdjust(section.getInteger("TopAdjust", 1));
        printer.LeftAdjust(section.getInteger("LeftAdjust", 1));
        // Has to follow the margins and TopAdjust, which it reads back from the printer.
        applyMarginRule(printer);
        printer.Before(readText(section, "Before", "").c_str());
        printer.After(readText(section, "After", "").c_str());
        printer.Port(vqString(readText(section, "Printer_Port", "LPT1").c_str()));
        printer.FileName(readText(section, "File", "").c_str());
        // Only "1" chooses a file: without the key the output is the printer.
        printer.PrinterOrFile(readText(section, "PrinterOrFile", "") == "1" ? 1 : 0);
    }
    pageLines = printer.pageSize();
}
