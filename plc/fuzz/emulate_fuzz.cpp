// Arbitrary requests, one after the other, against the offline controller over a fresh default
// application. Each request is a length byte (1 + value mod 128) and that many bytes (fewer at
// the end of the input). After each: the reply stays within the buffer, a request it does not
// handle and a refusal leave the image as it was, and an image whose checksum word and block sum
// held still holds them, except after the two requests that are known not to keep them (delete
// application, and clear program while scheduler records exist).

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "plc/vqPlcEmulate.h"
#include "plc/vqPlcImage.h"

namespace {

void check(bool ok)
{
    if (!ok) __builtin_trap();
}

void send(plcimage::Image& image, const uint8_t* bytes, int length)
{
    uint8_t request[plcx::kRequestMax] = {};
    std::memcpy(request, bytes, size_t(length));
    int n = 0;
    check(plcemu::EmulateRequest(image, request, length, &n) == 0);
}

const plcimage::Image& defaultImage()
{
    static plcimage::Image image = [] {
        plcimage::Image im{};
        const uint8_t del[4] = {0x90, 0, 25, 0};
        send(im, del, 4);
        uint8_t ident[50] = {0x90, 0, 20, 0, 1, 1, 16, 0, 1};
        std::memset(ident + 4 + 13, '.', 8);
        const uint8_t tail[] = {16, 1, 0, 0, 1, 1, 1, 0x20, 0x20, 11, 0x30, 9,   0,
                                1,  0, 0, 0, 0, 0, 0, 0,    0,    0,  0x80, 0xFB};
        std::memcpy(ident + 4 + 21, tail, sizeof tail);
        send(im, ident, 50);
        const uint8_t clear[4] = {0x90, 0, 24, 0};
        send(im, clear, 4);
        const uint8_t checkRequest[8] = {0x90, 0, 26, 0};
        send(im, checkRequest, 8);
        return im;
    }();
    return image;
}

bool consistent(const plcimage::Image& image)
{
    return image[plcimage::ident::kSum] == plcimage::blockSum(image.data()) &&
           plcimage::storedChecksum(image) == plcimage::appChecksum(image);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    plcimage::Image image = defaultImage();
    bool nowConsistent = consistent(image);
    check(nowConsistent);
    size_t at = 0;
    while (at < size) {
        const size_t wanted = size_t(data[at++] % plcx::kRequestMax) + 1;
        const size_t length = wanted < size - at ? wanted : size - at;
        if (length == 0) break;
        uint8_t request[plcx::kRequestMax] = {};
        std::memcpy(request, data + at, length);
        at += length;

        const plcimage::Image before = image;
        const bool wasConsistent = nowConsistent;
        const uint16_t recordsLow = plcimage::getBE16(before.data() + plcimage::ident::kRecordsLow);
        uint8_t asked[plcx::kRequestMax];
        std::memcpy(asked, request, sizeof request);
        int n = -1;
        const int result = plcemu::EmulateRequest(image, request, int(length), &n);
        check(n >= 4 && n <= plcx::kRequestMax);
        if (result != 0) {
            check(result == plcemu::kNotHandled);
            check(std::memcmp(asked, request, sizeof request) == 0);
            check(image == before);
            continue;
        }
        check(request[0] == 0xC0 || request[0] == plcx::kRefusal);
        check(request[1] == asked[1] && request[2] == asked[2]);
        const uint8_t sub = asked[2];
        // A memory write may itself put a refusal's value into the state byte it answers.
        if (request[0] == plcx::kRefusal && sub != 23 && before[plcimage::ident::kAppState] <= 1) {
            check(n == 4);
            check(image == before);
        }
        const bool keepsSums = sub != 25 && !(sub == 24 && recordsLow != plcemu::kNoRecords);
        nowConsistent = consistent(image);
        if (wasConsistent && keepsSums) check(nowConsistent);
    }
    return 0;
}
