/*
 * Maps the controller's two address windows onto one contiguous buffer and back, decodes and
 * checks the identification block at its start, loads and stores the buffer as a file, and lists
 * the requests that transfer it. Code that changes an image has to call seal() afterwards, because
 * localAppState() accepts an image only while both stored sums hold. A plan sends nothing itself:
 * its steps pair a controller address with the image offset of the same bytes.
 */
#include "plc/vqPlcImage.h"

#include <cstring>

#include "common/vqTextModeFile.h"

namespace plcimage {

Image& localImage()
{
    // Zero-filled on first use, so byte 0 is not 1 and localAppState() gives kNoApplication until
    // an application is put in.
    static Image image{};
    return image;
}

long offsetOf(uint16_t address)
{
    // The windows become neighbours in the image: 0xDC7F gives 7295 and 0xFB80 gives 7296.
    if (address >= kLowFirst && address <= kLowLast) return long(address - kLowFirst);
    if (address >= kHighFirst && address <= kHighLast) return long(kLowSize + (address - kHighFirst));
    return -1;
}

long offsetOf(uint16_t address, size_t length)
{
    if (length == 0) return -1;
    long first = offsetOf(address);
    if (first < 0) return -1;
    // The last byte must be in the same window: the windows meet in the image, not in memory.
    size_t last = size_t(address) + length - 1;
    // For 0xDC7F with length 2 the last byte is 0xDC80, past the lower window, so the range is
    // refused although image offset 7296 exists.
    uint16_t windowLast = address <= kLowLast ? kLowLast : kHighLast;
    return last <= windowLast ? first : -1;
}

uint16_t addressOf(size_t offset)
{
    return offset < kLowSize ? uint16_t(kLowFirst + offset) : uint16_t(kHighFirst + (offset - kLowSize));
}

IdentRecord decodeIdent(const uint8_t block[kIdentSize], uint16_t checksum)
{
    IdentRecord r;
    r.valid = block[0];
    r.defaultApp = block[1];
    r.word2 = getBE16(block + 2);
    r.byte4 = block[4];
    std::memcpy(r.password, block + ident::kPassword, sizeof r.password);
    std::memcpy(r.name, block + ident::kName, sizeof r.name);
    std::memcpy(r.bytes21, block + 21, sizeof r.bytes21);
    r.checkState = block[ident::kCheckState];
    r.appState = block[ident::kAppState];
    r.protectedApp = block[ident::kProtected];
    r.autoload = block[ident::kAutoload];
    std::memcpy(r.config, block + ident::kConfig, sizeof r.config);
    for (size_t i = 0; i < 3; ++i) r.words44[i] = getBE16(block + 44 + 2 * i);
    r.lastUpperLine = getBE16(block + 50);
    r.lastUpperLineAddress = getBE16(block + 52);
    r.lastLine = getBE16(block + ident::kLastLine);
    r.programEnd = getBE16(block + ident::kProgramEnd);
    r.upperEnd = getBE16(block + 58);
    r.recordsLow = getBE16(block + ident::kRecordsLow);
    r.byte62 = block[62];
    r.sum = block[ident::kSum];
    r.checksum = checksum;
    // The block stores the index of the last line, so 0 means one line. kNoLine must be caught
    // first, or it would count as 1002 lines.
    r.lines = r.lastLine == kNoLine ? 0 : uint16_t(r.lastLine + 1);
    return r;
}

void seal(Image& image)
{
    // The block sum goes first: byte 63 is itself covered by the application checksum, which would
    // be stale the other way round.
    image[ident::kSum] = blockSum(image.data());
    putBE16(image.data() + kChecksumOffset, appChecksum(image));
}

IdentRecord identOfImage(const Image& image) { return decodeIdent(image.data(), storedChecksum(image)); }

uint8_t blockSum(const uint8_t block[kIdentSize])
{
    uint8_t sum = 0;
    for (size_t i = 0; i < ident::kSum; ++i) sum = uint8_t(sum + block[i]);
    return sum;
}

uint16_t appChecksum(const Image& image)
{
    uint16_t sum = 0;
    for (size_t i = 0; i < kImageSize; ++i) {
        // The word is left out of its own sum, so storing it does not change the result.
        if (i == kChecksumOffset || i == kChecksumOffset + 1) continue;
        sum = uint16_t(sum + image[i]);
    }
    // An image of zeros gives 0xFFFF, so its stored word of 0 does not match.
    return uint16_t(~sum);
}

uint16_t storedChecksum(const Image& image) { return getBE16(image.data() + kChecksumOffset); }

int localAppState(const Image& image)
{
    if (image[ident::kValid] != 1) return kNoApplication;
    if (image[ident::kSum] != blockSum(image.data())) return kNoApplication;
    if (storedChecksum(image) != appChecksum(image)) return kNoApplication;
    return image[ident::kAppState];
}

bool cannotUse(const IdentRecord& record)
{
    return record.config[29 - ident::kConfig] == 0xFF || record.config[32 - ident::kConfig] == 0xFF ||
           record.config[33 - ident::kConfig] == 0xFF;
}

unsigned freeMemory(const IdentRecord& record)
{
    // Above 0xFB80 the program still has the lower window from 0xC7DE to its records.
    long s = record.programEnd, e = record.recordsLow;
    // 14110 is 0xFEFC - 0xC7DE, which joins the rest of the upper window to the lower part. With s
    // = 0xFC00 and e = 0xDC00, 764 bytes above and 5154 below give 5918.
    long bytes = s < kHighFirst ? e - s - 4 : e - s + 14110;
    return bytes > 0 ? unsigned(bytes) : 0;
}

int readImageFile(const std::string& name, Image& image)
{
    vqTextModeReader reader;
    if (reader.open(name) != 0) return kFileNotFound;
    // Read into a separate buffer first, so a short file leaves the caller's image as it was.
    Image read;
    if (reader.read(read.data(), read.size()) != read.size()) return kFileShort;
    image = read;
    return 0;
}

int writeImageFile(const std::string& name, const uint8_t* data, size_t length)
{
    vqTextModeWriter writer;
    if (!writer.open(name)) return kFileCannotCreate;
    if (!writer.write(data, length)) return kFileShortWrite;
    if (!writer.commit()) return kFileShortWrite;
    return 0;
}

bool hasImageLead(const Image& image)
{
    return image[0] == 1 && image[1] == 1 && image[2] == 0x00 && image[3] == 0x10 && image[4] == 1;
}

namespace {

// Both windows in segments of kSegmentLength bytes, the last of each window shorter.
std::vector<PlanStep> segments(uint8_t subCode)
{
    std::vector<PlanStep> plan;
    struct Window {
        uint16_t first;
        size_t size;
    };
    size_t offset = 0;
    for (Window w : {Window{kLowFirst, kLowSize}, Window{kHighFirst, kHighSize}}) {
        for (size_t done = 0; done < w.size;) {
            // The lower window gives 60 full segments and one of 36 bytes, the upper 7 full and
            // one of 49: 69 in all. No segment crosses from one window to the other.
            size_t n = w.size - done < kSegmentLength ? w.size - done : kSegmentLength;
            plan.push_back(PlanStep{subCode, uint16_t(w.first + done), uint16_t(n), uint16_t(offset), true});
            done += n;
            offset += n;
        }
    }
    return plan;
}

}  // namespace

std::vector<PlanStep> downloadPlan()
{
    std::vector<PlanStep> plan;
    plan.push_back(PlanStep{kSubStartDownload});
    for (const PlanStep& s : segments(kSubWrite)) plan.push_back(s);
    plan.push_back(PlanStep{kSubEndDownload});
    return plan;
}

std::vector<PlanStep> uploadPlan()
{
    std::vector<PlanStep> plan = segments(kSubRead);
    // The last read has no progress step after it, unlike the last write of a download, which the
    // end request still follows.
    plan.back().progress = false;
    return plan;
}

}  // namespace plcimage
