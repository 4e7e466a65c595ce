/*
 * Holds three registries through which shell modules offer document templates, frame commands and
 * release functions, so the frame can reach them without naming the modules; modules register
 * first, and the frame's calls then look up or run what is there.
 */
#include "workbench/shell/ShellModules.h"

#include <algorithm>
#include <map>
#include <vector>

namespace {

// The map is created on first use, so a module can register during static initialisation, whatever
// the order of the source files.
std::map<UINT, shell::TemplateMaker>& makers()
{
    static std::map<UINT, shell::TemplateMaker> m;
    return m;
}

std::vector<shell::FrameCommands>& commandAdders()
{
    static std::vector<shell::FrameCommands> v;
    return v;
}

std::vector<shell::FrameRelease>& releasers()
{
    static std::vector<shell::FrameRelease> v;
    return v;
}

}  // namespace

namespace shell {

void registerTemplate(UINT resourceId, TemplateMaker make) { makers()[resourceId] = make; }

// Gives null for an id that was not registered, without adding an entry.
TemplateMaker registeredTemplate(UINT resourceId)
{
    const auto it = makers().find(resourceId);
    return it == makers().end() ? nullptr : it->second;
}

void registerFrameCommands(FrameCommands add)
{
    auto& v = commandAdders();
    if (add && std::find(v.begin(), v.end(), add) == v.end()) v.push_back(add);
}

void addModuleCommands(CMainFrame& frame)
{
    for (FrameCommands add : commandAdders()) add(frame);
}

void registerFrameRelease(FrameRelease release)
{
    auto& v = releasers();
    if (release && std::find(v.begin(), v.end(), release) == v.end()) v.push_back(release);
}

void releaseModuleData(CMainFrame& frame, bool frameGoes)
{
    for (FrameRelease release : releasers()) release(frame, frameGoes);
}

}  // namespace shell
