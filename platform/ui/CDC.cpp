/*
 * Implements GDI-style drawing on top of QPainter. A CDC holds borrowed pointers to the selected
 * pen, brush and font and turns them into Qt objects just before it draws, so the DC and not the
 * painter is the source of the current state. Without a painter the drawing calls do nothing,
 * while text can still be measured. Text in a fixed-pitch font is laid out on a grid of equal
 * cells, and measuring and drawing share that grid. Window, image and paged DCs own a painter and
 * lend it to the base through setPainter; the recording DC logs calls and forwards them to a
 * target.
 */
#include "platform/ui/CDC.h"

#include <cmath>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QScreen>
#include <QWidget>

#include "platform/ui/CWnd.h"
#include "platform/ui/uiText.h"

namespace {

QColor qcolor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

QImage halftonePattern()
{
    // A checkerboard of single pixels: (0, 0) is black, (1, 0) and (0, 1) are white. The colour
    // stored in a halftone brush plays no part.
    QImage img(8, 8, QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) img.setPixel(x, y, ((x + y) & 1) ? 0xFFFFFFFF : 0xFF000000);
    return img;
}

QBrush qbrush(const CBrush* b)
{
    // A null pointer counts as the null brush, and filling with Qt::NoBrush paints nothing.
    if (!b || b->kind == CBrush::Null) return Qt::NoBrush;
    if (b->kind == CBrush::Halftone) return QBrush(halftonePattern());
    return QBrush(qcolor(b->color));
}

// One set of objects shared by all DCs. GetStockObject hands out plain pointers to them, so
// changing one changes it for everybody.
struct Stock {
    CBrush white{RGB(255, 255, 255)}, ltgray{RGB(192, 192, 192)}, gray{RGB(128, 128, 128)}, dkgray{RGB(64, 64, 64)},
        black{RGB(0, 0, 0)}, null;
    CPen whitePen{PS_SOLID, 1, RGB(255, 255, 255)}, blackPen{PS_SOLID, 1, RGB(0, 0, 0)}, nullPen{PS_NULL, 1, 0};
    CFont system, fixed;
    Stock()
    {
        null.kind = CBrush::Null;
        system.CreateFont(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, VARIABLE_PITCH, "MS Sans Serif");
        fixed.CreateFont(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, FIXED_PITCH, "Courier");
    }
};

Stock& stock()
{
    // Built on the first call rather than at program start, because the constructor already maps
    // fonts.
    static Stock s;
    return s;
}

// Angle of (x, y) seen from the centre, in degrees counter-clockwise with y down on screen.
double angleOf(double cx, double cy, int x, int y)
{
    // The y difference is negated because screen y grows downwards: a point straight above the
    // centre gives 90, not -90. atan2 returns -180 to 180, and the next line moves negative angles
    // up into 0 to 360.
    double a = std::atan2(-(y - cy), x - cx) * 180.0 / M_PI;
    return a < 0 ? a + 360.0 : a;
}

// Start and span, counterclockwise in sixteenths of a degree, of the arc of the rectangle's
// ellipse from the ray through (x3, y3) to the ray through (x4, y4).
struct ArcAngles {
    int start16, span16;
};
ArcAngles arcAngles(int l, int t, int r, int b, int x3, int y3, int x4, int y4)
{
    double cx = (l + r) / 2.0, cy = (t + b) / 2.0;
    double a3 = angleOf(cx, cy, x3, y3), a4 = angleOf(cx, cy, x4, y4);
    double span = a4 - a3;
    // Keeps the sweep counterclockwise across the zero angle: from 350 to 10 degrees the
    // difference is -340, which becomes 20, or 320 sixteenths. Two equal rays give 360, the whole
    // ellipse.
    if (span <= 0) span += 360.0;
    return {qRound(a3 * 16), qRound(span * 16)};
}

// First byte of a double-byte character in code page 936.
bool isLead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

}  // namespace

BOOL CPen::CreatePen(int s, int w, COLORREF c)
{
    style = s;
    // Widths below 1 become 1, which applyPen then draws as a cosmetic line.
    width = w < 1 ? 1 : w;
    color = c;
    return TRUE;
}

BOOL CBrush::CreateSolidBrush(COLORREF c)
{
    kind = Solid;
    color = c;
    return TRUE;
}

BOOL CBrush::CreateHalftoneBrush()
{
    kind = Halftone;
    return TRUE;
}

BOOL CFont::CreateFont(int height, int, int, int, int weight, BYTE italic, BYTE underline, BYTE strikeOut, BYTE, BYTE,
                       BYTE, BYTE, BYTE pitchAndFamily, const char* face)
{
    face_ = face ? face : "";
    height_ = height;
    // The sign of the height is dropped, so -13 and 13 both give 13 pixels; zero falls back to 13.
    int pixels = height < 0 ? -height : (height > 0 ? height : 13);
    font_ = ui::mapFont(face_, pixels, weight, italic != 0);
    font_.setUnderline(underline != 0);
    font_.setStrikeOut(strikeOut != 0);
    // The font counts as fixed when the mapped font is, or when the low two bits of the pitch
    // argument ask for it. This flag decides whether text is drawn cell by cell.
    fixed_ = font_.fixedPitch() || (pitchAndFamily & 0x3) == FIXED_PITCH;
    // Fixed pitch was asked for but the mapped font is proportional, so Courier takes its place.
    // face_ keeps the name the caller gave.
    if (fixed_ && !font_.fixedPitch()) {
        font_ = ui::mapFont("Courier", pixels, weight, italic != 0);
        font_.setUnderline(underline != 0);
    }
    return TRUE;
}

BOOL CFont::CreatePointFont(int pointTenths, const char* face)
{
    // Tenths of a point to pixels at 96 per inch: an inch has 720 tenths, and adding 360 rounds to
    // the nearest. For 90 (9 points) this is 9000 / 720, cut to 12.
    int pixels = (pointTenths * 96 + 360) / 720;
    return CreateFont(-pixels, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, DEFAULT_PITCH, face);
}

CGdiObject* GetStockObject(int index)
{
    Stock& s = stock();
    switch (index) {
    case WHITE_BRUSH: return &s.white;
    case LTGRAY_BRUSH: return &s.ltgray;
    case GRAY_BRUSH: return &s.gray;
    case DKGRAY_BRUSH: return &s.dkgray;
    case BLACK_BRUSH: return &s.black;
    case NULL_BRUSH: return &s.null;
    case WHITE_PEN: return &s.whitePen;
    case BLACK_PEN: return &s.blackPen;
    case NULL_PEN: return &s.nullPen;
    case ANSI_FIXED_FONT: return &s.fixed;
    // An index not listed above also yields the system font, so the result is never null.
    default: return &s.system;
    }
}

CDC::CDC(QPainter* painter) : painter_(painter)
{
    // Start with valid selections. SelectObject ignores null, so these pointers can be used
    // without a check as long as the selected objects live.
    Stock& s = stock();
    pen_ = &s.blackPen;
    brush_ = &s.white;
    font_ = &s.system;
    if (!painter_) {
        // Measuring needs a device; a small image stands in.
        measureImage_ = std::make_unique<QImage>(4, 4, QImage::Format_RGB32);
        measurePainter_ = std::make_unique<QPainter>(measureImage_.get());
    }
}

CDC::~CDC() = default;

void CDC::setPainter(QPainter* p)
{
    painter_ = p;
    if (p) {
        // The painter goes before the image, since a QPainter must not outlive the device it
        // paints on.
        measurePainter_.reset();
        measureImage_.reset();
    }
}

// Selects without copying: the pen must stay alive while it is selected. Null leaves the selection
// alone and returns the current pen. The brush and font overloads work the same way.
CPen* CDC::SelectObject(CPen* pen)
{
    CPen* old = pen_;
    if (pen) pen_ = pen;
    return old;
}

CBrush* CDC::SelectObject(CBrush* brush)
{
    CBrush* old = brush_;
    if (brush) brush_ = brush;
    return old;
}

CFont* CDC::SelectObject(CFont* font)
{
    CFont* old = font_;
    if (font) font_ = font;
    return old;
}

// Picks the typed overload by the object's kind. The result is the earlier object of that same
// kind, so passing it back restores the selection; null comes back when nothing was selected.
CGdiObject* CDC::SelectObject(CGdiObject* o)
{
    if (!o) return nullptr;
    if (o->isPen()) return SelectObject(static_cast<CPen*>(o));
    if (o->isBrush()) return SelectObject(static_cast<CBrush*>(o));
    if (o->isFont()) return SelectObject(static_cast<CFont*>(o));
    return nullptr;
}

CGdiObject* CDC::SelectStockObject(int index) { return SelectObject(GetStockObject(index)); }

COLORREF CDC::SetTextColor(COLORREF c)
{
    COLORREF old = textColor_;
    textColor_ = c;
    return old;
}

COLORREF CDC::SetBkColor(COLORREF c)
{
    COLORREF old = bkColor_;
    bkColor_ = c;
    return old;
}

// Returns the previous mode so that the caller can put it back. OPAQUE makes the text calls fill
// the background first.
int CDC::SetBkMode(int mode)
{
    int old = bkMode_;
    bkMode_ = mode;
    return old;
}

QFont CDC::currentQFont() const { return font_->qfont(); }
bool CDC::fixedPitch() const { return font_->fixedPitch(); }

void CDC::applyPen() const
{
    if (!painter_) return;
    if (pen_->style == PS_NULL) {
        painter_->setPen(Qt::NoPen);
        return;
    }
    QPen p(qcolor(pen_->color));
    p.setWidth(pen_->width);
    // A cosmetic pen stays one pixel wide even when the painter is scaled.
    p.setCosmetic(pen_->width <= 1);
    // Qt's default square cap would carry a line past its end by half the pen width.
    p.setCapStyle(Qt::FlatCap);
    // Dash lengths are multiples of the pen width: with width 2, PS_DASH draws 12 and skips 8 / 2
    // = 4. Styles not listed stay solid.
    switch (pen_->style) {
    case PS_DOT: p.setDashPattern({1, 1}); break;
    case PS_DASH: p.setDashPattern({6, 2}); break;
    case PS_DASHDOT: p.setDashPattern({6, 2, 1, 2}); break;
    default: break;
    }
    painter_->setPen(p);
}

void CDC::applyBrush() const
{
    if (painter_) painter_->setBrush(qbrush(brush_));
}

void CDC::applyFont() const
{
    if (painter_) painter_->setFont(currentQFont());
}

BOOL CDC::GetTextMetrics(TEXTMETRIC* tm) const
{
    // Measure for the device that is drawn on, since font metrics depend on its resolution;
    // without a painter the small image serves.
    QPaintDevice* dev = painter_ ? painter_->device() : measureImage_.get();
    QFontMetrics fm(currentQFont(), dev);
    tm->tmAscent = fm.ascent();
    tm->tmDescent = fm.descent();
    tm->tmHeight = fm.ascent() + fm.descent();
    int pixels = currentQFont().pixelSize();
    // The part of the line height beyond the font's pixel size: a height of 16 for a 13 pixel font
    // gives 3. It is never negative.
    tm->tmInternalLeading = tm->tmHeight > pixels ? tm->tmHeight - pixels : 0;
    tm->tmExternalLeading = fm.leading() > 0 ? fm.leading() : 0;
    tm->tmAveCharWidth =
        fixedPitch() ? qRound(fm.horizontalAdvance(QLatin1Char('x')) * 1.0) : qRound(fm.averageCharWidth() * 1.0);
    // The fixed-pitch code multiplies by this width to place characters, so zero would stack them
    // all at one spot.
    if (tm->tmAveCharWidth < 1) tm->tmAveCharWidth = 1;
    // In a fixed font the widest character is a double-byte one, which takes two cells.
    tm->tmMaxCharWidth = fixedPitch() ? 2 * tm->tmAveCharWidth : fm.maxWidth();
    tm->tmWeight = currentQFont().weight();
    tm->tmPitchAndFamily = fixedPitch() ? 0 : 1;  // the low bit clear means fixed pitch
    return TRUE;
}

CSize CDC::GetTextExtent(const char* text, int len) const
{
    TEXTMETRIC tm;
    GetTextMetrics(&tm);
    // Empty text has no width but still the height of a line.
    if (!text || len <= 0) return CSize(0, tm.tmHeight);
    // The width comes from the cell count and not from the glyphs, to agree with the grid TextOut
    // draws on: 10 cells of 7 pixels are 70.
    if (fixedPitch()) return CSize(ui::cellCount(text, len) * tm.tmAveCharWidth, tm.tmHeight);
    QPaintDevice* dev = painter_ ? painter_->device() : measureImage_.get();
    QFontMetrics fm(currentQFont(), dev);
    return CSize(fm.horizontalAdvance(ui::fromCp936(text, len)), tm.tmHeight);
}

CPoint CDC::MoveTo(int x, int y)
{
    CPoint old = pos_;
    pos_ = CPoint(x, y);
    return old;
}

BOOL CDC::LineTo(int x, int y)
{
    CPoint from = pos_;
    // The position moves before the early returns, so it is right even with no painter or a null
    // pen.
    pos_ = CPoint(x, y);
    if (!painter_ || pen_->style == PS_NULL) return TRUE;
    int dx = x - from.x, dy = y - from.y;
    // With the end point left out there is nothing to draw, and the division below would be by
    // zero.
    if (dx == 0 && dy == 0) return TRUE;
    // The end point is not drawn: stop one pixel short along the major axis.
    double steps = std::max(std::abs(dx), std::abs(dy));
    // From (0, 0) to (10, 5) there are 10 steps, so the line ends at (9, 4.5).
    double ex = x - dx / steps, ey = y - dy / steps;
    applyPen();
    painter_->drawLine(QPointF(from.x, from.y), QPointF(ex, ey));
    return TRUE;
}

// The right and bottom edges are exclusive. The fill comes first so that the outline lies on top
// of it.
BOOL CDC::Rectangle(int l, int t, int r, int b)
{
    if (!painter_ || r <= l || b <= t) return TRUE;
    painter_->fillRect(QRect(l, t, r - l, b - t), qbrush(brush_));
    if (pen_->style != PS_NULL) {
        applyPen();
        // The inside is already filled; a brush left in the painter would fill it again.
        painter_->setBrush(Qt::NoBrush);
        // Qt's outline reaches one pixel beyond the given size, hence the -1: for 0 to 10 the size
        // is 9 and the outline covers pixels 0 to 9.
        painter_->drawRect(QRect(l, t, r - l - 1, b - t - 1));
    }
    return TRUE;
}

BOOL CDC::Ellipse(int l, int t, int r, int b)
{
    if (!painter_ || r <= l || b <= t) return TRUE;
    applyPen();
    applyBrush();
    painter_->drawEllipse(QRect(l, t, r - l - 1, b - t - 1));
    return TRUE;
}

BOOL CDC::Arc(int l, int t, int r, int b, int x3, int y3, int x4, int y4)
{
    if (!painter_ || r <= l || b <= t) return TRUE;
    // The two points only give directions from the centre; they need not lie on the curve.
    ArcAngles a = arcAngles(l, t, r, b, x3, y3, x4, y4);
    applyPen();
    painter_->setBrush(Qt::NoBrush);
    painter_->drawArc(QRect(l, t, r - l - 1, b - t - 1), a.start16, a.span16);
    return TRUE;
}

BOOL CDC::Pie(int l, int t, int r, int b, int x3, int y3, int x4, int y4)
{
    if (!painter_ || r <= l || b <= t) return TRUE;
    ArcAngles a = arcAngles(l, t, r, b, x3, y3, x4, y4);
    applyPen();
    applyBrush();
    painter_->drawPie(QRect(l, t, r - l - 1, b - t - 1), a.start16, a.span16);
    return TRUE;
}

BOOL CDC::Polyline(const CPoint* points, int count)
{
    if (count < 2) return FALSE;
    // The segments move the current position, so it is saved here and put back at the end.
    CPoint saved = pos_;
    MoveTo(points[0].x, points[0].y);
    // Each segment leaves out its end point, which the next one draws as its start; the last point
    // of the whole line stays undrawn. The qualified call keeps an override of LineTo in a derived
    // class from running for every segment.
    for (int i = 1; i < count; ++i) CDC::LineTo(points[i].x, points[i].y);
    pos_ = saved;
    return TRUE;
}

void CDC::FillRect(const CRect& r, CBrush* brush)
{
    if (painter_ && !r.IsRectEmpty()) painter_->fillRect(QRect(r.left, r.top, r.Width(), r.Height()), qbrush(brush));
}

void CDC::FillSolidRect(const CRect& r, COLORREF color)
{
    // The fill colour also becomes the background colour for later text, even when the rectangle
    // is empty or there is no painter.
    bkColor_ = color;
    if (painter_ && !r.IsRectEmpty()) painter_->fillRect(QRect(r.left, r.top, r.Width(), r.Height()), qcolor(color));
}

// Draws a border one pixel wide, just inside the rectangle, with the brush rather than the pen.
// The far strips sit at bottom - 1 and right - 1 because those edges are exclusive.
void CDC::FrameRect(const CRect& r, CBrush* brush)
{
    if (!painter_ || r.IsRectEmpty()) return;
    QBrush b = qbrush(brush);
    painter_->fillRect(QRect(r.left, r.top, r.Width(), 1), b);
    painter_->fillRect(QRect(r.left, r.bottom - 1, r.Width(), 1), b);
    painter_->fillRect(QRect(r.left, r.top, 1, r.Height()), b);
    painter_->fillRect(QRect(r.right - 1, r.top, 1, r.Height()), b);
}

BOOL CDC::TextOut(int x, int y, const char* text, int len)
{
    if (!painter_ || !text || len <= 0) return TRUE;
    TEXTMETRIC tm;
    GetTextMetrics(&tm);
    CSize ext = GetTextExtent(text, len);
    // Fills the measured box, so in a fixed font the background covers whole cells.
    if (bkMode_ == OPAQUE) painter_->fillRect(QRect(x, y, ext.cx, ext.cy), qcolor(bkColor_));
    applyFont();
    painter_->setPen(qcolor(textColor_));
    if (!fixedPitch()) {
        // The caller's y is the top of the line while Qt wants the baseline, so the ascent is
        // added.
        painter_->drawText(QPoint(x, y + tm.tmAscent), ui::fromCp936(text, len));
        return TRUE;
    }
    // One cell per single-byte character, two per double-byte character. A run of ASCII is
    // drawn at once when the face's own advance is the cell, which lands every character where
    // drawing them one by one would.
    const bool asciiInCells = painter_->fontMetrics().horizontalAdvance(QLatin1Char('0')) == tm.tmAveCharWidth;
    int cell = 0;
    for (int i = 0; i < len;) {
        if (asciiInCells && static_cast<unsigned char>(text[i]) < 0x80) {
            int j = i;
            while (j < len && static_cast<unsigned char>(text[j]) < 0x80) ++j;
            painter_->drawText(QPoint(x + cell * tm.tmAveCharWidth, y + tm.tmAscent),
                               QString::fromLatin1(text + i, j - i));
            cell += j - i;
            i = j;
            continue;
        }
        // A lead byte at the very end has no second byte and is taken as a single character, so
        // the loop never reads past len.
        int n = (isLead(static_cast<unsigned char>(text[i])) && i + 1 < len) ? 2 : 1;
        QString ch = ui::fromCp936(text + i, n);
        // A space paints nothing, but it still moves the cell on below.
        if (ch != QLatin1String(" ")) painter_->drawText(QPoint(x + cell * tm.tmAveCharWidth, y + tm.tmAscent), ch);
        // n serves as both bytes and cells. With 7 pixel cells, a single-byte, a double-byte and
        // another single-byte character start at offsets 0, 7 and 21.
        cell += n;
        i += n;
    }
    return TRUE;
}

// Proportional text is converted whole. Fixed text is split into ASCII runs and single other
// characters, each handed to the byte version at its own cell.
BOOL CDC::TextOut(int x, int y, const ui::Utf8& text)
{
    if (!fixedPitch()) return TextOut(x, y, ui::toCp936(ui::fromUtf8(text.text)));
    TEXTMETRIC tm;
    GetTextMetrics(&tm);
    const QString s = ui::fromUtf8(text.text);
    int cell = 0;
    for (qsizetype i = 0; i < s.size();) {
        qsizetype j = i;
        while (j < s.size() && s[j].unicode() < 0x80) ++j;
        if (j > i) {
            const std::string run = s.mid(i, j - i).toStdString();
            TextOut(x + cell * tm.tmAveCharWidth, y, run.data(), static_cast<int>(run.size()));
            cell += static_cast<int>(j - i);
            i = j;
            continue;
        }
        // A surrogate pair is two UTF-16 units but one character and must not be split.
        const qsizetype n = s[i].isHighSurrogate() && i + 1 < s.size() ? 2 : 1;
        const QString ch = s.mid(i, n);
        const std::string bytes = ui::toCp936(ch);
        TextOut(x + cell * tm.tmAveCharWidth, y, bytes.data(), static_cast<int>(bytes.size()));
        // Advances by the cells of the Unicode character and not by the converted bytes, so a
        // conversion of another length cannot shift the text after it.
        cell += ui::cellCount(ui::Utf8(ch.toStdString()));
        i += n;
    }
    return TRUE;
}

CSize CDC::GetTextExtent(const ui::Utf8& text) const
{
    // Follows the same two ways as TextOut for this text type, so that the measured width matches
    // what is drawn.
    if (!fixedPitch()) return GetTextExtent(ui::toCp936(ui::fromUtf8(text.text)));
    TEXTMETRIC tm;
    GetTextMetrics(&tm);
    return CSize(ui::cellCount(text) * tm.tmAveCharWidth, tm.tmHeight);
}

// Answers only for the width and height in pixels; other indexes give 0.
int CDC::GetDeviceCaps(int index) const
{
    if (index != HORZRES && index != VERTRES) return 0;
    QPaintDevice* dev = painter_ ? painter_->device() : nullptr;
    // Images and paged devices report their own size. For a widget, or with no painter, the size
    // of the primary screen is used instead.
    if (dev && dev->devType() != QInternal::Widget) return index == HORZRES ? dev->width() : dev->height();
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return 0;
    return index == HORZRES ? screen->geometry().width() : screen->geometry().height();
}

int CDC::DrawText(const char* text, int len, CRect* r, UINT format)
{
    if (!text || !r) return 0;
    // A negative length means the text ends at its zero byte.
    if (len < 0) len = static_cast<int>(std::strlen(text));
    TEXTMETRIC tm;
    GetTextMetrics(&tm);
    QString s = ui::fromCp936(text, len);
    int flags = 0;
    flags |= (format & DT_CENTER) ? Qt::AlignHCenter : (format & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
    if (format & DT_SINGLELINE)
        flags |= (format & DT_VCENTER) ? Qt::AlignVCenter : (format & DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
    else flags |= Qt::AlignTop;
    if (format & DT_WORDBREAK) flags |= Qt::TextWordWrap;
    // Unless DT_NOPREFIX is set, an ampersand marks the next character as a mnemonic instead of
    // being shown.
    if (!(format & DT_NOPREFIX)) flags |= Qt::TextShowMnemonic;
    if (format & DT_SINGLELINE) flags |= Qt::TextSingleLine;
    if (format & DT_EXPANDTABS) flags |= Qt::TextExpandTabs;
    QPaintDevice* dev = painter_ ? painter_->device() : measureImage_.get();
    QFontMetrics fm(currentQFont(), dev);
    QRect box(r->left, r->top, r->Width(), r->Height());
    // Measures only: the right and bottom edges of the caller's rectangle are moved to fit the
    // text, and nothing is drawn.
    if (format & DT_CALCRECT) {
        QRect need =
            fm.boundingRect(QRect(r->left, r->top, (format & DT_WORDBREAK) ? r->Width() : 100000, 100000), flags, s);
        // A fixed-pitch single line is drawn on the cell grid further down, so its width must come
        // from the grid too.
        int width = (format & DT_SINGLELINE) && fixedPitch() ? GetTextExtent(text, len).cx : need.width();
        r->right = r->left + width;
        r->bottom = r->top + need.height();
        return need.height();
    }
    if (!painter_) return tm.tmHeight;
    if (fixedPitch() && (format & DT_SINGLELINE)) {
        // Keep the cell grid: place the line, then draw it cell by cell.
        CSize ext = GetTextExtent(text, len);
        int x = r->left, y = r->top;
        // A 40 pixel text in a box from 0 to 100 starts at 30. A text wider than the box hangs out
        // equally on both sides and is cut by the clip below.
        if (format & DT_CENTER) x = r->left + (r->Width() - ext.cx) / 2;
        else if (format & DT_RIGHT) x = r->right - ext.cx;
        if (format & DT_VCENTER) y = r->top + (r->Height() - ext.cy) / 2;
        else if (format & DT_BOTTOM) y = r->bottom - ext.cy;
        painter_->save();
        // Intersecting keeps a clip the caller has set, and save and restore limit the change to
        // this call.
        if (!(format & DT_NOCLIP)) painter_->setClipRect(box, Qt::IntersectClip);
        CDC::TextOut(x, y, text, len);
        painter_->restore();
        return ext.cy;
    }
    applyFont();
    if (bkMode_ == OPAQUE) painter_->fillRect(fm.boundingRect(box, flags, s), qcolor(bkColor_));
    painter_->setPen(qcolor(textColor_));
    QRect used;
    painter_->save();
    if (!(format & DT_NOCLIP)) painter_->setClipRect(box, Qt::IntersectClip);
    // Qt stores the area the text took in used, whose height is the result.
    painter_->drawText(box, flags, s, &used);
    painter_->restore();
    return used.height();
}

int CDC::IntersectClipRect(int l, int t, int r, int b)
{
    if (painter_)
        painter_->setClipRect(QRect(l, t, r - l, b - t), painter_->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    return 2;  // a simple region
}

int CDC::SelectClipRect(const CRect* r)
{
    if (!painter_) return 2;
    // Null turns clipping off; a rectangle replaces the old clip instead of narrowing it.
    if (!r) painter_->setClipping(false);
    else painter_->setClipRect(QRect(r->left, r->top, r->Width(), r->Height()));
    return 2;
}

CPaintDC::CPaintDC(CWnd* wnd)
{
    if (!wnd || !wnd->widget()) return;
    // When the window reports no update area, the whole client area is taken as the part to paint.
    if (!wnd->GetUpdateRect(&rcPaint)) wnd->GetClientRect(&rcPaint);
    own_ = std::make_unique<QPainter>(wnd->widget());
    setPainter(own_.get());
}

// own_ is destroyed after this body, so the base must let go of the painter first. CImageDC does
// the same.
CPaintDC::~CPaintDC() { setPainter(nullptr); }

// Has no painter, so it measures text but draws nothing. It takes over the window's font so that
// the sizes match the window.
CClientDC::CClientDC(CWnd* wnd) : CDC(nullptr)
{
    if (wnd && wnd->GetFont()) SelectObject(wnd->GetFont());
}

CImageDC::CImageDC(int width, int height, COLORREF background) : image_(width, height, QImage::Format_RGB32)
{
    // A new QImage has undefined pixels, so it is filled before anything is painted.
    image_.fill(qcolor(background));
    own_ = std::make_unique<QPainter>(&image_);
    setPainter(own_.get());
}

CImageDC::~CImageDC() { setPainter(nullptr); }

// A reference to the live image: later drawing shows up in it.
const QImage& CImageDC::image() { return image_; }

// Writes PNG whatever extension the path has.
bool CImageDC::save(const std::string& path) { return image_.save(QString::fromStdString(path), "PNG"); }

std::unique_ptr<CPagedDC> CPagedDC::pdf(const std::string& path, int dotsPerInch)
{
    auto* writer = new QPdfWriter(QString::fromStdString(path));
    // Sets the size of a drawing unit: at 300 per inch an A4 page is about 2480 by 3508 units.
    writer->setResolution(dotsPerInch);
    writer->setPageSize(QPageSize(QPageSize::A4));
    // Without margins the drawing area starts at the corner of the sheet and covers all of it.
    writer->setPageMargins(QMarginsF(0, 0, 0, 0));
    writer->setCreator(QStringLiteral("MZ462Win"));
    // The DC owns the writer and deletes it.
    return std::make_unique<CPagedDC>(writer, true);
}

// With owned false the caller keeps the device and must leave it alive longer than this DC.
CPagedDC::CPagedDC(QPagedPaintDevice* device, bool owned) : device_(device), owned_(owned) {}

CPagedDC::~CPagedDC()
{
    // Ends the painter before its device is deleted.
    EndDoc();
    if (owned_) delete device_;
}

// Starting the painter opens the first page by itself, so newPage is called only from the second
// page on; otherwise the document would begin with a blank page. Returns 0 while a page is still
// open or when the device fails.
int CPagedDC::StartPage()
{
    if (pageOpen_) return 0;
    if (!own_) {
        own_ = std::make_unique<QPainter>();
        if (!own_->begin(device_)) {
            // Dropping the failed painter lets a later call try again from the start.
            own_.reset();
            return 0;
        }
        setPainter(own_.get());
    } else if (!device_->newPage()) {
        return 0;
    }
    pageOpen_ = true;
    ++pages_;
    return 1;
}

int CPagedDC::EndPage()
{
    if (!pageOpen_) return 0;
    // Only closes the page for bookkeeping. The device moves on at the next StartPage, so no blank
    // page follows the last one.
    pageOpen_ = false;
    return 1;
}

bool CPagedDC::EndDoc()
{
    // With no painter running the answer is whether any page was ever started, so a second call
    // does no harm.
    if (!own_) return pages_ > 0;
    pageOpen_ = false;
    bool ok = own_->end();
    setPainter(nullptr);
    own_.reset();
    return ok;
}

CSize CPagedDC::pageSize() const { return CSize(device_->width(), device_->height()); }

// Shares the target's painter so that text is measured for the same device. The target is not
// owned, and its current selections are not taken over: this DC starts with the stock ones.
CRecordingDC::CRecordingDC(CDC* target) : CDC(target ? target->painter() : nullptr), target_(target) {}

std::vector<CRecordingDC::Call> CRecordingDC::callsOf(const std::string& op) const
{
    std::vector<Call> out;
    for (const Call& c : calls_)
        if (c.op == op) out.push_back(c);
    return out;
}

void CRecordingDC::record(std::string op, std::vector<int> args, std::string text)
{
    calls_.push_back({std::move(op), std::move(args), std::move(text)});
}

// The target and the base both get the pen: the target draws with it, and the base keeps this DC's
// own state. The result is the pen selected here before. Null is not logged.
CPen* CRecordingDC::SelectObject(CPen* pen)
{
    if (pen) record("SelectPen", {pen->style, pen->width, static_cast<int>(pen->color)});
    if (target_) target_->SelectObject(pen);
    return CDC::SelectObject(pen);
}

CBrush* CRecordingDC::SelectObject(CBrush* brush)
{
    if (brush) record("SelectBrush", {static_cast<int>(brush->kind), static_cast<int>(brush->color)});
    if (target_) target_->SelectObject(brush);
    return CDC::SelectObject(brush);
}

CFont* CRecordingDC::SelectObject(CFont* font)
{
    if (font) record("SelectFont", {font->height(), font->fixedPitch() ? 1 : 0}, font->face());
    if (target_) target_->SelectObject(font);
    return CDC::SelectObject(font);
}

COLORREF CRecordingDC::SetTextColor(COLORREF c)
{
    record("SetTextColor", {static_cast<int>(c)});
    if (target_) target_->SetTextColor(c);
    return CDC::SetTextColor(c);
}

COLORREF CRecordingDC::SetBkColor(COLORREF c)
{
    record("SetBkColor", {static_cast<int>(c)});
    if (target_) target_->SetBkColor(c);
    return CDC::SetBkColor(c);
}

int CRecordingDC::SetBkMode(int mode)
{
    record("SetBkMode", {mode});
    if (target_) target_->SetBkMode(mode);
    return CDC::SetBkMode(mode);
}

CPoint CRecordingDC::MoveTo(int x, int y)
{
    record("MoveTo", {x, y});
    if (target_) target_->MoveTo(x, y);
    return CDC::MoveTo(x, y);
}

BOOL CRecordingDC::LineTo(int x, int y)
{
    // The log holds the start as well as the end, so an entry can be read without the MoveTo
    // before it.
    CPoint from = GetCurrentPosition();
    record("LineTo", {from.x, from.y, x, y});
    // The base only moves its position. Calling its LineTo would draw the line a second time, as
    // both share one painter.
    if (target_) return target_->LineTo(x, y), CDC::MoveTo(x, y), TRUE;
    CDC::MoveTo(x, y);
    return TRUE;
}

// Shapes go to the target alone, because the base would draw them again on the shared painter.
// Without a target they are only logged.
BOOL CRecordingDC::Rectangle(int l, int t, int r, int b)
{
    record("Rectangle", {l, t, r, b});
    return target_ ? target_->Rectangle(l, t, r, b) : TRUE;
}

BOOL CRecordingDC::Ellipse(int l, int t, int r, int b)
{
    record("Ellipse", {l, t, r, b});
    return target_ ? target_->Ellipse(l, t, r, b) : TRUE;
}

BOOL CRecordingDC::Arc(int l, int t, int r, int b, int x3, int y3, int x4, int y4)
{
    record("Arc", {l, t, r, b, x3, y3, x4, y4});
    return target_ ? target_->Arc(l, t, r, b, x3, y3, x4, y4) : TRUE;
}

BOOL CRecordingDC::Pie(int l, int t, int r, int b, int x3, int y3, int x4, int y4)
{
    record("Pie", {l, t, r, b, x3, y3, x4, y4});
    return target_ ? target_->Pie(l, t, r, b, x3, y3, x4, y4) : TRUE;
}

BOOL CRecordingDC::Polyline(const CPoint* points, int count)
{
    // Points are logged as x, y pairs in one list: (1, 2), (3, 4) becomes 1, 2, 3, 4.
    std::vector<int> args;
    for (int i = 0; i < count; ++i) {
        args.push_back(points[i].x);
        args.push_back(points[i].y);
    }
    record("Polyline", args);
    return target_ ? target_->Polyline(points, count) : TRUE;
}

void CRecordingDC::FillRect(const CRect& r, CBrush* brush)
{
    // The brush is logged by its colour only; null gives 0, the same as black.
    record("FillRect", {r.left, r.top, r.right, r.bottom, brush ? static_cast<int>(brush->color) : 0});
    if (target_) target_->FillRect(r, brush);
}

void CRecordingDC::FillSolidRect(const CRect& r, COLORREF color)
{
    record("FillSolidRect", {r.left, r.top, r.right, r.bottom, static_cast<int>(color)});
    if (target_) target_->FillSolidRect(r, color);
    // Filling also changes the target's background colour, so the base follows. The qualified call
    // avoids an extra SetBkColor entry in the log.
    CDC::SetBkColor(color);
}

void CRecordingDC::FrameRect(const CRect& r, CBrush* brush)
{
    record("FrameRect", {r.left, r.top, r.right, r.bottom, brush ? static_cast<int>(brush->color) : 0});
    if (target_) target_->FrameRect(r, brush);
}

BOOL CRecordingDC::TextOut(int x, int y, const char* text, int len)
{
    // Logs the bytes as they came, without conversion; null or empty text becomes an empty string.
    record("TextOut", {x, y}, text && len > 0 ? std::string(text, static_cast<size_t>(len)) : std::string());
    return target_ ? target_->TextOut(x, y, text, len) : TRUE;
}

int CRecordingDC::DrawText(const char* text, int len, CRect* r, UINT format)
{
    // The length is settled first because the log copies that many bytes.
    if (len < 0 && text) len = static_cast<int>(std::strlen(text));
    // Logged before the call, so the entry shows the rectangle as passed in, even if DT_CALCRECT
    // then changes it.
    if (r)
        record("DrawText", {r->left, r->top, r->right, r->bottom, static_cast<int>(format)},
               text ? std::string(text, static_cast<size_t>(len)) : std::string());
    // Without a target the base still measures, so DT_CALCRECT gives callers a usable size.
    return target_ ? target_->DrawText(text, len, r, format) : CDC::DrawText(text, len, r, format);
}

int CRecordingDC::IntersectClipRect(int l, int t, int r, int b)
{
    record("IntersectClipRect", {l, t, r, b});
    return target_ ? target_->IntersectClipRect(l, t, r, b) : 2;
}

int CRecordingDC::SelectClipRect(const CRect* r)
{
    if (r) record("SelectClipRect", {r->left, r->top, r->right, r->bottom});
    else record("SelectClipRect", {});
    return target_ ? target_->SelectClipRect(r) : 2;
}
