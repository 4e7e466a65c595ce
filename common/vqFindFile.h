// vqFindFile: the path of a file in the installation folder.
//
// The installation folder is the value of MZ462WIN (at most 255 characters; a
// longer or empty value reads as unset) with a "/" added, read on first use and
// kept. Unset, it is the folder the program was installed to: dataFolder().
#pragma once

#include <string>

class vqFindFile {
public:
    vqFindFile(const char* name, const char* searchVariable);
    // A null name clears the path; else the path is the installation folder followed by name.
    // The search variable has no effect.
    void reset(const char* name, const char* searchVariable);
    const char* realPath() const { return realPath_.c_str(); }

    // The installation folder, ending with "/".
    static std::string installFolder();
    // The installed data folder, ending with "/": share/mz462 beside the lib/ folder of
    // this library, else beside the bin/ folder of the running program, else the build
    // tree's copy. Holds the message table; never the root folder.
    static const std::string& dataFolder();
    // Reads MZ462WIN again on the next use (tests change it).
    static void resetInstallFolder();
    // The user's folder of the package's settings, ending with "/": mz462 in $XDG_CONFIG_HOME
    // (when it is an absolute path), else in ~/.config; the installation folder when there is
    // no home either. Read anew on each use.
    static std::string userFolder();

private:
    std::string name_;
    std::string realPath_;
};
