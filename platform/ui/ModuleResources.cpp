/*
 * Stores a module's strings and dialog templates under pairs of id and language, and looks them up
 * with English as the fallback. Both lookups try the exact language first, and the buffer form of
 * loadString builds on the string form.
 */
#include "platform/ui/ModuleResources.h"

#include <cstring>

namespace ui {

void ModuleResources::addString(UINT id, uint16_t langId, std::string utf8)
{
    // Adding the same id and language again replaces the earlier text.
    strings_[{id, langId}] = std::move(utf8);
}

void ModuleResources::addString(UINT id, std::string english, std::string french)
{
    addString(id, LANGID_ENGLISH_US, std::move(english));
    addString(id, LANGID_FRENCH, std::move(french));
}

void ModuleResources::addDialog(uint16_t langId, const DlgTemplate* t)
{
    // The template supplies its own id as the key; a null template is ignored.
    if (t) dialogs_[{t->id, langId}] = t;
}

bool ModuleResources::hasString(UINT id, uint16_t langId) const { return strings_.count({id, langId}) != 0; }

bool ModuleResources::hasDialog(int id, uint16_t langId) const { return dialogs_.count({id, langId}) != 0; }

std::string ModuleResources::loadString(UINT id, uint16_t langId) const
{
    auto found = strings_.find({id, langId});
    if (found == strings_.end()) found = strings_.find({id, LANGID_ENGLISH_US});
    return found == strings_.end() ? std::string() : found->second;
}

const DlgTemplate* ModuleResources::findDialog(int id, uint16_t langId) const
{
    auto found = dialogs_.find({id, langId});
    if (found == dialogs_.end()) found = dialogs_.find({id, LANGID_ENGLISH_US});
    return found == dialogs_.end() ? nullptr : found->second;
}

int ModuleResources::loadString(UINT id, uint16_t langId, char* buffer, int size) const
{
    if (!buffer || size <= 0) return 0;
    const std::string text = loadString(id, langId);
    // One byte is kept for the terminator. With size 4, "ab" followed by a two-byte character
    // gives n = 3, which points at a continuation byte, so n drops to 2 and only "ab" is copied.
    std::size_t n = text.size() < std::size_t(size - 1) ? text.size() : std::size_t(size - 1);
    // A cut never leaves the lead bytes of a character without its continuation bytes.
    if (n < text.size())
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    return int(n);
}

}  // namespace ui
