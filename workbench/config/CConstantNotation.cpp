/*
 * Converts a 16-bit word to the text of a notation and back. write and read are a pair: a text
 * from write must read back as the same word in the same notation, so a change to one needs the
 * matching change in the other. For characters, putCharacter makes the escapes that characterBytes
 * undoes.
 */
#include "workbench/config/CConstantNotation.h"

#include <cstdio>
#include <vector>

#include "common/vqString.h"

namespace CConstantNotation {

namespace {

void putCharacter(std::string& out, unsigned char c)
{
    // The backslash is itself printable, so it must be caught before the range test, or it could
    // be read back as the start of an escape.
    if (c == '\\') {
        out += "\\\\";
    } else if (c >= 0x20 && c <= 0x7E) {
        out += static_cast<char>(c);
    } else {
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        out += hex;
    }
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The bytes of a character text: \\ and \xNN are escapes, any other character stands for
// itself (a backslash that starts no escape too).
std::vector<unsigned char> characterBytes(const std::string& text)
{
    std::vector<unsigned char> bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
            bytes.push_back('\\');
            ++i;
        } else if (text[i] == '\\' && i + 3 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
                   hexDigit(text[i + 2]) >= 0 && hexDigit(text[i + 3]) >= 0) {
            bytes.push_back(static_cast<unsigned char>(hexDigit(text[i + 2]) * 16 + hexDigit(text[i + 3])));
            // Three here and one from the loop pass the four characters of the escape; \x4F adds
            // the single byte 4 * 16 + 15 = 79.
            i += 3;
        } else {
            bytes.push_back(static_cast<unsigned char>(text[i]));
        }
    }
    return bytes;
}

}  // namespace

std::string write(uint16_t value, Notation notation)
{
    char text[24];
    switch (notation) {
    // Decimal is signed: 65535 is written as -1.
    case Decimal: std::snprintf(text, sizeof text, "%d", static_cast<int>(static_cast<int16_t>(value))); return text;
    case Hexadecimal: std::snprintf(text, sizeof text, "%.4X", static_cast<unsigned>(value)); return text;
    case Binary: {
        std::string bits;
        // Leading zeros are dropped, but bit 0 is written even when nothing came before it: 5
        // gives 101 and 0 gives 0.
        for (int b = 15; b >= 0; --b)
            if (!bits.empty() || (value >> b) & 1u || b == 0) bits += ((value >> b) & 1u) ? '1' : '0';
        return bits;
    }
    case Ascii: {
        const unsigned char high = static_cast<unsigned char>(value >> 8), low = static_cast<unsigned char>(value);
        std::string out;
        // A word below 256 is one character, and 0 no character at all.
        if (high) putCharacter(out, high);
        // A zero low byte is still written after a high one, or 0x4100 would read back as 0x0041.
        if (high || low) putCharacter(out, low);
        return out;
    }
    }
    return std::string();
}

bool read(const std::string& text, Notation notation, uint16_t& value)
{
    if (notation == Ascii) {
        const std::vector<unsigned char> b = characterBytes(text);
        // The limit counts bytes after the escapes are decoded, so \x41\x42 fits.
        if (b.size() > 2) return false;
        // The first of two characters is the high byte: AB gives 0x4142, a lone A gives 0x0041.
        value = b.empty() ? 0 : b.size() == 1 ? b[0] : static_cast<uint16_t>(b[0] << 8 | b[1]);
        return true;
    }
    // Indexed by the notation, so the order must follow the enum; the test below keeps Ascii and
    // unknown values away from the array.
    static const unsigned radix[] = {10, 16, 2};
    if (notation < Decimal || notation > Binary) return false;
    unsigned v = 0;
    if (vqString(text.c_str()).strToUint(v, radix[notation]) != 1) return false;
    value = static_cast<uint16_t>(v & 0xFFFFu);
    return true;
}

}  // namespace CConstantNotation
