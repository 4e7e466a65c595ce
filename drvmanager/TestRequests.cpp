/*
 * Builds the bytes to send for a test type and judges the reply against that same request.
 * checkTestReply takes the expected code and the bytes to compare from the TestRequest, so the
 * caller must pass the one it sent, together with its type.
 */
#include "drvmanager/TestRequests.h"

#include <cstddef>

namespace vyre {

bool buildTestRequest(int type, TestRequest* out)
{
    static constexpr int kMirrorLengths[] = {3, 32, 128, 240, 1024};
    if (!out || type < 0 || type >= kRequestTypes) return false;
    if (type == 0) {
        out->bytes = {0x01, 0x07, 0x06, 0x00};
        out->expectedCode = 0x31;
        return true;
    }
    const int length = kMirrorLengths[type - 1];
    if (length > kMaxRequestBytes) return false;
    out->bytes.assign(std::size_t(length), 0);
    out->bytes[0] = 0xFA;
    out->bytes[1] = 0x07;
    // The filler counts from 1 to 197 and starts over, so it holds no zero: byte 198 is 197 and
    // byte 199 is 1 again.
    for (int i = 2; i < length; ++i) out->bytes[std::size_t(i)] = uint8_t((i - 2) % 197 + 1);
    out->expectedCode = 0xFB;
    return true;
}

ReplyCheck checkTestReply(int type, const TestRequest& request, const uint8_t* data, int length)
{
    ReplyCheck c;
    if (!data || length < 1) return c;
    c.code = data[0];
    if (data[0] != request.expectedCode) {
        c.verdict = ReplyVerdict::BadCode;
        return c;
    }
    if (type == 0) {
        // The byte that holds %S6 must be there to be read.
        if (length < 2) return c;
        c.verdict = ReplyVerdict::ReadOk;
        c.s6 = (data[1] >> 6) & 1;
        return c;
    }
    // The echo leaves out the two leading request bytes: a 3-byte request carries one filler byte,
    // so its reply must be exactly 2 long, 0xFB then 0x01.
    const int echoed = int(request.bytes.size()) - 2;
    bool good = length - 1 == echoed;
    for (int i = 0; good && i < echoed; ++i) good = data[1 + i] == request.bytes[std::size_t(2 + i)];
    c.verdict = good ? ReplyVerdict::MirrorOk : ReplyVerdict::MirrorBad;
    return c;
}

const char* netErrorName(unsigned code)
{
    static constexpr const char* kNames[] = {
        "ENOERROR",       "ENETUNREACH",   "EHDLOUTRANGE", "ESOCKNOTOPEN",   "ESOCKOUTOFR",  "ESOCKNOMORE",
        "ESOCKOPENED",    "ESOCKNOEMPTY",  "EPRNOSUPPORT", "EINVLEN",        "ENOTCONN",     "EFULL",
        "EBADFLAG",       "ETIMEOUT",      "ENOASYNCH",    "ESEMOUTOFRANGE", "EINVALIDMODE", "EATTEMPTINGLINKUP",
        "EBADPARAMETER",  "ELOCALNACK",    "EREMOTENACK",  "EBADVERSION",    "ECOMNOTCONF",  "ECOMSTAOUTOFR",
        "ECOMWORDOUTOFR", "ENOTSUPPORTED", "EABORTED",     "EUNKNOWNERROR"};
    // The cap keeps the index inside the 28 entries: code 500 reads the last one.
    return kNames[code < 27 ? code : 27];
}

}  // namespace vyre
