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
    // Saving one text reads back as written (the lines the file holds after it up to the next
    // item or print section join it, as they would any text) and leaves the items of the other
    // sections alone.
    const char* const kOthers[] = {"Header.Footer", "Comments"};
    std::string before[2][6];
    for (int s = 0; s < 2; ++s)
        for (int k = 0; k < 6; ++k) {
            vqUserProfile other(kOthers[s], name.c_str(), nullptr);
            before[s][k] = readItem(other, kKeys[k]);
        }
    vqUserProfile cover("Cover", name.c_str(), nullptr);
    const std::string saved = "Li\r\n\r\n[draft]\r\nWang\r\n";
    if (cover.saveText("@Author", "Li\r\n\r\n[draft]\r\nWang")) {
        if (readItem(cover, "@Author").compare(0, saved.size(), saved) != 0) std::abort();
        for (int s = 0; s < 2; ++s)
            for (int k = 0; k < 6; ++k) {
                vqUserProfile other(kOthers[s], name.c_str(), nullptr);
                if (before[s][k] != "(none)" && readItem(other, kKeys[k]) != before[s][k]) std::abort();
            }
    }
    return 0;
}
