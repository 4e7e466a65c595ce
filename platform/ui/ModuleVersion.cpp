/*
 * Reads a module's version text out of its ELF file without loading it and serves it through the
 * platform's three version calls. GetFileVersionInfoSize and GetFileVersionInfo both read the
 * file, extract the text with versionTextOfImage and check it; the second also lays it out as a
 * block. VerQueryValue then works on that block alone and returns pointers into it, so the caller
 * must keep the block as long as the values. Callers ask for the size first, allocate, then fill.
 */
#include "platform/ui/ModuleVersion.h"

#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include <strings.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ui {

namespace {

constexpr uint32_t kBlockMagic = 0x49565A4D;  // "MZVI"
// Files above 512 MiB are refused before memory is taken for them.
constexpr std::size_t kMaxFile = std::size_t(512) << 20;
constexpr std::size_t kMaxText = 64 * 1024;
constexpr char kTextMagic[] = "MZVERSION 1\n";

// The block: magic, total size, whether the fixed part is there, the fixed part, then the
// text's lines with each line end made a NUL.
struct BlockHeader {
    uint32_t magic;
    // Counts the header, the text and the closing NUL; VerQueryValue finds the end of the lines by
    // it.
    uint32_t size;
    uint32_t hasFixed;
    VS_FIXEDFILEINFO fixed;
};

// Reads a little-endian number whatever the alignment or the host's byte order: the bytes 34 12
// give 0x1234.
uint64_t get(const uint8_t* p, int bytes)
{
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

// [offset, offset + length) lies inside size.
bool inside(uint64_t offset, uint64_t length, std::size_t size) { return offset <= size && length <= size - offset; }

bool readFile(const char* path, std::vector<uint8_t>* bytes)
{
    if (!path) return false;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    // Only regular files qualify, as the size of a pipe or device says nothing about what can be
    // read.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && std::size_t(st.st_size) <= kMaxFile;
    if (ok) {
        bytes->resize(std::size_t(st.st_size));
        std::size_t done = 0;
        // A read may deliver less than asked, so it goes on until the buffer is full. An
        // interrupted read is repeated; an end reached early, when the file has shrunk, is a
        // failure.
        while (ok && done < bytes->size()) {
            const ssize_t n = ::read(fd, bytes->data() + done, bytes->size() - done);
            if (n > 0) done += std::size_t(n);
            else if (n == 0 || errno != EINTR) ok = false;
        }
    }
    ::close(fd);
    return ok;
}

bool parseFixed(const char* line, VS_FIXEDFILEINFO* fixed)
{
    unsigned major, minor, build, revision, flags;
    char end;
    if (std::sscanf(line, "FIXED %u.%u.%u.%u %u%c", &major, &minor, &build, &revision, &flags, &end) != 5) return false;
    // Each part has to fit a 16-bit half of a version word, or it would spill into its neighbour.
    if (major > 0xFFFF || minor > 0xFFFF || build > 0xFFFF || revision > 0xFFFF) return false;
    fixed->dwFileVersionMS = fixed->dwProductVersionMS = major << 16 | minor;
    fixed->dwFileVersionLS = fixed->dwProductVersionLS = build << 16 | revision;
    fixed->dwFileFlags = flags & fixed->dwFileFlagsMask;
    return true;
}

// Shorter strings are fine: the NUL is no hexadecimal digit and ends the loop.
bool isHex8(const char* p)
{
    for (int i = 0; i < 8; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(p[i]))) return false;
    return true;
}

}  // namespace

// Finds the section named .mzversion through the section name table and copies its text. Every
// offset and length taken from the image is checked against size before it is followed; *text is
// set only on success.
bool versionTextOfImage(const uint8_t* image, std::size_t size, std::string* text)
{
    // A little-endian 64-bit ELF file with its section headers of 64 bytes.
    if (!image || size < 64 ||
        std::memcmp(image,
                    "\x7F"
                    "ELF",
                    4) != 0 ||
        image[4] != 2 || image[5] != 1)
        return false;
    const uint64_t shoff = get(image + 0x28, 8);
    const uint64_t shentsize = get(image + 0x3A, 2), shnum = get(image + 0x3C, 2), shstrndx = get(image + 0x3E, 2);
    // The count comes from two bytes, so shnum * 64 cannot overflow. With shstrndx below shnum,
    // the header of the name table lies inside the checked range too.
    if (shentsize != 64 || shnum == 0 || shstrndx >= shnum || !inside(shoff, shnum * 64, size)) return false;
    const uint8_t* names = image + shoff + shstrndx * 64;
    const uint64_t namesOffset = get(names + 0x18, 8), namesSize = get(names + 0x20, 8);
    if (!inside(namesOffset, namesSize, size)) return false;
    static const char kName[] = ".mzversion";
    for (uint64_t i = 0; i < shnum; ++i) {
        const uint8_t* sh = image + shoff + i * 64;
        const uint64_t name = get(sh, 4), type = get(sh + 4, 4);
        // The comparison covers the name's NUL as well, 11 bytes in all, so a longer name with the
        // same start does not match and the read stays inside the name table.
        if (name >= namesSize || namesSize - name < sizeof kName) continue;
        if (std::memcmp(image + namesOffset + name, kName, sizeof kName) != 0) continue;
        const uint64_t offset = get(sh + 0x18, 8), length = get(sh + 0x20, 8);
        // The first section of that name decides: if it is unusable the search ends instead of
        // going on to another.
        if (type == 8 /* no bits in the file */ || length > kMaxText || !inside(offset, length, size)) return false;
        // A string literal put there by MZ_MODULE_VERSION ends in a NUL, so NULs at the end are
        // dropped; one further inside makes the text invalid.
        std::string t(reinterpret_cast<const char*>(image + offset), std::size_t(length));
        while (!t.empty() && t.back() == '\0') t.pop_back();
        if (t.compare(0, sizeof kTextMagic - 1, kTextMagic) != 0 || t.find('\0') != std::string::npos) return false;
        *text = std::move(t);
        return true;
    }
    return false;
}

uint32_t versionBlockSize(const std::string& text)
{
    if (text.size() > kMaxText || text.compare(0, sizeof kTextMagic - 1, kTextMagic) != 0 ||
        text.find('\0') != std::string::npos)
        return 0;
    // The header takes 44 bytes, so a text of 100 bytes needs 44 + 100 + 1 = 145. A valid text
    // never gives 0, which leaves 0 free to mean refusal.
    return uint32_t(sizeof(BlockHeader) + text.size() + 1);
}

bool buildVersionBlock(const std::string& text, uint32_t size, void* data)
{
    const uint32_t needed = versionBlockSize(text);
    // Nothing is written to data when the text is invalid or the room too small, for instance
    // because the file grew after its size was asked.
    if (!needed || !data || size < needed) return false;
    BlockHeader header{kBlockMagic, needed, 0, VS_FIXEDFILEINFO{}};
    char* lines = static_cast<char*>(data) + sizeof(BlockHeader);
    std::memcpy(lines, text.data(), text.size());
    lines[text.size()] = '\0';
    // Each line becomes a string of its own. A CR LF pair leaves an empty string between two
    // lines, which the loops over the lines step across.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (lines[i] == '\n' || lines[i] == '\r') lines[i] = '\0';
    // The first FIXED line that parses counts; later ones are ignored.
    for (const char* p = lines; p < lines + text.size(); p += std::strlen(p) + 1)
        if (!header.hasFixed && parseFixed(p, &header.fixed)) header.hasFixed = 1;
    // The header goes in last because hasFixed is known only now, and by memcpy because data may
    // have any alignment.
    std::memcpy(data, &header, sizeof header);
    return true;
}

uint32_t GetFileVersionInfoSize(const char* path)
{
    std::vector<uint8_t> bytes;
    std::string text;
    if (!readFile(path, &bytes) || !versionTextOfImage(bytes.data(), bytes.size(), &text)) return 0;
    return versionBlockSize(text);
}

bool GetFileVersionInfo(const char* path, uint32_t size, void* data)
{
    std::vector<uint8_t> bytes;
    std::string text;
    if (!readFile(path, &bytes) || !versionTextOfImage(bytes.data(), bytes.size(), &text)) return false;
    return buildVersionBlock(text, size, data);
}

bool VerQueryValue(const void* block, const char* subBlock, const void** value, uint32_t* length)
{
    if (!block || !subBlock || !value || !length) return false;
    BlockHeader header;
    std::memcpy(&header, block, sizeof header);
    if (header.magic != kBlockMagic || header.size <= sizeof header) return false;
    const char* lines = static_cast<const char*>(block) + sizeof(BlockHeader);
    const char* end = static_cast<const char*>(block) + header.size - 1;  // the last NUL
    if (std::strcmp(subBlock, "\\") == 0) {
        if (!header.hasFixed) return false;
        *value = static_cast<const char*>(block) + offsetof(BlockHeader, fixed);
        *length = sizeof(VS_FIXEDFILEINFO);
        return true;
    }
    static const char kPrefix[] = "\\StringFileInfo\\";
    const std::size_t prefix = sizeof kPrefix - 1;
    // After the prefix come eight hexadecimal digits, a backslash and at least one character of a
    // name, hence the 10.
    if (std::strncmp(subBlock, kPrefix, prefix) != 0 || std::strlen(subBlock) < prefix + 10 ||
        !isHex8(subBlock + prefix) || subBlock[prefix + 8] != '\\')
        return false;
    const char* wanted = subBlock + prefix + 9;
    const std::size_t wantedLength = std::strlen(wanted);
    // The MZVERSION and FIXED lines do not start with eight hexadecimal digits, so they are
    // skipped like any line of another language.
    for (const char* p = lines; p < end; p += std::strlen(p) + 1) {
        // "llllcccc Name=value", the language and code page in either case.
        if (std::strlen(p) < 10 || !isHex8(p) || p[8] != ' ' || strncasecmp(p, subBlock + prefix, 8) != 0) continue;
        // The "=" must follow directly, or asking for "File" would find "FileVersion". For
        // "FileVersion", the line "040904E4 FileVersion=1.0" gives "1.0" with length 4.
        if (strncasecmp(p + 9, wanted, wantedLength) != 0 || p[9 + wantedLength] != '=') continue;
        const char* v = p + 9 + wantedLength + 1;
        *value = v;
        *length = uint32_t(std::strlen(v) + 1);
        return true;
    }
    return false;
}

}  // namespace ui
