// The symbol table printed into a file: the boxed list, its order, the comment lines, and the
// empty table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/vqCodePage.h"
#include "common/vqFindFile.h"
#include "common/vqMessageBoxRecorder.h"
#include "common/vqPrintManager.h"
#include "common/vqTableList.h"
#include "model/program/vqPLCObjectList.h"

namespace fs = std::filesystem;

namespace {

// Each test gets its own temporary folder and a list that starts with no entries. SetUp readies
// the folder, the word file and the environment before it builds the list, and TearDown undoes
// this in reverse, releasing the list first.
class SymbolPrint : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the X's in place, so the template must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/mz-symprint-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        // The unnamed stream closes at the end of this statement, so the word file is complete on
        // disk before the list is built.
        std::ofstream(dir_ / "RESWORD.TBL") << "2\nAND\nLD\n";
        ::setenv("MZ462WIN", dir_.c_str(), 1);
        vqFindFile::resetInstallFolder();
        list_ = std::make_unique<vqPLCObjectList>(0, nullptr, &tables_, nullptr, nullptr);
    }
    void TearDown() override
    {
        list_.reset();
        ::unsetenv("MZ462WIN");
        vqFindFile::resetInstallFolder();
        fs::remove_all(dir_);
    }
    // A failed ASSERT leaves only this helper; the calling test carries on with its next entry.
    void entry(const char* address, const char* symbol, const char* comment)
    {
        vqString a(address), s(symbol), c(comment);
        ASSERT_TRUE(list_->updateEntry(a, s, c)) << address;
    }
    // The printed lines of the list (page titles and blank lines left out).
    std::vector<std::string> print(int order)
    {
        vqPrintManager printer;
        printer.PrinterOrFile(1);
        const std::string out = (dir_ / "out.txt").string();
        printer.FileName(out.c_str());
        EXPECT_EQ(printer.open(), 1);
        vqSymPrintData selection;
        selection.order = order;
        // The lines are the return value, so the outcome goes into status_ for the caller to check
        // after the call.
        status_ = list_->print(printer, selection);
        // Closed before the file is read back, so that the reader sees the finished output.
        printer.close();
        std::ifstream in(out, std::ios::binary);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            while (!line.empty() && (line.back() == '\r' || line.back() == '\f')) line.pop_back();
            // The listing's lines start with its box or its title.
            const size_t at = line.find_first_of("|+");
            // Cutting at the first bar or plus removes any left margin, so columns count from the
            // box edge. Lines with neither character are dropped.
            if (at != std::string::npos) lines.push_back(line.substr(at));
        }
        return lines;
    }
    // Bars stand at columns 0, 9 and 69. The address starts at 2 and the symbol at 11, which
    // leaves 58 columns for the symbol; longer text would overwrite the closing bar.
    static std::string row(const std::string& address, const std::string& symbol)
    {
        std::string line(70, ' ');
        line[0] = line[9] = line[69] = '|';
        line.replace(2, address.size(), address);
        line.replace(11, symbol.size(), symbol);
        return line;
    }
    // Unlike row(), there is no bar at column 9. The symbol filter in the test below tells the two
    // kinds apart by that.
    static std::string commentRow(const std::string& text)
    {
        std::string line(70, ' ');
        line[0] = line[69] = '|';
        line.replace(11, text.size(), text);
        return line;
    }

    fs::path dir_;
    CODE4St context_;
    vqTableList tables_{context_, 6};
    vqMessageBoxRecorder boxes_;
    std::unique_ptr<vqPLCObjectList> list_;
    vqStatus status_;
};

TEST_F(SymbolPrint, BoxedListInEitherOrder)
{
    const std::string longComment(120, 'c');
    // Entered out of order on purpose: neither the address order nor the symbol order matches the
    // order of these calls.
    entry("%MW3", "SPEED", longComment.c_str());
    entry("%I0.1", "START", "ab\r\ncd");
    // In a printf format, "% f" is a conversion, so this comment shows that the text is printed
    // literally.
    entry("%M7", "LEVEL", "100% full");
    entry("%Q0.2", "MOTOR", "");

    const std::string heading =
        vqCodePage::fromUtf8("+--地址--+-变量------------------------------------------------------+");
    const std::string rule = "+--------+-----------------------------------------------------------+";
    const std::vector<std::string> byAddress = print(0);
    ASSERT_TRUE(status_);
    // The 120-character comment wraps at 58 columns into 58 + 58 + 4, the CR LF splits another
    // into two rows, and an empty comment still takes one blank row. %M7 precedes %MW3 because '7'
    // sorts before 'W'.
    const std::vector<std::string> expected = {
        heading,
        row("%I0.1", "START"),
        rule,
        commentRow("ab"),
        commentRow("cd"),
        rule,
        row("%M7", "LEVEL"),
        rule,
        commentRow("100% full"),
        rule,
        row("%MW3", "SPEED"),
        rule,
        commentRow(std::string(58, 'c')),
        commentRow(std::string(58, 'c')),
        commentRow("cccc"),
        rule,
        row("%Q0.2", "MOTOR"),
        rule,
        commentRow(""),
        rule,
    };
    // Rules end with the blank their messages carry.
    std::vector<std::string> trimmed;
    for (std::string l : byAddress) {
        while (!l.empty() && l.back() == ' ') l.pop_back();
        trimmed.push_back(l);
    }
    std::vector<std::string> want;
    for (std::string l : expected) {
        while (!l.empty() && l.back() == ' ') l.pop_back();
        want.push_back(l);
    }
    EXPECT_EQ(trimmed, want);

    const std::vector<std::string> bySymbol = print(1);
    std::vector<std::string> symbols;
    // Rules start with '+' and comment rows lack the bar at column 9, so only symbol rows pass.
    // Five characters are enough because all four symbols have that length.
    for (const std::string& l : bySymbol)
        if (l.size() > 11 && l[9] == '|' && l[0] == '|') symbols.push_back(l.substr(11, 5));
    EXPECT_EQ(symbols, (std::vector<std::string>{"LEVEL", "MOTOR", "SPEED", "START"}));
}

// Reads the whole file rather than using print(), which would discard a message line without box
// characters. Printing no entries must still report success.
TEST_F(SymbolPrint, EmptyTable)
{
    vqPrintManager printer;
    printer.PrinterOrFile(1);
    const std::string out = (dir_ / "empty.txt").string();
    printer.FileName(out.c_str());
    ASSERT_EQ(printer.open(), 1);
    vqSymPrintData selection;
    EXPECT_TRUE(list_->print(printer, selection));
    printer.close();
    std::ifstream in(out, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find(vqCodePage::fromUtf8("变量表为空 -- 没有找到变量数据")), std::string::npos);
    EXPECT_NE(text.find(vqCodePage::fromUtf8("变量表")), std::string::npos);
}

}  // namespace
