// Waiting on the user-interface thread without freezing the windows: paints, timers and posted
// messages go on, the user's input does not.
#pragma once

#include <functional>

namespace ui {

// Runs the event loop without user input until done() holds (asked every few milliseconds).
void pumpWithoutInput(const std::function<bool()>& done);

}  // namespace ui
