// A corpus program's full and compact ladder printouts and its ladder exchange text, each equal
// byte for byte to the file in tests/data that was checked by hand. MZ_WRITE_GOLDEN=1 writes the
// files anew from the output (to be checked by hand again).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/vqMessageBoxRecorder.h"
#include "common/vqPrintManager.h"
#include "model/ladder/vqRungBuilder.h"
#include "model/ladder/tests/pumpStation.h"
#include "model/program/tests/line_array_fixture.h"
#include "tests/support/SourceFolder.h"

namespace fs = std::filesystem;

namespace {

class Golden : public LineArrayFixture {
protected:
    void SetUp() override
    {
        LineArrayFixture::SetUp();
        char tmpl[] = "/tmp/mz-laddergolden-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        ASSERT_TRUE(loadPumpStation(*la, *objects, [this](const std::vector<std::string>& l) { load(l); }));
    }
    void TearDown() override
    {
        LineArrayFixture::TearDown();
        fs::remove_all(dir);
    }
    std::string read(const fs::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string printed(unsigned char showSymbols)
    {
        vqPrintManager printer;
        printer.PrinterOrFile(1);
        const std::string out = (dir / "out.txt").string();
        printer.FileName(out.c_str());
        EXPECT_EQ(printer.open(), 1);
        // The instruction texts with symbols.
        status = la->printLadder(printer, 0, 9999, 1, showSymbols);
        printer.close();
        return read(out);
    }
    std::string exported()
    {
        {
            std::ofstream out(dir / "out.ld", std::ios::binary);
            status = la->getRB()->exportMZ4mLadder(out);
        }
        return read(dir / "out.ld");
    }
    void compare(const std::string& got, const char* name)
    {
        const fs::path golden = mztest::sourceFolder(__FILE__) / "data" / name;
        if (const char* w = std::getenv("MZ_WRITE_GOLDEN"); w && *w == '1')
            std::ofstream(golden, std::ios::binary) << got;
        EXPECT_EQ(got, read(golden)) << name;
    }

    fs::path dir;
    vqStatus status;
    vqMessageBoxRecorder boxes;
};

TEST_F(Golden, FullLadderPrintout)
{
    compare(printed(1), "pump_station_full.txt");
    EXPECT_TRUE(status);
}

TEST_F(Golden, CompactLadderPrintout)
{
    compare(printed(0), "pump_station_compact.txt");
    EXPECT_TRUE(status);
}

TEST_F(Golden, LadderExport)
{
    compare(exported(), "pump_station.ld");
    // The rung shown as a list is left out, and said so.
    EXPECT_FALSE(status);
}

}  // namespace
