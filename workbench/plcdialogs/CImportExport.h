// The File menu's import and export commands: the program as text, the symbols as a symbol
// file, and the symbols and comments of another project file merged into a program that has
// none. Each one chooses its file through the session's file dialog record, passes the
// password gate and reports in the status bar's message pane or a message box.
#pragma once

#include <string>

class CMainFrame;

namespace plcdialogs {

void importAsciiProgram(CMainFrame& frame);
void exportAsciiProgram(CMainFrame& frame);
void importSymbols(CMainFrame& frame);
void exportSymbols(CMainFrame& frame);
void importSymbolsAndComments(CMainFrame& frame);

// A name without an extension gets ext; the folder's dots do not count.
std::string completeExtension(const std::string& path, const char* ext);
// The application's path with its extension replaced by ext; empty without a path.
std::string defaultName(const char* applicationPath, const char* ext);

}  // namespace plcdialogs
