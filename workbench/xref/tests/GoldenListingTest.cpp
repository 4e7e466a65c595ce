// The cross-reference listing of a corpus program in the four sort orders, by line and by rung,
// equal byte for byte to the files in tests/data that were checked by hand. MZ_WRITE_GOLDEN=1
// writes the files anew from the output (to be checked by hand again).
#include "model/ladder/tests/pumpStation.h"
#include "workbench/xref/tests/xrefFixture.h"
#include "tests/support/SourceFolder.h"

namespace {

class GoldenListing : public XrefFixture, public ::testing::WithParamInterface<std::tuple<bool, int>> {};

TEST_P(GoldenListing, EqualsTheCheckedFile)
{
    ASSERT_TRUE(loadPumpStation(*la, *objects, [this](const std::vector<std::string>& l) { load(l); }));
    const auto [byLine, mode] = GetParam();
    const CXrefOptions o = everything(byLine, mode);
    generate(o);
    const std::string got = listing(o);
    const std::string name =
        std::string("pump_station_") + (byLine ? "line" : "rung") + "_" + std::to_string(mode) + ".vwr";
    const std::filesystem::path golden = mztest::sourceFolder(__FILE__) / "data" / name;
    if (const char* w = std::getenv("MZ_WRITE_GOLDEN"); w && *w == '1') std::ofstream(golden, std::ios::binary) << got;
    std::ifstream in(golden, std::ios::binary);
    std::stringstream want;
    want << in.rdbuf();
    EXPECT_EQ(got, want.str()) << name;
}

INSTANTIATE_TEST_SUITE_P(SortOrders, GoldenListing,
                         ::testing::Combine(::testing::Bool(), ::testing::Values(0, 1, 2, 3)));

}  // namespace
