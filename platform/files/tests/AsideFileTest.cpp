/*
 * Exercises AsideFile and installPair on real files, in a fresh temporary folder for each test.
 * Failed renames are simulated through the rename hook, while other calls reach the file system.
 * The checks look at the reported step, the content of the target and the names in the folder,
 * where a leftover temporary or backup would show. The fixture clears the hook after each test,
 * because the whole process shares it.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/AsideFile.h"

namespace fs = std::filesystem;

namespace {

class AsideFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "aside-XXXXXX").string();
        // mkdtemp replaces the six X in place, so pattern then holds the real folder name.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override
    {
        // Runs even when an ASSERT has left the test early, so no hook reaches the next test.
        files::setRenameForTests(nullptr);
        fs::remove_all(dir_);
    }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    static void put(const std::string& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
    static std::string get(const std::string& p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::set<std::string> names() const
    {
        std::set<std::string> out;
        // directory_iterator also lists names that begin with a dot, as the temporaries' names do.
        for (auto& e : fs::directory_iterator(dir_)) out.insert(e.path().filename().string());
        return out;
    }
    // Makes the rename onto target fail with EIO; others go through.
    static void failRenameOnto(const std::string& target)
    {
        // The target is captured by value because the hook outlives this call. The match is on the
        // exact string, so the caller must pass the resolved path that AsideFile::open arrives at.
        files::setRenameForTests([target](const char* from, const char* to) {
            if (to == target) {
                errno = EIO;
                return -1;
            }
            return ::rename(from, to);
        });
    }
    static files::Result replace(const std::string& target, const std::string& text)
    {
        files::AsideFile f;
        files::Result r = f.open(target);
        if (r) r = f.write(text.data(), text.size());
        if (r) r = f.commit();
        return r;
    }

    fs::path dir_;
};

TEST_F(AsideFileTest, NewFileGetsTheUmaskedModeAndNoTemporaryStays)
{
    // 0666 & ~027 is 0640, whereas the common mask 022 would give 0644.
    mode_t mask = ::umask(027);
    files::Result r = replace(path("new.dat"), "abc");
    ::umask(mask);
    ASSERT_TRUE(r) << r.text();
    EXPECT_EQ(get(path("new.dat")), "abc");
    struct stat st {};
    ASSERT_EQ(::stat(path("new.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(names(), std::set<std::string>{"new.dat"});
}

TEST_F(AsideFileTest, ReplacingKeepsPermissionsAndLinks)
{
    fs::create_directory(dir_ / "real");
    std::string real = path("real/x.ini");
    put(real, "old");
    ::chmod(real.c_str(), 0604);
    fs::create_symlink(real, path("x.ini"));
    files::AsideFile f;
    ASSERT_TRUE(f.open(path("x.ini")));
    EXPECT_EQ(fs::path(f.tempPath()).parent_path(), fs::path(real).parent_path());  // beside the real file
    std::FILE* s = f.stream();
    ASSERT_NE(s, nullptr);
    // The text may still sit in the stream's buffer after this; commit flushes it before the sync.
    std::fputs("new text", s);
    ASSERT_TRUE(f.commit());
    EXPECT_TRUE(fs::is_symlink(path("x.ini")));
    EXPECT_EQ(get(real), "new text");
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    // A new file under umask 022 would get 0644, so 0604 shows that the mode was copied.
    EXPECT_EQ(st.st_mode & 0777, 0604u);
    EXPECT_EQ(fs::directory_iterator(dir_ / "real")->path().filename(), "x.ini");
    // A default-built iterator is the end, so a distance of 1 means x.ini is the only entry.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "real"), fs::directory_iterator()), 1);
}

TEST_F(AsideFileTest, FailuresAreReportedAndLeaveTheTargetAlone)
{
    put(path("t.dat"), "old");
    // Not a regular file.
    fs::create_directory(dir_ / "sub");
    files::AsideFile d;
    EXPECT_EQ(d.open(path("sub")).step, files::Step::Open);
    // A folder that does not exist.
    EXPECT_EQ(replace(path("none/t.dat"), "x").step, files::Step::Open);
    // The rename.
    failRenameOnto(fs::canonical(path("t.dat")).string());
    files::Result r = replace(path("t.dat"), "new");
    EXPECT_EQ(r.step, files::Step::Rename);
    EXPECT_EQ(r.error, EIO);
    EXPECT_NE(r.text().find("rename"), std::string::npos);
    EXPECT_EQ(get(path("t.dat")), "old");
    EXPECT_EQ(names(), (std::set<std::string>{"sub", "t.dat"}));
    // Writing after the end, or finishing twice.
    files::AsideFile f;
    ASSERT_TRUE(f.open(path("u.dat")));
    // Without keepOpen, finish closes the descriptor, so both calls below are refused because fd_
    // is -1.
    ASSERT_TRUE(f.finish());
    EXPECT_EQ(f.write("x", 1).step, files::Step::Write);
    EXPECT_FALSE(f.finish());
}

TEST_F(AsideFileTest, AnAbandonedReplacementLeavesNothing)
{
    put(path("t.dat"), "old");
    {
        // The block ends without a commit, which leaves the clean-up to the destructor.
        files::AsideFile f;
        ASSERT_TRUE(f.open(path("t.dat")));
        ASSERT_TRUE(f.write("partial", 7));
        EXPECT_TRUE(fs::exists(f.tempPath()));
    }
    EXPECT_EQ(get(path("t.dat")), "old");
    EXPECT_EQ(names(), std::set<std::string>{"t.dat"});
}

TEST_F(AsideFileTest, AKeptDescriptorReadsTheInstalledFile)
{
    files::AsideFile f;
    // May come before open, whose call to abandon does not reset the flag.
    f.keepOpen();
    ASSERT_TRUE(f.open(path("k.dat")));
    ASSERT_TRUE(f.write("kept", 4));
    EXPECT_EQ(f.release(), -1);  // not before it is installed
    ASSERT_TRUE(f.commit());
    // release sets fd_ to -1, so the descriptor is now the test's to close.
    int fd = f.release();
    ASSERT_GE(fd, 0);
    char buf[4] = {};
    // The write left the file position at 4, so the read names offset 0 itself.
    EXPECT_EQ(::pread(fd, buf, 4, 0), 4);
    EXPECT_EQ(std::string(buf, 4), "kept");
    ::close(fd);
}

// A table and its companion: after any failed rename the old pair stands, whole.
TEST_F(AsideFileTest, APairIsReplacedTogetherOrNotAtAll)
{
    std::string table = path("T.DBF"), memo = path("T.DBT");
    struct Case {
        const char* failing;  // "table", "memo" (the new one renamed in), "backup" or ""
        bool oldMemo;
    };
    // "memo" and "backup" come only with an old memo: without one there is no backup rename, and
    // the new memo goes in as rename 1, which the check for rename 2 would not match.
    const Case cases[] = {
        {"", true}, {"", false}, {"table", true}, {"table", false}, {"memo", true}, {"backup", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.failing) + (c.oldMemo ? " with an old memo" : " without"));
        // The cases share one folder, so a memo left by the previous pass must go.
        fs::remove(memo);
        put(table, "old table");
        if (c.oldMemo) put(memo, "old memo");
        std::set<std::string> before = names();
        int renames = 0;
        files::setRenameForTests([&](const char* from, const char* to) {
            ++renames;
            std::string f = c.failing;
            // With an old memo, rename 1 moves it to the backup, 2 brings the new memo in and 3
            // the new table. Putting the old memo back also targets memo; after a failed rename 2
            // it is rename 3, and the count lets it through.
            bool fail = (f == "table" && to == table) || (f == "memo" && to == memo && renames == 2) ||
                        (f == "backup" && from == memo);
            if (fail) {
                errno = ENOSPC;
                return -1;
            }
            return ::rename(from, to);
        });
        files::AsideFile m, t;
        ASSERT_TRUE(m.open(memo));
        ASSERT_TRUE(t.open(table));
        ASSERT_TRUE(m.write("new memo", 8));
        ASSERT_TRUE(t.write("new table", 9));
        ASSERT_TRUE(m.finish());
        ASSERT_TRUE(t.finish());
        files::Result r = files::installPair(m, t);
        // The hook refers to locals of this pass, so it is removed before they go out of scope.
        files::setRenameForTests(nullptr);
        if (!*c.failing) {
            ASSERT_TRUE(r) << r.text();
            EXPECT_EQ(get(table), "new table");
            EXPECT_EQ(get(memo), "new memo");
            EXPECT_EQ(names(), (std::set<std::string>{"T.DBF", "T.DBT"}));
            continue;
        }
        EXPECT_EQ(r.step, files::Step::Rename);
        // installPair saves errno before it undoes anything, so ENOSPC survives the later renames
        // and unlinks.
        EXPECT_EQ(r.error, ENOSPC);
        EXPECT_EQ(get(table), "old table");
        // In the "table" case without an old memo, the new memo was already in place and had to be
        // removed again.
        EXPECT_EQ(fs::exists(memo), c.oldMemo);
        if (c.oldMemo) {
            EXPECT_EQ(get(memo), "old memo");
        }
        EXPECT_EQ(names(), before);  // no temporary and no backup left
    }
}

}  // namespace
