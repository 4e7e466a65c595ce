/*
 * Converts between an array of watched objects and a fixed 584-byte page, and carries that page to
 * and from text-mode files. Building encodes each name through the operand codec into a zeroed
 * scratch page, sums each block and copies the result out only when everything succeeded. Reading
 * checks the fixed header bytes, then decodes the entries in order, passing over unused ones. Both
 * directions widen the codec's shared capability flags while they run.
 */
#include "plc/vqPlcDataPage.h"

#include <cstring>

#include "common/vqTextModeFile.h"
#include "plc/vqPlcCodec.h"
#include "plc/vqPlcImage.h"

namespace plcpage {

namespace {

constexpr size_t kHeader = 64;
// 16 entries of 8 bytes plus a 2-byte sum; the page is then 64 + 4 * 130 = 584 bytes.
constexpr size_t kBlock = 130;
constexpr size_t kEntries = 16;
constexpr size_t kEntry = 8;

// The operand forms of every controller: both capability flags set for one call, then put back.
class AllCapabilities {
public:
    AllCapabilities() : extended_(codec::extendedFlag()), second_(codec::secondFlag())
    {
        codec::setCapabilities(true, true);
    }
    ~AllCapabilities() { codec::setCapabilities(extended_, second_); }
    AllCapabilities(const AllCapabilities&) = delete;
    AllCapabilities& operator=(const AllCapabilities&) = delete;

private:
    bool extended_, second_;
};

void header(uint8_t* page)
{
    const uint8_t lead[23] = {3, 1, 16, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, '.', '.', '.', '.', '.', '.', '.', '.', 16, 1};
    std::memcpy(page, lead, sizeof lead);
}

// Entry 17 lies at 64 + 130 + 8 = 202; the two sum bytes that end each block are stepped over.
uint8_t* entryOf(uint8_t* page, unsigned k)
{
    return page + kHeader + (k / kEntries) * kBlock + (k % kEntries) * kEntry;
}

}  // namespace

int buildPage(const OBJECT* objects, unsigned count, uint8_t page[kPageSize])
{
    if (count > kMaxObjects) return kTooMany;
    // Entries past count stay zero, which is how readPage recognises them as unused, and a failure
    // leaves the caller's page untouched.
    uint8_t built[kPageSize] = {};
    header(built);
    {
        // The destructor puts the flags back on the kBadName return as well.
        AllCapabilities all;
        for (unsigned k = 0; k < count; ++k) {
            char name[sizeof objects[k].name + 1] = {};
            std::memcpy(name, objects[k].name, sizeof objects[k].name);  // a name may fill its field
            uint8_t* e = entryOf(built, k);
            if (codec::readOperand(codec::kFullCheck, name, e) != codec::kOperandRead) return kBadName;
            e[4] = 0;
            e[5] = uint8_t(objects[k].format);
            // Low byte first: a value of 0x1234 is stored as 0x34, 0x12.
            e[6] = uint8_t(objects[k].value);
            e[7] = uint8_t(objects[k].value >> 8);
        }
    }
    for (size_t b = 0; b < 4; ++b) {
        uint8_t* block = built + kHeader + b * kBlock;
        uint16_t sum = 0;
        // 128 bytes add up to at most 32640, so the sum cannot wrap.
        for (size_t i = 0; i < kEntries * kEntry; ++i) sum = uint16_t(sum + block[i]);
        block[128] = uint8_t(sum);
        block[129] = uint8_t(sum >> 8);
    }
    std::memcpy(page, built, kPageSize);
    return 0;
}

int readPage(const uint8_t page[kPageSize], OBJECT* objects, unsigned* count)
{
    *count = 0;
    if (page[0] != 3 || page[1] != 1 || page[2] != 16 || page[3] != 0 || page[4] != 1 || page[21] != 16 ||
        page[22] != 1)
        return kNotAPage;
    AllCapabilities all;
    uint8_t copy[kPageSize];
    std::memcpy(copy, page, kPageSize);
    for (unsigned k = 0; k < kMaxObjects; ++k) {
        const uint8_t* e = entryOf(copy, k);
        // Gaps close up here: entries 0 and 5 come back as objects 0 and 1.
        if (e[0] == 0 && e[1] == 0 && e[2] == 0 && e[3] == 0) continue;
        std::string name;
        // The terminator must fit too, so a name may have at most 19 characters.
        if (codec::writeOperand(e, name) != 0 || name.size() >= sizeof objects[0].name) return kNotAPage;
        OBJECT& o = objects[*count];
        std::memset(&o, 0, sizeof o);
        std::memcpy(o.name, name.c_str(), name.size() + 1);
        o.value = uint32_t(e[6] | e[7] << 8);
        o.format = e[5];
        ++*count;
    }
    return 0;
}

int savePage(const OBJECT* objects, unsigned count, const std::string& file)
{
    uint8_t page[kPageSize];
    // Built before the file is opened, so a refused object list does not touch it.
    if (const int r = buildPage(objects, count, page)) return r;
    vqTextModeWriter writer;
    if (!writer.open(file)) return plcimage::kFileCannotCreate;
    if (!writer.write(page, sizeof page) || !writer.commit()) return plcimage::kFileShortWrite;
    return 0;
}

int restorePage(OBJECT* objects, unsigned* count, const std::string& file)
{
    *count = 0;
    vqTextModeReader reader;
    if (reader.open(file) != 0) return plcimage::kFileNotFound;
    uint8_t page[kPageSize];
    if (reader.read(page, sizeof page) != sizeof page) return plcimage::kFileShort;
    return readPage(page, objects, count);
}

}  // namespace plcpage
