/*
 * Holds the texts of one stored program line in fixed-width slots, with slot turning a field
 * number into its place so that reads and writes agree; both copy operations share copyFields.
 */
#include "model/program/vqDBLine.h"

#include <cstring>

vqDBLine::vqDBLine() = default;

vqDBLine::vqDBLine(const vqDBLine& other) { copyFields(other); }

vqDBLine& vqDBLine::operator=(const vqDBLine& other)
{
    if (this != &other) copyFields(other);
    return *this;
}

vqDBLine::~vqDBLine() = default;

void vqDBLine::copyFields(const vqDBLine& other)
{
    info = other.info;
    instruc = other.instruc;
    std::memcpy(texts, other.texts, sizeof texts);
    commentText = other.commentText;
}

// Field 2 gives (2 - 1) * 2 = 2 and field 5 gives (5 - 4) * 2 + 1 = 3, so operand 2 lies next to
// its index text.
int vqDBLine::slot(int i)
{
    if (i >= 1 && i <= 3) return (i - 1) * 2;
    if (i >= 4 && i <= 6) return (i - 4) * 2 + 1;
    return -1;
}

const char* vqDBLine::field(int i) const
{
    int s = slot(i);
    return s < 0 ? "" : texts[s];
}

bool vqDBLine::setField(int i, const char* text)
{
    int s = slot(i);
    if (s < 0) return false;
    if (!text) text = "";
    size_t n = std::strlen(text);
    bool fits = n <= size_t(kFieldMax);
    if (!fits) n = kFieldMax;
    std::memcpy(texts[s], text, n);
    texts[s][n] = 0;
    return fits;
}

void vqDBLine::clearRecord()
{
    info = 0;
    instruc = 0;
    std::memset(texts, 0, sizeof texts);
    commentText = "";
}
