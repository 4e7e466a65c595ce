/*
 * Checks that text is stored with CR LF line ends and read back unchanged, and that a write which
 * does not finish leaves the old file in place. A writer goes through open, write and commit; the
 * stored bytes are then compared directly and once more through the reader. The other tests put
 * raw bytes in the folder to try the reader alone, or make opening, reading or committing fail.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "common/vqTextModeFile.h"

#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

struct TextModeTest : ::testing::Test, mztest::TempFolder {
    TextModeTest() : TempFolder("textmode") {}
    std::string readBack(const std::string& name, size_t size) const
    {
        vqTextModeReader reader;
        EXPECT_EQ(reader.open(path(name)), 0);
        std::string data(size, '\0');
        // The string shrinks to the count read, so a short file gives a short result. The error is
        // asked for afterwards because a failed read also returns 0.
        data.resize(reader.read(data.data(), size));
        EXPECT_EQ(reader.error(), 0);
        return data;
    }
};

TEST_F(TextModeTest, StoredFormAndReadBack)
{
    using namespace std::string_literals;
    struct Case {
        const char* what;
        std::string data, file;
    };
    // Only a line feed gains a carriage return, so "\r\n" is stored as "\r\r\n". Reading keeps the
    // first "\r" and folds the pair after it, which gives "\r\n" again.
    const Case cases[] = {
        {"plain", "abc"s, "abc"s},
        {"line feed", "a\nb\n"s, "a\r\nb\r\n"s},
        {"lone carriage return", "a\rb"s, "a\rb"s},
        {"carriage return at the end", "ab\r"s, "ab\r"s},
        {"carriage return before line feed", "\r\n"s, "\r\r\n"s},
        {"two carriage returns before line feed", "\r\r\n"s, "\r\r\r\n"s},
        {"0x1A is data",
         "a\x1A"s
         "b\x1A"s,
         "a\x1A"s
         "b\x1A"s},
        {"zero bytes", "\0\n\0"s, "\0\r\n\0"s},
        {"empty", ""s, ""s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vqTextModeWriter writer;
        ASSERT_TRUE(writer.open(path("f")));
        ASSERT_TRUE(writer.write(c.data.data(), c.data.size()));
        ASSERT_TRUE(writer.commit());
        EXPECT_EQ(stored("f"), c.file);
        // Asking for four bytes more than expected brings a surplus byte to light, and makes the
        // empty case do a real read.
        EXPECT_EQ(readBack("f", c.data.size() + 4), c.data);
    }
}

TEST_F(TextModeTest, ReadsFilesOfOtherWriters)
{
    using namespace std::string_literals;
    // Files need not come from this writer: every pair is taken back, every lone byte kept.
    store("f", "\r\r\n\n\r\x1A\r"s);
    EXPECT_EQ(readBack("f", 16), "\r\n\n\r\x1A\r"s);
}

TEST_F(TextModeTest, ReadsInPiecesAcrossPairs)
{
    store("f", "a\r\nb\rc");
    vqTextModeReader reader;
    ASSERT_EQ(reader.open(path("f")), 0);
    char buf[4] = {};
    ASSERT_EQ(reader.read(buf, 2), 2u);
    EXPECT_EQ(std::string(buf, 2), "a\n");
    // The carriage return fills the buffer, and only the byte after it tells that it stands alone.
    // That byte, c, must still come out of the next read.
    ASSERT_EQ(reader.read(buf, 2), 2u);
    EXPECT_EQ(std::string(buf, 2), "b\r");
    ASSERT_EQ(reader.read(buf, 4), 1u);
    EXPECT_EQ(buf[0], 'c');
    EXPECT_EQ(reader.read(buf, 4), 0u);
}

TEST_F(TextModeTest, MissingFileAndReadError)
{
    vqTextModeReader reader;
    EXPECT_EQ(reader.open(path("none")), ENOENT);
    char buf[4];
    EXPECT_EQ(reader.read(buf, 4), 0u);

    // A folder opens but does not read: that is an error, not an empty file.
    ASSERT_EQ(reader.open(dir.string()), 0);
    EXPECT_EQ(reader.read(buf, 4), 0u);
    EXPECT_NE(reader.error(), 0);
}

TEST_F(TextModeTest, FailedOrAbandonedWriteKeepsOldFile)
{
    store("f", "old");
    {
        vqTextModeWriter writer;
        ASSERT_TRUE(writer.open(path("f")));
        ASSERT_TRUE(writer.write("new\n", 4));
        writer.abandon();
        EXPECT_FALSE(writer.commit());
    }
    {
        vqTextModeWriter writer;  // dropped without commit
        ASSERT_TRUE(writer.open(path("f")));
        ASSERT_TRUE(writer.write("new\n", 4));
    }
    EXPECT_EQ(stored("f"), "old");
    // One entry left means that neither writer leaves a work file beside f.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

    // A folder that is a file cannot be written in.
    vqTextModeWriter writer;
    EXPECT_EQ(writer.open(path("f") + "/g").step, files::Step::Open);
}

TEST_F(TextModeTest, FolderWithoutWritePermission)
{
    store("f", "old");
    if (::geteuid() == 0) GTEST_SKIP() << "root writes anything";
    vqTextModeWriter writer;
    ::chmod(dir.c_str(), 0555);
    // The mode of f itself is unchanged; the refusal comes from the folder, in which no new file
    // can be made.
    EXPECT_EQ(writer.open(path("f")).step, files::Step::Open);
    EXPECT_EQ(stored("f"), "old");
}

}  // namespace
