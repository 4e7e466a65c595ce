// Files in the text-mode form of the C library's streams, in which the image file and the data
// page have always been stored: every byte 0x0A is stored as 0x0D 0x0A, every other byte as it
// is. Reading turns each 0x0D 0x0A back into 0x0A and keeps every other byte, 0x1A included: a
// text stream would end its read at 0x1A and so could not read back what the writer wrote.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "platform/files/AsideFile.h"

class vqTextModeReader {
public:
    vqTextModeReader() = default;
    ~vqTextModeReader();
    vqTextModeReader(const vqTextModeReader&) = delete;
    vqTextModeReader& operator=(const vqTextModeReader&) = delete;

    // 0, or the errno of the failed open.
    int open(const std::string& name);
    // Up to size bytes in their data form; fewer only at the end of the file or on a read
    // error (then error() is nonzero).
    size_t read(void* buffer, size_t size);
    int error() const { return error_; }
    void close();

private:
    std::FILE* stream_ = nullptr;
    int error_ = 0;
};

// Writes aside (files::AsideFile): the target is replaced by commit() only, so a failed write
// or an abandoned writer leaves the old file as it was.
class vqTextModeWriter {
public:
    files::Result open(const std::string& name);
    files::Result write(const void* data, size_t size);
    files::Result commit();
    void abandon() { aside_.abandon(); }

private:
    files::AsideFile aside_;
};
