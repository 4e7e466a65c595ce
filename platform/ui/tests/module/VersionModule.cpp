// A module with version data, for the version reader's tests.
#include "platform/ui/ModuleVersion.h"

MZ_MODULE_VERSION("MZVERSION 1\n"
                  "FIXED 2.5.17.301 3\n"
                  "040904E4 FileDescription=Test module\n"
                  "040904E4 FileVersion=2, 5, 17, 301\n"
                  "040904E4 Comments=English comments\n"
                  "040C04E4 Comments=Commentaires\n");

extern "C" int versionModuleAnswer() { return 42; }
