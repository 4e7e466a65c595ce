// What the Test page's worker sends and how it judges the replies, apart from any window.
#pragma once

#include <cstdint>
#include <vector>

namespace vyre {

// Request types in the order of item data: 0 READ %S6, 1 to 5 MIRROR of 3 to 1024 bytes.
inline constexpr int kRequestTypes = 6;
inline constexpr int kMaxRequestBytes = 1034;

struct TestRequest {
    std::vector<uint8_t> bytes;
    uint8_t expectedCode = 0;
};

// false for a type outside 0..5.
bool buildTestRequest(int type, TestRequest* out);

enum class ReplyVerdict { NoData, BadCode, ReadOk, MirrorOk, MirrorBad };
struct ReplyCheck {
    ReplyVerdict verdict = ReplyVerdict::NoData;
    int s6 = 0;        // ReadOk
    uint8_t code = 0;  // the reply code seen
};
// data: the reply data, reply code first (null when none).
ReplyCheck checkTestReply(int type, const TestRequest& request, const uint8_t* data, int length);

// The name of a network error code; 27 and above are unknown.
const char* netErrorName(unsigned code);

}  // namespace vyre
