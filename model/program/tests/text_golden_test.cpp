// The program listing in one and two columns, the exchange export and the symbol table in
// address and in symbol order, each equal byte for byte to its file in tests/data, which was
// checked by hand. MZ_WRITE_GOLDEN=1 writes the files anew (they must then be checked again).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/vqMessageBoxRecorder.h"
#include "common/vqPrintManager.h"
#include "model/program/tests/line_array_fixture.h"
#include "tests/support/SourceFolder.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// The fixture loads one small program and symbol table that every test here prints or exports, so
// a change to this data changes the golden files too. TempFolder gives each output file a place
// outside tests/data.
class TextGolden : public LineArrayFixture, public mztest::TempFolder {
protected:
    TextGolden() : TempFolder("textgolden") {}
    void SetUp() override
    {
        LineArrayFixture::SetUp();
        load({"(* PUMP STATION *)", "%L1:", "LD %I0.0", "OR %Q0.0 (* HOLD *)", "ANDN %I0.1", "ST %Q0.0", "",
              "(* ALARMS *)", "LD %I0.2", "AND [ %MW10 > 100 ]", "ST %Q0.1", "[ %MW11 := %MW10 + 1 ]", "JMP %L1"});
        for (const auto& [address, symbol, comment] : {std::tuple{"%I0.0", "START", "Push button at the door"},
                                                       {"%I0.1", "STOP", ""},
                                                       {"%Q0.0", "PUMP", "Main pump\r\nrelay K1"},
                                                       {"%MW10", "LEVEL", "Tank level in cm, 100% = full"}}) {
            // The PUMP comment spans two lines and the LEVEL comment contains a percent sign, so
            // both cases reach the printed output.
            vqString a(address), s(symbol), c(comment);
            ASSERT_TRUE(objects->updateEntry(a, s, c)) << address;
        }
    }
    static std::string read(const fs::path& p)
    {
        // Binary mode keeps CR LF pairs as they are. A file that cannot be opened reads as an
        // empty string, so a missing golden file fails the comparison.
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    template <class F> std::string printed(F&& body)
    {
        // Sends the printer's output to a file in the temporary folder and returns its bytes. The
        // printer is closed before the file is read, since output could still be buffered until
        // then.
        vqPrintManager printer;
        printer.PrinterOrFile(1);
        const std::string out = path("out.txt");
        printer.FileName(out.c_str());
        EXPECT_EQ(printer.open(), 1);
        EXPECT_TRUE(body(printer));
        printer.close();
        return read(out);
    }
    void compare(const std::string& got, const char* name)
    {
        const fs::path golden = mztest::sourceFolder(__FILE__) / "data" / name;
        // When the variable starts with 1, the golden file is written first and then read back, so
        // that run checks nothing. The temporary stream closes at the end of its statement, before
        // the read.
        if (const char* w = std::getenv("MZ_WRITE_GOLDEN"); w && *w == '1')
            std::ofstream(golden, std::ios::binary) << got;
        EXPECT_EQ(got, read(golden)) << name;
    }

    vqMessageBoxRecorder boxes_;
};

TEST_F(TextGolden, ListingInOneColumn)
{
    compare(printed([&](vqPrintManager& p) { return la->printList(p, 1, la->NumLines(), 1, 0, 1, 0, 0); }),
            "listing_one_column.txt");
}

TEST_F(TextGolden, ListingInTwoColumns)
{
    compare(printed([&](vqPrintManager& p) { return la->printList(p, 1, la->NumLines(), 0, 0, 1, 1, 0); }),
            "listing_two_columns.txt");
}

TEST_F(TextGolden, ExchangeExport)
{
    {
        // The inner block destroys the stream, which flushes it, before the file is read back.
        std::ofstream out(path("x.txt"), std::ios::binary);
        ASSERT_TRUE(la->exportMZ4mList(out));
    }
    compare(read(path("x.txt")), "exchange_export.txt");
}

TEST_F(TextGolden, SymbolTableInBothOrders)
{
    vqSymPrintData byAddress, bySymbol;
    // byAddress keeps the default order; 1 selects symbol order.
    bySymbol.order = 1;
    compare(printed([&](vqPrintManager& p) { return objects->print(p, byAddress); }), "symbols_by_address.txt");
    compare(printed([&](vqPrintManager& p) { return objects->print(p, bySymbol); }), "symbols_by_symbol.txt");
}

}  // namespace
