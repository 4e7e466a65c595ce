// CConfigSystemText: the tables of the single-instance system settings (application name, scan
// mode, RUN/STOP input, safety output) and of the discrete-input functions (input filtering,
// latching inputs), appended to a growing text like the list tables of CConfigText.
#pragma once

#include <string>

#include "common/vqStatus.h"
#include "common/vqString.h"
#include "workbench/config/CConfigText.h"

class vqPLCObjectList;

namespace cfgtext {

// The text of message id formatted with args, as a status gives it once logged.
template <class... A> std::string message(long id, const A&... args)
{
    vqStatus st;
    st.log(id, args...);
    return st.error(vqStatus::last).charText();
}

// Blanks and "|\n" that end the row begun at rowStart as wide as border (line feed counted).
inline void closeRow(std::string& out, size_t rowStart, const std::string& border)
{
    out += CConfigText::closeRow(rowStart, static_cast<int>(border.size()), out.size());
}

}  // namespace cfgtext

class CConfigSystemText {
public:
    explicit CConfigSystemText(vqPLCObjectList* objects);

    // Each appends its table to out; a failing read ends it there and its status is returned.
    vqStatus formatAppName(std::string& out);
    vqStatus formatScanMode(std::string& out);
    vqStatus formatRunStopInput(std::string& out);
    vqStatus formatSafetyOutput(std::string& out);
    vqStatus formatInputFilter(std::string& out);
    vqStatus formatLatchInputs(std::string& out);

private:
    vqStatus formatOneChoice(std::string& out, const char* attribute, const vqString* words, size_t count,
                             long withSymbol, long without);

    CConfigText text_;
};
