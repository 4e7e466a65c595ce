// A module file's bytes are outside bytes: any image through the ELF section reader, and any
// version text found through the block builder and the queries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ui/ModuleVersion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of exactly the input's length, so that any read past it is seen.
    std::vector<uint8_t> image(data, data + size);
    std::string text;
    if (!ui::versionTextOfImage(image.data(), image.size(), &text)) {
        // The same bytes as a version text of their own.
        text.assign(reinterpret_cast<const char*>(data), size);
    }
    const uint32_t blockSize = ui::versionBlockSize(text);
    if (!blockSize) return 0;
    std::vector<uint8_t> block(blockSize);
    if (!ui::buildVersionBlock(text, blockSize, block.data())) std::abort();
    if (ui::buildVersionBlock(text, blockSize - 1, block.data())) std::abort();
    for (const char* query : {"\\", "\\StringFileInfo\\040904E4\\FileVersion", "\\StringFileInfo\\040C04B0\\Comments",
                              "\\StringFileInfo\\040904e4\\", "\\StringFileInfo\\0409"}) {
        const void* value = nullptr;
        uint32_t length = 0;
        if (!ui::VerQueryValue(block.data(), query, &value, &length)) continue;
        const uint8_t* v = static_cast<const uint8_t*>(value);
        if (v < block.data() || v + length > block.data() + block.size()) std::abort();
        if (std::strcmp(query, "\\") != 0 && (length == 0 || v[length - 1] != 0)) std::abort();
    }
    return 0;
}
