// Code words from the controller: decode, render, parse the text again and encode it. Code
// that decodes must come back word for word, both from the decoded line and from its text.
// The same bytes read as a text line must, when they parse and encode, decode to that line;
// read as a parsed line, they must not trip the encoder or the renderer.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "plc/vqPlcCodec.h"

namespace {

void check(bool ok)
{
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    // Byte 0 is the record's information byte, the next fourteen its code.
    uint8_t record[codec::kLineRecordSize] = {};
    record[2] = data[0];
    std::memcpy(record + 3, data + 1, size - 1 < codec::kCodeBytes ? size - 1 : codec::kCodeBytes);
    const size_t length = size_t(record[2] & 7) * 2;

    codec::ParsedLine line;
    if (codec::decodeLine(record, line) == codec::kDecoded) {
        uint8_t again[codec::kLineRecordSize] = {};
        check(codec::encodeLine(line, again) == codec::kEncoded);
        check(again[2] == (record[2] & 7) && std::memcmp(again + 3, record + 3, length) == 0);

        std::string text;
        check(codec::renderLine(line, text) == 0);
        codec::ParsedLine reread;
        check(codec::parseLine(text.c_str(), codec::kFullCheck, reread) == codec::kParsed);
        check(reread == line);
    }

    std::string text(reinterpret_cast<const char*>(data), size);
    codec::ParsedLine parsed;
    if (codec::parseLine(text.c_str(), codec::kFullCheck, parsed) == codec::kParsed) {
        uint8_t code[codec::kLineRecordSize] = {};
        if (codec::encodeLine(parsed, code) == codec::kEncoded) {
            codec::ParsedLine decoded;
            check(codec::decodeLine(code, decoded) == codec::kDecoded);
            check(decoded == parsed);
        }
    }
    codec::parseLine(text.c_str(), codec::kLenient, parsed);

    // The bytes as a parsed line that nobody checked: encoder and renderer must not trip on it.
    if (size >= codec::ParsedLine::kBytes) {
        codec::ParsedLine raw = codec::ParsedLine::fromBytes(data);
        uint8_t code[codec::kLineRecordSize] = {};
        codec::encodeLine(raw, code);
        std::string rendered;
        codec::renderLine(raw, rendered);
    }
    return 0;
}
