// CConstantNotation: a constant word as text in the four notations of its dialog, and back.
// The character notation writes a byte that cannot be typed as itself (a zero byte beside
// another, a control or non-ASCII byte, the backslash) as an escape, \xNN or \\, so that every
// word reads back as the word it was.
#pragma once

#include <cstdint>
#include <string>

namespace CConstantNotation {

enum Notation { Decimal = 0, Hexadecimal = 1, Binary = 2, Ascii = 3 };

std::string write(uint16_t value, Notation notation);
// False for a text that does not read in the notation; value is then left unchanged. An empty
// text reads as 0; a number must lie between -32768 and 65535 and keeps its low 16 bits.
bool read(const std::string& text, Notation notation, uint16_t& value);

}  // namespace CConstantNotation
