// A data file of arbitrary bytes, read record by record in every form the readers use.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "tests/support/FuzzInput.h"
#include "common/vqDataFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string name = fuzzInputFile("data_file_fuzz", "input.mz4", data, size);

    vqDataFile file;
    if (!file.openForRead(name.c_str())) return 0;
    // The forms in turn, as a reader of a project file mixes them, until one fails or the end.
    for (int step = 0; step < 4096 && !file.eof(); ++step) {
        vqStatus st;
        switch (step % 5) {
        case 0: {
            int value = 0;
            st = file.read(value);
            break;
        }
        case 1: {
            long value = 0;
            st = file.read(value);
            break;
        }
        case 2: {
            vqString text;
            st = file.read(text);
            break;
        }
        case 3: {
            unsigned char buffer[64];
            int length = 0;
            st = file.read(buffer, length, static_cast<int>(sizeof buffer));
            break;
        }
        default: {
            long position = 0;
            st = file.getPositionBefore(position, 2);
            if (st) st = file.seekSet(position);
            if (st) {
                unsigned char skip[2];
                int length = 0;
                st = file.read(skip, length, 0);  // too small: refused and stepped back
                st = file.seekSet(position + 2);
            }
            break;
        }
        }
        if (!st) break;
    }
    file.close();
    return 0;
}
