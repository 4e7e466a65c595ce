// The help file "Mz462Win.hlp" of the installation folder, opened with the desktop's viewer
// (MZ_HELP_VIEWER, by default xdg-open) from an argument vector, never a shell. The topic
// asked for cannot be handed to a viewer of another format: every entry opens the file.
#pragma once

class CMainFrame;
class CWnd;

namespace shell {

// Help commands of the file: finder, index, a topic by its context.
enum class HelpCommand { Finder, Index, Context };

// False when there is no help file or no viewer could be started (the user was told).
bool showHelp(CWnd* from, HelpCommand command, long context);

// The main frame's help entries and the child frames' Help command (its context from the
// window in front).
void registerHelpCommands(CMainFrame& frame);

}  // namespace shell
