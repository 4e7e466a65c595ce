// Lines of a program that a controller accepts in any number (no labels, subroutines or
// steps), line k of them, for the tests that build and move whole programs.
#pragma once

#include <string>

inline std::string programLine(unsigned k)
{
    switch (k % 4) {
    case 0: return "LD %I0." + std::to_string(k % 14);
    case 1: return "AND %M" + std::to_string(k % 100);
    case 2: return "[ %MW" + std::to_string(k % 100) + " := %MW" + std::to_string(k % 50) + " + 1 ]";
    default: return "ST %Q0." + std::to_string(k % 10);
    }
}
