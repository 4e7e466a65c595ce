// The string and dialog resources of one module (a program or a server library), each in
// English (1033) and French (1036), chosen by a language id. Unlike the program-wide tables of
// Resources.h, every module keeps its own, so two plug-ins may both have a string 102.
// Texts are UTF-8. No window system needed.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "platform/ui/DlgTemplate.h"
#include "platform/ui/LanguageId.h"

namespace ui {

class ModuleResources {
public:
    void addString(UINT id, uint16_t langId, std::string utf8);
    // An English and a French text at once.
    void addString(UINT id, std::string english, std::string french);
    // The template is not copied: it lives as long as the module.
    void addDialog(uint16_t langId, const DlgTemplate* t);

    // Exactly in that language.
    bool hasString(UINT id, uint16_t langId) const;
    bool hasDialog(int id, uint16_t langId) const;
    // In that language, else in English; empty (null) when the module has neither.
    std::string loadString(UINT id, uint16_t langId) const;
    const DlgTemplate* findDialog(int id, uint16_t langId) const;
    // Copies loadString into buffer, cut to size - 1 bytes (never inside a UTF-8 character) and
    // terminated; the number of bytes copied. Nothing is written when size is 0.
    int loadString(UINT id, uint16_t langId, char* buffer, int size) const;

private:
    std::map<std::pair<UINT, uint16_t>, std::string> strings_;
    std::map<std::pair<int, uint16_t>, const DlgTemplate*> dialogs_;
};

}  // namespace ui
