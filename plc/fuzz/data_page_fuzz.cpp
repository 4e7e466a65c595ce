// Arbitrary bytes as a data page: read through the text-mode reader and decoded. Whatever is
// restored must save again to a page that restores to the same objects.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "plc/vqPlcDataPage.h"
#include "tests/support/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string name = fuzzInputFile("data_page_fuzz", "input.dat", data, size);
    OBJECT objects[plcpage::kMaxObjects];
    unsigned count = 0;
    if (plcpage::restorePage(objects, &count, name) != 0) return 0;
    uint8_t page[plcpage::kPageSize];
    if (plcpage::buildPage(objects, count, page) != 0) __builtin_trap();
    OBJECT again[plcpage::kMaxObjects];
    unsigned count2 = 0;
    if (plcpage::readPage(page, again, &count2) != 0 || count2 != count) __builtin_trap();
    for (unsigned k = 0; k < count; ++k)
        if (std::strcmp(objects[k].name, again[k].name) != 0 || objects[k].value != again[k].value ||
            objects[k].format != again[k].format)
            __builtin_trap();
    return 0;
}
