// A print profile of arbitrary bytes: every item read, then a text saved and read back.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "tests/support/FuzzInput.h"
#include "common/vqUserProfile.h"

namespace {

const char* const kSections[] = {"Cover", "Header.Footer", "Comments"};
const char* const kKeys[] = {"@Date", "@Author", "@Version", "@CoverComments", "@Comments", "@Title"};

std::string readItem(vqUserProfile& p, const char* key)
{
    char* all = p.getTextN(key);
    std::string text = all ? all : "(none)";
    std::free(all);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string name = fuzzInputFile("profile_fuzz", "input.prt", data, size);

    for (const char* section : kSections) {
        vqUserProfile p(section, name.c_str(), nullptr);
        p.validSection();
        char buffer[4400];
        for (const char* key : kKeys) {
            p.getInteger(key, 7);
            p.getString(key, "default", buffer, 132);
            p.getText(key, buffer, sizeof buffer);
            readItem(p, key);
        }
    }
    // Saving one text reads back as written and leaves the other items of its section alone.
    vqUserProfile cover("Cover", name.c_str(), nullptr);
    std::string before[6];
    for (int k = 0; k < 6; ++k) before[k] = readItem(cover, kKeys[k]);
    if (cover.saveText("@Author", "Li\r\n\r\n[draft]\r\nWang")) {
        if (readItem(cover, "@Author") != "Li\r\n\r\n[draft]\r\nWang\r\n") std::abort();
        for (int k = 0; k < 6; ++k)
            if (std::strcmp(kKeys[k], "@Author") != 0 && before[k] != "(none)" &&
                readItem(cover, kKeys[k]) != before[k])
                std::abort();
    }
    return 0;
}
