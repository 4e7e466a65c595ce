#pragma once
// Helpers of the codec tests: the installed template table with both capability flags set,
// lines through the whole codec, and texts compared without their blanks.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "plc/vqPlcCodec.h"

using Bytes = std::vector<uint8_t>;

class CodecTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        codec::setCapabilities(true, true);
        std::string error;
        ASSERT_TRUE(codec::loadTemplates(&error)) << error;
    }
    void TearDown() override { codec::setCapabilities(true, true); }
};

// Blanks and line breaks left out.
inline std::string squeezed(const std::string& s)
{
    std::string out;
    for (char c : s)
        if (c != ' ' && c != '\n' && c != '\r') out += c;
    return out;
}

// The code bytes of a record, by its length.
inline Bytes codeOf(const uint8_t* record) { return Bytes(record + 3, record + 3 + 2 * (record[2] & 7)); }

inline std::string hex(const Bytes& b)
{
    std::string s;
    char buf[4];
    for (uint8_t x : b) {
        std::snprintf(buf, sizeof buf, "%02X ", x);
        s += buf;
    }
    return s;
}

struct RoundTrip {
    int parsed = -1;
    int encoded = -1;
    int decoded = -1;
    int rendered = -1;
    Bytes code;
    codec::ParsedLine line, back;
    std::string text;
};

// Text -> parsed line -> code -> parsed line -> text, as far as each step succeeds.
inline RoundTrip roundTrip(const char* text)
{
    RoundTrip r;
    r.parsed = codec::parseLine(text, codec::kFullCheck, r.line);
    if (r.parsed != codec::kParsed) return r;
    uint8_t record[codec::kLineRecordSize] = {};
    r.encoded = codec::encodeLine(r.line, record);
    if (r.encoded != codec::kEncoded) return r;
    r.code = codeOf(record);
    r.decoded = codec::decodeLine(record, r.back);
    if (r.decoded != codec::kDecoded) return r;
    r.rendered = codec::renderLine(r.back, r.text);
    return r;
}

// Code bytes in a record whose information byte is info, or the code's length.
inline int decodeBytes(const Bytes& code, codec::ParsedLine& out, int info = -1)
{
    uint8_t record[codec::kLineRecordSize] = {};
    record[2] = uint8_t(info >= 0 ? info : int(code.size() / 2));
    for (size_t n = 0; n < code.size() && n < codec::kCodeBytes; ++n) record[3 + n] = code[n];
    return codec::decodeLine(record, out);
}
