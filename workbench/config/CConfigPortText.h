// CConfigPortText: the tables of the programming port (%PROG) and of the extension port
// (%XBNET); the rows a port shows depend on its protocol.
#pragma once

#include <string>

#include "common/vqStatus.h"
#include "workbench/config/CConfigText.h"

class vqPLCObjectList;

class CConfigPortText {
public:
    explicit CConfigPortText(vqPLCObjectList* objects);

    // A failing read ends the table at once, without its closing border.
    vqStatus formatProgPort(std::string& out);
    vqStatus formatExtPort(std::string& out);

private:
    CConfigText text_;
};
