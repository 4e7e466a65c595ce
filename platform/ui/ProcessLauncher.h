// Starting a program: an argument vector (never a shell command), a working folder, and
// either a wait for its end with its exit code or no wait at all. No window system needed.
#pragma once

#include <string>
#include <vector>

namespace ui {

struct LaunchResult {
    bool started = false;  // the program was found and is running (or ran)
    int error = 0;         // errno of a start that failed
    bool exited = false;   // waited for, and it ended by itself
    int exitCode = -1;     // its exit status when exited
};

// Starts argv[0] with argv as its arguments. A name without "/" is looked up along PATH; a
// relative path is taken from the working folder. folder empty: this process's folder. With
// wait, returns once the program has ended; without, the program runs on, and nothing of it
// is left for this process to collect.
LaunchResult launchProgram(const std::vector<std::string>& argv, const std::string& folder, bool wait);

}  // namespace ui
