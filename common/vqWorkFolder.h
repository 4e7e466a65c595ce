// vqWorkFolder: the per-user, per-process folder of temporary work files (line
// stores, "clip.dbf", "undo.dbf", symbol and cross-reference tables), so that two
// running copies never share them and the installation folder stays untouched.
//
// Made on first use under $TMPDIR (an absolute path) or /tmp, named
// "mz462-<uid>-<pid>-XXXXXX" and created exclusively with mode 0700. The process
// that made it removes it with its contents when it exits normally.
#pragma once

#include <string>

class vqWorkFolder {
public:
    // The folder, ending with "/"; empty when it cannot be created.
    static const std::string& path();
    // The path of name inside the folder (name alone when there is no folder).
    static std::string file(const char* name);
};
