/*
 * Prints through the Qt printer into a PDF file and checks the result by counting the pages in
 * that file. The fixture installs its printer as the current one, which is how the print manager
 * reaches it without being handed it. A job runs in a fixed order: settings, context, font,
 * document, then pages opened and closed in turn, and the file is read once the document has
 * ended. The progress dialog's cancel button and calls made with no context are covered too.
 */
#include <cstdio>
#include <fstream>
#include <string>

#include <QDialog>
#include <QPushButton>
#include <gtest/gtest.h>

#include "common/vqCodePage.h"
#include "common/vqPrintManager.h"
#include "platform/ui/QtPrinter.h"
#include "platform/ui/tests/QtApp.h"

namespace {

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Skips "/Type /Pages", the node of the page tree, by looking at the character after the match:
// two pages and their tree node give 2, not 3.
int pageCount(const std::string& pdf)
{
    int n = 0;
    const std::string key = "/Type /Page";
    for (size_t at = pdf.find(key); at != std::string::npos; at = pdf.find(key, at + 1))
        if (at + key.size() < pdf.size() && pdf[at + key.size()] != 's') ++n;
    return n;
}

struct Printer : ::testing::Test {
    void SetUp() override
    {
        path = std::string(MZ_BUILD_DIR) + "/ui_printer_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".pdf";
        // A file left by an earlier run could otherwise supply the pages being counted.
        std::remove(path.c_str());
        printer.setPdfOutput(path);
        previous = vqPrinter::install(&printer);
    }
    void TearDown() override
    {
        // Put back before the fixture's printer is destroyed, so the installed pointer does not
        // outlive it.
        vqPrinter::install(previous);
        std::remove(path.c_str());
    }
    std::string path;
    ui::QtPrinter printer;
    vqPrinter* previous = nullptr;
};

TEST_F(Printer, PagesOfTextGoToThePdfFile)
{
    vqPaperSettings paper;
    ASSERT_TRUE(printer.defaultSettings(paper));
    EXPECT_EQ(paper.length, 2970);
    EXPECT_EQ(paper.width, 2100);
    ASSERT_TRUE(printer.createContext(paper));
    EXPECT_EQ(printer.pixelsPerInchY(), 300);
    EXPECT_NEAR(printer.verticalResolution(), 3508, 2);  // 297 mm at 300 dpi
    ASSERT_TRUE(printer.createFont("Courier New", -32, 400, true));
    ASSERT_TRUE(printer.startDoc("MZ462Print"));
    int h = 0, w = 0;
    printer.textMetrics(h, w);
    EXPECT_GE(h, 32);
    // 0.6 * 32 = 19.2, cut to 19.
    EXPECT_EQ(w, 19);  // 0.6 of the character height, as Courier's cells
    for (int page = 0; page < 2; ++page) {
        ASSERT_TRUE(printer.startPage());
        // The length passed to textOut counts bytes in the code page, not characters.
        std::string line = vqCodePage::fromUtf8("%M0 梯形图");
        EXPECT_TRUE(printer.textOut(0, 0, line.data(), static_cast<int>(line.size())));
        EXPECT_TRUE(printer.endPage());
    }
    EXPECT_FALSE(printer.textOut(0, 0, "x", 1)) << "no page open";
    ASSERT_TRUE(printer.endDoc());
    printer.releaseContext();
    EXPECT_EQ(printer.pagesPrinted(), 2);
    EXPECT_EQ(pageCount(readAll(path)), 2);
}

TEST_F(Printer, TheProgressDialogCancelsTheJob)
{
    // The abort flag is static, shared by all tests in the process, so it is cleared on both sides
    // of this one.
    vqPrinter::clearUserAbort();
    printer.showProgress();
    printer.setProgressPage(3);
    ASSERT_NE(printer.progressDialog(), nullptr);
    EXPECT_TRUE(printer.progressDialog()->isVisible());
    printer.progressDialog()->findChild<QPushButton*>("cancel")->click();
    printer.pumpMessages();
    EXPECT_TRUE(vqPrinter::userAborted());
    EXPECT_EQ(GetUserAbort(), 1);
    printer.hideProgress();
    EXPECT_FALSE(printer.progressDialog()->isVisible());
    vqPrinter::clearUserAbort();
}

TEST_F(Printer, ThePrintManagerPrintsThroughIt)
{
    vqPrintManager pm;
    pm.PrinterOrFile(0);
    ASSERT_EQ(pm.open(), 1);
    pm.putstr("premiere page\n");
    pm.newPage();
    pm.putstr("seconde page\n");
    pm.close();
    // A lower bound, as the one newPage call guarantees two pages but the manager may break pages
    // itself.
    EXPECT_GE(printer.pagesPrinted(), 2);
    EXPECT_GE(pageCount(readAll(path)), 2);
}

TEST(PrinterWithoutOutput, ACallAfterReleaseFailsCleanly)
{
    ui::QtPrinter printer;
    EXPECT_FALSE(printer.startDoc("x"));
    EXPECT_FALSE(printer.startPage());
    EXPECT_FALSE(printer.endDoc());
    // Starting from -1 shows that textMetrics writes a zero height even without a context.
    int h = -1, w = -1;
    printer.textMetrics(h, w);
    EXPECT_EQ(h, 0);
}

}  // namespace
