// The project file: saved and opened again whole, the golden file, the versions read, damaged
// and short files refused with nothing lost, and saves that fail leaving the old file whole.
#include <csignal>
#include <cstring>
#include <filesystem>
#include <sys/resource.h>
#include <unistd.h>

#include "model/program/tests/application_fixture.h"
#include "plc/vqPlcImage.h"
#include "tests/support/SourceFolder.h"

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kProgram = {
    "(* pump control *)",
    "LD %I0.1 (* start *)",
    "AND PUMP",
    "LD FOO BAR",  // does not compile: kept with its text, and the lines after it too
    "",
    "ST %Q0.1 (* motor *)",
    "END",
};

// Reads the records of a version-1.0 project file as the format gives them, independently of
// the reader under test.
struct Layout {
    bool ok = false;
    std::string title, marker;
    int number = 0;
    std::vector<std::string> symbols;
    size_t plcRecord = 0;
    std::vector<std::string> lines;
    std::string flag;
};

Layout walk(const std::string& bytes, size_t plcRecordSize)
{
    Layout l;
    size_t p = 8;
    auto raw = [&](std::string& out) {
        if (p + 2 > bytes.size()) return false;
        const size_t n = uint8_t(bytes[p]) | size_t(uint8_t(bytes[p + 1])) << 8;
        p += 2;
        if (p + n > bytes.size()) return false;
        out.assign(bytes, p, n);
        p += n;
        return true;
    };
    auto text = [&](std::string& out) {
        std::string len, body;
        if (!raw(len) || len.size() != 2 || !raw(body)) return false;
        const size_t n = uint8_t(len[0]) | size_t(uint8_t(len[1])) << 8;
        if (body.size() != n || body.back() != '\0') return false;
        out = body.substr(0, n - 1);
        return true;
    };
    std::string r;
    if (bytes.compare(0, 8, std::string("\x00\x80\x00\x00\x01\x00\x00\x00", 8)) != 0) return l;
    if (!text(l.title) || !raw(r) || r.size() != 2) return l;
    l.number = uint8_t(r[0]) | uint8_t(r[1]) << 8;
    if (!text(l.marker) || !raw(r) || r.size() != 4) return l;
    const long count = long(uint8_t(r[0]) | uint8_t(r[1]) << 8 | uint8_t(r[2]) << 16 | uint32_t(uint8_t(r[3])) << 24);
    for (long k = 0; k < count; ++k) {
        if (!text(r)) return l;
        l.symbols.push_back(r);
    }
    if (!raw(r)) return l;
    l.plcRecord = r.size();
    if (l.plcRecord != plcRecordSize) return l;
    for (;;) {
        if (!raw(r) || r.empty() || r.back() != '\0') return l;
        if (r == std::string("~!@#$%^&*()", 12)) break;
        l.lines.push_back(r.substr(0, r.size() - 1));
    }
    if (!raw(l.flag) || p != bytes.size()) return l;
    l.ok = true;
    return l;
}

fs::path goldenPath() { return mztest::sourceFolder(__FILE__) / "data" / "small.mz4"; }

}  // namespace

class ApplicationFile : public ApplicationFixture {
protected:
    void SetUp() override
    {
        ApplicationFixture::SetUp();
        project = folder.path("plant.mz4");
        app->Name(vqString(project.c_str()));
    }

    // Program, symbols, configuration and the validated flag of a small plant.
    void build(vqApplication& a)
    {
        symbol(a, "%M3", "PUMP", "the pump runs");
        symbol(a, "%I0.1", "START", "");
        load(a, kProgram);
        configure(a, "%RS.IN", 3);
        vqLineArrayProbe::setValidated(*a.GetLA());
    }

    std::string project;
};

TEST_F(ApplicationFile, SavedAndOpenedAgainWhole)
{
    build(*app);
    const std::vector<std::string> lines = texts(*app);
    const std::vector<std::string> syms = symbols(*app);
    ASSERT_EQ(lines.size(), kProgram.size());
    ASSERT_TRUE(app->save(1));
    EXPECT_FALSE(app->Modified());
    const std::string saved = folder.stored("plant.mz4");

    // The local image is the process's: put another configuration there before reading.
    auto other = makeApp();
    ASSERT_EQ(configured(*other, "%RS.IN"), 0u);
    EXPECT_TRUE(texts(*other) == std::vector<std::string>{""});
    ASSERT_TRUE(other->open(project.c_str()));
    EXPECT_EQ(texts(*other), lines);
    EXPECT_EQ(symbols(*other), syms);
    EXPECT_EQ(configured(*other, "%RS.IN"), 3u);
    EXPECT_TRUE(other->programValidForRun());
    EXPECT_FALSE(other->GetLA()->modified());

    // Written again, the same bytes.
    other->Name(vqString(folder.path("again.mz4").c_str()));
    ASSERT_TRUE(other->save(0));
    EXPECT_EQ(folder.stored("again.mz4"), saved);
}

TEST_F(ApplicationFile, LineThatDoesNotCompileKeepsItsTextAndTheLinesAfterIt)
{
    load(*app, {"LD %I0.1", "THIS IS NOT A LINE", "ST %Q0.1"});
    ASSERT_TRUE(app->save(0));
    const Layout l = walk(folder.stored("plant.mz4"), vqPlc::kRecordSize);
    ASSERT_TRUE(l.ok);
    ASSERT_EQ(l.lines.size(), 3u);
    EXPECT_EQ(squeezed(l.lines[1].c_str()), "THIS IS NOT A LINE");

    auto other = makeApp();
    ASSERT_TRUE(other->open(project.c_str()));
    EXPECT_EQ(texts(*other), (std::vector<std::string>{"LD %I0.1", "THIS IS NOT A LINE", "ST %Q0.1"}));
    EXPECT_FALSE(other->programValidForRun());
}

TEST_F(ApplicationFile, GoldenFileByteForByte)
{
    // A new application (its default configuration), three lines and one symbol: nothing in it
    // changes from run to run.
    load(*app, {"LD %I0.0 (* go *)", "ST %Q0.0", "END"});
    symbol(*app, "%M0", "RUN", "running");
    ASSERT_TRUE(app->save(0));
    const std::string bytes = folder.stored("plant.mz4");
    if (std::getenv("MZ_WRITE_GOLDEN")) std::ofstream(goldenPath(), std::ios::binary) << bytes;

    const Layout l = walk(bytes, vqPlc::kRecordSize);
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(l.title, "MZ462 APPLICATION");
    EXPECT_EQ(l.number, 14);
    EXPECT_EQ(l.marker, "fooBar666");
    ASSERT_EQ(l.symbols.size(), 1u);
    EXPECT_NE(l.symbols[0].find("RUN"), std::string::npos);
    ASSERT_EQ(l.lines.size(), 3u);
    EXPECT_EQ(squeezed(l.lines[0].c_str()), "LD %I0.0 (* GO *)");
    EXPECT_EQ(l.flag, std::string("0", 2));

    std::ifstream in(goldenPath(), std::ios::binary);
    ASSERT_TRUE(in) << goldenPath();
    const std::string golden((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(bytes.size(), golden.size());
    EXPECT_TRUE(bytes == golden) << "the file differs from " << goldenPath();

    // And the golden file opens.
    auto other = makeApp();
    ASSERT_TRUE(other->open(goldenPath().c_str()));
    EXPECT_EQ(texts(*other), texts(*app));
    EXPECT_EQ(symbols(*other), symbols(*app));
}

// A file written record by record with the given version.
class VersionedFile : public ApplicationFile {
protected:
    void writeOld(const char* file, const char* name, uint32_t type, const std::vector<std::string>& lines,
                  const char* flag)
    {
        vqDataFile f;
        ASSERT_TRUE(f.openForWrite(file, vqVersion(0, 1), nullptr));
        std::string n(name);
        ASSERT_TRUE(f.write(n.data(), int(n.size())));
        unsigned char t[4] = {uint8_t(type), uint8_t(type >> 8), uint8_t(type >> 16), uint8_t(type >> 24)};
        ASSERT_TRUE(f.write(t, 4));
        for (const std::string& l : lines) ASSERT_TRUE(f.write(const_cast<char*>(l.c_str()), int(l.size() + 1)));
        ASSERT_TRUE(f.write(const_cast<char*>("~!@#$%^&*()"), 12));
        ASSERT_TRUE(f.write(const_cast<char*>(flag), 2));
        ASSERT_TRUE(app->GetObjList()->writeOut(f, 0));
        ASSERT_TRUE(f.close());
    }
    // The saved project with its version words replaced.
    void withVersion(const std::string& to, int major, int minor)
    {
        std::string bytes = folder.stored("plant.mz4");
        ASSERT_GT(bytes.size(), 8u);
        bytes[4] = char(major);
        bytes[5] = char(major >> 8);
        bytes[6] = char(minor);
        bytes[7] = char(minor >> 8);
        folder.store(to, bytes);
    }
};

TEST_F(VersionedFile, OldLayoutOpensWithItsNameAndType)
{
    symbol(*app, "%M7", "VALVE", "inlet");
    configure(*app, "%RS.IN", 3);
    const std::string file = folder.path("old.mz4");
    writeOld(file.c_str(), "BOILER", 0x01020304u, {"LD VALVE", "ST %Q0.2", "END"}, "1");

    auto other = makeApp();
    ASSERT_TRUE(other->open(file.c_str()));
    EXPECT_EQ(std::string(other->Name()), "BOILER");
    EXPECT_EQ(other->plcType(), 0x01020304u);
    EXPECT_EQ(texts(*other), (std::vector<std::string>{"LD VALVE", "ST %Q0.2", "END"}));
    EXPECT_EQ(symbols(*other), (std::vector<std::string>{"%M7|VALVE|inlet"}));
    EXPECT_EQ(configured(*other, "%RS.IN"), 3u);
    EXPECT_TRUE(other->programValidForRun());
}

TEST_F(VersionedFile, VersionsOtherThanTheTwoReadAreRefused)
{
    build(*app);
    ASSERT_TRUE(app->save(0));
    const struct {
        int major, minor;
        long code;  // 0: opens
    } cases[] = {
        {1, 0, 0},    {99, 0, 1252}, {2, 0, 1252},  // unknown: refused, not an empty success
        {1, 1, 1252}, {0, 2, 1252},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
        withVersion("v.mz4", c.major, c.minor);
        auto other = makeApp();
        load(*other, {"LD %I0.7"});
        vqStatus s = other->open(folder.path("v.mz4").c_str());
        if (c.code == 0) {
            EXPECT_TRUE(s);
            EXPECT_EQ(texts(*other).size(), kProgram.size());
        } else {
            EXPECT_FALSE(s);
            EXPECT_EQ(s.code(), c.code);
            EXPECT_EQ(texts(*other), std::vector<std::string>{"LD %I0.7"});
        }
    }
}

TEST_F(VersionedFile, HeaderRecordsMustMatch)
{
    // The same records with another title: refused at version 1.0; at 0.1 the old layout is
    // tried, whose name record is then the title's length record, and the rest does not fit.
    build(*app);
    ASSERT_TRUE(app->save(0));
    std::string bytes = folder.stored("plant.mz4");
    const size_t at = bytes.find("MZ462 APPLICATION");
    ASSERT_NE(at, std::string::npos);
    bytes[at] = 'X';
    folder.store("title.mz4", bytes);
    auto other = makeApp();
    vqStatus s = other->open(folder.path("title.mz4").c_str());
    EXPECT_FALSE(s);
    EXPECT_EQ(s.code(), 1250);

    bytes = folder.stored("plant.mz4");
    const size_t m = bytes.find("fooBar666");
    ASSERT_NE(m, std::string::npos);
    bytes[m] = 'g';
    folder.store("marker.mz4", bytes);
    EXPECT_EQ(other->open(folder.path("marker.mz4").c_str()).code(), 1250);
    EXPECT_EQ(texts(*other), std::vector<std::string>{""});
}

TEST_F(ApplicationFile, ShortOrDamagedFileIsRefusedAndNothingIsLost)
{
    build(*app);
    ASSERT_TRUE(app->save(0));
    const std::string whole = folder.stored("plant.mz4");
    const size_t program = whole.find("(* PUMP");
    const size_t end = whole.find("~!@#$%^&*()");
    // The first symbol record, after the marker and the count; the PLC record after the symbols.
    const size_t symbolsAt = whole.find("fooBar666") + 10 + 6;
    size_t plcRecord = symbolsAt;
    for (int k = 0; k < 2 * 2; ++k) plcRecord += 2 + (uint8_t(whole[plcRecord]) | uint8_t(whole[plcRecord + 1]) << 8);
    ASSERT_EQ(uint8_t(whole[plcRecord]) | uint8_t(whole[plcRecord + 1]) << 8, vqPlc::kRecordSize);
    ASSERT_NE(program, std::string::npos);
    ASSERT_NE(end, std::string::npos);

    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string badSymbol = whole;
    {
        // The record's text without its blanks: not an object record.
        const size_t from = whole.find("%M3 PUMP"), to = whole.find('\0', from);
        badSymbol.replace(from, to - from, std::string(to - from, 'Q'));
    }
    std::string notAnImage = whole;
    notAnImage[plcRecord + 2] = char(0x55);  // the image's leading bytes
    std::string badLength = whole;
    badLength[program - 2] = char(0xFF);  // a line record longer than the file
    badLength[program - 1] = char(0x7F);
    const Case cases[] = {
        {"empty", ""},
        {"header only", whole.substr(0, 8)},
        {"in the header records", whole.substr(0, 20)},
        {"in the symbols", whole.substr(0, symbolsAt + 6)},
        {"in the PLC record", whole.substr(0, plcRecord + 4000)},
        {"in the program", whole.substr(0, program + 4)},
        {"without the end record", whole.substr(0, end - 2)},
        {"without the checked flag", whole.substr(0, end + 12)},
        {"flag cut", whole.substr(0, whole.size() - 1)},
        {"record length beyond the file", badLength},
        {"a symbol record that is none", badSymbol},
        {"a PLC record that holds no application", notAnImage},
    };
    // What a damaged file must leave alone.
    auto other = makeApp();
    load(*other, {"LD %I0.5", "ST %Q0.5"});
    symbol(*other, "%M9", "KEEP", "kept");
    configure(*other, "%RS.IN", 1);
    const std::vector<std::string> lines = texts(*other), syms = symbols(*other);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        folder.store("bad.mz4", c.bytes);
        vqStatus s = other->open(folder.path("bad.mz4").c_str());
        EXPECT_FALSE(s);
        EXPECT_TRUE(s.code() == 1011 || s.code() == 1003 || s.code() == 1005 || s.code() == 1250) << s.code();
        EXPECT_EQ(texts(*other), lines);
        EXPECT_EQ(symbols(*other), syms);
        EXPECT_EQ(configured(*other, "%RS.IN"), 1u);
        EXPECT_EQ(folder.stored("bad.mz4"), c.bytes);
    }
}

TEST_F(ApplicationFile, RefusedPlcRecordLeavesTheOpenApplicationToBeSaved)
{
    // A is saved; B's image has the leading bytes of an application but fails its
    // identification sum.
    build(*app);
    ASSERT_TRUE(app->save(0));
    const std::string whole = folder.stored("plant.mz4");
    // The PLC record after the count and the two symbol texts (a length and a body each).
    size_t plcRecord = whole.find("fooBar666") + 10 + 6;
    for (int k = 0; k < 2 * 2; ++k) plcRecord += 2 + (uint8_t(whole[plcRecord]) | uint8_t(whole[plcRecord + 1]) << 8);
    ASSERT_EQ(uint8_t(whole[plcRecord]) | uint8_t(whole[plcRecord + 1]) << 8, vqPlc::kRecordSize);
    std::string damaged = whole;
    damaged[plcRecord + 2 + 29] = char(damaged[plcRecord + 2 + 29] ^ 0x01);
    folder.store("damaged.mz4", damaged);

    // The document B is to be read into is made first (with the default application), then A
    // is open.
    auto other = std::make_unique<vqApplication>(profile.get(), plc.get(), &tables, clipboard.get());
    ASSERT_TRUE(app->open(project.c_str()));
    const plcimage::Image before = plcimage::localImage();

    // B, through the document and through the object list's section alone.
    EXPECT_EQ(other->open(folder.path("damaged.mz4").c_str()).code(), 1011);
    EXPECT_TRUE(plcimage::localImage() == before);
    {
        vqDataFile file;
        ASSERT_TRUE(file.openForRead(folder.path("damaged.mz4").c_str()));
        ASSERT_TRUE(other->readMZ4Header(file));
        EXPECT_EQ(other->GetObjList()->readIn(file, 0, 0).code(), 3011);
    }
    EXPECT_TRUE(plcimage::localImage() == before);

    // A saved again is the same file (but for the module values after the image), and opens.
    ASSERT_TRUE(app->save(0));
    const std::string again = folder.stored("plant.mz4");
    const size_t imageEnd = plcRecord + 2 + plcimage::kImageSize, recordEnd = plcRecord + 2 + vqPlc::kRecordSize;
    ASSERT_EQ(again.size(), whole.size());
    EXPECT_TRUE(again.compare(0, imageEnd, whole, 0, imageEnd) == 0);
    EXPECT_EQ(again.substr(recordEnd), whole.substr(recordEnd));
    ASSERT_TRUE(other->open(project.c_str()));
    EXPECT_EQ(configured(*other, "%RS.IN"), 3u);
}

TEST_F(ApplicationFile, ProgramLongerThanAProgramHoldsIsRefused)
{
    // One line more than the most a program holds, added to the file by hand.
    std::vector<std::string> full(vqLineArray::kMaxLines, "LD %I0.1");
    load(*app, full);
    ASSERT_TRUE(app->save(0));
    std::string bytes = folder.stored("plant.mz4");
    const size_t end = bytes.find("~!@#$%^&*()");
    ASSERT_NE(end, std::string::npos);
    folder.store("full.mz4", bytes);
    bytes.insert(end - 2, std::string("\x04\0ST \0", 6));
    folder.store("over.mz4", bytes);

    auto other = makeApp();
    load(*other, {"LD %I0.5"});
    vqStatus s = other->open(folder.path("over.mz4").c_str());
    EXPECT_FALSE(s);
    EXPECT_EQ(s.code(), 1011);
    EXPECT_EQ(texts(*other), std::vector<std::string>{"LD %I0.5"});
    ASSERT_TRUE(other->open(folder.path("full.mz4").c_str()));
    EXPECT_EQ(other->GetLA()->NumLines(), vqLineArray::kMaxLines);
}

TEST_F(ApplicationFile, EmptyProgramSectionReadsAsOneBlankLine)
{
    ASSERT_TRUE(app->save(0));
    std::string bytes = folder.stored("plant.mz4");
    // Drop the blank line's record (2 length bytes and its NUL) and mark the program checked.
    const size_t end = bytes.find("~!@#$%^&*()");
    ASSERT_NE(end, std::string::npos);
    bytes.erase(end - 2 - 3, 3);
    bytes[bytes.size() - 2] = '1';
    folder.store("empty.mz4", bytes);
    auto other = makeApp();
    load(*other, {"LD %I0.1", "ST %Q0.1"});
    ASSERT_TRUE(other->open(folder.path("empty.mz4").c_str()));
    EXPECT_EQ(texts(*other), std::vector<std::string>{""});
    EXPECT_TRUE(other->programValidForRun());
}

TEST_F(ApplicationFile, BackupAccordingToTheSettings)
{
    load(*app, {"LD %I0.1"});
    ASSERT_TRUE(app->save(0));
    const std::string first = folder.stored("plant.mz4");
    load(*app, {"LD %I0.2"});

    // No extension configured: a save with a backup leaves none behind.
    ASSERT_TRUE(app->save(1));
    EXPECT_FALSE(fs::exists(folder.path("plant.S$$")));
    const std::string second = folder.stored("plant.mz4");
    EXPECT_NE(second, first);

    // A configured extension keeps the former file, even without a backup asked for.
    setExtension("BAK");
    load(*app, {"LD %I0.3"});
    ASSERT_TRUE(app->save(0));
    EXPECT_EQ(folder.stored("plant.BAK"), second);
    ASSERT_TRUE(app->save(1));
    EXPECT_NE(folder.stored("plant.BAK"), second);

    // An extension that names another folder is not used: nothing is written outside.
    fs::create_directory(folder.path("elsewhere"));
    const std::string before = folder.stored("plant.mz4");
    for (const char* ext : {"/../elsewhere/x", "a/b", "..\\x"}) {
        SCOPED_TRACE(ext);
        setExtension(ext);
        load(*app, {"LD %I0.4"});
        ASSERT_TRUE(app->save(1));
        EXPECT_TRUE(fs::is_empty(folder.path("elsewhere")));
    }
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder.dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"elsewhere", "mz462.prt", "plant.BAK", "plant.mz4"}));
    EXPECT_NE(folder.stored("plant.mz4"), before);
}

TEST_F(ApplicationFile, FailedSaveLeavesTheOldFileWholeAndSaysSo)
{
    build(*app);
    ASSERT_TRUE(app->save(0));
    const std::string old = folder.stored("plant.mz4");
    load(*app, {"LD %I0.6", "ST %Q0.6"});
    ASSERT_TRUE(app->Modified());

    // The disk fills half way through the PLC record.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    vqStatus full = app->save(1);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(full);
    EXPECT_EQ(full.code(), 1251);
    EXPECT_EQ(folder.stored("plant.mz4"), old);
    EXPECT_TRUE(app->Modified()) << "the project on disk is still the old one";

    if (::geteuid() != 0) {
        // A folder the user may not write to.
        fs::permissions(folder.dir, fs::perms::owner_write, fs::perm_options::remove);
        vqStatus ro = app->save(1);
        fs::permissions(folder.dir, fs::perms::owner_write, fs::perm_options::add);
        EXPECT_FALSE(ro);
        EXPECT_EQ(folder.stored("plant.mz4"), old);
    }
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder.dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"plant.mz4"})) << "no temporary left behind";

    ASSERT_TRUE(app->save(1));
    auto other = makeApp();
    ASSERT_TRUE(other->open(project.c_str()));
    EXPECT_EQ(texts(*other), (std::vector<std::string>{"LD %I0.6", "ST %Q0.6"}));
}

TEST_F(ApplicationFile, ModifiedFollowsTheSymbolsAndTheProgram)
{
    EXPECT_FALSE(app->Modified());
    symbol(*app, "%M1", "LAMP", "");
    EXPECT_TRUE(app->Modified());
    app->Modified(0);
    EXPECT_FALSE(app->Modified());
    symbol(*app, "%M2", "BELL", "");
    EXPECT_TRUE(app->Modified());
    ASSERT_TRUE(app->save(0));
    EXPECT_FALSE(app->Modified());
    load(*app, {"LD %I0.1"});
    EXPECT_TRUE(app->Modified());
    app->Modified(1);
    ASSERT_TRUE(app->save(0));
    EXPECT_FALSE(app->Modified());
}

TEST_F(ApplicationFile, PasswordOfThePlcRecordIsNeverShown)
{
    load(*app, {"LD %I0.1"});
    std::memcpy(plcimage::localImage().data() + plcimage::ident::kPassword, "SECRET12", 8);
    ASSERT_TRUE(app->save(0));
    std::string bytes = folder.stored("plant.mz4");
    ASSERT_NE(bytes.find("SECRET12"), std::string::npos);
    // Damaged after the record, and before it: whatever is reported, the password is not in it.
    for (size_t cut : {bytes.size() - 1, bytes.find("SECRET12") + 4}) {
        folder.store("bad.mz4", bytes.substr(0, cut));
        auto other = makeApp();
        vqStatus s = other->open(folder.path("bad.mz4").c_str());
        ASSERT_FALSE(s);
        s.show(vqStatus::all);
        for (int k = 0; k < s.numErrors(); ++k) EXPECT_EQ(std::string(s.error(k)).find("SECRET"), std::string::npos);
    }
    for (const auto& box : boxes.asked()) EXPECT_EQ(box.text.find("SECRET"), std::string::npos);
}

TEST_F(ApplicationFile, CommentsOfAnotherProjectFileMergeIntoTheProgram)
{
    const std::vector<std::string> commented = {
        "(* FILL THE TANK *)",   "LD %I0.1 (* START *)", "ST %Q0.1", "LD %I0.2",
        "AND %I0.3 (* LEVEL *)", "ST %Q0.2 (* VALVE *)", "END",
    };
    const std::vector<std::string> bare = {"LD %I0.1", "ST %Q0.1", "LD %I0.2", "AND %I0.3", "ST %Q0.2", "END"};
    {
        auto other = makeApp();
        symbol(*other, "%M4", "TANK", "the tank");
        load(*other, commented);
        other->Name(vqString(folder.path("other.mz4").c_str()));
        ASSERT_TRUE(other->save(0));
    }
    // The same file with a comment line longer than the usual record room before the second rung.
    std::string longer = folder.stored("other.mz4");
    const std::string longComment = "(* " + std::string(300, 'X') + " *)";
    const size_t second = longer.find("LD    %I0.2");
    ASSERT_NE(second, std::string::npos);
    std::string record;
    record += char((longComment.size() + 1) & 0xFF);
    record += char((longComment.size() + 1) >> 8);
    record += longComment;
    record += '\0';
    longer.insert(second - 2, record);
    folder.store("longer.mz4", longer);

    for (const char* name : {"other.mz4", "longer.mz4"}) {
        SCOPED_TRACE(name);
        load(*app, bare);
        vqDataFile file;
        ASSERT_TRUE(file.openForRead(folder.path(name).c_str()));
        ASSERT_TRUE(app->readMZ4Header(file));
        vqStatus symbols = app->GetObjList()->readIn(file, 1, 0);
        EXPECT_TRUE(symbols || symbols.code() == 2107) << symbols.code();
        ASSERT_TRUE(app->GetLA()->mergeComments(file));
        file.close();
        std::vector<std::string> got = texts(*app);
        if (std::string(name) == "longer.mz4") {
            ASSERT_EQ(got.size(), commented.size() + 1);
            EXPECT_EQ(got[3].substr(0, 6), "(* XXX");
            got.erase(got.begin() + 3);
        }
        EXPECT_EQ(got, commented);
    }
    EXPECT_EQ(symbols(*app), (std::vector<std::string>{"%M4|TANK|the tank"}));

    // A program with fewer rungs: what is left comes after its last line, comments as comment
    // lines and anything else as blank lines.
    load(*app, {"LD %I0.1", "ST %Q0.1"});
    vqDataFile file;
    ASSERT_TRUE(file.openForRead(folder.path("other.mz4").c_str()));
    ASSERT_TRUE(app->readMZ4Header(file));
    app->GetObjList()->readIn(file, 1, 0);
    ASSERT_TRUE(app->GetLA()->mergeComments(file));
    EXPECT_EQ(texts(*app), (std::vector<std::string>{"(* FILL THE TANK *)", "LD %I0.1 (* START *)", "ST %Q0.1", "",
                                                     "(* LEVEL *)", "(* VALVE *)", ""}));
}
