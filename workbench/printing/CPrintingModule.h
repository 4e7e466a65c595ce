// The print setup and print choice dialogs joined to the main frame's commands.
#pragma once

namespace printing {
void registerModule();
}
