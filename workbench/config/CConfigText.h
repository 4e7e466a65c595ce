// CConfigText: the configuration of the PLC objects as fixed-pitch text tables, read from the
// application's object list and appended to a text that grows as needed. Made for one use.
#pragma once

#include <cstddef>
#include <string>

#include "common/vqStatus.h"
#include "common/vqString.h"
#include "workbench/config/CConfigWords.h"

class vqPLCObjectList;

class CConfigText {
public:
    explicit CConfigText(vqPLCObjectList* objects);

    // Each appends one table to out. The first read that fails ends the table there (without
    // its bottom border) and its status is returned.
    vqStatus formatTimers(std::string& out, bool windowLayout);
    vqStatus formatCounters(std::string& out);
    vqStatus formatConstants(std::string& out, bool dots, bool windowLayout);
    vqStatus formatRegisters(std::string& out);

    // The symbol of an object or attribute name, empty when it has none. A name the list
    // refuses is shown to the user and gives an empty symbol and a successful status.
    vqStatus getSymbol(const vqString& name, vqString& symbol);
    // getSymbol, padded with blanks to 32 characters (a longer symbol is kept whole).
    vqStatus getPaddedSymbol(const vqString& name, vqString& symbol);
    // The attribute's current value (the pending one inside a configuration transaction);
    // left unchanged when it cannot be read.
    vqStatus readUInt(const vqString& name, unsigned& value);
    vqStatus readBytes(const vqString& name, unsigned char (&bytes)[8]);

    static vqString messageText(long id);
    static int isBitSet(unsigned long value, int bit);
    // number in decimal, padded with blanks to width (a longer number is kept whole).
    static std::string formatPaddedNumber(long number, int width);
    // Blanks and "|\n" that end a row begun at rowStart so that it is as wide as a border of
    // width bytes (line feed included).
    static std::string closeRow(size_t rowStart, int width, size_t position);

    // The rows of a list table as the window shows them: title and borders dropped, every
    // column separator a blank. Double-byte characters are kept whole.
    static std::string rowsOnly(const std::string& table);

    const CConfigWords& words() const { return words_; }

private:
    vqPLCObjectList* objects_;
    CConfigWords words_;
};
