/*
 * Chooses French or US English from the first locale variable that is set and not empty.
 */
#include "platform/ui/LanguageId.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace ui {

uint16_t userLanguageId()
{
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* locale = std::getenv(variable);
        if (!locale || !*locale) continue;
        // The code must be exactly two letters: "fr_CA.UTF-8" gives 2 and French, "frp" gives 3
        // and English.
        const std::size_t language = std::strcspn(locale, "_.@");
        return language == 2 && std::strncmp(locale, "fr", 2) == 0 ? LANGID_FRENCH : LANGID_ENGLISH_US;
    }
    return LANGID_ENGLISH_US;
}

}  // namespace ui
