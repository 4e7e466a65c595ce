#pragma once
// Token classes of the instruction-list line and the value record that travels with each
// token from the scanner to the parser. The numbers are the parser's terminal codes.

#include <cstdint>
#include <cstring>

namespace vqIL {

enum Token : int {
    END_OF_LINE = 0,
    ERROR_TOKEN = 256,
    BLK = 257,
    BOOLEAN_OP = 258,
    CONVERSION = 259,
    INC_DEC = 260,
    F = 262,
    BLOCK_END = 263,
    BLOCK_INPUT = 264,
    BLOCK_OUTPUT = 265,
    JUMP = 266,
    N = 267,
    NOT = 268,
    END_RET = 269,
    R = 270,
    READ = 271,
    MASTER_CONTROL = 272,
    S = 273,
    EXCHANGE = 274,
    FUNCTION = 275,
    SHIFT = 276,
    SQRT = 277,
    STACK = 278,
    GRAFCET = 280,
    LABEL = 281,
    SUBROUTINE = 282,
    DOT_EXT = 283,
    COLON_EXT = 284,
    DECIMAL = 285,
    BIT_STRING = 286,
    HEX = 287,
    SYMBOL = 288,
    OBJECT_WORD = 289,
    COMMA = 291,
    COLON = 292,
    LBRACKET = 293,
    RBRACKET = 294,
    COMPARE = 295,
    MINUS = 296,
    ARITH = 297,
    LPAREN = 298,
    RPAREN = 299,
    ASSIGN = 300,
    COMMENT = 301,
    OTHER = 302,
};

// Terminals are held densely: end of line 0, error 1, then the classes 257..302 as 2..47.
constexpr int kTerminalCount = 48;
constexpr int terminalIndex(int token) { return token == 0 ? 0 : token - 255; }
constexpr int terminalToken(int index) { return index == 0 ? 0 : index + 255; }

constexpr int kTextSize = 512;

struct Value {
    int32_t code = 0;
    int32_t kind = 0;
    char text[kTextSize] = {};

    Value() = default;
    Value(const Value& o) { *this = o; }
    // Values are copied at every shift and reduction: the text only up to its terminator.
    Value& operator=(const Value& o)
    {
        if (this != &o) {
            code = o.code;
            kind = o.kind;
            size_t n = std::strlen(o.text);
            if (n >= sizeof text) n = sizeof text - 1;
            std::memcpy(text, o.text, n + 1);
            text[n] = 0;
        }
        return *this;
    }
};

}  // namespace vqIL
