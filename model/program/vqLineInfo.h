// Bits of a compiled line's info word that the compiler sets and the rest of the system reads.
// The low bits hold the operand count and each operand's kind (three bits an operand).
#pragma once

#include <cstdint>

namespace vqInfo {

constexpr uint32_t kOperandWord = 0x00004000;  // an operand word of a block (Q, D, E...)
constexpr uint32_t kUnresolved = 0x00008000;   // a symbol has no address yet
constexpr uint32_t kCompiled = 0x00010000;
constexpr uint32_t kNotController = 0x00100000;  // a blank or comment line: the controller never sees it
constexpr uint32_t kBracket = 0x00400000;        // the line holds [ ... ]
constexpr uint32_t kParen = 0x00800000;          // AND( or OR(
constexpr uint32_t kHeadLine = 0x01000000;       // a label, subroutine or step line that heads a rung
constexpr uint32_t kNoLadder = 0x02000000;       // no ladder form
constexpr uint32_t kComment = 0x04000000;        // a comment follows the instruction

}  // namespace vqInfo
