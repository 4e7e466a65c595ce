// The main frame's source-export command: the file and the language chosen, then the source
// export of the open application.
#pragma once

#include <string>

class CMainFrame;

namespace printing {

void exportSource(CMainFrame& frame);

// How the save dialog offers the languages: by the settings' "EditWithList" in "AppDefaults".
enum class SourceMode { LadderPreferred, ListPreferred, NoSettings };
// The chosen name's extension made .ld or .il by the mode and the filter chosen (1-based).
std::string sourceFileName(const std::string& chosen, SourceMode mode, int filterIndex);

}  // namespace printing
