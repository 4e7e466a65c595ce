// Language identifiers of the resources (16-bit: primary language in bits 0-9, sublanguage in
// bits 10-15) and the user's, taken from the locale. No window system needed.
#pragma once

#include <cstdint>

namespace ui {

inline constexpr uint16_t LANGID_ENGLISH_US = 0x0409;  // 1033
inline constexpr uint16_t LANGID_FRENCH = 0x040C;      // 1036
inline constexpr uint16_t LANG_FRENCH = 0x0C;          // primary language

inline constexpr uint16_t primaryLanguage(uint16_t langId) { return langId & 0x3FF; }

// The first of LC_ALL, LC_MESSAGES and LANG that is set and not empty decides: a locale whose
// language is "fr" ("fr", "fr_FR.UTF-8", "fr_CA@euro") gives French (France), anything else
// (or none) English (United States).
uint16_t userLanguageId();

}  // namespace ui
