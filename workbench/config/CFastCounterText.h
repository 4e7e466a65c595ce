// CFastCounterText: the table of the fast counter %FC; its rows follow the counter's function
// (the inputs it uses, preset and thresholds, the reflex-output matrix).
#pragma once

#include <string>

#include "common/vqStatus.h"
#include "workbench/config/CConfigText.h"

class vqPLCObjectList;

class CFastCounterText {
public:
    explicit CFastCounterText(vqPLCObjectList* objects);

    // A kind word that is none of the counter's functions gives message 1750 and no text.
    vqStatus formatFastCounter(std::string& out);

    // The position of a kind word among the functions, -1 when it is none of them.
    static int functionOf(unsigned kindWord);

private:
    vqStatus inputRow(std::string& out, const std::string& head, const char* input, const std::string& border);

    CConfigText text_;
};
