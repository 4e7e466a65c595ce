// The data page: the objects the data editor watches (up to 64, each with a value and a display
// format) in a 584-byte file of four blocks, stored in text-mode form like the image file.
#pragma once

#include <cstdint>
#include <string>

// One watched object: its name as the instruction-list syntax writes an operand, its value and
// its display format (the page keeps the value's low 16 bits and the format's low 8).
struct OBJECT {
    char name[20];
    uint32_t value;
    uint32_t format;
};

namespace plcpage {

constexpr unsigned kMaxObjects = 64;
constexpr size_t kPageSize = 584;
constexpr int kTooMany = 70;
constexpr int kBadName = 73;
constexpr int kNotAPage = 209;

// The page's bytes for these objects; 0, kTooMany or kBadName (the page is then not built).
int buildPage(const OBJECT* objects, unsigned count, uint8_t page[kPageSize]);
// The objects of a page, packed in entry order; objects has room for 64. A failure leaves the
// objects read so far and their count.
int readPage(const uint8_t page[kPageSize], OBJECT* objects, unsigned* count);

// The file forms: results as buildPage and readPage, and the file results of the image file.
int savePage(const OBJECT* objects, unsigned count, const std::string& file);
int restorePage(OBJECT* objects, unsigned* count, const std::string& file);

}  // namespace plcpage
