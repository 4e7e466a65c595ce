/*
 * Reads and writes length-prefixed records behind an 8-byte header, through one stream that is in
 * either reading or writing mode. An open call checks or writes the header, the typed calls build
 * on the raw-record read and write, and close() ends the work. In writing mode the stream belongs
 * to aside_, so it is ended by commit or abandon, and writeFailed_ decides which. A status tests
 * true on success, so !st means that a message was logged.
 */
#include "common/vqDataFile.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A short read counts as failure too, which is how a cut-off header is noticed.
bool readBytes(std::FILE* f, unsigned char* out, size_t n) { return std::fread(out, 1, n, f) == n && !std::ferror(f); }

bool writeBytes(std::FILE* f, const unsigned char* data, size_t n)
{
    return std::fwrite(data, 1, n, f) == n && !std::ferror(f);
}

// The name with its extension (of the last path component) replaced by ext.
std::string backupName(const std::string& name, const char* ext)
{
    std::string e = ext;
    if (!e.empty() && e[0] == '.') e.erase(0, 1);
    size_t slash = name.rfind('/');
    size_t dot = name.rfind('.');
    // A dot before the last slash belongs to a folder: with "bak", "x/plan.dat" gives "x/plan.bak"
    // and "a.b/plan" gives "a.b/plan.bak".
    std::string base =
        (dot != std::string::npos && (slash == std::string::npos || dot > slash)) ? name.substr(0, dot) : name;
    return base + "." + e;
}

// The bytes of from into to, replacing an older to in one step (written aside, then renamed).
bool copyFile(const std::string& from, const std::string& to)
{
    std::FILE* in = std::fopen(from.c_str(), "rb");
    if (!in) return false;
    files::AsideFile out;
    bool ok = static_cast<bool>(out.open(to));
    unsigned char buffer[65536];
    while (ok) {
        const size_t n = std::fread(buffer, 1, sizeof buffer, in);
        if (n > 0 && !out.write(buffer, n)) ok = false;
        // A short block means the end of the file or a read error, and only ferror tells them
        // apart.
        if (n < sizeof buffer) {
            if (std::ferror(in)) ok = false;
            break;
        }
    }
    std::fclose(in);
    if (ok) ok = static_cast<bool>(out.commit());
    if (!ok) out.abandon();
    return ok;
}

}  // namespace

vqDataFile::vqDataFile() = default;

vqDataFile::~vqDataFile()
{
    // A file still open for writing is put in place here unless a write failed, and the status of
    // that close is lost. In a destructor the call reaches this class's close(), not an override.
    if (isOpen()) close();
}

vqStatus vqDataFile::openForRead(const char* name)
{
    vqStatus st;
    if (isOpen()) return vqStatus(1019);
    if (!name || !*name) return vqStatus(1001);
    if (std::strlen(name) > maxName) return vqStatus(1002, name);
    name_ = name;
    stream_ = std::fopen(name, "rb");
    if (!stream_) return vqStatus(1003, name);
    mode_ = 1;
    unsigned char head[4];
    // A file of fewer than 4 bytes gives 1005, one of 4 to 7 bytes with the flag bit set gives
    // 1006.
    if (!readBytes(stream_, head, 4)) {
        st.log(1005);
    } else {
        uint32_t flags = head[0] | head[1] << 8 | head[2] << 16 | static_cast<uint32_t>(head[3]) << 24;
        if (!(flags & 0x8000)) {
            st.log(1004, name);
        } else {
            unsigned char ver[4];
            if (!readBytes(stream_, ver, 2) || !readBytes(stream_, ver + 2, 2)) {
                st.log(1006);
            } else {
                flagWord_ = static_cast<int32_t>(flags);
                version_ =
                    vqVersion(static_cast<int16_t>(ver[0] | ver[1] << 8), static_cast<int16_t>(ver[2] | ver[3] << 8));
            }
        }
    }
    // Any header error closes the stream, so the object can be opened again at once.
    if (!st) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    return st;
}

vqStatus vqDataFile::openForWrite(const char* name, const vqVersion& version, const char* backupExtension)
{
    if (isOpen()) return vqStatus(1019);
    if (!name || !*name) return vqStatus(1001);
    if (std::strlen(name) > maxName) return vqStatus(1002, name);
    name_ = name;
    // Through a link, the file it names is the one replaced (the helper follows it too).
    std::string target = name_;
    // realpath allocates its result, which must be freed; for a file that does not exist yet it
    // gives null and the name is used as it stands.
    if (char* real = ::realpath(name, nullptr)) {
        target = real;
        std::free(real);
    }
    struct stat old {};
    bool exists = ::stat(target.c_str(), &old) == 0;
    // A rename needs write access to the folder only, so without this test a read-only file would
    // be replaced.
    if (exists && (!S_ISREG(old.st_mode) || ::access(target.c_str(), W_OK) != 0)) return vqStatus(1008, name_.c_str());

    // The work file first, so that it takes the old file's permissions.
    if (!aside_.open(target) || !(stream_ = aside_.stream())) {
        aside_.abandon();
        stream_ = nullptr;
        return vqStatus(1008, name_.c_str());
    }
    // When the file already has the backup extension, both names are equal and no copy is made.
    if (backupExtension && *backupExtension && exists) {
        std::string backup = backupName(target, backupExtension);
        // A copy, not a rename: until the new file is in place the old one keeps its name, so
        // a write that fails or is abandoned leaves the file where the user left it.
        if (backup != target && !copyFile(target, backup)) {
            abandonWrite();
            return vqStatus(1007, backup.c_str());
        }
    }
    // Without a buffer, a write error comes back from the call that caused it and not from a later
    // flush.
    std::setvbuf(stream_, nullptr, _IONBF, 0);
    mode_ = 0;
    writeFailed_ = false;
    version_ = version;

    // The default flag word 0x8000 goes out as 00 80 00 00, which sets the bit that openForRead
    // requires.
    uint32_t flags = static_cast<uint32_t>(flagWord_);
    unsigned char head[8] = {
        static_cast<unsigned char>(flags),           static_cast<unsigned char>(flags >> 8),
        static_cast<unsigned char>(flags >> 16),     static_cast<unsigned char>(flags >> 24),
        static_cast<unsigned char>(version.major()), static_cast<unsigned char>(version.major() >> 8),
        static_cast<unsigned char>(version.minor()), static_cast<unsigned char>(version.minor() >> 8),
    };
    if (!writeBytes(stream_, head, 4) || !writeBytes(stream_, head + 4, 2) || !writeBytes(stream_, head + 6, 2)) {
        abandonWrite();
        return vqStatus(1009, name_.c_str());
    }
    return vqStatus();
}

void vqDataFile::abandonWrite()
{
    aside_.abandon();  // closes the stream
    stream_ = nullptr;
}

vqStatus vqDataFile::close()
{
    if (!isOpen()) return vqStatus();
    if (mode_ == 1) {
        int r = std::fclose(stream_);
        stream_ = nullptr;
        return r == 0 ? vqStatus() : vqStatus(1010);
    }
    if (writeFailed_) {
        // The write error was reported when it happened; the old file stays as it was.
        abandonWrite();
        return vqStatus();
    }
    // Cleared before the commit, so the object counts as closed even when the commit fails.
    stream_ = nullptr;  // the helper closes it
    return aside_.commit() ? vqStatus() : vqStatus(1010);
}

// Length 0 with a good status means either an empty record or the end of the file; eof() tells
// which.
vqStatus vqDataFile::read(void* buffer, int& length, int capacity)
{
    length = 0;
    if (!isOpen() || mode_ != 1) return vqStatus(1011);
    unsigned char len[2];
    size_t got = std::fread(len, 1, 2, stream_);
    // No byte at all is a regular end; a single byte of a length is a broken file and gives 1014.
    if (got == 0 && std::feof(stream_) && !std::ferror(stream_)) return vqStatus();
    if (got != 2 || std::ferror(stream_)) return vqStatus(1014);
    length = len[0] | len[1] << 8;
    if (length > capacity) {
        vqStatus st(1013);
        // Steps back over the length, so the same record can be read again with a larger buffer.
        // The length it needs is left in length.
        if (std::fseek(stream_, -2, SEEK_CUR) != 0) st.log(1020);
        return st;
    }
    if (length == 0) return vqStatus();
    if (!buffer) return vqStatus(1015);
    size_t n = std::fread(buffer, 1, static_cast<size_t>(length), stream_);
    if (std::ferror(stream_)) return vqStatus(1015);
    if (n != static_cast<size_t>(length)) return vqStatus(1012);
    return vqStatus();
}

vqStatus vqDataFile::read(int& value)
{
    value = 0;
    unsigned char b[2] = {0, 0};
    int length = 0;
    vqStatus st = read(b, length, 2);
    // The bytes are taken as unsigned, so FF FF gives 65535, the range text lengths need. A
    // one-byte record leaves the high byte 0.
    if (st) value = b[0] | b[1] << 8;
    return st;
}

vqStatus vqDataFile::read(long& value)
{
    value = 0;
    unsigned char b[4] = {0, 0, 0, 0};
    int length = 0;
    vqStatus st = read(b, length, 4);
    // Shorter records are accepted and not sign-extended: FF FF gives 65535, while FF FF FF FF
    // gives -1.
    if (st) {
        uint32_t v = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
        // A long is 32 bits in these files.
        value = length == 4 ? static_cast<long>(static_cast<int32_t>(v)) : static_cast<long>(v);
    }
    return st;
}

// A text is two records, its size with the closing zero and then its bytes: "AB" is stored as 02
// 00 03 00, then 03 00 41 42 00. On failure text keeps its old value.
vqStatus vqDataFile::read(vqString& text)
{
    int n = 0;
    vqStatus st = read(n);
    if (!st) return st;
    // One byte more than announced, so the text ends in a zero even if the record has none.
    std::vector<char> buf(static_cast<size_t>(n) + 1, '\0');
    int length = 0;
    st = read(buf.data(), length, n);
    if (!st) return st;
    if (length == 0 && n > 0 && eof()) return vqStatus(1012);  // the text record is missing
    buf[static_cast<size_t>(length)] = '\0';
    text = vqString(buf.data());
    return st;
}

vqStatus vqDataFile::write(void* buffer, int length)
{
    if (!isOpen() || mode_ != 0) return vqStatus(1016);
    if (length < 0 || length > 65535 || (length > 0 && !buffer)) {
        // The mark stays set until the next openForWrite, so one failed write makes close() drop
        // the whole file even if later writes succeed.
        writeFailed_ = true;
        return vqStatus(1017);
    }
    unsigned char len[2] = {static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8)};
    if (!writeBytes(stream_, len, 2)) {
        writeFailed_ = true;
        return vqStatus(1017);
    }
    if (length > 0 && !writeBytes(stream_, static_cast<const unsigned char*>(buffer), static_cast<size_t>(length))) {
        writeFailed_ = true;
        return vqStatus(1018);
    }
    return vqStatus();
}

vqStatus vqDataFile::write(int value)
{
    unsigned char b[2] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8)};
    return write(b, 2);
}

vqStatus vqDataFile::write(long value)
{
    unsigned char b[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                          static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    return write(b, 4);
}

vqStatus vqDataFile::write(const char* text)
{
    if (!text) text = "";
    size_t len = std::strlen(text);
    // The closing zero is stored too, so the longest text is 65534 bytes. A longer one is refused
    // before its size record is written.
    if (len + 1 > 65535) {
        if (isOpen() && mode_ == 0) writeFailed_ = true;
        return isOpen() && mode_ == 0 ? vqStatus(1017) : vqStatus(1016);
    }
    vqStatus st = write(static_cast<int>(len + 1));
    if (!st) return st;
    return write(const_cast<char*>(text), static_cast<int>(len + 1));
}

// The end shows only after a read has run into it; right after the last record this still gives 0.
unsigned char vqDataFile::eof() { return !isOpen() || std::feof(stream_) ? 1 : 0; }

// Gives the position offset bytes back and returns to where the stream was, so reading goes on
// undisturbed. After a 4-byte record, offset 6 gives its start, as the length takes 2 bytes.
vqStatus vqDataFile::getPositionBefore(long& position, int offset)
{
    position = 0;
    if (!isOpen() || mode_ != 1) return vqStatus(1011);
    if (std::fseek(stream_, -static_cast<long>(offset), SEEK_CUR) != 0) return vqStatus(1020);
    position = std::ftell(stream_);
    if (position < 0 || std::fseek(stream_, offset, SEEK_CUR) != 0) {
        position = 0;
        return vqStatus(1020);
    }
    return vqStatus();
}

vqStatus vqDataFile::seekSet(long position)
{
    if (!isOpen() || mode_ != 1) return vqStatus(1011);
    // Seeking also clears the end-of-file mark, so records can be read again after the end was
    // reached.
    if (position < 0 || std::fseek(stream_, position, SEEK_SET) != 0) return vqStatus(1020);
    return vqStatus();
}
