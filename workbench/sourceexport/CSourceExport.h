// CSourceExport: the whole application as one interchange text: header, the configured
// objects and the symbols of simple objects as variable declarations, the program body in
// instruction list or ladder, and the end mark. Lines end with CR LF.
#pragma once

#include <string>

#include "common/vqStatus.h"

class vqLineArray;
class vqPLCObjectList;

class CSourceExport {
public:
    // 2105 with the file name once written, 5099 when the file cannot be opened, 2104 with the
    // file name when writing it failed. The
    // configuration is read inside a transaction that is cancelled, so nothing changes.
    vqStatus exportSource(const char* fileName, vqPLCObjectList* objects, vqLineArray* program, bool ladder);

    // The name and date the header gives an application name: a plain name as it is with
    // 0000-00-00, a path as its upper-cased base name with the file's date (empty when the file
    // cannot be examined).
    static void applicationNameAndDate(const std::string& name, std::string& outName, std::string& outDate);
    // year-month-day without leading zeros.
    static std::string formatDate(int year, int month, int day);
    // " (*...*)" groups of an object's comment, CR LF pairs taken out; empty for no comment.
    static std::string commentGroups(const std::string& comment);
    // A drum step's output assignment word as an address ("%Q0.1", "%M10"), empty for 0.
    static std::string drumOutput(unsigned word);
};
