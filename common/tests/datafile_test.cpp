/*
 * Checks the record file class against exact bytes on disk: what a write produces, what the
 * readers make of sound and damaged input, and which status code a failure gives. Reading tests
 * build a file with put() and header() and open it with vqDataFile; writing tests go the other way
 * and compare get() with the expected bytes. Files live in a folder that the fixture makes for one
 * test and removes after it. A file starts with eight header bytes, followed by records that each
 * carry a two-byte length, low byte first, before their data.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "common/vqDataFile.h"
#include "common/vqMessageBoxRecorder.h"
#include "platform/files/AsideFile.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;

// Gives each test an empty folder of its own, so counting the files in it or expecting a name to
// be absent is reliable.
struct DataFileTest : ::testing::Test {
    void SetUp() override
    {
        // mkdtemp replaces the six X in place, so the pattern has to be a writable string and
        // holds the real folder name only after the call.
        std::string pattern = (fs::temp_directory_path() / "datafile-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string path(const std::string& name) const { return (dir / name).string(); }

    static void put(const std::string& file, const Bytes& bytes)
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // A file that cannot be opened reads as no bytes at all, so a missing file and an empty one
    // look the same here.
    static Bytes get(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    // The eight header bytes are the flag word 0x8000, a zero word, then major 1 and minor 2, each
    // low byte first. A test that compares a written file with header() must therefore open it
    // with vqVersion(1, 2).
    static Bytes header(Bytes records = {})
    {
        Bytes b = {0x00, 0x80, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00};
        b.insert(b.end(), records.begin(), records.end());
        return b;
    }

    fs::path dir;
    vqMessageBoxRecorder box;
};

TEST_F(DataFileTest, WritesTheHeaderAndRecordsFieldByField)
{
    vqDataFile f;
    ASSERT_TRUE(f.openForWrite(path("a.mz4").c_str(), vqVersion(1, 2), nullptr));
    EXPECT_EQ(f.ver(), vqVersion(1, 2));
    EXPECT_TRUE(f.write("AB"));
    EXPECT_TRUE(f.write(-1));
    EXPECT_TRUE(f.write(0x12345678L));
    unsigned char raw[3] = {9, 8, 7};
    EXPECT_TRUE(f.write(raw, 3));
    EXPECT_TRUE(f.write(raw, 0));
    ASSERT_TRUE(f.close());
    // The text "AB" takes two records: a two-byte count of 3, which includes the terminator, then
    // the three bytes 41 42 00. The int is stored in two bytes and the long in four, so -1 becomes
    // FF FF and 0x12345678 becomes 78 56 34 12. The write of no bytes still leaves a record, of
    // length 0.
    Bytes expected = header({0x02, 0x00, 0x03, 0x00, 0x03, 0x00, 0x41, 0x42, 0x00, 0x02, 0x00, 0xFF, 0xFF,
                             0x04, 0x00, 0x78, 0x56, 0x34, 0x12, 0x03, 0x00, 9,    8,    7,    0x00, 0x00});
    EXPECT_EQ(get(path("a.mz4")), expected);
}

TEST_F(DataFileTest, ReadsBackWhatWasWrittenAndEndsWithAnEmptyRecord)
{
    {
        vqDataFile f;
        // The negative major number shows that the version words keep their sign through the two
        // bytes they are stored in.
        ASSERT_TRUE(f.openForWrite(path("a.mz4").c_str(), vqVersion(-3, 7), ""));
        f.write("MZ462 APPLICATION");
        f.write(-1);
        f.write(-5L);
        f.write("");
    }  // the destructor closes, and so saves
    vqDataFile f;
    ASSERT_TRUE(f.openForRead(path("a.mz4").c_str()));
    EXPECT_EQ(f.ver().major(), -3);
    EXPECT_EQ(f.ver().minor(), 7);
    vqString text;
    int i = 0;
    long l = 0;
    EXPECT_TRUE(f.read(text));
    EXPECT_STREQ(text, "MZ462 APPLICATION");
    EXPECT_TRUE(f.read(i));
    EXPECT_EQ(i, 65535);  // an int reads back zero-extended
    EXPECT_TRUE(f.read(l));
    // Unlike the int above, the long keeps its sign, because all four of its bytes are stored.
    EXPECT_EQ(l, -5);
    // An old value in the string shows that reading an empty text really replaces it, which a
    // fresh string could not prove.
    text = "old";
    EXPECT_TRUE(f.read(text));
    EXPECT_STREQ(text, "");
    // All records have been consumed, yet eof() is still false: it turns true only once a read has
    // run into the end. A loop on eof() therefore sees one more successful read, of length 0.
    EXPECT_FALSE(f.eof());
    char buf[4];
    int length = 99;
    EXPECT_TRUE(f.read(buf, length, 4));
    EXPECT_EQ(length, 0);
    EXPECT_TRUE(f.eof());
    EXPECT_TRUE(f.close());
}

TEST_F(DataFileTest, ReadersClearTheirOutputFirst)
{
    // With no records after the header the first read is already at the end. That counts as
    // success, so the caller gets 0 and not the 77 left in the variable.
    put(path("end.mz4"), header());
    vqDataFile f;
    ASSERT_TRUE(f.openForRead(path("end.mz4").c_str()));
    long l = 77;
    int i = 77;
    EXPECT_TRUE(f.read(l));
    EXPECT_EQ(l, 0);
    EXPECT_TRUE(f.read(i));
    EXPECT_EQ(i, 0);
}

TEST_F(DataFileTest, ARecordLongerThanTheBufferCanBeReadAgain)
{
    put(path("r.mz4"), header({0x05, 0x00, 'h', 'e', 'l', 'l', 'o'}));
    vqDataFile f;
    ASSERT_TRUE(f.openForRead(path("r.mz4").c_str()));
    char small[2] = {'x', 'x'};
    int length = 0;
    // The record holds 5 bytes and the buffer 2. The read is refused with 1013, length reports the
    // 5 bytes needed and the buffer is left untouched.
    vqStatus st = f.read(small, length, 2);
    EXPECT_EQ(st.code(), 1013);
    EXPECT_EQ(length, 5);
    EXPECT_EQ(small[0], 'x');
    char big[8] = {};
    // No seek is needed before this second try: the refused read has put the position back to the
    // start of the record.
    EXPECT_TRUE(f.read(big, length, 8));
    EXPECT_EQ(length, 5);
    EXPECT_EQ(std::string(big, 5), "hello");
}

TEST_F(DataFileTest, TextRecordsAreBoundedByTheirBuffer)
{
    // Each case holds a count record and then the text record, damaged in one way. Only a missing
    // terminator is accepted: the count 3 covers "ABC" and the reader ends the string itself. A
    // text record bigger than the count gives 1013, as with 5 bytes against 2, and one that is
    // absent or cut short gives 1012.
    struct Case {
        const char* what;
        Bytes records;
        long code;
        const char* text;
    } cases[] = {
        {"no terminator", {0x02, 0x00, 0x03, 0x00, 0x03, 0x00, 'A', 'B', 'C'}, 0, "ABC"},
        {"text longer than announced", {0x02, 0x00, 0x02, 0x00, 0x05, 0x00, 'A', 'B', 'C', 'D', 0}, 1013, "keep"},
        {"text record missing", {0x02, 0x00, 0x04, 0x00}, 1012, "keep"},
        {"text cut short", {0x02, 0x00, 0x04, 0x00, 0x04, 0x00, 'A'}, 1012, "keep"},
        {"length of 0", {0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0}, 1013, "keep"},
    };
    for (const Case& c : cases) {
        put(path("t.mz4"), header(c.records));
        vqDataFile f;
        ASSERT_TRUE(f.openForRead(path("t.mz4").c_str()));
        // The string starts with a known value, so the failing cases can show that a refused read
        // leaves it alone.
        vqString text("keep");
        EXPECT_EQ(f.read(text).code(), c.code) << c.what;
        EXPECT_STREQ(text, c.text) << c.what;
    }
}

TEST_F(DataFileTest, OpenErrors)
{
    // These files break off at different depths of the header: a flag word without 0x8000 gives
    // 1004, two bytes or none give 1005, and six bytes, which hold the major number but no minor
    // one, give 1006.
    put(path("nobit.mz4"), {0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00});
    put(path("short.mz4"), {0x00, 0x80});
    put(path("nover.mz4"), {0x00, 0x80, 0x00, 0x00, 0x01, 0x00});
    put(path("empty.mz4"), {});
    std::string tooLong(5000, 'n');
    struct Case {
        std::string name;
        long code;
    } cases[] = {
        {"", 1001},
        {tooLong, 1002},
        {path("missing.mz4"), 1003},
        {path("nobit.mz4"), 1004},
        {path("short.mz4"), 1005},
        {path("empty.mz4"), 1005},
        {path("nover.mz4"), 1006},
    };
    for (const Case& c : cases) {
        vqDataFile f;
        EXPECT_EQ(f.openForRead(c.name.c_str()).code(), c.code) << c.name.substr(0, 80);
        // Closed again after each failure: a good file opens afterwards.
        put(path("good.mz4"), header());
        // The same object is used again on purpose. Had the failed open left it open, this call
        // would give 1019.
        EXPECT_TRUE(f.openForRead(path("good.mz4").c_str())) << c.name.substr(0, 80);
    }
    vqDataFile f;
    EXPECT_EQ(f.openForRead(nullptr).code(), 1001);
    EXPECT_EQ(f.openForWrite(nullptr, vqVersion(1, 0), nullptr).code(), 1001);
    EXPECT_EQ(f.openForWrite(tooLong.c_str(), vqVersion(1, 0), nullptr).code(), 1002);
    EXPECT_EQ(f.openForWrite(path("no/such/folder.mz4").c_str(), vqVersion(1, 0), nullptr).code(), 1008);
    fs::create_directory(dir / "folder.mz4");
    // A folder that already has the wanted name is refused at the open, with the same code as a
    // missing parent folder, and not later at the close.
    EXPECT_EQ(f.openForWrite(path("folder.mz4").c_str(), vqVersion(1, 0), nullptr).code(), 1008);
}

TEST_F(DataFileTest, AlreadyOpenShowsTheDefaultText)
{
    put(path("good.mz4"), header());
    vqDataFile f;
    ASSERT_TRUE(f.openForRead(path("good.mz4").c_str()));
    // The second open is refused even for the same file. Code 1019 has no text in the message
    // table, so error(0) falls back to the default wording with the number.
    vqStatus st = f.openForRead(path("good.mz4").c_str());
    EXPECT_EQ(st.code(), 1019);
    EXPECT_EQ(std::string(st.error(0)), "Error [1019], No error message available\n");
    EXPECT_EQ(f.openForWrite(path("x.mz4").c_str(), vqVersion(1, 0), nullptr).code(), 1019);
}

TEST_F(DataFileTest, OperationsInTheWrongMode)
{
    put(path("good.mz4"), header({0x01, 0x00, 'a'}));
    // Reading, seeking and asking for a position on a closed file give 1011, writing gives 1016,
    // and closing it again is a success. The files opened below get the same codes for the
    // operation their mode lacks.
    vqDataFile closed;
    int length = 0;
    char buf[4];
    long pos = 0;
    EXPECT_EQ(closed.read(buf, length, 4).code(), 1011);
    EXPECT_EQ(closed.write(1).code(), 1016);
    EXPECT_EQ(closed.write("a").code(), 1016);
    EXPECT_EQ(closed.seekSet(0).code(), 1011);
    EXPECT_EQ(closed.getPositionBefore(pos, 0).code(), 1011);
    EXPECT_TRUE(closed.close());

    vqDataFile reading;
    ASSERT_TRUE(reading.openForRead(path("good.mz4").c_str()));
    EXPECT_EQ(reading.write(1L).code(), 1016);

    vqDataFile writing;
    ASSERT_TRUE(writing.openForWrite(path("w.mz4").c_str(), vqVersion(1, 0), nullptr));
    EXPECT_EQ(writing.read(buf, length, 4).code(), 1011);
    EXPECT_EQ(writing.seekSet(0).code(), 1011);
}

TEST_F(DataFileTest, BrokenRecords)
{
    // One byte cannot hold the two-byte length, which gives 1014. A complete length of 5 followed
    // by only two bytes of data gives 1012.
    struct Case {
        const char* what;
        Bytes records;
        long code;
    } cases[] = {
        {"half a length", {0x05}, 1014},
        {"record cut short", {0x05, 0x00, 'a', 'b'}, 1012},
    };
    for (const Case& c : cases) {
        put(path("b.mz4"), header(c.records));
        vqDataFile f;
        ASSERT_TRUE(f.openForRead(path("b.mz4").c_str()));
        char buf[8];
        int length = 0;
        EXPECT_EQ(f.read(buf, length, 8).code(), c.code) << c.what;
    }
}

TEST_F(DataFileTest, PositionsAndSeeks)
{
    put(path("p.mz4"), header({0x01, 0x00, 'a', 0x01, 0x00, 'b'}));
    vqDataFile f;
    ASSERT_TRUE(f.openForRead(path("p.mz4").c_str()));
    char c = 0;
    int length = 0;
    ASSERT_TRUE(f.read(&c, length, 1));
    long pos = -1;
    // The header takes 8 bytes and the record "a" takes 3, so the position is now 11, and 3 bytes
    // before it is 8.
    ASSERT_TRUE(f.getPositionBefore(pos, 3));
    EXPECT_EQ(pos, 8);  // the start of the record just read
    ASSERT_TRUE(f.read(&c, length, 1));
    EXPECT_EQ(c, 'b');
    ASSERT_TRUE(f.seekSet(pos));
    ASSERT_TRUE(f.read(&c, length, 1));
    EXPECT_EQ(c, 'a');
    EXPECT_EQ(f.seekSet(-4).code(), 1020);
    // The position is 11 again after the second read of "a", so 1000 bytes back would lie before
    // the start of the file.
    EXPECT_EQ(f.getPositionBefore(pos, 1000).code(), 1020);
}

TEST_F(DataFileTest, BackupReplacesAnOlderBackup)
{
    put(path("app.mz4"), header({0x01, 0x00, 'N'}));
    put(path("app.bak"), header({0x01, 0x00, 'O'}));
    vqDataFile f;
    // The extension is passed without its dot and takes the place of the file's own: app.mz4 is
    // backed up as app.bak.
    ASSERT_TRUE(f.openForWrite(path("app.mz4").c_str(), vqVersion(1, 0), "bak"));
    f.write("new");
    ASSERT_TRUE(f.close());
    EXPECT_EQ(get(path("app.bak")), header({0x01, 0x00, 'N'}));
    vqDataFile back;
    ASSERT_TRUE(back.openForRead(path("app.mz4").c_str()));
    vqString text;
    EXPECT_TRUE(back.read(text));
    EXPECT_STREQ(text, "new");

    // While the new file is being written the old one keeps its name (a crash or a failed write
    // leaves it where the user left it), and the backup is already there.
    {
        vqDataFile w;
        ASSERT_TRUE(w.openForWrite(path("app.mz4").c_str(), vqVersion(1, 0), "bak"));
        w.write("newer");
        vqDataFile meanwhile;
        ASSERT_TRUE(meanwhile.openForRead(path("app.mz4").c_str()));
        EXPECT_TRUE(meanwhile.read(text));
        EXPECT_STREQ(text, "new");
        // Both names exist with equal bytes while the write is under way, so the backup is a copy
        // and not the old file renamed.
        EXPECT_EQ(get(path("app.bak")), get(path("app.mz4")));
        ASSERT_TRUE(w.close());
    }

    // No file yet: the backup step is skipped.
    vqDataFile fresh;
    // The new file gets its name at the close, so the checks for "fresh" and its absent backup
    // come after it.
    EXPECT_TRUE(fresh.openForWrite(path("fresh").c_str(), vqVersion(1, 0), "S$$"));
    EXPECT_TRUE(fresh.close());
    EXPECT_FALSE(fs::exists(path("fresh.S$$")));
    EXPECT_TRUE(fs::exists(path("fresh")));
}

TEST_F(DataFileTest, SavingIsAtomic)
{
    Bytes old = header({0x01, 0x00, 'O'});
    put(path("app.mz4"), old);
    ::chmod(path("app.mz4").c_str(), 0640);
    {
        vqDataFile f;
        ASSERT_TRUE(f.openForWrite(path("app.mz4").c_str(), vqVersion(1, 0), nullptr));
        f.write("partial");
        EXPECT_EQ(get(path("app.mz4")), old);  // nothing shows before close
        std::vector<char> huge(70000, 'x');
        // A record's length is two bytes, so at most 65535 bytes fit and 70000 are refused with
        // 1017.
        EXPECT_EQ(f.write(huge.data(), 70000).code(), 1017);
        // The close after a failed write still reports success although nothing replaces the old
        // file. A caller has to check the writes themselves.
        EXPECT_TRUE(f.close());
    }
    EXPECT_EQ(get(path("app.mz4")), old);  // a failed save keeps the old file
    int files = 0;
    for (auto& e : fs::directory_iterator(dir)) files += e.is_regular_file();
    EXPECT_EQ(files, 1);  // and leaves no temporary file

    // A rename that fails is a failed close, and the old file stays.
    {
        vqDataFile f;
        ASSERT_TRUE(f.openForWrite(path("app.mz4").c_str(), vqVersion(1, 0), nullptr));
        ASSERT_TRUE(f.write("whole"));
        // The replaced rename fails as a full disk would, at the last step of the save, when the
        // new contents have already been written.
        files::setRenameForTests([](const char*, const char*) {
            errno = ENOSPC;
            return -1;
        });
        vqStatus st = f.close();
        // The real rename comes back before anything else is saved; otherwise the save further
        // down would fail too.
        files::setRenameForTests(nullptr);
        EXPECT_EQ(st.code(), 1010);
    }
    EXPECT_EQ(get(path("app.mz4")), old);
    files = 0;
    for (auto& e : fs::directory_iterator(dir)) files += e.is_regular_file();
    EXPECT_EQ(files, 1);

    vqDataFile ok;
    ASSERT_TRUE(ok.openForWrite(path("app.mz4").c_str(), vqVersion(1, 2), nullptr));
    ASSERT_TRUE(ok.close());
    EXPECT_EQ(get(path("app.mz4")), header());
    // The old file was set to 0640, and the file that replaced it has the same permissions.
    EXPECT_EQ(fs::status(path("app.mz4")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(DataFileTest, ReadOnlyFileIsNotReplaced)
{
    // Permission bits do not stop root, so the open below would succeed and the check would mean
    // nothing.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes anything";
    put(path("ro.mz4"), header());
    ::chmod(path("ro.mz4").c_str(), 0444);
    vqDataFile f;
    // The folder itself is writable, so a rename over the file would work. The refusal has to come
    // from looking at the file's own permissions.
    EXPECT_EQ(f.openForWrite(path("ro.mz4").c_str(), vqVersion(1, 0), nullptr).code(), 1008);
}

TEST_F(DataFileTest, NamesAreNotLimitedToEightyBytes)
{
    fs::path deep = dir / std::string(100, 'd') / std::string(100, 'e');
    fs::create_directories(deep);
    std::string name = (deep / "application.mz4").string();
    ASSERT_GT(name.size(), 200u);
    vqDataFile w;
    ASSERT_TRUE(w.openForWrite(name.c_str(), vqVersion(1, 0), "bak"));
    w.write(3);
    ASSERT_TRUE(w.close());
    vqDataFile r;
    ASSERT_TRUE(r.openForRead(name.c_str()));
    int v = 0;
    EXPECT_TRUE(r.read(v));
    EXPECT_EQ(v, 3);
}

TEST_F(DataFileTest, SavingThroughALinkReplacesTheFileItNames)
{
    fs::create_directory(dir / "real");
    put(path("real/app.mz4"), header());
    fs::create_symlink(dir / "real" / "app.mz4", dir / "link.mz4");
    vqDataFile f;
    ASSERT_TRUE(f.openForWrite(path("link.mz4").c_str(), vqVersion(1, 2), nullptr));
    f.write(5);
    ASSERT_TRUE(f.close());
    // The save must follow the link and replace its target. Renaming over the link would turn it
    // into a plain file and leave real/app.mz4 as it was.
    EXPECT_TRUE(fs::is_symlink(dir / "link.mz4"));
    EXPECT_EQ(get(path("real/app.mz4")), header({0x02, 0x00, 0x05, 0x00}));
}

// A derived class sets the flag word it writes and reads the file's.
struct FlaggedFile : vqDataFile {
    using vqDataFile::fileFlagData;
};

TEST_F(DataFileTest, FlagWordIsKeptFromTheFileAndWrittenBack)
{
    FlaggedFile w;
    EXPECT_EQ(w.fileFlagData(), 0x8000);
    w.fileFlagData(0x8003);
    ASSERT_TRUE(w.openForWrite(path("f.mz4").c_str(), vqVersion(2, 1), nullptr));
    ASSERT_TRUE(w.close());
    EXPECT_EQ(get(path("f.mz4")), (Bytes{0x03, 0x80, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00}));
    // The second object starts with the default 0x8000, so 0x8003 can only have come from the
    // file.
    FlaggedFile r;
    ASSERT_TRUE(r.openForRead(path("f.mz4").c_str()));
    EXPECT_EQ(r.fileFlagData(), 0x8003);
}

TEST(VersionTest, ComparesMajorThenMinor)
{
    // A version that was not set is -32000.-32000, which sorts below 0.0 and the other versions
    // used here.
    vqVersion none;
    EXPECT_EQ(none.major(), -32000);
    EXPECT_EQ(none.minor(), -32000);
    struct Case {
        vqVersion a, b;
        bool less, equal;
    } cases[] = {
        {vqVersion(1, 0), vqVersion(1, 0), false, true},
        {vqVersion(1, 0), vqVersion(1, 1), true, false},
        {vqVersion(1, 9), vqVersion(2, 0), true, false},
        {vqVersion(2, 0), vqVersion(1, 9), false, false},
        {none, vqVersion(0, 0), true, false},
    };
    // The expected result of all six operators follows from less and equal, so a new case needs
    // only those two values. For 1.9 against 2.0 the major number decides, although the minor one
    // is larger.
    for (const Case& c : cases) {
        EXPECT_EQ(c.a < c.b, c.less);
        EXPECT_EQ(c.a == c.b, c.equal);
        EXPECT_EQ(c.a != c.b, !c.equal);
        EXPECT_EQ(c.a <= c.b, c.less || c.equal);
        EXPECT_EQ(c.a > c.b, !c.less && !c.equal);
        EXPECT_EQ(c.a >= c.b, !c.less);
    }
    vqVersion v;
    v.major(3);
    v.minor(4);
    EXPECT_EQ(v, vqVersion(3, 4));
}

}  // namespace
