#pragma once
// The local application image: a copy of the controller's two application windows in one
// buffer of 8192 bytes, the identification block at its start, the application checksum word
// at the top of the lower window, the image file, and the segment plans by which a transfer
// moves the image to and from the controller. Words inside the image are big-endian.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plcimage {

constexpr size_t kImageSize = 8192;
using Image = std::array<uint8_t, kImageSize>;

// The windows, controller addresses inclusive.
constexpr uint16_t kLowFirst = 0xC000;
constexpr uint16_t kLowLast = 0xDC7F;
constexpr uint16_t kHighFirst = 0xFB80;
constexpr uint16_t kHighLast = 0xFEFF;
constexpr size_t kLowSize = kLowLast - kLowFirst + 1;     // 7296
constexpr size_t kHighSize = kHighLast - kHighFirst + 1;  // 896
static_assert(kLowSize + kHighSize == kImageSize);

constexpr uint16_t kChecksumAddress = 0xDC7E;
constexpr size_t kChecksumOffset = kChecksumAddress - kLowFirst;

// The image of the process, module-wide; every offline operation works on it.
Image& localImage();

// Image offset of controller address, or -1 outside both windows. With a length, the whole
// range must lie in one window (a length of 0 is refused).
long offsetOf(uint16_t address);
long offsetOf(uint16_t address, size_t length);
// Controller address of an image offset (below kImageSize).
uint16_t addressOf(size_t offset);

// Big-endian words of the image.
inline uint16_t getBE16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
inline void putBE16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

// The identification block, 64 bytes at 0xC000; byte offsets.
constexpr size_t kIdentSize = 64;
namespace ident {
constexpr size_t kValid = 0;  // 1 for a valid application
constexpr size_t kPassword = 5;
constexpr size_t kName = 13;
constexpr size_t kCheckState = 25;
constexpr size_t kAppState = 26;
constexpr size_t kProtected = 27;
constexpr size_t kAutoload = 28;
constexpr size_t kConfig = 29;   // 15 configuration bytes, 29-43
constexpr size_t kVersion = 38;  // application version code
constexpr size_t kLastLine = 54;
constexpr size_t kProgramEnd = 56;
constexpr size_t kRecordsLow = 60;
constexpr size_t kSum = 63;  // 8-bit sum of bytes 0-62
}  // namespace ident
constexpr uint16_t kNoLine = 1001;  // last-line index of an application without lines

// The identification record: the block with its words in host order, the application checksum
// word and the number of program lines.
struct IdentRecord {
    uint8_t valid = 0;
    uint8_t defaultApp = 0;  // byte 1
    uint16_t word2 = 0;
    uint8_t byte4 = 0;
    uint8_t password[8] = {};
    uint8_t name[8] = {};
    uint8_t bytes21[4] = {};
    uint8_t checkState = 0;
    uint8_t appState = 0;
    uint8_t protectedApp = 0;
    uint8_t autoload = 0;
    uint8_t config[15] = {};  // bytes 29-43; config[9] is the version code (byte 38)
    uint16_t words44[3] = {};
    uint16_t lastUpperLine = 0;         // 50: last line stored in the upper window
    uint16_t lastUpperLineAddress = 0;  // 52
    uint16_t lastLine = 0;              // 54: kNoLine when there is none
    uint16_t programEnd = 0;            // 56: first free byte
    uint16_t upperEnd = 0;              // 58: end of the program's part in the upper window
    uint16_t recordsLow = 0;            // 60: lowest record address at the top of the lower window
    uint8_t byte62 = 0;                 // cleared when the application is deleted
    uint8_t sum = 0;                    // 63
    uint16_t checksum = 0;              // the application checksum word
    uint16_t lines = 0;                 // number of program lines

    uint8_t version() const { return config[ident::kVersion - ident::kConfig]; }
};

// Decodes a block as read from the controller or the image; the checksum word is given apart.
IdentRecord decodeIdent(const uint8_t block[kIdentSize], uint16_t checksum);
// The record of an image: its block and its stored checksum word.
IdentRecord identOfImage(const Image& image);

// 8-bit sum of bytes 0-62 of a block.
uint8_t blockSum(const uint8_t block[kIdentSize]);
// Ones' complement of the 16-bit sum of every byte of both windows but the checksum word.
uint16_t appChecksum(const Image& image);
uint16_t storedChecksum(const Image& image);
// Renews the block sum and the checksum word after the image was changed.
void seal(Image& image);

constexpr int kNoApplication = 10;
// The local image's own check: byte 0 is 1, the block sum and the checksum word hold. Gives the
// application-state byte (26) when they do, else kNoApplication.
int localAppState(const Image& image);

// 0xFF in configuration byte 29, 32 or 33: an application that the client cannot use.
bool cannotUse(const IdentRecord& record);

// Free program memory in bytes of an application with this record; 0 when its end and record
// words leave none.
unsigned freeMemory(const IdentRecord& record);

// Image file: the image in text-mode form (common/vqTextModeFile.h).
constexpr int kFileShortWrite = 200;
constexpr int kFileNotFound = 201;
constexpr int kFileShort = 202;  // fewer than 8192 bytes
constexpr int kFileCannotCreate = 203;

// Reads the first 8192 bytes of the file into image; on any failure image is unchanged.
int readImageFile(const std::string& name, Image& image);
// Writes length bytes of data; a failure leaves the old file.
int writeImageFile(const std::string& name, const uint8_t* data, size_t length);
// Bytes 0, 1 and 4 are 1, bytes 2-3 the word 16: what an image file must start with.
bool hasImageLead(const Image& image);

// A transfer moves the image in 69 segments of at most 121 bytes, so that each request
// (7 header bytes and the data) stays within 128 bytes.
constexpr uint16_t kSegmentLength = 121;
constexpr uint8_t kSubStartDownload = 35;
constexpr uint8_t kSubWrite = 39;
constexpr uint8_t kSubEndDownload = 36;
constexpr uint8_t kSubRead = 22;

// One request of a transfer: a 0x90 sub-code and, for a memory write or read, the controller
// address, the length and the image offset of the segment. progress: LoadStepIt follows it.
struct PlanStep {
    uint8_t subCode = 0;
    uint16_t address = 0;
    uint16_t length = 0;
    uint16_t offset = 0;
    bool progress = false;
    bool operator==(const PlanStep&) const = default;
};

// Start, the 69 segment writes, end.
std::vector<PlanStep> downloadPlan();
// The 69 segment reads; no step after the last.
std::vector<PlanStep> uploadPlan();

}  // namespace plcimage
