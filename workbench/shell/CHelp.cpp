/*
 * Opens the installed help file in an external viewer and ties the main frame's help commands to
 * it. Topic entries carry a fixed context number, while the general Help command looks up the
 * active child frame's. All of them end in showHelp(), which checks the file, starts the viewer
 * and reports either failure to the user.
 */
#include "workbench/shell/CHelp.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/vqFindFile.h"
#include "common/vqStatus.h"
#include "platform/ui/ProcessLauncher.h"
#include "workbench/shell/CMainFrame.h"
#include "workbench/shell/ShellIds.h"

namespace {

constexpr long kNoHelpFile = 7031;
constexpr long kNoViewer = 7032;

// The contexts of the help entries of the main frame's menu.
struct Topic {
    UINT command;
    long context;
};
// contextOfActiveChild() repeats these numbers for the frames, except 44, so a changed context has
// to be changed in both places.
constexpr Topic kTopics[] = {
    {ID_HELP_LIST, 14},    {ID_HELP_LADDER_EDITOR, 17}, {ID_HELP_LADDER_VIEW, 16}, {ID_HELP_DATA, 46},
    {ID_HELP_SYMBOLS, 19}, {ID_HELP_CONFIG, 11},        {ID_HELP_XREF, 44},
};

// The context of the child frame in front, 0 when it has none.
long contextOfActiveChild(CMainFrame& f)
{
    const CMDIChildWnd* child = f.MDIGetActive();
    if (!child) return 0;
    if (child == f.configFrame) return 11;
    if (child == f.listFrame) return 14;
    if (child == f.ladderFrame) return 16;
    if (child == f.rungFrame) return 17;
    if (child == f.symbolFrame) return 19;
    if (child == f.dataFrame) return 46;
    return 0;
}

}  // namespace

namespace shell {

bool showHelp(CWnd*, HelpCommand, long)
{
    const std::string file = vqFindFile("Mz462Win.hlp", nullptr).realPath();
    std::error_code ec;
    // With an error code passed in, a path that cannot be examined gives false instead of an
    // exception and is reported as a missing file.
    if (file.empty() || !std::filesystem::is_regular_file(file, ec)) {
        vqStatus(kNoHelpFile, "Mz462Win.hlp").show(0);
        return false;
    }
    const char* viewer = std::getenv("MZ_HELP_VIEWER");
    // An unset or empty variable falls back to xdg-open. The path is an argument of its own, so
    // spaces in it need no quoting.
    const std::vector<std::string> argv = {viewer && *viewer ? viewer : "xdg-open", file};
    if (!ui::launchProgram(argv, std::string(), false).started) {
        vqStatus(kNoViewer, file.c_str()).show(0);
        return false;
    }
    return true;
}

void registerHelpCommands(CMainFrame& frame)
{
    CMainFrame* f = &frame;
    auto always = [](CCmdUI* ui) { ui->Enable(TRUE); };
    frame.OnCommandId(ID_HELP_FINDER, [f] { showHelp(f, HelpCommand::Finder, 0); });
    frame.OnCommandId(ID_HELP_INDEX_CMD, [f] { showHelp(f, HelpCommand::Index, 0); });
    for (const Topic& t : kTopics) {
        const long context = t.context;
        frame.OnCommandId(t.command, [f, context] { showHelp(f, HelpCommand::Context, context); });
        frame.OnUpdateCommandUI(t.command, always);
    }
    // The Help command of the child frames: the topic of the window in front.
    frame.OnCommandId(ID_HELP_INDEX, [f] {
        // Zero, from no active child or one without a topic, turns the request into the index.
        const long context = contextOfActiveChild(*f);
        showHelp(f, context ? HelpCommand::Context : HelpCommand::Index, context);
    });
    for (UINT id : {UINT(ID_HELP_FINDER), UINT(ID_HELP_INDEX_CMD), UINT(ID_HELP_INDEX)})
        frame.OnUpdateCommandUI(id, always);
}

}  // namespace shell
