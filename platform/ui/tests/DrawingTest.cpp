/*
 * Draws one fixed figure through the CDC interface and checks it three ways: as a list of recorded
 * calls, as pixels of an image and as a page in a PDF file. The recorder keeps the logical calls,
 * so it pins down coordinates and text, while the image tests pin down which pixels those calls
 * touch. The remaining tests cover text measured and laid out in character cells, pies, clipping,
 * opaque text and device sizes. Strings written as UTF-8 are converted to the program's code page
 * before they are drawn or compared, unless they go in wrapped as ui::Utf8.
 */
#include <cstdio>
#include <fstream>
#include <string>

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "common/vqCodePage.h"
#include "platform/ui/CDC.h"
#include "platform/ui/tests/QtApp.h"

namespace {

// A small figure as a ladder cell would be drawn: a frame, a dotted link,
// a contact's two bars, an arc and a label.
void drawFigure(CDC& dc)
{
    CPen solid(PS_SOLID, 1, RGB(0, 0, 0));
    CPen dotted(PS_DOT, 1, RGB(0, 0, 255));
    CBrush fill(RGB(255, 255, 0));
    CFont courier;
    courier.CreateFont(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, FIXED_PITCH, "Courier");
    CPen* oldPen = dc.SelectObject(&solid);
    CBrush* oldBrush = dc.SelectObject(&fill);
    CFont* oldFont = dc.SelectObject(&courier);
    dc.Rectangle(10, 10, 50, 30);
    dc.SelectObject(&dotted);
    dc.MoveTo(50, 20);
    dc.LineTo(90, 20);
    dc.SelectObject(&solid);
    dc.MoveTo(90, 12);
    dc.LineTo(90, 29);
    // The arc runs counterclockwise from the top (110, 10) to the bottom (110, 30), so it is the
    // left half of the circle and passes through x = 100, the column the image test probes.
    dc.Arc(100, 10, 120, 30, 110, 10, 110, 30);
    dc.SetBkMode(TRANSPARENT);
    dc.TextOut(10, 40, vqCodePage::fromUtf8("%I0.1 中"));
    // The old objects go back in before the local font, brush and pens are destroyed, so dc is not
    // left with a selection that has ended.
    dc.SelectObject(oldFont);
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
}

using Call = CRecordingDC::Call;

TEST(Drawing, RecordsEveryCallWithItsCoordinates)
{
    CRecordingDC dc;
    drawFigure(dc);
    std::vector<Call> shapes;
    // Selections are dropped from the comparison, including those that restore the old objects;
    // what stays is the drawing itself. A recorded LineTo holds its start as well as its end,
    // which ties it to the MoveTo before it.
    for (const Call& c : dc.calls())
        if (c.op != "SelectPen" && c.op != "SelectBrush" && c.op != "SelectFont") shapes.push_back(c);
    const std::vector<Call> expected = {
        {"Rectangle", {10, 10, 50, 30}, ""}, {"MoveTo", {50, 20}, ""},
        {"LineTo", {50, 20, 90, 20}, ""},    {"MoveTo", {90, 12}, ""},
        {"LineTo", {90, 12, 90, 29}, ""},    {"Arc", {100, 10, 120, 30, 110, 10, 110, 30}, ""},
        {"SetBkMode", {TRANSPARENT}, ""},    {"TextOut", {10, 40}, vqCodePage::fromUtf8("%I0.1 中")},
    };
    EXPECT_EQ(shapes, expected);
    auto pens = dc.callsOf("SelectPen");
    ASSERT_GE(pens.size(), 2u);
    // drawFigure selects the solid pen first and the dotted one second, so index 1 is the dotted
    // pen, with its style as the first argument.
    EXPECT_EQ(pens[1].args[0], PS_DOT);
}

TEST(Drawing, CourierCellsAreFixedAndChineseTakesTwo)
{
    CRecordingDC dc;
    CFont courier;
    courier.CreateFont(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, FIXED_PITCH, "Courier");
    dc.SelectObject(&courier);
    TEXTMETRIC tm;
    dc.GetTextMetrics(&tm);
    EXPECT_EQ(tm.tmAveCharWidth, 8);
    EXPECT_GE(tm.tmHeight, 13);
    EXPECT_EQ(dc.GetTextExtent(std::string("ABCD")).cx, 4 * tm.tmAveCharWidth);
    // One cell for the Latin letter and two for the Chinese one: 3 * 8 = 24 pixels.
    EXPECT_EQ(dc.GetTextExtent(vqCodePage::fromUtf8("A中")).cx, 3 * tm.tmAveCharWidth);
}

TEST(Drawing, TheFigureRendersToAnImage)
{
    CImageDC dc(140, 60);
    drawFigure(dc);
    const QImage& img = dc.image();
    // Masks off the alpha byte so that pixels compare as plain 0xRRGGBB.
    auto at = [&](int x, int y) { return img.pixel(x, y) & 0xFFFFFF; };
    EXPECT_EQ(at(10, 10), 0x000000u) << "rectangle corner";
    EXPECT_EQ(at(49, 29), 0x000000u) << "last pixel inside the rectangle";
    EXPECT_EQ(at(50, 30), 0xFFFFFFu) << "right and bottom are outside";
    EXPECT_EQ(at(30, 20), 0xFFFF00u) << "brush inside";
    EXPECT_EQ(at(90, 12), 0x000000u) << "vertical line start";
    // The line from y = 12 to y = 29 covers rows 12 to 28 only.
    EXPECT_EQ(at(90, 29), 0xFFFFFFu) << "line end point not drawn";
    // The dotted link alternates.
    int blue = 0;
    // The loop looks at 38 pixels. A solid line would colour all of them, so the upper bound
    // proves that there are gaps and the lower bound that a line is there.
    for (int x = 51; x < 89; ++x) blue += at(x, 20) == 0x0000FFu ? 1 : 0;
    EXPECT_GT(blue, 10);
    EXPECT_LT(blue, 30);
    // Text leaves dark pixels in its cells and not beyond them.
    int dark = 0;
    // The label takes 8 cells: five for "%I0.1", one for the space and two for the Chinese
    // character. At 8 pixels each it spans x = 10 to 73, and column 78 must stay white.
    for (int y = 40; y < 56; ++y)
        for (int x = 10; x < 10 + 8 * 8; ++x) dark += qGray(img.pixel(x, y)) < 128 ? 1 : 0;
    EXPECT_GT(dark, 20);
    for (int y = 40; y < 56; ++y) EXPECT_EQ(at(10 + 8 * 8 + 4, y), 0xFFFFFFu);
    // The arc's leftmost point.
    int arc = 0;
    for (int y = 15; y < 25; ++y) arc += at(100, y) == 0 ? 1 : 0;
    EXPECT_GT(arc, 0);
}

TEST(Drawing, TheFigureRendersToAPdfPageThroughARecordingContext)
{
    std::string path = std::string(MZ_BUILD_DIR) + "/ui_drawing_test.pdf";
    // Removes the result of an earlier run, which could otherwise satisfy the checks below.
    std::remove(path.c_str());
    {
        auto pdf = CPagedDC::pdf(path, 96);
        ASSERT_EQ(pdf->StartPage(), 1);
        // The recorder passes the calls on to the PDF context while it logs them, so one drawing
        // serves both checks. The enclosing block ends both contexts before the file is read back.
        CRecordingDC rec(pdf.get());
        drawFigure(rec);
        EXPECT_EQ(rec.callsOf("TextOut").size(), 1u);
        EXPECT_EQ(pdf->EndPage(), 1);
        EXPECT_TRUE(pdf->EndDoc());
    }
    std::ifstream in(path, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(content.size(), 500u);
    EXPECT_EQ(content.substr(0, 5), "%PDF-");
    EXPECT_NE(content.find("/Type /Page"), std::string::npos);
}

TEST(Drawing, PieIsFilledWithTheBrush)
{
    CImageDC dc(40, 40);
    CBrush red(RGB(255, 0, 0));
    dc.SelectObject(&red);
    dc.Pie(0, 0, 40, 40, 40, 20, 20, 0);  // the upper right quarter
    // (28, 12) lies in the upper right quarter and (12, 28) is its mirror in the lower left, so a
    // pie swept the wrong way round fails both checks.
    EXPECT_EQ(dc.image().pixel(28, 12) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(dc.image().pixel(12, 28) & 0xFFFFFF, 0xFFFFFFu);
    CRecordingDC rec;
    rec.Pie(0, 0, 40, 40, 40, 20, 20, 0);
    EXPECT_EQ(rec.calls().at(0), (CRecordingDC::Call{"Pie", {0, 0, 40, 40, 40, 20, 20, 0}, ""}));
}

TEST(Drawing, ClippingAndOpaqueText)
{
    CImageDC dc(40, 20);
    dc.IntersectClipRect(0, 0, 10, 20);
    dc.FillSolidRect(CRect(0, 0, 40, 20), RGB(255, 0, 0));
    EXPECT_EQ(dc.image().pixel(5, 5) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(dc.image().pixel(20, 5) & 0xFFFFFF, 0xFFFFFFu);
    // Without lifting the clip, the text at x = 20 would fall outside the 10 pixel wide region.
    dc.SelectClipRect(nullptr);
    dc.SetBkColor(RGB(0, 255, 0));
    dc.SetBkMode(OPAQUE);
    // A space has no ink, so the green pixel can only come from the background fill.
    dc.TextOut(20, 2, std::string(" "));
    EXPECT_EQ(dc.image().pixel(21, 4) & 0xFFFFFF, 0x00FF00u);
}

}  // namespace

TEST(Drawing, DeviceCapsGiveThePageOrTheDisplaySize)
{
    CImageDC image(123, 45);
    EXPECT_EQ(image.GetDeviceCaps(HORZRES), 123);
    EXPECT_EQ(image.GetDeviceCaps(VERTRES), 45);
    EXPECT_EQ(image.GetDeviceCaps(12), 0);
    // A context without a device answers for the display.
    CDC measuring;
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(measuring.GetDeviceCaps(VERTRES), screen->geometry().height());
    EXPECT_GT(measuring.GetDeviceCaps(HORZRES), 0);
}

TEST(Drawing, AResourceTextIsLaidOutByCharacter)
{
    CRecordingDC dc;
    CFont courier;
    courier.CreateFont(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, FIXED_PITCH, "Courier");
    dc.SelectObject(&courier);
    TEXTMETRIC tm;
    dc.GetTextMetrics(&tm);
    const int w = tm.tmAveCharWidth;
    // "è" is two bytes of UTF-8 and of code page 936, one character and one cell; "中" two cells.
    dc.TextOut(10, 0, ui::Utf8("Repère 中| x"));
    std::vector<std::pair<int, std::string>> pieces;
    // Turns the pixel position back into a cell number by taking off the start x of 10 and
    // dividing by the cell width.
    for (const auto& c : dc.callsOf("TextOut")) pieces.push_back({(c.args[0] - 10) / w, c.text});
    EXPECT_EQ(
        pieces,
        (std::vector<std::pair<int, std::string>>{
            {0, "Rep"}, {3, vqCodePage::fromUtf8("è")}, {4, "re "}, {7, vqCodePage::fromUtf8("中")}, {9, "| x"}}));
    EXPECT_EQ(dc.GetTextExtent(ui::Utf8("Repère 中| x")).cx, 12 * w);
    EXPECT_EQ(ui::cellCount(ui::Utf8("Repère")), 6);
    // Two spaces and six letters fill cells 0 to 7, so the rest starts at the first space after
    // the word. Counting bytes would be off by one because of "è".
    EXPECT_EQ(ui::fromCell(ui::Utf8("  Repère    Symbole"), 8).text, "    Symbole");
    EXPECT_EQ(ui::fromCell(ui::Utf8("中文"), 2).text, "文");
    EXPECT_EQ(ui::fromCell(ui::Utf8("ab"), 5).text, "");
}

TEST(Drawing, AFixedPitchLineDrawnAtOnceLandsEveryCharacterInItsCell)
{
    const std::string line = vqCodePage::fromUtf8("LD %I0.1 (* 泵 pump *) [%MW3 := 16#7F]");
    CFont courier;
    courier.CreateFont(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, FIXED_PITCH, "Courier");
    CImageDC dc(400, 20);
    dc.SelectObject(&courier);
    dc.TextOut(2, 2, line);
    TEXTMETRIC tm;
    dc.GetTextMetrics(&tm);
    // The same line drawn by hand, one character in each cell.
    QImage byCell(dc.image().size(), dc.image().format());
    byCell.fill(Qt::white);
    {
        QPainter p(&byCell);
        p.setFont(courier.qfont());
        p.setPen(Qt::black);
        int cell = 0;
        for (size_t i = 0; i < line.size();) {
            // n is both the byte length and the cell width. That holds for this line, but would
            // not for a character such as "è", with two bytes and one cell.
            const size_t n = static_cast<unsigned char>(line[i]) >= 0x81 ? 2 : 1;
            const QString ch = QString::fromStdString(vqCodePage::toUtf8(line.substr(i, n)));
            // Qt places text by its baseline and TextOut by its top, hence the added ascent. A
            // space draws nothing but still moves the cell on.
            if (ch != QLatin1String(" ")) p.drawText(QPoint(2 + cell * tm.tmAveCharWidth, 2 + tm.tmAscent), ch);
            cell += int(n);
            i += n;
        }
    }
    EXPECT_TRUE(dc.image() == byCell);
}
