// Version data read from module files, never loaded.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/ModuleVersion.h"
#include "tests/support/TempFolder.h"

using namespace ui;

namespace {

const std::string kModule = std::string(MZ_BUILD_DIR) + "/lib/libui_version_module.so";

std::string query(const std::vector<uint8_t>& block, const char* subBlock)
{
    const void* value = nullptr;
    uint32_t length = 0;
    if (!VerQueryValue(block.data(), subBlock, &value, &length)) return "<none>";
    const char* text = static_cast<const char*>(value);
    EXPECT_EQ(length, std::strlen(text) + 1) << subBlock;
    return text;
}

TEST(ModuleVersion, ReadFromTheModulesSection)
{
    const uint32_t size = GetFileVersionInfoSize(kModule.c_str());
    ASSERT_GT(size, 0u);
    std::vector<uint8_t> block(size);
    // One byte short of the reported size has to be refused; the same buffer then serves for the
    // call that succeeds.
    EXPECT_FALSE(GetFileVersionInfo(kModule.c_str(), size - 1, block.data())) << "a block too small";
    ASSERT_TRUE(GetFileVersionInfo(kModule.c_str(), size, block.data()));

    const void* value = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(VerQueryValue(block.data(), "\\", &value, &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    VS_FIXEDFILEINFO fixed;
    // Copied out, since the value is a pointer to raw bytes that need not be aligned for the
    // structure.
    std::memcpy(&fixed, value, sizeof fixed);
    EXPECT_EQ(fixed.dwSignature, 0xFEEF04BDu);
    // Each half holds two 16-bit numbers, the first in the high word: 2 and 5 here, 17 and 301
    // below, the same four as in the FileVersion text.
    EXPECT_EQ(fixed.dwFileVersionMS, 0x00020005u);
    EXPECT_EQ(fixed.dwFileVersionLS, uint32_t(17 << 16 | 301));
    EXPECT_EQ(fixed.dwFileFlags, VS_FF_DEBUG | VS_FF_PRERELEASE);

    // Case does not matter in the language key or the name. A name missing from one language is
    // not taken from another: 040C04E4 has its own Comments but no FileVersion. Part of a name or
    // of a key does not match either.
    struct Case {
        const char* subBlock;
        const char* expected;
    } cases[] = {
        {"\\StringFileInfo\\040904E4\\FileDescription", "Test module"},
        {"\\StringFileInfo\\040904e4\\fileversion", "2, 5, 17, 301"},
        {"\\StringFileInfo\\040904E4\\Comments", "English comments"},
        {"\\StringFileInfo\\040C04E4\\Comments", "Commentaires"},
        {"\\StringFileInfo\\040C04E4\\FileVersion", "<none>"},
        {"\\StringFileInfo\\040904B0\\Comments", "<none>"},
        {"\\StringFileInfo\\040904E4\\Comment", "<none>"},
        {"\\StringFileInfo\\040904E4\\", "<none>"},
        {"\\StringFileInfo\\0409\\Comments", "<none>"},
        {"\\VarFileInfo\\Translation", "<none>"},
    };
    for (const Case& c : cases) EXPECT_EQ(query(block, c.subBlock), c.expected) << c.subBlock;
}

TEST(ModuleVersion, FilesWithoutVersionData)
{
    mztest::TempFolder temp("modversion");
    // Well-formed version text, but as a bare file and not in a module's section, so it counts for
    // nothing.
    temp.store("text.so", "MZVERSION 1\nFIXED 1.0.0.0 0\n");
    temp.store("empty.so", "");
    const std::string program = std::string(MZ_BIN_DIR) + "/ui_tests";
    for (const std::string& path :
         {temp.path("text.so"), temp.path("empty.so"), temp.path("missing.so"), program, temp.dir.string()})
        EXPECT_EQ(GetFileVersionInfoSize(path.c_str()), 0u) << path;
    EXPECT_EQ(GetFileVersionInfoSize(nullptr), 0u);
    std::vector<uint8_t> block(64);
    EXPECT_FALSE(GetFileVersionInfo(program.c_str(), 64, block.data()));
}

TEST(ModuleVersion, VersionTexts)
{
    EXPECT_EQ(versionBlockSize("MZVERSION 2\n"), 0u);
    // The explicit length of 14 keeps the NUL and the x after it; without it the string would end
    // after the first line.
    EXPECT_EQ(versionBlockSize(std::string("MZVERSION 1\n\0x", 14)), 0u);
    // A fixed line that does not read leaves the block without a fixed part.
    for (const char* text :
         {"MZVERSION 1\nFIXED 1.2.3 0\n", "MZVERSION 1\nFIXED 70000.0.0.0 0\n", "MZVERSION 1\nFIXED 1.2.3.4 0 x\n"}) {
        const std::string t = text;
        // Three numbers instead of four, a number beyond 16 bits (70000 > 65535) and a stray word
        // at the end. Each still yields a block that can be built; just the root lookup fails.
        std::vector<uint8_t> block(versionBlockSize(t));
        ASSERT_FALSE(block.empty()) << text;
        ASSERT_TRUE(buildVersionBlock(t, uint32_t(block.size()), block.data()));
        const void* value = nullptr;
        uint32_t length = 0;
        EXPECT_FALSE(VerQueryValue(block.data(), "\\", &value, &length)) << text;
    }
    // VerQueryValue is given no block size, so it has to recognise a foreign block from its bytes.
    uint8_t notABlock[64] = {};
    const void* value = nullptr;
    uint32_t length = 0;
    EXPECT_FALSE(VerQueryValue(notABlock, "\\", &value, &length));
}

}  // namespace
