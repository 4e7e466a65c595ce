// The corpus program's ladder printout sent through the user interface's printer to a PDF file:
// the job ends without an output error and its pages reach the file.
// MZ_LADDER_PDF names a file to keep the PDF in (for the page image of the documentation).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "common/vqMessageBoxRecorder.h"
#include "common/vqPrintManager.h"
#include "model/ladder/tests/pumpStation.h"
#include "model/program/tests/line_array_fixture.h"
#include "platform/ui/QtPrinter.h"
#include "platform/ui/tests/QtApp.h"

namespace {

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int pageCount(const std::string& pdf)
{
    int n = 0;
    const std::string key = "/Type /Page";
    for (size_t at = pdf.find(key); at != std::string::npos; at = pdf.find(key, at + 1))
        if (at + key.size() < pdf.size() && pdf[at + key.size()] != 's') ++n;
    return n;
}

class LadderPdf : public LineArrayFixture {
protected:
    void SetUp() override
    {
        LineArrayFixture::SetUp();
        ASSERT_TRUE(loadPumpStation(*la, *objects, [this](const std::vector<std::string>& l) { load(l); }));
    }
    vqMessageBoxRecorder boxes;
};

TEST_F(LadderPdf, TheFullPrintoutReachesThePdf)
{
    const char* keep = std::getenv("MZ_LADDER_PDF");
    const std::string path = keep && *keep ? keep : std::string(MZ_BUILD_DIR) + "/ladder_print.pdf";
    std::remove(path.c_str());

    ui::QtPrinter qt;
    qt.setPdfOutput(path);
    vqPrinter* previous = vqPrinter::install(&qt);
    vqPrintManager printer;
    ASSERT_EQ(printer.open(), 1);
    const vqStatus status = la->printLadder(printer, 0, 9999, 1, 1);
    printer.close();
    vqPrinter::install(previous);
    EXPECT_TRUE(status) << status.code();
    EXPECT_FALSE(printer.outputError().code()) << printer.outputError().code();
    ASSERT_GT(qt.pagesPrinted(), 0);
    EXPECT_EQ(pageCount(readAll(path)), qt.pagesPrinted());
    if (!(keep && *keep)) std::remove(path.c_str());
}

}  // namespace
