/*
 * Writes application images to a temporary folder and reads them back, checking the stored form
 * and what a failure leaves behind. A 0x0A is stored as the pair 0x0D 0x0A and the pair is read as
 * one byte, so the size of a file differs from that of the image. The fixture supplies an image
 * full of awkward sequences, which serves both as data to write and as the reference for an
 * untouched buffer. A refused read must leave the caller's image alone, and a refused write the
 * file that was there before.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/AsideFile.h"
#include "plc/vqPlcImage.h"

#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

using plcimage::Image;

struct ImageFileTest : ::testing::Test, mztest::TempFolder {
    ImageFileTest() : TempFolder("imagefile") {}
    void SetUp() override
    {
        // Every byte value, and the sequences that the stored form must tell apart.
        for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 7 + 3);
        // Holds a plain pair, a 0x0D in front of a pair, a 0x0D before an ordinary byte, repeated
        // 0x0A and repeated 0x1A. Reading must not merge or drop any of them.
        const uint8_t runs[] = {0x0D, 0x0A, 0x0D, 0x0D, 0x0A, 0x1A, 0x0D, 0x41, 0x0A, 0x0A, 0x1A, 0x1A};
        std::copy(std::begin(runs), std::end(runs), image.begin() + 100);
        image[image.size() - 1] = 0x0D;  // a lone 0x0D as the last byte
    }

    Image image{};
};

TEST_F(ImageFileTest, RoundTrip)
{
    ASSERT_EQ(plcimage::writeImageFile(path("a.app"), image.data(), image.size()), 0);
    const long lineFeeds = std::count(image.begin(), image.end(), uint8_t(0x0A));
    // The size check below proves something only if there are line feeds to expand; the runs alone
    // contribute four.
    ASSERT_GT(lineFeeds, 3);
    EXPECT_EQ(long(stored("a.app").size()), long(plcimage::kImageSize) + lineFeeds);

    Image back{};
    ASSERT_EQ(plcimage::readImageFile(path("a.app"), back), 0);
    EXPECT_TRUE(back == image);
}

TEST_F(ImageFileTest, WhatFollowsTheImageIsNotRead)
{
    struct Case {
        const char* what;
        std::string tail;  // after 8191 plain bytes
        uint8_t last;
    };
    // With 8191 bytes already read, one more completes the image. In "\r\r\n" the first 0x0D
    // stands alone and is that byte, so the pair after it is left unread. A 0x1A is data, not an
    // end of file.
    const Case cases[] = {
        {"plain bytes", "xyz", 'x'},
        {"pair as the last byte", "\r\njunk", 0x0A},
        {"0x0D before a pair", "\r\r\n", 0x0D},
        {"0x1A", "\x1A\x1A", 0x1A},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store("long.app", std::string(8191, 'a') + c.tail);
        Image back{};
        ASSERT_EQ(plcimage::readImageFile(path("long.app"), back), 0);
        EXPECT_EQ(back[8190], 'a');
        EXPECT_EQ(back[8191], c.last);
    }
}

TEST_F(ImageFileTest, RefusedFilesLeaveTheImage)
{
    struct Case {
        const char* what;
        std::string bytes;
        int result;
    };
    const Case cases[] = {
        {"empty", "", plcimage::kFileShort},
        {"one byte short", std::string(8191, 'a'), plcimage::kFileShort},
        // 8192 bytes stored, but a pair reads as one byte.
        {"short after the pairs", std::string(8190, 'a') + "\r\n", plcimage::kFileShort},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store("short.app", c.bytes);
        // Starting from the full sample makes a partial read visible, because the 'a' bytes of the
        // short file would overwrite it.
        Image kept = image;
        EXPECT_EQ(plcimage::readImageFile(path("short.app"), kept), c.result);
        EXPECT_TRUE(kept == image);
    }

    Image kept = image;
    EXPECT_EQ(plcimage::readImageFile(path("none.app"), kept), plcimage::kFileNotFound);
    EXPECT_TRUE(kept == image);
    // A folder opens but yields nothing.
    EXPECT_EQ(plcimage::readImageFile(dir.string(), kept), plcimage::kFileShort);
    EXPECT_TRUE(kept == image);
}

TEST_F(ImageFileTest, FolderThatCannotBeWrittenIn)
{
    store("old.app", "old");
    // Here a regular file stands where the path needs a folder; the next call names folders that
    // do not exist, and the write does not create them.
    EXPECT_EQ(plcimage::writeImageFile(path("old.app") + "/x.app", image.data(), image.size()),
              plcimage::kFileCannotCreate);
    EXPECT_EQ(plcimage::writeImageFile(path("no/such/x.app"), image.data(), image.size()), plcimage::kFileCannotCreate);
    EXPECT_EQ(stored("old.app"), "old");
}

TEST_F(ImageFileTest, FolderWithoutWritePermission)
{
    store("old.app", "old");
    if (::geteuid() == 0) GTEST_SKIP() << "root writes anything";
    ::chmod(dir.c_str(), 0555);
    // Only the folder is read-only; the mode of old.app is unchanged. The refusal therefore comes
    // from having to create a new file beside it.
    EXPECT_EQ(plcimage::writeImageFile(path("old.app"), image.data(), image.size()), plcimage::kFileCannotCreate);
    EXPECT_EQ(stored("old.app"), "old");
}

TEST_F(ImageFileTest, FailedReplacementKeepsTheOldFile)
{
    store("old.app", "old");
    // The data is written normally and only the final rename fails, which is the last moment at
    // which the old file could be lost.
    files::setRenameForTests([](const char*, const char*) {
        errno = EIO;
        return -1;
    });
    EXPECT_EQ(plcimage::writeImageFile(path("old.app"), image.data(), image.size()), plcimage::kFileShortWrite);
    // The replacement outlives this test unless it is taken out. The check above is an EXPECT so
    // that a failure still reaches this line.
    files::setRenameForTests(nullptr);
    EXPECT_EQ(stored("old.app"), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);  // no temporary left
}

// The first five bytes must be exactly 1, 1, 0x00, 0x10, 1. One byte is altered per case; the
// change at offset 5 is accepted because the lead ends before it.
TEST(ImageFileLead, LeadingBytes)
{
    struct Case {
        size_t offset;
        uint8_t value;
        bool accepted;
    };
    const Case cases[] = {{5, 0xFF, true},  {0, 0, false}, {1, 0, false}, {2, 0x10, false},
                          {3, 0x00, false}, {4, 2, false}, {0, 2, false}};
    for (const Case& c : cases) {
        Image image{};
        const uint8_t lead[] = {1, 1, 0x00, 0x10, 1};
        std::copy(std::begin(lead), std::end(lead), image.begin());
        image[c.offset] = c.value;
        EXPECT_EQ(plcimage::hasImageLead(image), c.accepted) << c.offset;
    }
}

}  // namespace
