/*
 * Keeps dBASE III tables with their memo and tag files: records are held in memory, edited in one
 * working copy and written back by position. The public functions check that a handle still refers
 * to an open table, then work on the XbTable behind it. Assignments change only buf and
 * memoPending; flushRecord writes these over an existing record, appendRecord writes them as a new
 * one, and calls that move flush first. Tags are sorted sets computed from expressions, and their
 * file stores just the definitions. Removing records rewrites table and memo aside and renames
 * them into place.
 */
#include "platform/xbase/xbase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <set>
#include <vector>

#include "platform/ByteOrder.h"
#include "platform/files/AsideFile.h"
#include "platform/xbase/XbExpr.h"

namespace {

// Unit of the memo file: block n starts at byte n * 512. Block 0 holds the number of the next free
// block, so block number 0 is free to mean "no text" in a record.
constexpr int kMemoBlock = 512;
constexpr unsigned char kCodePage936 = 0x7A;  // language driver byte of the header
// First line of a tag file. parseTagFile compares it whole, so changing it makes existing tag
// files unreadable.
constexpr char kTagMagic[] = "MZXB-TAGS 1";
constexpr int kMaxKeyLen = 240;

// Loops because pwrite may store less than asked. A return of 0 counts as failure, as otherwise
// the loop could spin without progress; on false some of the bytes may already be on disk.
bool writeAll(int fd, const void* data, size_t len, off_t off)
{
    const char* p = static_cast<const char*>(data);
    while (len > 0) {
        ssize_t n = ::pwrite(fd, p, len, off);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        len -= static_cast<size_t>(n);
        off += n;
    }
    return true;
}

// Reads up to len bytes; the count read, or -1.
ssize_t readSome(int fd, void* data, size_t len, off_t off)
{
    char* p = static_cast<char*>(data);
    size_t done = 0;
    while (done < len) {
        ssize_t n = ::pread(fd, p + done, len - done, off + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        // End of file is no error here: the caller gets a short count and compares it with what it
        // needed.
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

// True for whatever stat can reach at that path, a folder included; a path that cannot be examined
// counts as absent.
bool fileExists(const std::string& p)
{
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}

// Field and tag names are stored and searched in this form, which makes lookups ignore case. A
// null name becomes an empty one.
std::string upperName(const char* s)
{
    std::string out = s ? s : "";
    for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Position of the extension's dot in the last path component, or npos.
size_t extDot(const std::string& path)
{
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: "data.d/cust" has no extension, while
    // "data.d/cust.dbf" has its dot at 11.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string::npos;
    return dot;
}

// The memo or tag file beside a table: same base, extension in the case of the table's.
std::string sibling(const std::string& dbf, const char* extUpper, bool lookForOtherCase)
{
    size_t dot = extDot(dbf);
    std::string base = dot == std::string::npos ? dbf : dbf.substr(0, dot);
    // Only the first letter of the table's extension decides the case, so "cust.dbf" leads to
    // "cust.dbt" and "cust.DBF" to "cust.DBT". Without an extension the upper case is used.
    bool lower =
        dot != std::string::npos && dot + 1 < dbf.size() && std::islower(static_cast<unsigned char>(dbf[dot + 1]));
    std::string ext = extUpper;
    std::string other = ext;
    // Lowers exactly one of the two strings, so ext gets the table's case and other the opposite
    // one.
    for (auto& c : (lower ? ext : other)) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string p = base + "." + ext;
    // The other case is taken only when the preferred file is absent and the other one exists;
    // with neither present the preferred name is returned, which then appears in the error text.
    if (lookForOtherCase && !fileExists(p) && fileExists(base + "." + other)) return base + "." + other;
    return p;
}

struct TagEntry {
    std::string key;
    // Record number counted from 1, so an entry with rec 0 sorts before every real entry of the
    // same key. Lookups by key alone rely on this.
    long rec;
};

// Tag order: by key (bytes, reversed for a descending tag), then by record number.
struct EntryLess {
    bool descending = false;
    bool operator()(const TagEntry& a, const TagEntry& b) const
    {
        int c = a.key.compare(b.key);
        // Only the key order turns round for a descending tag; records with equal keys stay in
        // ascending record order both ways.
        if (c != 0) return descending ? c > 0 : c < 0;
        return a.rec < b.rec;
    }
};

}  // namespace

// One index of a table. The texts come from the tag file or the caller, compileTag fills key, flt
// and keyLen from them, and entries is filled only after that.
struct XbTag {
    std::string name, expression, filter;
    bool unique = false;
    bool descending = false;
    // flt is null when the tag has no filter, which passes() takes as accepting every record.
    std::unique_ptr<XbExpr> key, flt;
    // Width to which each key is cut or padded. Equal widths are what makes the prefix search in
    // xbSeek work.
    int keyLen = 0;
    // The set carries its comparator, so it has to be constructed with this tag's direction; a
    // default one sorts ascending. rebuildTags sets it.
    std::set<TagEntry, EntryLess> entries;
};

class XbTable {
public:
    // Releases the descriptors but writes nothing: a changed record is lost here unless it was
    // flushed or the table went through xbClose.
    ~XbTable() { closeFiles(); }

    CODE4St* ctx = nullptr;
    bool isOpen = false;
    std::string dbfPath, memoPath, tagPath;
    int fd = -1;
    int memoFd = -1;
    unsigned char version = 0x03;
    int headerLen = 0;
    int recLen = 0;
    std::vector<XbFieldDef> fields;
    // Record images without their line-up on disk: record r is recs[r - 1], recLen bytes long,
    // with the delete mark in byte 0 and the fields after it.
    std::vector<std::string> recs;
    std::vector<XbTag> tags;
    // Number of the tag that gives the order, counted from 1; 0 means record order. Code that uses
    // it as an index subtracts 1.
    int selected = 0;
    // The next free block of the memo file, kept equal to the number at the file's start once a
    // write at the end succeeds.
    uint32_t memoNext = 1;

    // Record number from 1 to count(), or count() + 1 at the end of the table. While appending is
    // set it still names the record that was current before.
    long cur = 1;
    bool bof = false;
    bool appending = false;
    // Working copy of the current or the started record. Reads and assignments use it, and recs
    // keeps the old image until the write has succeeded, because the old keys are computed from
    // that image.
    std::string buf;
    bool changed = false;
    // Memo texts not yet written, by field index. They win over the block number in buf until
    // writePendingMemos stores them.
    std::map<int, std::string> memoPending;
    std::string lastError;

    long count() const { return static_cast<long>(recs.size()); }
    bool hasMemo() const
    {
        return std::any_of(fields.begin(), fields.end(), [](const XbFieldDef& f) { return f.type == 'M'; });
    }

    // Records the reason and hands the code back, so that callers can report and return in one
    // statement. The text stays until the next failure; success does not clear it.
    int fail(int code, const std::string& text)
    {
        lastError = text;
        return code;
    }

    void closeFiles()
    {
        if (fd >= 0) ::close(fd);
        if (memoFd >= 0) ::close(memoFd);
        // The reset to -1 keeps a second call, such as the destructor after xbClose, from closing
        // descriptors that may by then belong to something else.
        fd = memoFd = -1;
    }

    std::string blankImage() const { return std::string(static_cast<size_t>(recLen), ' '); }

    // --- keys --------------------------------------------------------------------------
    // Appended records reach the tags when a tag is next used (a seek, a move in tag order, a
    // rewritten record): records 1..indexed are in them, the later ones wait unchanged, as
    // every write of a record brings the tags up to date first. Into empty tags the waiting
    // records go in one sorted pass, which gives the order one insertion per append gives.
    long indexed = 0;

    void keyInto(const XbTag& t, const std::string& image, std::string& out) const
    {
        t.key->evalText(image, out);
        // Forces the fixed width even when the expression gives a longer or shorter text for this
        // record than for the blank one it was measured on.
        out.resize(static_cast<size_t>(t.keyLen), ' ');
    }
    std::string keyOf(const XbTag& t, const std::string& image) const
    {
        std::string k;
        keyInto(t, image, k);
        return k;
    }
    bool passes(const XbTag& t, const std::string& image) const { return !t.flt || t.flt->evalLogical(image); }
    void tagInsert(XbTag& t, const std::string& image, long rec)
    {
        if (!passes(t, image)) return;
        TagEntry e{keyOf(t, image), rec};
        if (t.unique) {
            // Record 0 finds the first entry of this key whatever its record number, so one
            // comparison tells whether the key is taken.
            auto it = t.entries.lower_bound(TagEntry{e.key, 0});
            if (it != t.entries.end() && it->key == e.key) return;  // a unique tag keeps the first record of each key
        }
        t.entries.insert(std::move(e));
    }
    // Must get the image under which the record was inserted, since the entry is found by the key
    // computed from it. A record the filter kept out is simply not found.
    void tagRemove(XbTag& t, const std::string& image, long rec) { t.entries.erase(TagEntry{keyOf(t, image), rec}); }

    // The waiting records of one tag that holds none yet, sorted once.
    void bulkInsert(XbTag& t, long first)
    {
        std::vector<TagEntry> add;
        // The count includes both ends: with 10 records and first 4 there are 7 to add.
        add.reserve(static_cast<size_t>(count() - first + 1));
        for (long r = first; r <= count(); ++r) {
            const std::string& image = recs[static_cast<size_t>(r - 1)];
            if (passes(t, image)) add.push_back(TagEntry{keyOf(t, image), r});
        }
        const EntryLess less{t.descending};
        std::sort(add.begin(), add.end(), less);
        if (t.unique) {
            // Sorted by key, then by record: the first of each key is the one appended first.
            auto last = std::unique(add.begin(), add.end(),
                                    [](const TagEntry& a, const TagEntry& b) { return a.key == b.key; });
            add.erase(last, add.end());
        }
        // The range is already in the order of less, so the set is built in linear time. Passing
        // less along keeps a descending tag descending after the assignment.
        t.entries = std::set<TagEntry, EntryLess>(std::make_move_iterator(add.begin()),
                                                  std::make_move_iterator(add.end()), less);
    }

    // Brings every tag up to the last record and has to run before entries are read or a stored
    // record changes. With indexed 3 and 5 records, records 4 and 5 are added; a tag that is still
    // empty, perhaps because its filter refused the first three, takes the bulk path.
    void catchUp()
    {
        if (indexed >= count()) {
            indexed = count();
            return;
        }
        for (auto& t : tags) {
            if (t.entries.empty()) {
                bulkInsert(t, indexed + 1);
            } else {
                for (long r = indexed + 1; r <= count(); ++r) tagInsert(t, recs[static_cast<size_t>(r - 1)], r);
            }
        }
        indexed = count();
    }
    void rebuildTags()
    {
        // Starts each tag with an empty set in its own direction, then has catchUp treat all
        // records as waiting. Needed after records were renumbered, as the old entries would point
        // at the wrong ones.
        for (auto& t : tags) t.entries = std::set<TagEntry, EntryLess>(EntryLess{t.descending});
        indexed = 0;
        catchUp();
    }

    // --- memo file ---------------------------------------------------------------------
    int memoRead(uint32_t block, std::string& out)
    {
        out.clear();
        if (block == 0) return XB_OK;
        struct stat st;
        if (memoFd < 0 || ::fstat(memoFd, &st) != 0)
            return fail(XB_ERR_READ, "memo file of " + dbfPath + " is not open");
        // Widened before the multiplication, since a 32-bit block number times 512 does not fit 32
        // bits.
        off_t off = static_cast<off_t>(block) * kMemoBlock;
        if (off >= st.st_size)
            return fail(XB_ERR_FORMAT, "memo block " + std::to_string(block) + " lies past the end of " + memoPath);
        char chunk[kMemoBlock];
        while (off < st.st_size) {
            ssize_t n = readSome(memoFd, chunk, sizeof chunk, off);
            if (n < 0) return fail(XB_ERR_READ, "cannot read " + memoPath + ": " + std::strerror(errno));
            if (n == 0) break;
            const char* end = static_cast<const char*>(std::memchr(chunk, 0x1A, static_cast<size_t>(n)));
            if (end) {
                out.append(chunk, static_cast<size_t>(end - chunk));
                return XB_OK;
            }
            out.append(chunk, static_cast<size_t>(n));
            off += n;
        }
        return XB_OK;  // no end mark: the text runs to the end of the file
    }

    // Writes the text into the memo file at block, or at its end when block is 0.
    int memoWriteAt(int mfd, uint32_t& next, const std::string& text, uint32_t& block)
    {
        // Two end marks are added and the sum rounded up to whole blocks: 510 bytes of text need
        // 512 and take 1 block, 511 bytes need 513 and take 2.
        size_t need = (text.size() + 2 + kMemoBlock - 1) / kMemoBlock;
        std::string data = text;
        data += "\x1A\x1A";
        data.resize(need * kMemoBlock, '\0');
        bool atEnd = block == 0;
        if (atEnd) block = next;
        // The text goes out before the next-block number moves. If it fails, the number still
        // points at the same free place and the next write uses it again.
        if (!writeAll(mfd, data.data(), data.size(), static_cast<off_t>(block) * kMemoBlock))
            return fail(XB_ERR_WRITE, "cannot write the memo file of " + dbfPath + ": " + std::strerror(errno));
        if (atEnd) {
            unsigned char head[4];
            le::putU32(head, next + static_cast<uint32_t>(need));
            if (!writeAll(mfd, head, 4, 0))
                return fail(XB_ERR_WRITE, "cannot write the memo file of " + dbfPath + ": " + std::strerror(errno));
            // Advanced only once the file holds the same number, so memory and file agree after a
            // failed header write too.
            next += static_cast<uint32_t>(need);
        }
        return XB_OK;
    }

    // The block number of a memo field: blanks (no text) or digits that fit 32 bits. Anything
    // else is refused, never wrapped onto another record's blocks.
    int memoBlockOf(const std::string& image, const XbFieldDef& f, uint32_t& block)
    {
        block = 0;
        // Skips the delete mark in byte 0; field offsets count from the byte after it.
        const char* p = image.data() + 1 + f.offset;
        int i = 0;
        while (i < f.len && p[i] == ' ') ++i;
        uint64_t v = 0;
        int digits = 0;
        // The test of v ends the loop as soon as the number leaves 32 bits, long before 64 bits
        // could overflow. 4294967295 is accepted; 4294967296 fails the check below.
        for (; i < f.len && p[i] >= '0' && p[i] <= '9' && v <= UINT32_MAX; ++i, ++digits)
            v = v * 10 + static_cast<uint64_t>(p[i] - '0');
        while (i < f.len && p[i] == ' ') ++i;
        if (i < f.len || v > UINT32_MAX)
            return fail(XB_ERR_FORMAT, "memo field " + f.name + " of " + dbfPath + " holds the bad block number \"" +
                                           std::string(p, static_cast<size_t>(f.len)) + "\"");
        block = static_cast<uint32_t>(v);
        return XB_OK;
    }

    // Stores the pending memo texts and puts their block numbers into buf.
    int writePendingMemos(const std::string* oldImage)
    {
        for (auto& [idx, text] : memoPending) {
            const XbFieldDef& f = fields[static_cast<size_t>(idx)];
            uint32_t block = 0;
            // An empty text takes no blocks: block stays 0 and the field is filled with blanks.
            if (!text.empty()) {
                if (oldImage) {
                    // Reuse the record's own blocks when the new text fits in them.
                    // A bad old number is not followed: the text gets new blocks.
                    uint32_t old = 0;
                    std::string prev;
                    // The room is judged by the text now stored there, not by what was once
                    // reserved. A text of 1200 bytes takes 3 blocks; after it is replaced by 100
                    // bytes, a later one of 600 needs 2 blocks and goes to the end of the file.
                    if (memoBlockOf(*oldImage, f, old) == XB_OK && old != 0 && memoRead(old, prev) == XB_OK &&
                        (text.size() + 2 + kMemoBlock - 1) / kMemoBlock <=
                            (prev.size() + 2 + kMemoBlock - 1) / kMemoBlock)
                        block = old;
                }
                int rc = memoWriteAt(memoFd, memoNext, text, block);
                if (rc != XB_OK) return rc;
            }
            std::string num = block == 0 ? std::string(static_cast<size_t>(f.len), ' ') : xbStrNumber(block, f.len, 0);
            buf.replace(1 + static_cast<size_t>(f.offset), static_cast<size_t>(f.len), num);
        }
        // Cleared only after every text is stored; an early return keeps them all pending for
        // another try.
        memoPending.clear();
        return XB_OK;
    }

    // --- header and records ------------------------------------------------------------
    std::string headerBytes(uint32_t nrec) const
    {
        std::string h(static_cast<size_t>(headerLen), '\0');
        auto* p = reinterpret_cast<unsigned char*>(h.data());
        p[0] = version;
        std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        // tm_year counts from 1900, so 2024 is stored as 124.
        p[1] = static_cast<unsigned char>(tm.tm_year % 256);
        p[2] = static_cast<unsigned char>(tm.tm_mon + 1);
        p[3] = static_cast<unsigned char>(tm.tm_mday);
        le::putU32(p + 4, nrec);
        le::putU16(p + 8, static_cast<uint16_t>(headerLen));
        le::putU16(p + 10, static_cast<uint16_t>(recLen));
        p[29] = kCodePage936;
        for (size_t i = 0; i < fields.size(); ++i) {
            unsigned char* d = p + 32 + 32 * i;
            // At most 10 of the 11 name bytes are filled, so the zero already in the string ends
            // the name.
            std::memcpy(d, fields[i].name.data(), std::min<size_t>(fields[i].name.size(), 10));
            d[11] = static_cast<unsigned char>(fields[i].type);
            d[16] = static_cast<unsigned char>(fields[i].len);
            d[17] = static_cast<unsigned char>(fields[i].dec);
        }
        p[32 + 32 * fields.size()] = 0x0D;
        return h;
    }

    // Rewrites just the first 8 bytes: version, date and record count. The field descriptions on
    // disk stay untouched.
    int writeCount()
    {
        std::string h = headerBytes(static_cast<uint32_t>(count()));
        if (!writeAll(fd, h.data(), 8, 0))
            return fail(XB_ERR_WRITE, "cannot write the header of " + dbfPath + ": " + std::strerror(errno));
        return XB_OK;
    }

    // Records follow the header without gaps: with a header of 129 bytes and records of 20, record
    // 3 starts at 129 + 2 * 20 = 169.
    off_t recOffset(long rec) const { return static_cast<off_t>(headerLen) + static_cast<off_t>(rec - 1) * recLen; }

    // Makes a record current and drops whatever was in the working copy, a started append and
    // pending memos included. Callers that want changes kept flush first. A number outside the
    // table gives a blank image.
    void load(long rec)
    {
        cur = rec;
        bof = false;
        appending = false;
        changed = false;
        memoPending.clear();
        buf = rec >= 1 && rec <= count() ? recs[static_cast<size_t>(rec - 1)] : blankImage();
    }
    void toEof() { load(count() + 1); }

    // Writes the changed current record (not an append in progress).
    int flushRecord()
    {
        // A started append is left alone and reported as success; only xbAppend writes it, and a
        // move to another record discards it.
        if (!changed || appending) return XB_OK;
        if (cur < 1 || cur > count()) return fail(XB_ERR_RECORD, "no current record to write");
        // A copy, as the old image is needed twice more: to find reusable memo blocks and to take
        // the old keys out of the tags.
        const std::string old = recs[static_cast<size_t>(cur - 1)];
        int rc = writePendingMemos(&old);
        if (rc != XB_OK) return rc;
        if (!writeAll(fd, buf.data(), buf.size(), recOffset(cur)))
            return fail(XB_ERR_WRITE,
                        "cannot write record " + std::to_string(cur) + " of " + dbfPath + ": " + std::strerror(errno));
        // Must come before the tags and recs change: if this record was still waiting, its old
        // entry has to exist to be removed, and adding it later from the new image would insert it
        // a second time.
        catchUp();
        for (auto& t : tags) {
            tagRemove(t, old, cur);
            tagInsert(t, buf, cur);
        }
        recs[static_cast<size_t>(cur - 1)] = buf;
        // Reached only when everything is written. After a failure the record stays marked as
        // changed, so the next flush tries again.
        changed = false;
        return XB_OK;
    }

    int appendRecord()
    {
        int rc = writePendingMemos(nullptr);
        if (rc != XB_OK) return rc;
        long rec = count() + 1;
        // The record overwrites the old end mark, so a new one goes out with it in the same write.
        std::string data = buf;
        data += '\x1A';
        if (!writeAll(fd, data.data(), data.size(), recOffset(rec)))
            return fail(XB_ERR_WRITE, "cannot append to " + dbfPath + ": " + std::strerror(errno));
        recs.push_back(buf);
        // The count is written last: until then the header does not include the new bytes, and a
        // failure before this leaves a table that reads as before. On failure of the count itself
        // the record is taken out of memory again.
        rc = writeCount();
        if (rc != XB_OK) {
            recs.pop_back();
            return rc;
        }
        // Makes the new record the current one and ends the append state. The tags are left for
        // catchUp, which sees that count() has grown past indexed.
        load(rec);
        return XB_OK;
    }

    // Rewrites the table (and its memo file) with the records that keep() accepts,
    // aside first and renamed over, so a failure leaves the table as it was.
    template <class Keep> int rewrite(Keep keep)
    {
        std::vector<std::string> kept;
        for (long r = 1; r <= count(); ++r)
            if (keep(r, recs[static_cast<size_t>(r - 1)])) kept.push_back(recs[static_cast<size_t>(r - 1)]);

        files::AsideFile memoAside, dbfAside;
        // Both descriptors must outlive finish() and the renaming, because release() later hands
        // them over as the table's own.
        memoAside.keepOpen();
        dbfAside.keepOpen();
        auto cannot = [&](const files::AsideFile& f, const files::Result& r) {
            return fail(r.step == files::Step::Open ? XB_ERR_OPEN : XB_ERR_WRITE,
                        "cannot replace " + f.target() + ": " + r.text());
        };
        uint32_t next = 1;
        if (hasMemo()) {
            files::Result r = memoAside.open(memoPath);
            if (!r) return cannot(memoAside, r);
            std::string head(kMemoBlock, '\0');
            // Block 0 is this header, so the first text goes to block 1, the value next starts
            // with.
            le::putU32(reinterpret_cast<unsigned char*>(head.data()), 1);
            head[16] = 0x03;
            int mfd = memoAside.fd();
            if (!writeAll(mfd, head.data(), head.size(), 0))
                return fail(XB_ERR_WRITE, "cannot write " + memoAside.tempPath() + ": " + std::strerror(errno));
            for (auto& img : kept) {
                for (auto& f : fields) {
                    if (f.type != 'M') continue;
                    std::string text;
                    uint32_t old = 0;
                    int rc = memoBlockOf(img, f, old);
                    // Texts come from the old memo file and go to the new one, each taking new
                    // blocks from the front. Blocks no kept record uses are left behind, and the
                    // block numbers in the kept images are replaced to match.
                    if (rc == XB_OK) rc = memoRead(old, text);
                    uint32_t block = 0;
                    if (rc == XB_OK && !text.empty()) rc = memoWriteAt(mfd, next, text, block);
                    if (rc != XB_OK) return rc;
                    std::string num =
                        block == 0 ? std::string(static_cast<size_t>(f.len), ' ') : xbStrNumber(block, f.len, 0);
                    img.replace(1 + static_cast<size_t>(f.offset), static_cast<size_t>(f.len), num);
                }
            }
        }
        files::Result r = dbfAside.open(dbfPath);
        if (!r) return cannot(dbfAside, r);
        // recs is not touched before the renaming; the new table is put together from the kept
        // copies, with their number already in the header.
        std::string data = headerBytes(static_cast<uint32_t>(kept.size()));
        for (auto& img : kept) data += img;
        data += '\x1A';
        if (!writeAll(dbfAside.fd(), data.data(), data.size(), 0))
            return fail(XB_ERR_WRITE, "cannot write " + dbfAside.tempPath() + ": " + std::strerror(errno));
        // A new memo file never stands beside the old table, nor the old memo beside the new.
        r = dbfAside.finish();
        if (r && memoAside.active()) {
            r = memoAside.finish();
            if (r) r = files::installPair(memoAside, dbfAside);
        } else if (r) {
            r = dbfAside.install();
        }
        // A folder that could not be synced still holds the new files.
        if (!r && r.step != files::Step::SyncFolder) return cannot(dbfAside, r);
        // The old descriptors refer to the files that were just replaced. From here on the new
        // ones serve, and the memory state is switched with them.
        closeFiles();
        int dfd = dbfAside.release();
        int mfd = memoAside.release();
        fd = dfd;
        memoFd = mfd;
        memoNext = next;
        recs = std::move(kept);
        // Kept records have moved up, so the numbers in the entries are out of date: with record 2
        // of 4 removed, the old record 3 is now 2.
        rebuildTags();
        // A failed folder sync is still reported as an error, but by now the object fully matches
        // the new files and can be used on.
        return r ? XB_OK : cannot(dbfAside, r);
    }
};

namespace {

// Gate of the functions that take a table: a null handle, an empty one and a closed table all give
// null. The result does not own the table, so the handle must outlive its use.
XbTable* live(DATA4St* t) { return t && t->impl && t->impl->isOpen ? t->impl.get() : nullptr; }

// Gate of the functions that take a field. The handle holds no ownership; the returned shared
// pointer keeps the table, and with it *def, alive during the call. *def is set only on success.
std::shared_ptr<XbTable> liveField(const FIELD4St& f, const XbFieldDef** def)
{
    auto t = f.table.lock();
    if (!t || !t->isOpen || f.index < 0 || f.index >= static_cast<int>(t->fields.size())) return nullptr;
    *def = &t->fields[static_cast<size_t>(f.index)];
    return t;
}

// Returns a null handle so that opening and creating can fail in one statement. The reason goes
// into the context, as there is no table yet to hold it.
std::unique_ptr<DATA4St> failContext(CODE4St& ctx, int code, const std::string& text)
{
    ctx.errorCode = code;
    ctx.errorText = text;
    if (ctx.reportOpenErrors) std::fprintf(stderr, "xbase: %s\n", text.c_str());
    return nullptr;
}

// Puts the default folder before names that do not start with a slash and adds an extension when
// there is none. For opening, ".dbf" is chosen only if the ".DBF" file is absent; for creating it
// is always ".DBF".
std::string tablePath(const CODE4St& ctx, const char* name, bool forCreate)
{
    std::string p = name;
    if (!ctx.defaultPath.empty() && !p.empty() && p[0] != '/')
        p = ctx.defaultPath + (ctx.defaultPath.back() == '/' ? "" : "/") + p;
    if (extDot(p) != std::string::npos) return p;
    if (!forCreate && !fileExists(p + ".DBF") && fileExists(p + ".dbf")) return p + ".dbf";
    return p + ".DBF";
}

bool validName(const std::string& n, size_t maxLen)
{
    if (n.empty() || n.size() > maxLen || std::isdigit(static_cast<unsigned char>(n[0]))) return false;
    return std::all_of(n.begin(), n.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// Compiles a tag's expressions against the table's fields; "" or the reason it is bad.
std::string compileTag(XbTag& t, const std::vector<XbFieldDef>& fields, int recLen)
{
    std::string err;
    if (!validName(t.name, 10)) return "bad tag name \"" + t.name + "\"";
    // The tag file separates its parts by tabs and its tags by line feeds, without any escaping,
    // so these characters inside an expression would break it.
    if (t.expression.find_first_of("\t\r\n") != std::string::npos ||
        t.filter.find_first_of("\t\r\n") != std::string::npos)
        return "tag " + t.name + ": expressions must be one line";
    t.key = XbExpr::compile(t.expression, fields, err);
    if (!t.key) return "tag " + t.name + ": key \"" + t.expression + "\": " + err;
    if (t.key->kind() != XbValue::Kind::Text)
        return "tag " + t.name + ": key \"" + t.expression + "\" must give a text";
    t.flt.reset();
    if (!t.filter.empty()) {
        t.flt = XbExpr::compile(t.filter, fields, err);
        if (!t.flt) return "tag " + t.name + ": filter \"" + t.filter + "\": " + err;
        if (t.flt->kind() != XbValue::Kind::Logical)
            return "tag " + t.name + ": filter \"" + t.filter + "\" must be logical";
    }
    // The key width is measured once on a blank record and then holds for all of them; keyInto
    // cuts or pads the rest to it.
    t.keyLen = static_cast<int>(t.key->eval(std::string(static_cast<size_t>(recLen), ' ')).text.size());
    if (t.keyLen < 1 || t.keyLen > kMaxKeyLen)
        return "tag " + t.name + ": key length " + std::to_string(t.keyLen) + " is outside 1 to " +
               std::to_string(kMaxKeyLen);
    return "";
}

// Writes the form parseTagFile reads: one line per tag with six parts split by tabs. The filter
// stands last and its tab is written even when it is empty, which keeps the number of parts at
// six.
std::string tagFileText(const std::vector<XbTag>& tags)
{
    std::string s = std::string(kTagMagic) + "\n";
    for (auto& t : tags)
        s += "TAG\t" + t.name + "\t" + (t.unique ? "1" : "0") + "\t" + (t.descending ? "1" : "0") + "\t" +
             t.expression + "\t" + t.filter + "\n";
    return s;
}

// Parses the tag file; "" or the reason it is bad.
std::string parseTagFile(const std::string& text, std::vector<XbTag>& tags)
{
    // pos moves only past complete lines, so after the loop it tells whether unread text remains.
    size_t pos = 0;
    auto nextLine = [&](std::string& line) {
        if (pos >= text.size()) return false;
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) return false;  // every line ends with a line feed: a cut file is refused
        line = text.substr(pos, nl - pos);
        pos = nl + 1;
        return true;
    };
    std::string line;
    if (!nextLine(line) || line != kTagMagic) return "is not a tag file";
    while (nextLine(line)) {
        std::vector<std::string> parts;
        size_t b = 0;
        for (;;) {
            size_t tab = line.find('\t', b);
            // The text after the last tab is a part too, even when empty: a line ending in a tab
            // yields an empty filter, not a missing one.
            parts.push_back(line.substr(b, tab == std::string::npos ? std::string::npos : tab - b));
            if (tab == std::string::npos) break;
            b = tab + 1;
        }
        if (parts.size() != 6 || parts[0] != "TAG" || (parts[2] != "0" && parts[2] != "1") ||
            (parts[3] != "0" && parts[3] != "1"))
            return "has a bad tag line";
        // Only the texts and flags are filled here. The tag cannot give keys until compileTag has
        // run on it.
        XbTag t;
        t.name = parts[1];
        t.unique = parts[2] == "1";
        t.descending = parts[3] == "1";
        t.expression = parts[4];
        t.filter = parts[5];
        tags.push_back(std::move(t));
    }
    if (pos != text.size()) return "ends in the middle of a line";
    return "";
}

bool readWholeFile(const std::string& path, std::string& out)
{
    int f = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (f < 0) return false;
    out.clear();
    char chunk[4096];
    for (;;) {
        ssize_t n = ::read(f, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(f);
            return false;
        }
        if (n == 0) break;
        out.append(chunk, static_cast<size_t>(n));
    }
    ::close(f);
    return true;
}

}  // namespace

// Resets the whole context, earlier errors and settings included, so it belongs before other
// settings are made. A null path means names are used as given.
int xbInit(CODE4St& context, const char* defaultPath, int version)
{
    context = CODE4St{};
    context.defaultPath = defaultPath ? defaultPath : "";
    context.version = version;
    return XB_OK;
}

// Reads and checks everything before isOpen is set. On an early return the half-built table is
// destroyed, and its destructor closes what was opened. The context is stored by pointer and must
// therefore outlive the open table.
std::unique_ptr<DATA4St> xbOpen(CODE4St& ctx, const char* name)
{
    if (!name || !*name) return failContext(ctx, XB_ERR_OPEN, "no table name given");
    auto t = std::make_shared<XbTable>();
    t->dbfPath = tablePath(ctx, name, false);
    const std::string& path = t->dbfPath;
    t->fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (t->fd < 0) return failContext(ctx, XB_ERR_OPEN, "cannot open " + path + ": " + std::strerror(errno));
    struct stat st;
    if (::fstat(t->fd, &st) != 0)
        return failContext(ctx, XB_ERR_READ, "cannot read " + path + ": " + std::strerror(errno));
    unsigned char h[32];
    if (st.st_size < 32 || readSome(t->fd, h, 32, 0) != 32)
        return failContext(ctx, XB_ERR_READ, path + " is too short to be a table");
    t->version = h[0];
    if (t->version != 0x03 && t->version != 0x83)
        return failContext(ctx, XB_ERR_FORMAT,
                           path + " is not a dBASE III table (version byte " + std::to_string(t->version) + ")");
    uint32_t nrec = le::getU32(h + 4);
    t->headerLen = le::getU16(h + 8);
    t->recLen = le::getU16(h + 10);
    // 33 bytes are the fixed part and the end mark; a record needs at least the delete mark and
    // one byte of data.
    if (t->headerLen < 33 || t->headerLen > st.st_size || t->recLen < 2)
        return failContext(ctx, XB_ERR_FORMAT, path + " has a bad header");
    std::string head(static_cast<size_t>(t->headerLen), '\0');
    if (readSome(t->fd, head.data(), head.size(), 0) != static_cast<ssize_t>(head.size()))
        return failContext(ctx, XB_ERR_READ, "cannot read the header of " + path);
    int offset = 0;
    size_t at = 32;
    // Field descriptions of 32 bytes follow each other until the 0x0D mark. Leaving the loop
    // without having seen the mark is caught by the check after it.
    for (; at + 1 <= head.size() && head[at] != '\x0D'; at += 32) {
        if (at + 32 > head.size()) return failContext(ctx, XB_ERR_FORMAT, path + " has a cut field description");
        const auto* d = reinterpret_cast<const unsigned char*>(head.data() + at);
        XbFieldDef f;
        f.name.assign(reinterpret_cast<const char*>(d), strnlen(reinterpret_cast<const char*>(d), 11));
        f.type = static_cast<char>(d[11]);
        f.len = d[16];
        f.dec = d[17];
        f.offset = offset;
        // strchr also finds the terminating zero of its list, so a type byte of 0 would pass the
        // search and needs its own test.
        if (f.name.empty() || f.len == 0 || !std::strchr("CNMFLD", f.type) || f.type == '\0')
            return failContext(ctx, XB_ERR_FORMAT, path + " has a bad field description");
        if (f.type == 'M' && t->version != 0x83)
            return failContext(ctx, XB_ERR_FORMAT, path + " has a memo field but no memo file mark");
        f.name = upperName(f.name.c_str());
        offset += f.len;
        t->fields.push_back(std::move(f));
    }
    // The field lengths plus the delete mark must add up to the record length, as later code takes
    // fields out of an image by offset without checking again.
    if (at >= head.size() || t->fields.empty() || offset + 1 != t->recLen)
        return failContext(ctx, XB_ERR_FORMAT, path + ": the field descriptions do not match the record length");
    // Computed in 64 bits, since the record count alone can fill 32. Checking against the file
    // size also bounds the memory that body will take.
    uint64_t need = static_cast<uint64_t>(t->headerLen) + static_cast<uint64_t>(nrec) * t->recLen;
    if (need > static_cast<uint64_t>(st.st_size))
        return failContext(ctx, XB_ERR_READ,
                           path + " is short: its header gives " + std::to_string(nrec) + " records, the file holds " +
                               std::to_string((st.st_size - t->headerLen) / t->recLen));
    std::string body(static_cast<size_t>(nrec) * t->recLen, '\0');
    if (readSome(t->fd, body.data(), body.size(), t->headerLen) != static_cast<ssize_t>(body.size()))
        return failContext(ctx, XB_ERR_READ, "cannot read the records of " + path);
    t->recs.reserve(nrec);
    for (uint32_t r = 0; r < nrec; ++r)
        t->recs.push_back(body.substr(static_cast<size_t>(r) * t->recLen, static_cast<size_t>(t->recLen)));

    if (t->hasMemo()) {
        t->memoPath = sibling(path, "DBT", true);
        t->memoFd = ::open(t->memoPath.c_str(), O_RDWR | O_CLOEXEC);
        if (t->memoFd < 0)
            return failContext(ctx, XB_ERR_OPEN,
                               "cannot open the memo file " + t->memoPath + ": " + std::strerror(errno));
        unsigned char mh[4];
        struct stat mst;
        if (::fstat(t->memoFd, &mst) != 0 || readSome(t->memoFd, mh, 4, 0) != 4)
            return failContext(ctx, XB_ERR_READ, t->memoPath + " is too short to be a memo file");
        t->memoNext = le::getU32(mh);
        // Rounded up, so a last block that is not full still counts. A file of 1100 bytes has 3
        // blocks, and the next free one may be at most 3 + 1 = 4.
        uint64_t blocks = (static_cast<uint64_t>(mst.st_size) + kMemoBlock - 1) / kMemoBlock;
        if (t->memoNext < 1 || t->memoNext > blocks + 1)
            return failContext(ctx, XB_ERR_FORMAT, t->memoPath + " has a bad next-block number");
    }

    t->tagPath = sibling(path, "MDX", true);
    std::string tagText;
    if (fileExists(t->tagPath)) {
        if (!readWholeFile(t->tagPath, tagText))
            return failContext(ctx, XB_ERR_READ, "cannot read " + t->tagPath + ": " + std::strerror(errno));
        std::string err = parseTagFile(tagText, t->tags);
        // Stops at the first bad tag, and that refuses the whole table; a missing tag file just
        // means no tags.
        for (size_t i = 0; err.empty() && i < t->tags.size(); ++i) err = compileTag(t->tags[i], t->fields, t->recLen);
        if (!err.empty()) return failContext(ctx, XB_ERR_FORMAT, t->tagPath + " " + err);
    }
    t->rebuildTags();
    t->ctx = &ctx;
    t->isOpen = true;
    if (t->count() > 0) t->load(1);
    else t->toEof();
    ctx.errorCode = 0;
    ctx.errorText.clear();
    auto d = std::make_unique<DATA4St>();
    d->impl = std::move(t);
    return d;
}

// Takes lists that end at an entry with a null name; tagInfo itself may be null. Every field and
// tag is checked before the first file is touched.
std::unique_ptr<DATA4St> xbCreate(CODE4St& ctx, const char* name, const FIELD4INFO* fieldInfo, const TAG4INFO* tagInfo)
{
    if (!name || !*name) return failContext(ctx, XB_ERR_OPEN, "no table name given");
    if (!fieldInfo) return failContext(ctx, XB_ERR_DATA, "no field descriptions given");
    XbTable t;
    int offset = 0;
    for (const FIELD4INFO* fi = fieldInfo; fi->name; ++fi) {
        XbFieldDef f;
        f.name = upperName(fi->name);
        f.type = static_cast<char>(std::toupper(fi->type));
        f.len = fi->len;
        f.dec = fi->dec;
        f.offset = offset;
        // Ten characters is the longest name the header can hold with its closing zero.
        bool ok = validName(f.name, 10);
        if (f.type == 'C') {
            ok = ok && f.len >= 1 && f.len <= 254;
            f.dec = 0;
        } else if (f.type == 'N') {
            // Decimals need room for a point and one digit before it: length 5 allows 3 decimals,
            // as in "1.234", but not 4.
            ok = ok && f.len >= 1 && f.len <= 20 && (f.dec == 0 || f.dec + 2 <= f.len);
        } else if (f.type == 'M') {
            // A memo field is always 10 wide whatever the caller gave, which is just enough digits
            // for the largest 32-bit block number.
            f.len = 10;
            f.dec = 0;
        } else {
            ok = false;
        }
        for (auto& o : t.fields) ok = ok && o.name != f.name;
        if (!ok) return failContext(ctx, XB_ERR_DATA, std::string("bad field description \"") + fi->name + "\"");
        offset += f.len;
        t.fields.push_back(std::move(f));
    }
    if (t.fields.empty() || t.fields.size() > 255)
        return failContext(ctx, XB_ERR_DATA, "a table needs 1 to 255 fields");
    // One byte more than the fields, for the delete mark. Three fields of 10, 5 and 4 give records
    // of 20 bytes and, on the next line, a header of 32 + 96 + 1 = 129.
    t.recLen = offset + 1;
    t.headerLen = 32 + 32 * static_cast<int>(t.fields.size()) + 1;
    t.version = t.hasMemo() ? 0x83 : 0x03;
    for (const TAG4INFO* ti = tagInfo; ti && ti->name; ++ti) {
        XbTag tag;
        tag.name = upperName(ti->name);
        tag.expression = ti->expression ? ti->expression : "";
        tag.filter = ti->filter ? ti->filter : "";
        tag.unique = ti->unique != 0;
        tag.descending = ti->descending != 0;
        std::string err = compileTag(tag, t.fields, t.recLen);
        for (auto& o : t.tags)
            if (err.empty() && o.name == tag.name) err = "tag " + tag.name + " given twice";
        if (!err.empty()) return failContext(ctx, XB_ERR_EXPR, err);
        t.tags.push_back(std::move(tag));
    }

    std::string path = tablePath(ctx, name, true);
    t.dbfPath = path;
    std::string memo = sibling(path, "DBT", false);
    std::string tagFile = sibling(path, "MDX", false);
    if (ctx.safety && fileExists(path)) return failContext(ctx, XB_ERR_EXISTS, path + " exists already");

    // Each file is written aside, so a create over an old table (safety off) that fails
    // leaves the old table as it was.
    files::AsideFile dbfAside, memoAside, tagAside;
    // Each step runs only if the one before it succeeded, and the first failure is what comes
    // back.
    auto writeAside = [](files::AsideFile& f, const std::string& p, const std::string& data) {
        files::Result r = f.open(p);
        if (r) r = f.write(data.data(), data.size());
        if (r) r = f.finish();
        return r;
    };
    files::Result r = writeAside(dbfAside, path, t.headerBytes(0) + "\x1A");
    if (r && t.hasMemo()) {
        std::string head(kMemoBlock, '\0');
        le::putU32(reinterpret_cast<unsigned char*>(head.data()), 1);
        head[16] = 0x03;
        r = writeAside(memoAside, memo, head);
    }
    if (r && !t.tags.empty()) r = writeAside(tagAside, tagFile, tagFileText(t.tags));
    // Nothing has replaced an old file before this line. Memo and table go in together, and the
    // tag file follows only when they are in place.
    if (r) r = memoAside.active() ? files::installPair(memoAside, dbfAside) : dbfAside.install();
    if (r && tagAside.active()) r = tagAside.install();
    else if (r) ::unlink(tagFile.c_str());  // a stale tag file must not give this table tags
    if (!r) return failContext(ctx, XB_ERR_WRITE, "cannot create " + path + ": " + r.text());
    return xbOpen(ctx, path.c_str());
}

// Closes the files even when the last write fails, and returns that write's code; a started append
// is dropped. The object itself stays, so its last error can still be read, while isOpen makes
// other handles to it stop working.
int xbClose(DATA4St* table)
{
    XbTable* t = live(table);
    if (!t) return XB_OK;
    int rc = t->flushRecord();
    t->closeFiles();
    t->isOpen = false;
    t->ctx = nullptr;
    t->recs.clear();
    for (auto& tag : t->tags) tag.entries.clear();
    t->indexed = 0;
    return rc;
}

std::string xbLastError(const DATA4St* table)
{
    return table && table->impl ? table->impl->lastError : std::string("no table");
}

// Tag numbers are the position in the list plus 1, leaving 0 for record order.
TAG4St xbTag(DATA4St* table, const char* name)
{
    XbTable* t = live(table);
    if (!t) return {};
    std::string n = upperName(name);
    for (size_t i = 0; i < t->tags.size(); ++i)
        if (t->tags[i].name == n) return TAG4St{static_cast<int>(i) + 1};
    t->fail(XB_ERR_TAG, "no tag " + n + " in " + t->dbfPath);
    if (t->ctx && t->ctx->reportTagErrors) std::fprintf(stderr, "xbase: %s\n", t->lastError.c_str());
    return {};
}

TAG4St xbTagSelected(DATA4St* table)
{
    XbTable* t = live(table);
    return t ? TAG4St{t->selected} : TAG4St{};
}

// Changes the order only: the current record stays where it is, and a following skip starts from
// its place in the new order. Number 0 goes back to record order.
int xbTagSelect(DATA4St* table, TAG4St tag)
{
    XbTable* t = live(table);
    if (!t) return XB_ERR_TABLE;
    if (tag.number < 0 || tag.number > static_cast<int>(t->tags.size()))
        return t->fail(XB_ERR_TAG, "no such tag in " + t->dbfPath);
    t->selected = tag.number;
    return XB_OK;
}

// Gives 0 while a new record is being filled, count() + 1 at the end of the table and -1 without
// an open table.
long xbRecNo(DATA4St* table)
{
    XbTable* t = live(table);
    if (!t) return -1;
    return t->appending ? 0 : t->cur;
}

long xbRecCount(DATA4St* table)
{
    XbTable* t = live(table);
    return t ? t->count() : -1;
}

int xbGo(DATA4St* table, long record)
{
    XbTable* t = live(table);
    if (!t) return XB_ERR_TABLE;
    // Checked before the flush, so a bad number leaves the current record and its unsaved changes
    // as they are.
    if (record < 1 || record > t->count())
        return t->fail(XB_ERR_RECORD, "no record " + std::to_string(record) + " in " + t->dbfPath);
    int rc = t->flushRecord();
    if (rc != XB_OK) return rc;
    t->load(record);
    return XB_OK;
}

int xbGoEof(DATA4St* table)
{
    XbTable* t = live(table);
    if (!t) return XB_ERR_TABLE;
    int rc = t->flushRecord();
    if (rc != XB_OK) return rc;
    t->toEof();
    return XB_OK;
}

// Goes to the first entry of the selected tag, or to record 1 in record order. A tag whose filter
// refuses every record counts as empty and gives XB_EOF even if the table has records.
int xbTop(DATA4St* table)
{
    XbTable* t = live(table);
    if (!t) return XB_ERR_TABLE;
    int rc = t->flushRecord();
    if (rc != XB_OK) return rc;
    if (t->selected) {
        t->catchUp();
        const auto& e = t->tags[static_cast<size_t>(t->selected - 1)].entries;
        if (e.empty()) {
            t->toEof();
            return XB_EOF;
        }
        t->load(e.begin()->rec);
        return XB_OK;
    }
    if (t->count() == 0) {
        t->toEof();
        return XB_EOF;
    }
    t->load(1);
    return XB_OK;
}

int xbSkip(DATA4St* table, long n)
{
    XbTable* t = live(table);
    if (!t) return XB_ERR_TABLE;
    if (t->appending) return t->fail(XB_ERR_RECORD, "skip while a new record is not appended");
    int rc = t->flushRecord();
    if (rc != XB_OK) return rc;
    bool atEof = t->cur > t->count();
    if (!t->selected) {
        // Counts positions from 0, with the end standing at count(). From record 3 a skip of -2
        // gives 0, which is record 1, and -3 gives -1, the beginning; from the end of 5 records -1
        // gives 4, which is record 5.
        long target = (atEof ? t->count() : t->cur - 1) + n;
        if (target >= t->count()) {
            t->toEof();
            return XB_EOF;
        }
        if (target < 0) {
            if (t->count() == 0) t->toEof();
            else t->load(1);
            // Set after the load, because load clears it.
            t->bof = true;
            return XB_BOF;
        }
        t->load(target + 1);
        return XB_OK;
    }
    t->catchUp();
    const XbTag& tag = t->tags[static_cast<size_t>(t->selected - 1)];
    auto it = tag.entries.end();
    bool present = false;
    if (!atEof) {
        const std::string& img = t->recs[static_cast<size_t>(t->cur - 1)];
        // Finds the record's own entry or, if the filter or a unique key kept it out, the entry
        // that would follow it in tag order. That gives a skip a starting place in either case.
        it = tag.entries.lower_bound(TagEntry{t->keyOf(tag, img), t->cur});
        present = it != tag.entries.end() && it->rec == t->cur;
    }
    if (n > 0 && !present) --n;  // the record is not in the tag: it already stands on the next one
    for (; n > 0 && it != tag.entries.end(); --n) ++it;
    for (; n < 0 && it != tag.entries.begin(); ++n) --it;
    // Steps left over mean the walk ran past the first entry: that entry becomes current and the
    // beginning is reported.
    if (n < 0) {
        if (tag.entries.empty()) t->toEof();
        else t->load(tag.entries.begin()->rec);
        t->bof = true;
        return XB_BOF;
    }
    if (it == tag.entries.end()) {
        t->toEof();
        return XB_EOF;
    }
    t->load(it->rec);
    return XB_OK;
}

// A started append does not count as the end, even if it was begun from there. Without an open
// table both this and xbBof answer 1, which ends a caller's loop.
int xbEof(DATA4St* table)
{
    XbTable* t = live(table);
    if (!t) return 1;
    return !t->appending && t->cur > t->count() ? 1 : 0;
}

int xbBof(DATA4St* table)
{
    XbTable* t = live(table);
    if (!t) return 1;
    return t->bof ? 1 : 0;
}

// Looks up the beginning of a key. XB_OK means the entry found starts with the given text,
// XB_AFTER that the next one in order was made current instead, XB_EOF that nothing follows. An
// empty key matches the first entry.
int xbSeek(DATA4St* table, const char* key)
{
    XbTable* t = live(table);
    if (!t) return XB_ERR_TABLE;
    if (!t->selected) return t->fail(XB_ERR_TAG, "seek without a selected tag in " + t->dbfPath);
    int rc = t->flushRecord();
    if (rc != XB_OK) return rc;
    t->catchUp();
    const XbTag& tag = t->tags[static_cast<size_t>(t->selected - 1)];
    std::string k = key ? key : "";
    if (k.size() > static_cast<size_t>(tag.keyLen)) k.resize(static_cast<size_t>(tag.keyLen));
    // Keys are all keyLen long, so the first key at or after k in the tag's order is the
    // first whose beginning is not before k; descending, k is padded high for the same end.
    std::string probe = k;
    // With keys of 5 bytes and "AB" sought, the probe is AB and three 0xFF bytes. In descending
    // order that stands before "ABZZZ" and "ABAAA", so the first of them is found; the bare "AB"
    // would sort after both.
    if (tag.descending) probe.resize(static_cast<size_t>(tag.keyLen), '\xFF');
    auto it = tag.entries.lower_bound(TagEntry{probe, 0});
    if (it == tag.entries.end()) {
        t->toEof();
        return XB_EOF;
    }
    t->load(it->rec);
    return it->key.compare(0, k.size(), k) == 0 ? XB_OK : XB_AFTER;
}

// Fills the working copy for a new record, starting from the current one if there is one and else
// from blanks. Nothing reaches the disk until xbAppend. State is changed only at the end, so a
// memo that cannot be read leaves the current record in place.
int xbAppendStart(DATA4St* table, int useMemoEntries)
{
    XbTable* t = live(table);
    if (!t) return XB_ERR_TABLE;
    int rc = t->flushRecord();
    if (rc != XB_OK) return rc;
    bool onRecord = !t->appending && t->cur >= 1 && t->cur <= t->count();
    std::map<int, std::string> memos;
    std::string image = onRecord ? t->recs[static_cast<size_t>(t->cur - 1)] : t->blankImage();
    // The copy of a deleted record must not start out deleted.
    image[0] = ' ';
    for (size_t i = 0; i < t->fields.size(); ++i) {
        const XbFieldDef& f = t->fields[i];
        if (f.type != 'M') continue;
        // The new record gets copies of the texts, never a block shared with the old one.
        if (onRecord && useMemoEntries) {
            std::string text;
            uint32_t block = 0;
            rc = t->memoBlockOf(image, f, block);
            if (rc == XB_OK) rc = t->memoRead(block, text);
            if (rc != XB_OK) return rc;
            memos[static_cast<int>(i)] = text;
        } else if (t->appending && useMemoEntries && t->memoPending.count(static_cast<int>(i))) {
            memos[static_cast<int>(i)] = t->memoPending[static_cast<int>(i)];
        }
        image.replace(1 + static_cast<size_t>(f.offset), static_cast<size_t>(f.len), static_cast<size_t>(f.len), ' ');
        // emplace leaves an existing text alone, so this fills in only the fields that got none,
        // and each memo field ends up with an entry.
        memos.emplace(static_cast<int>(i), std::string());
    }
    t->buf = image;
    t->memoPending = std::move(memos);
    t->appending = true;
    t->changed = true;
    t->bof = false;
    return XB_OK;
}

// Clears the fields in the working copy but keeps the delete mark. Memo fields also get an empty
// pending text, which hides a text assigned earlier and makes the write leave the block number
// blank.
int xbBlank(DATA4St* table)
{
    XbTable* t = live(table);
    if (!t) return XB_ERR_TABLE;
    if (!t->appending && (t->cur < 1 || t->cur > t->count()))
        return t->fail(XB_ERR_RECORD, "no current record to blank");
    char del = t->buf[0];
    t->buf = t->blankImage();
    t->buf[0] = del;
    for (size_t i = 0; i < t->fields.size(); ++i)
        if (t->fields[i].type == 'M') t->memoPending[static_cast<int>(i)] = "";
    t->changed = true;
    return XB_OK;
}

int xbAppend(DATA4St* table)
{
    XbTable* t = live(table);
    if (!t) return XB_ERR_TABLE;
    if (!t->appending) return t->fail(XB_ERR_RECORD, "append without a started record");
    return t->appendRecord();
}

int xbFlush(DATA4St* table)
{
    XbTable* t = live(table);
    return t ? t->flushRecord() : XB_ERR_TABLE;
}

// Only marks the record, and only in the working copy until the next flush. It keeps its number
// and its place in the tags until xbPack removes it.
int xbDelete(DATA4St* table)
{
    XbTable* t = live(table);
    if (!t) return XB_ERR_TABLE;
    if (t->appending || t->cur < 1 || t->cur > t->count()) return t->fail(XB_ERR_RECORD, "no current record to delete");
    t->buf[0] = '*';
    t->changed = true;
    return XB_OK;
}

int xbDeleted(DATA4St* table)
{
    XbTable* t = live(table);
    return t && !t->buf.empty() && t->buf[0] == '*' ? 1 : 0;
}

// Removes the marked records for good and renumbers the rest. The flush comes first because
// rewrite works from recs, where a mark just set in buf would be missing.
int xbPack(DATA4St* table)
{
    XbTable* t = live(table);
    if (!t) return XB_ERR_TABLE;
    int rc = t->flushRecord();
    if (rc != XB_OK) return rc;
    t->appending = false;
    rc = t->rewrite([](long, const std::string& img) { return img[0] != '*'; });
    if (rc != XB_OK) return rc;
    // The result is not passed on: a table that is now empty gives XB_EOF here, which is no
    // failure of the pack.
    xbTop(table);
    return XB_OK;
}

// Removes records first to last, both included, whether marked or not. The range is cut to the
// table: with 10 records, 8 to 20 drops 8, 9 and 10. An empty range rewrites nothing but still
// moves to the top.
int xbZap(DATA4St* table, long first, long last)
{
    XbTable* t = live(table);
    if (!t) return XB_ERR_TABLE;
    int rc = t->flushRecord();
    if (rc != XB_OK) return rc;
    t->appending = false;
    first = std::max(first, 1L);
    last = std::min(last, t->count());
    if (first <= last) {
        rc = t->rewrite([first, last](long r, const std::string&) { return r < first || r > last; });
        if (rc != XB_OK) return rc;
    }
    xbTop(table);
    return XB_OK;
}

// The handle stores the field's index and a link to the table, so it can be kept across record
// moves; it reads whatever record is current when used.
FIELD4St xbField(DATA4St* table, const char* name)
{
    XbTable* t = live(table);
    if (!t || !name) return {};
    std::string n = upperName(name);
    for (size_t i = 0; i < t->fields.size(); ++i)
        if (t->fields[i].name == n) return FIELD4St{table->impl, static_cast<int>(i)};
    t->fail(XB_ERR_TABLE, "no field " + n + " in " + t->dbfPath);
    return {};
}

namespace {

// Guards assignments: at the end of the table buf is only a blank image with no record to be
// written to.
bool hasRecord(const XbTable& t) { return t.appending || (t.cur >= 1 && t.cur <= t.count()); }

// Cuts a code page 936 text to at most max bytes without splitting a double-byte character.
size_t cutLength(const char* s, size_t max)
{
    size_t i = 0;
    while (i < max && s[i]) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // A lead byte takes the next byte with it unless that is the terminator, which must not be
        // stepped over.
        size_t w = c >= 0x81 && c <= 0xFE && s[i + 1] ? 2 : 1;
        // With a limit of 5 and four single bytes before a double-byte character, the pair would
        // end at 6, so the cut is at 4 and the field is padded with a blank.
        if (i + w > max) break;
        i += w;
    }
    return i;
}

}  // namespace

// Changes the working copy only. Text too long for its field is cut without an error, while a
// number that does not fit is refused, as cut digits would be a different value.
int xbAssign(FIELD4St field, const char* text)
{
    const XbFieldDef* f = nullptr;
    auto t = liveField(field, &f);
    if (!t) return XB_ERR_TABLE;
    if (f->type == 'M') return xbMemoAssign(field, text);
    if (!hasRecord(*t)) return t->fail(XB_ERR_RECORD, "no current record to assign " + f->name);
    const char* s = text ? text : "";
    std::string value;
    if (f->type == 'N' || f->type == 'F') {
        value = xbStrNumber(xbParseNumber(s, static_cast<int>(std::strlen(s))), f->len, f->dec);
        // xbStrNumber marks a number that is too wide with asterisks, so the first character is
        // enough to tell.
        if (value[0] == '*') return t->fail(XB_ERR_DATA, std::string("\"") + s + "\" does not fit field " + f->name);
    } else {
        value.assign(s, cutLength(s, static_cast<size_t>(f->len)));
        value.resize(static_cast<size_t>(f->len), ' ');
    }
    t->buf.replace(1 + static_cast<size_t>(f->offset), static_cast<size_t>(f->len), value);
    t->changed = true;
    return XB_OK;
}

// In a text field the digits stand at the left with blanks after them. Unlike text in xbAssign
// they are refused when too long, not cut.
int xbAssignLong(FIELD4St field, long value)
{
    const XbFieldDef* f = nullptr;
    auto t = liveField(field, &f);
    if (!t) return XB_ERR_TABLE;
    if (f->type == 'M') return t->fail(XB_ERR_DATA, "a number cannot go into memo field " + f->name);
    if (!hasRecord(*t)) return t->fail(XB_ERR_RECORD, "no current record to assign " + f->name);
    std::string s;
    if (f->type == 'N' || f->type == 'F') {
        s = xbStrNumber(static_cast<double>(value), f->len, f->dec);
        if (s[0] == '*') return t->fail(XB_ERR_DATA, std::to_string(value) + " does not fit field " + f->name);
    } else {
        s = std::to_string(value);
        if (s.size() > static_cast<size_t>(f->len))
            return t->fail(XB_ERR_DATA, std::to_string(value) + " does not fit field " + f->name);
        s.resize(static_cast<size_t>(f->len), ' ');
    }
    t->buf.replace(1 + static_cast<size_t>(f->offset), static_cast<size_t>(f->len), s);
    t->changed = true;
    return XB_OK;
}

// Holds the text back until the record is written, so giving up the record leaves the memo file
// unchanged. Fields of another type are passed to xbAssign, which sends only memo fields here, so
// the two cannot call each other in a circle.
int xbMemoAssign(FIELD4St field, const char* text)
{
    const XbFieldDef* f = nullptr;
    auto t = liveField(field, &f);
    if (!t) return XB_ERR_TABLE;
    if (f->type != 'M') return xbAssign(field, text);
    if (!hasRecord(*t)) return t->fail(XB_ERR_RECORD, "no current record to assign " + f->name);
    std::string s = text ? text : "";
    // This byte marks the end of a text in the file; a text containing it would come back
    // shortened.
    if (s.find('\x1A') != std::string::npos) return t->fail(XB_ERR_DATA, "a memo text cannot hold the byte 0x1A");
    t->memoPending[field.index] = s;
    t->changed = true;
    return XB_OK;
}

long xbLong(FIELD4St field)
{
    const XbFieldDef* f = nullptr;
    auto t = liveField(field, &f);
    if (!t || f->type == 'M') return 0;
    // The integer part, read exactly; an N(20) field can hold more than a long, and such a
    // value is refused, never wrapped.
    const char* p = t->buf.data() + 1 + f->offset;
    int i = 0;
    while (i < f->len && p[i] == ' ') ++i;
    bool negative = i < f->len && p[i] == '-';
    if (i < f->len && (p[i] == '-' || p[i] == '+')) ++i;
    long v = 0;
    for (; i < f->len && p[i] >= '0' && p[i] <= '9'; ++i) {
        int digit = p[i] - '0';
        // Digits of a negative number are subtracted as they come, so the smallest long can be
        // read although its positive counterpart does not exist. "-12.50" goes 0, -1, -12 and
        // stops at the point.
        if (__builtin_mul_overflow(v, 10L, &v) ||
            (negative ? __builtin_sub_overflow(v, digit, &v) : __builtin_add_overflow(v, digit, &v))) {
            t->fail(XB_ERR_DATA, "field " + f->name + " holds a number that does not fit a long");
            return 0;
        }
    }
    return v;
}

// Gives the field at its full width, padding included, from the working copy, so unsaved
// assignments are visible. At the end of the table that is all blanks.
std::string xbStr(FIELD4St field)
{
    const XbFieldDef* f = nullptr;
    auto t = liveField(field, &f);
    if (!t) return {};
    return t->buf.substr(1 + static_cast<size_t>(f->offset), static_cast<size_t>(f->len));
}

std::string xbMemoStr(FIELD4St field)
{
    const XbFieldDef* f = nullptr;
    auto t = liveField(field, &f);
    if (!t) return {};
    if (f->type != 'M') return xbStr(field);
    // A pending text comes first, even an empty one, since the block number in buf is still the
    // old one.
    auto p = t->memoPending.find(field.index);
    if (p != t->memoPending.end()) return p->second;
    std::string out;
    uint32_t block = 0;
    // A bad number or a failed read gives an empty text, the same as a memo without text; the
    // difference shows only in the table's last error.
    if (t->memoBlockOf(t->buf, *f, block) != XB_OK || t->memoRead(block, out) != XB_OK) out.clear();
    return out;
}

// Cuts trailing blanks in place and returns the new length. The buffer need not be terminated, as
// at most len bytes are looked at.
int xbTrim(char* text, int len)
{
    if (!text || len <= 0) {
        if (text) text[0] = '\0';
        return 0;
    }
    int n = static_cast<int>(strnlen(text, static_cast<size_t>(len)));
    while (n > 0 && text[n - 1] == ' ') --n;
    // When nothing was cut and the text fills all len bytes, no terminator is written, because it
    // would land past the buffer; callers then have to use the returned length.
    if (n < len) text[n] = '\0';
    return n;
}
