// Conversion between UTF-8 and code page 936, the byte form of every text the
// system keeps. A character the code page lacks becomes "?".
#pragma once

#include <string>

namespace vqCodePage {

std::string fromUtf8(const std::string& utf8);  // UTF-8 to code page 936
std::string toUtf8(const std::string& cp936);   // code page 936 to UTF-8

// Largest length <= max that does not split a double-byte character of text.
size_t cutLength(const char* text, size_t len, size_t max);

}  // namespace vqCodePage
