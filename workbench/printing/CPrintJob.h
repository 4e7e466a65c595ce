// The session's print job: the open application in one job through the session's print manager
// (cover and comments pages from the print profile, configuration, symbols, cross references,
// instruction list, ladder and the table of contents, as the print choices select them).
#pragma once

#include <string>

#include "common/vqStatus.h"

class CMainFrame;
class vqPrintManager;

namespace printing {

// A success; 1774 when the user declined to overwrite the output file (nothing printed); or the
// failure that stopped the job, already shown (5409, the user's Cancel, went to the status bar).
vqStatus printApplication(CMainFrame& frame);

// The cover page and the comments page of the print profile at that path.
void printCoverPage(vqPrintManager& printer, const std::string& profile);
void printComments(vqPrintManager& printer, const std::string& profile);

// The line ends at the end of text replaced by one CR LF pair.
void endLineCrLf(std::string& text);

}  // namespace printing
