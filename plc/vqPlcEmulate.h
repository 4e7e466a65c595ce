#pragma once
// The offline controller: answers the sub-requests of code 0x90 from an application image the
// way the controller's application manager does, so that an image edited offline can be
// downloaded unchanged. Program lines, their element tables, scheduler records, memory,
// identification and the program check all live in the image; nothing is kept between
// requests but the image itself.

#include <cstdint>

#include "plc/vqPlcExchange.h"
#include "plc/vqPlcImage.h"

namespace plcemu {

// Results of EmulateRequest other than 0.
constexpr int kNotHandled = 80;  // a code other than 0x90, or a sub-code not answered here

// Reasons of a refusal (reply byte 3 under code 0xFD).
enum Reason : uint8_t {
    kMemoryFull = 2,
    kOutOfRange = 3,  // line, block or record absent, and every malformed request
    kLabelDefined = 4,
    kSubroutineDefined = 5,
    kStepDefined = 6,
    kPostDefined = 7,
    kSchedulerPresent = 9,
    kProtected = 11,
};

// Areas of the image the emulation keeps (controller addresses).
constexpr uint16_t kDirectory = 0xC040;  // one byte per line: length in words (bits 0-2), class
constexpr int kMaxLines = 1000;
constexpr uint16_t kTablesFirst = 0xC428;  // element tables
constexpr uint16_t kTablesLast = 0xC543;
constexpr uint16_t kLabelSlots = 0xC428;
constexpr uint16_t kJumpCounts = 0xC448;
constexpr uint16_t kSubroutineSlots = 0xC458;
constexpr uint16_t kCallCounts = 0xC478;
constexpr uint16_t kStepSlots = 0xC486;
constexpr uint16_t kPostSlot = 0xC504;
constexpr uint16_t kStepUseCounts = 0xC505;
constexpr uint16_t kStepBits = 0xC7C4;  // 8 bytes, one bit per step
constexpr uint16_t kProgramFirst = 0xFB80;
constexpr uint16_t kUpperLimit = 0xFEFC;    // a line in the upper window ends at or below this
constexpr uint16_t kContinuation = 0xC7DE;  // where the program goes on in the lower window
constexpr uint16_t kNoRecords = 0xDC7E;     // records-low word when there is no scheduler record
constexpr int kRecordSize = 14;
constexpr int kBlockBytes = 120;  // information bytes and words of one line block

// Identification block offsets kept here beyond plcimage::ident.
namespace ident {
constexpr size_t kLastUpperLine = 50;
constexpr size_t kLastUpperAddress = 52;
constexpr size_t kUpperEnd = 58;
constexpr size_t kCleared = 62;  // cleared when the application is deleted
}  // namespace ident

// Answers the request in place: request holds `length` bytes (1..128) in a buffer of
// plcx::kRequestMax bytes, which the reply overwrites. Byte 0 becomes 0xC0 when the handler's
// result is 0 or 1, else 0xFD; byte 3 the result; bytes 1 and 2 stay; data from byte 4.
// *replyLength counts the reply from byte 0 (4 for a refusal). Returns 0, or kNotHandled (the
// buffer is then left as it was and the reply length is 4). While batchedDownload is set, line
// changes skip the program check, and the check request does nothing.
int EmulateRequest(plcimage::Image& image, uint8_t* request, int length, int* replyLength,
                   bool batchedDownload = false);

// The emulation of the process: answers from plcimage::localImage() for SendRequest while the
// target flag is clear, with the request result that a controller's reply would give.
class vqPlcLocalEmulation : public plcx::vqPlcEmulation {
public:
    uint8_t Answer(uint8_t* request, int length, int* replyLength) override;
    // Set by the line batching for the length of a batched download.
    void SetBatchedDownload(bool on) { batched_ = on; }
    bool BatchedDownload() const { return batched_; }

private:
    bool batched_ = false;
};

// The one instance that the client installs with plcx::SetPlcEmulation.
vqPlcLocalEmulation& localEmulation();

}  // namespace plcemu
