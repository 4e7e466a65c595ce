// Text at the window boundary. The system keeps its texts as code page 936
// bytes; Qt wants Unicode. Resource texts (dialog templates, menus, the string
// table) are UTF-8 and are handed over as such, marked by the Utf8 type.
#pragma once

#include <string>

class QString;
class QFont;

namespace ui {

// A UTF-8 resource text, kept apart from code page 936 texts by its type.
struct Utf8 {
    std::string text;
    explicit Utf8(std::string t) : text(std::move(t)) {}
};

QString fromCp936(const std::string& cp936);
QString fromCp936(const char* cp936, int len = -1);
// A character the code page lacks becomes "?".
std::string toCp936(const QString& text);
QString fromUtf8(const std::string& utf8);

// Length of a code page 936 text in character cells: one per single-byte
// character, two per double-byte character (a lead byte 0x81..0xFE with a
// following byte).
int cellCount(const char* cp936, int len);

// A UTF-8 text (a resource's) is laid out by character: one cell a character, two for a
// wide (East Asian) one, however many bytes it takes.
bool isWide(char32_t c);
int cellCount(const Utf8& text);
// The text without the characters of its first `cells` cells.
Utf8 fromCell(const Utf8& text, int cells);

// The font a face name of the system stands for: "Courier" (and "Courier New")
// is Liberation Mono; Chinese falls back on WenQuanYi Micro Hei in every face.
QFont mapFont(const std::string& face, int pixelHeight, int weight, bool italic);

}  // namespace ui
