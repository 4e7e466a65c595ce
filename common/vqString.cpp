/*
 * Keeps a NUL-terminated byte text in a heap buffer sized in whole blocks, and edits, compares,
 * searches, classifies and converts it. The length is not stored but measured up to the
 * terminator, so each buffer must hold one. Text that outgrows its buffer is built in a fresh
 * zeroed one, which adopt() takes over while freeing the old. The setting and appending methods go
 * through assign() and append(), which test the maximum before touching the text. Block size and
 * maximum are static, shared by all strings and read without a lock.
 */
#include "common/vqString.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

// A change of either limit acts on later operations only; existing buffers keep their capacity_.
// With these values assign() accepts at most 6143 characters, which with the terminator fill 512
// blocks.
int vqString::blockSize_ = 12;
int vqString::maxLength_ = 6144;

namespace {

bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Lead byte of a double-byte character of code page 936.
bool isLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Digits of v in radix (2..36), lower-case letters above 9.
std::string digits(unsigned long long v, int radix)
{
    // The fallback to 10 also keeps a radix of 0 from reaching the divisions below.
    if (radix < 2 || radix > 36) radix = 10;
    std::string out;
    // Digits come out lowest first, so each goes to the front: 255 in radix 16 gives 15, then 15,
    // hence "ff". Testing v at the end lets 0 yield "0" instead of an empty text.
    do {
        int d = static_cast<int>(v % static_cast<unsigned>(radix));
        out.insert(out.begin(), static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10));
        v /= static_cast<unsigned>(radix);
    } while (v != 0);
    return out;
}

// In radix 10, -1 becomes "-1"; in radix 16 it becomes "ffffffff".
std::string signedDigits(long long v, int radix)
{
    if (radix == 10) {
        if (v < 0) {
            // Negating in unsigned arithmetic also works for the smallest long long, whose
            // magnitude does not fit the signed type.
            std::string out = digits(0ULL - static_cast<unsigned long long>(v), 10);
            out.insert(out.begin(), '-');
            return out;
        }
        return digits(static_cast<unsigned long long>(v), 10);
    }
    // Other radices show a negative value as its 32-bit two's complement.
    if (v < 0) return digits(static_cast<unsigned long long>(static_cast<uint32_t>(v)), radix);
    return digits(static_cast<unsigned long long>(v), radix);
}

}  // namespace

// The block size is a divisor in every capacity calculation, so it must not fall below 1.
void vqString::setBlockSize(int size) { blockSize_ = size < 1 ? 1 : size; }
// At least 1, because maxLength_ - 1 is converted to size_t elsewhere and a negative value would
// become huge.
void vqString::setMaxLength(int length) { maxLength_ = length < 1 ? 1 : length; }
int vqString::blockSize() { return blockSize_; }
int vqString::maxLength() { return maxLength_; }

// Discards the current text and leaves an empty one. The size is rounded up to whole blocks: with
// a block size of 12, 13 bytes give (13 + 11) / 12 = 2 blocks, or 24 bytes.
void vqString::allocate(int bytes)
{
    if (bytes < 1) bytes = 1;
    int blocks = (bytes + blockSize_ - 1) / blockSize_;
    int cap = blocks * blockSize_;
    // Allocated before the old buffer is freed, so a throwing new leaves the string as it was.
    char* buf = new char[static_cast<size_t>(cap)]();
    delete[] text_;
    text_ = buf;
    blocks_ = blocks;
    capacity_ = cap;
}

// Takes ownership, so buf must come from new char[] and already hold a terminated text. Whatever
// is copied out of the old buffer must be copied before this call.
void vqString::adopt(char* buf, int cap)
{
    delete[] text_;
    text_ = buf;
    capacity_ = cap;
    blocks_ = cap / blockSize_;
}

vqString::vqString() { allocate(1); }

vqString::vqString(int n)
{
    // allocate() computes n + 1 + blockSize_ - 1, which is n + blockSize_; this bound keeps that
    // sum within int. A size out of range gives an empty string with the smallest buffer.
    if (n < 1 || n >= INT_MAX - blockSize_) n = 0;
    allocate(n + 1);
}

vqString::vqString(const char* s)
{
    if (!s) {
        allocate(1);
        return;
    }
    size_t len = std::strlen(s);
    if (len > static_cast<size_t>(maxLength_ - 1)) len = static_cast<size_t>(maxLength_ - 1);
    allocate(static_cast<int>(len) + 1);
    std::memcpy(text_, s, len);
    text_[len] = '\0';
}

vqString::vqString(const vqString& other)
{
    text_ = new char[static_cast<size_t>(other.capacity_)]();
    capacity_ = other.capacity_;
    blocks_ = other.blocks_;
    // The added 1 copies the terminator; bytes behind it stay zero and are not taken over.
    std::memcpy(text_, other.text_, static_cast<size_t>(other.length()) + 1);
}

vqString::~vqString() { delete[] text_; }

// A null or empty text empties the string but keeps its buffer. Otherwise the buffer is reused
// when len + 1 bytes fit, and replaced by a larger one when not.
bool vqString::assign(const char* s, int len)
{
    if (!s || len == 0) {
        text_[0] = '\0';
        return true;
    }
    if (len >= maxLength_) return false;
    int needed = len + 1;
    if (needed <= capacity_) {
        // The source may lie inside this very buffer, so the ranges can overlap and memcpy would
        // not do.
        std::memmove(text_, s, static_cast<size_t>(len));
        text_[len] = '\0';
        return true;
    }
    int blocks = (needed + blockSize_ - 1) / blockSize_;
    char* buf = new char[static_cast<size_t>(blocks) * blockSize_]();
    // The copy comes before adopt() because s may point into the buffer that adopt() frees. The
    // zeroed buffer supplies the terminator.
    std::memcpy(buf, s, static_cast<size_t>(len));
    adopt(buf, blocks * blockSize_);
    return true;
}

vqString& vqString::operator=(const char* s)
{
    set(s);
    return *this;
}

void vqString::set(const char* s)
{
    size_t len = s ? std::strlen(s) : 0;
    // Tested on the size_t value, before the cast to int could turn a very long length into a
    // small or negative one.
    if (len >= static_cast<size_t>(maxLength_)) return;
    assign(s, static_cast<int>(len));
}

vqString& vqString::operator=(const vqString& other)
{
    // A source that has reached the current maximum, for instance after setMaxLength() lowered it,
    // is refused and this string keeps its text.
    if (this != &other) assign(other.text_, other.length());
    return *this;
}

int vqString::length() const { return static_cast<int>(std::strlen(text_)); }

char vqString::operator[](int i) const
{
    // The index equal to length() is allowed and yields the terminator; anything outside gives 0
    // as well.
    if (i < 0 || i > length()) return 0;
    return text_[i];
}

// Nothing to append counts as success. The length is measured before any byte is written, so s may
// be this string's own text.
bool vqString::append(const char* s, int len)
{
    if (!s || len <= 0) return true;
    int cur = length();
    // The sum is formed in long long so that two large int values cannot overflow before the
    // comparison.
    if (static_cast<long long>(cur) + len >= maxLength_) return false;
    int needed = cur + len + 1;
    if (needed <= capacity_) {
        std::memmove(text_ + cur, s, static_cast<size_t>(len));
        text_[cur + len] = '\0';
        return true;
    }
    int blocks = (needed + blockSize_ - 1) / blockSize_;
    char* buf = new char[static_cast<size_t>(blocks) * blockSize_]();
    std::memcpy(buf, text_, static_cast<size_t>(cur));
    std::memcpy(buf + cur, s, static_cast<size_t>(len));
    adopt(buf, blocks * blockSize_);
    return true;
}

vqString& vqString::operator+=(const char* s) { return cat(s); }

vqString& vqString::cat(const char* s)
{
    if (s) {
        size_t len = std::strlen(s);
        if (len < static_cast<size_t>(maxLength_)) append(s, static_cast<int>(len));
    }
    return *this;
}

void vqString::addChar(char c)
{
    // A zero byte would sit invisibly at the terminator's place, so it is not added.
    if (c == '\0') return;
    append(&c, 1);
}

// The digits are built first and appended in one call, so a number that does not fit is left out
// whole and never cut.
void vqString::addNum(int value, int radix)
{
    std::string d = signedDigits(value, radix);
    append(d.data(), static_cast<int>(d.size()));
}

void vqString::addNum(long value, int radix)
{
    std::string d = signedDigits(value, radix);
    append(d.data(), static_cast<int>(d.size()));
}

void vqString::addNum(unsigned int value, int radix)
{
    std::string d = digits(value, radix);
    append(d.data(), static_cast<int>(d.size()));
}

void vqString::addNum(unsigned long value, int radix)
{
    std::string d = digits(value, radix);
    append(d.data(), static_cast<int>(d.size()));
}

bool vqString::operator==(const vqString& o) const { return std::strcmp(text_, o.text_) == 0; }
bool vqString::operator!=(const vqString& o) const { return std::strcmp(text_, o.text_) != 0; }
bool vqString::operator<(const vqString& o) const { return std::strcmp(text_, o.text_) < 0; }
bool vqString::operator<=(const vqString& o) const { return std::strcmp(text_, o.text_) <= 0; }
bool vqString::operator>(const vqString& o) const { return std::strcmp(text_, o.text_) > 0; }
bool vqString::operator>=(const vqString& o) const { return std::strcmp(text_, o.text_) >= 0; }

int vqString::compare(const char* s) const
{
    // As against vqString(s), without making it: a null text is empty, a longer one is cut to
    // maxLength - 1 characters.
    if (!s) s = "";
    const size_t cut = static_cast<size_t>(maxLength_ - 1);
    int r = std::strncmp(text_, s, cut);
    // Only s is cut, not text_. With a maximum of 4, "abcd" held here against "abc" matches in the
    // first 3 bytes, and the fourth makes this text the greater one.
    if (r == 0 && strnlen(text_, cut + 1) > cut) r = 1;
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int vqString::eq(const char* s) const { return compare(s) == 0; }
int vqString::ne(const char* s) const { return compare(s) != 0; }
int vqString::lt(const char* s) const { return compare(s) < 0; }
int vqString::le(const char* s) const { return compare(s) <= 0; }
int vqString::gt(const char* s) const { return compare(s) > 0; }
int vqString::ge(const char* s) const { return compare(s) >= 0; }

int vqString::firstWhite(int start) const
{
    // The search begins behind start, so passing the last hit finds the next one. The upper clamp
    // keeps start + 1 from overflowing.
    int from = start < -1 ? 0 : (start >= INT_MAX - 1 ? INT_MAX - 1 : start + 1);
    int len = length();
    for (int i = from; i < len; ++i)
        if (isWhite(text_[i])) return i;
    return -1;
}

// The terminator counts as not white, so a text of two blanks searched from -1 returns 2, its
// length, and not -1.
int vqString::firstNoneWhite(int start) const
{
    int from = start < -1 ? 0 : (start >= INT_MAX - 1 ? INT_MAX - 1 : start + 1);
    int len = length();
    if (from > len) return -1;
    for (int i = from; i <= len; ++i)
        if (!isWhite(text_[i])) return i;
    return -1;
}

// The loop includes the terminator: searching for 0 returns the length.
int vqString::firstChar(int c, int start) const
{
    int from = start < -1 ? 0 : (start >= INT_MAX - 1 ? INT_MAX - 1 : start + 1);
    int len = length();
    for (int i = from; i <= len; ++i)
        if (text_[i] == static_cast<char>(c)) return i;
    return -1;
}

// Here start bounds the search from below: it runs from the terminator down to start + 1.
int vqString::lastChar(int c, int start) const
{
    int from = start < -1 ? 0 : (start >= INT_MAX - 1 ? INT_MAX - 1 : start + 1);
    int len = length();
    for (int i = len; i >= from; --i)
        if (text_[i] == static_cast<char>(c)) return i;
    return -1;
}

// Unlike in firstChar(), start itself is searched: in "abcabc", findString("c", 2) gives 2 while
// firstChar('c', 2) gives 5. An empty pattern returns the length whatever start is.
int vqString::findString(const char* pattern, int start) const
{
    int len = length();
    if (!pattern || !*pattern) return len;
    if (start < 0) start = 0;
    if (start >= len) return -1;
    const char* p = std::strstr(text_ + start, pattern);
    return p ? static_cast<int>(p - text_) : -1;
}

int vqString::findString(const vqString& pattern, int start) const { return findString(pattern.text_, start); }

int vqString::scan(const char* set) const
{
    if (!set || !*set || !*text_) return -1;
    const char* p = std::strpbrk(text_, set);
    return p ? static_cast<int>(p - text_) : -1;
}

int vqString::scan(const vqString& set) const { return scan(set.text_); }

// A start outside the text changes nothing, and one equal to the length empties it. A negative len
// means the rest: from "abcdef", start 2 with len 3 keeps "cde", and start 4 with len 9 is limited
// to "ef".
void vqString::subString(int start, int len)
{
    int total = length();
    if (start < 0 || start > total) return;
    int keep = (len < 0 || start + static_cast<long long>(len) > total) ? total - start : len;
    vqString out(keep);
    std::memcpy(out.text_, text_ + start, static_cast<size_t>(keep));
    out.text_[keep] = '\0';
    adopt(out.text_, out.capacity_);
    // The buffer now belongs to this string. Without clearing the pointer, allocate() would free
    // it; the new small buffer leaves out valid for its destructor.
    out.text_ = nullptr;
    out.allocate(1);
}

// Positions outside the text are moved to its start or end. Inserting "c" at 3 into "abd" joins
// "ab", "c" and "d". The result is built apart, so s may be this string itself.
void vqString::insertString(int pos, const vqString& s)
{
    int total = length();
    if (pos < 1) pos = 1;
    if (pos > total + 1) pos = total + 1;
    std::string out(text_, static_cast<size_t>(pos - 1));
    out += s.text_;
    out += text_ + pos - 1;
    char* buf;
    int blocks = (static_cast<int>(out.size()) + 1 + blockSize_ - 1) / blockSize_;
    buf = new char[static_cast<size_t>(blocks) * blockSize_]();
    std::memcpy(buf, out.data(), out.size());
    adopt(buf, blocks * blockSize_);
}

// Replaces only the first match at or after start; without a match the text stays as it is. An
// empty or null oldText appends newText instead.
void vqString::replace(const char* oldText, const char* newText, int start)
{
    int total = length();
    if (start < 0 || start > total) return;
    if (!newText) newText = "";
    std::string out(text_);
    if (!oldText || !*oldText) {
        out += newText;
    } else {
        size_t at = out.find(oldText, static_cast<size_t>(start));
        if (at == std::string::npos) return;
        out.replace(at, std::strlen(oldText), newText);
    }
    int blocks = (static_cast<int>(out.size()) + 1 + blockSize_ - 1) / blockSize_;
    char* buf = new char[static_cast<size_t>(blocks) * blockSize_]();
    std::memcpy(buf, out.data(), out.size());
    adopt(buf, blocks * blockSize_);
}

void vqString::setChars(int c, int start, unsigned count)
{
    int total = length();
    if (start < 0 || start >= total || count == 0) return;
    long long last = static_cast<long long>(start) + count;
    // Stops at the last character, so the terminator is not overwritten.
    if (last > total - 1) last = total - 1;
    for (long long i = start; i <= last; ++i) text_[i] = static_cast<char>(c);
}

void vqString::reverse()
{
    std::string out(text_);
    vqString r(out.size() ? static_cast<int>(out.size()) : 0);
    for (size_t i = 0; i < out.size(); ++i) r.text_[i] = out[out.size() - 1 - i];
    adopt(r.text_, r.capacity_);
    // Same handover as in subString(): r must let go of the buffer before it allocates its own.
    r.text_ = nullptr;
    r.allocate(1);
}

void vqString::toUpper()
{
    for (char* p = text_; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        // The second byte of a double-byte character may have the value of an ASCII letter, so the
        // pair is skipped whole. The test of p[1] keeps a lead byte at the end from carrying p
        // past the terminator.
        if (isLeadByte(c) && p[1]) {
            ++p;
            continue;
        }
        if (c >= 'a' && c <= 'z') *p = static_cast<char>(c - 'a' + 'A');
    }
}

void vqString::toLower()
{
    for (char* p = text_; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (isLeadByte(c) && p[1]) {
            ++p;
            continue;
        }
        if (c >= 'A' && c <= 'Z') *p = static_cast<char>(c - 'A' + 'a');
    }
}

vqString& vqString::trim()
{
    int n = length();
    while (n > 0 && isWhite(text_[n - 1])) --n;
    text_[n] = '\0';
    return *this;
}

// Works on every run of digits in the text, not just the first: "x007-00" becomes "x7-0".
void vqString::removeLeadingZeros()
{
    std::string out;
    const char* p = text_;
    while (*p) {
        if (*p >= '0' && *p <= '9') {
            const char* run = p;
            while (*p >= '0' && *p <= '9') ++p;
            // Stops one short of the run's end, so a run of zeros keeps its last one.
            const char* q = run;
            while (q + 1 < p && *q == '0') ++q;
            out.append(q, static_cast<size_t>(p - q));
        } else {
            out += *p++;
        }
    }
    // The result is never longer than the source, so it fits the existing buffer.
    std::memcpy(text_, out.data(), out.size());
    text_[out.size()] = '\0';
}

// Drops spaces at both ends and shrinks inner runs to one: "  a  b " gives "a b". Tabs and
// newlines count as ordinary characters. The result is collected in r first, so out may be this
// string.
void vqString::compress(vqString& out) const
{
    std::string r;
    bool blank = false;
    bool any = false;
    for (const char* p = text_; *p; ++p) {
        if (*p == ' ') {
            any = true;
            blank = true;
            continue;
        }
        // A pending space is written only once another character follows, which is what drops
        // trailing ones; the test of r drops leading ones.
        if (blank && !r.empty()) r += ' ';
        blank = false;
        r += *p;
    }
    // A text of nothing but spaces becomes one space, while an empty text stays empty.
    if (r.empty() && any) r.assign(1, ' ');
    out.assign(r.c_str(), static_cast<int>(r.size()));
}

namespace {
// Bytes from 128 up fail before pred is asked, so any double-byte character fails each test built
// on this. That check alone decides isASCII().
template <class Pred> int every(const char* s, Pred pred)
{
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p; ++p)
        if (*p >= 128 || !pred(*p)) return 0;
    return 1;
}
bool cAlpha(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool cDigit(unsigned char c) { return c >= '0' && c <= '9'; }
}  // namespace

int vqString::isAlphaNumeric() const
{
    return every(text_, [](unsigned char c) { return cAlpha(c) || cDigit(c); });
}
int vqString::isAlpha() const { return every(text_, cAlpha); }
int vqString::isDigit() const { return every(text_, cDigit); }
int vqString::isCtrl() const
{
    return every(text_, [](unsigned char c) { return c < 32 || c == 127; });
}
int vqString::isPrintable() const
{
    return every(text_, [](unsigned char c) { return c >= 32 && c < 127; });
}
int vqString::isASCII() const
{
    return every(text_, [](unsigned char) { return true; });
}

int vqString::isHexDigit(int withPrefix) const
{
    const char* p = text_;
    if (withPrefix) {
        if (std::strncmp(p, "16#", 3) == 0) p += 3;
        else if (*p == '#') p += 1;
        else return 0;
    }
    // Nothing left to test fails, so a bare "16#" or "#" gives 0, and so does an empty text.
    if (!*p) return 0;
    for (; *p; ++p)
        if (hexValue(*p) < 0) return 0;
    return 1;
}

// Adds up from the last digit leftwards and stops at '#', so a prefix is skipped without being
// checked: "2#101" gives 1 + 4 = 5. The result goes through sum, which leaves value alone on an
// error.
int vqString::aBtol(long& value) const
{
    unsigned long sum = 0, weight = 1;
    for (int i = length() - 1; i >= 0; --i) {
        char c = text_[i];
        if (c == '#') break;
        if (c == '1') sum += weight;
        else if (c != '0') return -1;
        weight <<= 1;
    }
    value = static_cast<long>(sum);
    return 1;
}

int vqString::aHtol(long& value) const
{
    unsigned long sum = 0, weight = 1;
    for (int i = length() - 1; i >= 0; --i) {
        char c = text_[i];
        if (c == '#') break;
        int d = hexValue(c);
        if (d < 0) return -1;
        sum += static_cast<unsigned long>(d) * weight;
        weight *= 16;
    }
    value = static_cast<long>(sum);
    return 1;
}

// Accepts what fits 16 bits, signed or unsigned, so -32768 to 65535. An empty text gives 0 in
// every radix, even an unsupported one.
int vqString::strToUint(unsigned& value, unsigned radix) const
{
    int len = length();
    if (len == 0) {
        value = 0;
        return 1;
    }
    long v = 0;
    switch (radix) {
    case 1:
        if (len > 2) return -1;
        // Radix 1 takes the bytes themselves, the first as the high one: "AB" gives 65 * 256 + 66
        // = 16706.
        v = len == 1 ? static_cast<unsigned char>(text_[0])
                     : static_cast<unsigned char>(text_[0]) * 256L + static_cast<unsigned char>(text_[1]);
        break;
    case 2:
        // 18 is the prefix "2#" plus 16 digits; from 17 characters on, the prefix must be there,
        // or more than 16 digits would pass.
        if (len > 18) return -1;
        if (len >= 17 && std::strncmp(text_, "2#", 2) != 0) return -1;
        if (aBtol(v) < 0) return -1;
        break;
    case 10: {
        if (len > 6) return -1;
        bool negative = text_[0] == '-';
        // Six characters are allowed only for a sign with five digits.
        if (len == 6 && !negative) return -1;
        for (int i = negative ? 1 : 0; i < len; ++i)
            if (!cDigit(static_cast<unsigned char>(text_[i]))) return -1;
        for (int i = negative ? 1 : 0; i < len; ++i) v = v * 10 + (text_[i] - '0');
        if (negative) v = -v;
        break;
    }
    case 16:
        // 7 is the length of "16#FFFF"; from 5 characters on, '#' must be the third.
        if (len > 7) return -1;
        if (len >= 5 && text_[2] != '#') return -1;
        if (aHtol(v) < 0) return -1;
        break;
    default: return -1;
    }
    if (v < -32768 || v > 65535) return -1;
    // The step through int32_t keeps the sign in 32 bits, so "-1" in radix 10 gives 4294967295.
    value = static_cast<unsigned>(static_cast<int32_t>(v));
    return 1;
}
