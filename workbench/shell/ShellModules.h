// The editor windows live in modules of their own that link the shell; the shell cannot name
// them. A module registers its document templates and its main-frame commands here before the
// package starts (the executable calls every module's registration; a test calls its own).
#pragma once

#include <memory>

#include "platform/ui/DocView.h"

class CMainFrame;

namespace shell {

using TemplateMaker = std::unique_ptr<CDocTemplate> (*)(UINT resourceId, const char* docString);
// The maker of the template row with that resource id; a later call replaces an earlier one.
void registerTemplate(UINT resourceId, TemplateMaker make);
TemplateMaker registeredTemplate(UINT resourceId);

// Run at the end of the main frame's own command registration, in registration order; the
// same function registered twice runs once.
using FrameCommands = void (*)(CMainFrame& frame);
void registerFrameCommands(FrameCommands add);
void addModuleCommands(CMainFrame& frame);

// What a module keeps in the main frame it frees itself, here: when the application closes
// (frameGoes false) and when the main frame goes (true). The same function registered twice runs once.
using FrameRelease = void (*)(CMainFrame& frame, bool frameGoes);
void registerFrameRelease(FrameRelease release);
void releaseModuleData(CMainFrame& frame, bool frameGoes);

}  // namespace shell
