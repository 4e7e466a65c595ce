// Arbitrary bytes as an image file: read through the text-mode reader, then the identification
// record, the local check and the free memory of what was read. The image read must be the
// bytes with each 0x0D 0x0A taken as 0x0A, cut at 8192, and a shorter result must be refused.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "plc/vqPlcImage.h"
#include "tests/support/FuzzInput.h"

namespace {

void check(bool ok)
{
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string name = fuzzInputFile("app_file_fuzz", "input.app", data, size);

    std::string expected;
    for (size_t i = 0; i < size && expected.size() < plcimage::kImageSize; ++i) {
        if (data[i] == 0x0D && i + 1 < size && data[i + 1] == 0x0A) ++i;
        expected.push_back(char(data[i]));
    }

    plcimage::Image image{};
    image.fill(0x5A);
    int result = plcimage::readImageFile(name, image);
    if (expected.size() < plcimage::kImageSize) {
        check(result == plcimage::kFileShort);
        for (uint8_t b : image) check(b == 0x5A);
        return 0;
    }
    check(result == 0);
    check(std::string(image.begin(), image.end()) == expected);

    plcimage::IdentRecord record = plcimage::identOfImage(image);
    check(record.lines == (record.lastLine == plcimage::kNoLine ? 0 : uint16_t(record.lastLine + 1)));
    int state = plcimage::localAppState(image);
    check(state == plcimage::kNoApplication || state == image[26]);
    (void)plcimage::cannotUse(record);
    (void)plcimage::freeMemory(record);
    (void)plcimage::hasImageLead(image);
    return 0;
}
