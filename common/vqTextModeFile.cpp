/*
 * Translates between 0x0A in memory and 0x0D 0x0A on disk, reading through a binary stream and
 * writing through an aside file that commit() puts in place.
 */
#include "common/vqTextModeFile.h"

#include <cerrno>
#include <cstdint>
#include <string>

vqTextModeReader::~vqTextModeReader() { close(); }

int vqTextModeReader::open(const std::string& name)
{
    close();
    error_ = 0;
    stream_ = std::fopen(name.c_str(), "rb");
    return stream_ ? 0 : (errno ? errno : ENOENT);
}

size_t vqTextModeReader::read(void* buffer, size_t size)
{
    if (!stream_) return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    size_t n = 0;
    while (n < size) {
        int c = std::getc(stream_);
        if (c == EOF) break;
        if (c == 0x0D) {
            // Looking ahead at once keeps a pair from being split when the buffer fills. Stored 0D
            // 0D 0A reads back as 0D 0A, just what the writer turned into it.
            int next = std::getc(stream_);
            if (next == 0x0A) {
                c = 0x0A;
            } else if (next != EOF) {
                // A lone 0x0D is data; what follows it is read on its own (it may be 0x0D too).
                std::ungetc(next, stream_);
            }
        }
        out[n++] = uint8_t(c);
    }
    // A short count alone may mean the end of the file; ferror() tells the two apart.
    if (n < size && std::ferror(stream_)) error_ = errno ? errno : EIO;
    return n;
}

void vqTextModeReader::close()
{
    if (stream_) std::fclose(stream_);
    stream_ = nullptr;
}

files::Result vqTextModeWriter::open(const std::string& name) { return aside_.open(name); }

// Each byte is translated on its own, so data may be split between calls anywhere.
files::Result vqTextModeWriter::write(const void* data, size_t size)
{
    const auto* in = static_cast<const uint8_t*>(data);
    std::string stored;
    stored.reserve(size + size / 8);
    for (size_t i = 0; i < size; ++i) {
        if (in[i] == 0x0A) stored.push_back('\x0D');
        stored.push_back(char(in[i]));
    }
    files::Result result = aside_.write(stored.data(), stored.size());
    if (!result) aside_.abandon();
    return result;
}

files::Result vqTextModeWriter::commit() { return aside_.commit(); }
