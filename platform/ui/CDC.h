// Drawing: pens, brushes and fonts, and the device context over QPainter for
// the screen, an image, a PDF page or a printer. Coordinates are device pixels;
// right and bottom edges of rectangles are excluded, as the drawing code expects.
// Texts are code page 936; a fixed-pitch font puts each single-byte character in
// one cell and each double-byte character in two.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QFont>
#include <QImage>

#include "platform/ui/uiText.h"
#include "platform/ui/uiTypes.h"

class QPainter;
class QPaintDevice;
class QPagedPaintDevice;
class QPdfWriter;
class CWnd;

enum : int { PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_DASHDOT = 3, PS_NULL = 5 };
enum : int {
    WHITE_BRUSH = 0,
    LTGRAY_BRUSH = 1,
    GRAY_BRUSH = 2,
    DKGRAY_BRUSH = 3,
    BLACK_BRUSH = 4,
    NULL_BRUSH = 5,
    HOLLOW_BRUSH = 5,
    WHITE_PEN = 6,
    BLACK_PEN = 7,
    NULL_PEN = 8,
    ANSI_FIXED_FONT = 11,
    ANSI_VAR_FONT = 12,
    SYSTEM_FONT = 13,
    DEFAULT_GUI_FONT = 17,
};
enum : int { TRANSPARENT = 1, OPAQUE = 2 };
enum : int { HORZRES = 8, VERTRES = 10 };
enum : UINT {
    DT_TOP = 0x0,
    DT_LEFT = 0x0,
    DT_CENTER = 0x1,
    DT_RIGHT = 0x2,
    DT_VCENTER = 0x4,
    DT_BOTTOM = 0x8,
    DT_WORDBREAK = 0x10,
    DT_SINGLELINE = 0x20,
    DT_EXPANDTABS = 0x40,
    DT_NOCLIP = 0x100,
    DT_CALCRECT = 0x400,
    DT_NOPREFIX = 0x800,
};
enum : int { FW_DONTCARE = 0, FW_NORMAL = 400, FW_BOLD = 700 };
enum : BYTE { DEFAULT_PITCH = 0, FIXED_PITCH = 1, VARIABLE_PITCH = 2 };

class CGdiObject {
public:
    virtual ~CGdiObject() = default;
    virtual bool isPen() const { return false; }
    virtual bool isBrush() const { return false; }
    virtual bool isFont() const { return false; }
};

class CPen : public CGdiObject {
public:
    CPen() = default;
    CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
    BOOL CreatePen(int style, int width, COLORREF color);
    bool isPen() const override { return true; }
    int style = PS_SOLID;
    int width = 1;
    COLORREF color = RGB(0, 0, 0);
};

class CBrush : public CGdiObject {
public:
    enum Kind { Solid, Null, Halftone };
    CBrush() = default;
    explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
    BOOL CreateSolidBrush(COLORREF color);
    // The 50% grey checkerboard of the platform, in black and white pixels.
    BOOL CreateHalftoneBrush();
    bool isBrush() const override { return true; }
    Kind kind = Solid;
    COLORREF color = RGB(255, 255, 255);
};

struct TEXTMETRIC {
    int tmHeight = 0;
    int tmAscent = 0;
    int tmDescent = 0;
    int tmInternalLeading = 0;
    int tmExternalLeading = 0;
    int tmAveCharWidth = 0;
    int tmMaxCharWidth = 0;
    int tmWeight = 0;
    BYTE tmPitchAndFamily = 0;
};

class CFont : public CGdiObject {
public:
    // height < 0: character height; > 0: cell height; 0: the default (13 pixels).
    BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                    BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                    BYTE pitchAndFamily, const char* face);
    // Tenths of a point at 96 pixels per inch.
    BOOL CreatePointFont(int pointTenths, const char* face);
    bool isFont() const override { return true; }
    const QFont& qfont() const { return font_; }
    bool fixedPitch() const { return fixed_; }
    const std::string& face() const { return face_; }
    int height() const { return height_; }

private:
    QFont font_;
    bool fixed_ = false;
    std::string face_;
    int height_ = 0;
};

// The stock objects (never deleted).
CGdiObject* GetStockObject(int index);

class CDC {
public:
    // painter may be null: the context then measures text without drawing.
    explicit CDC(QPainter* painter = nullptr);
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    QPainter* painter() const { return painter_; }

    virtual CPen* SelectObject(CPen* pen);
    virtual CBrush* SelectObject(CBrush* brush);
    virtual CFont* SelectObject(CFont* font);
    CGdiObject* SelectObject(CGdiObject* object);
    CGdiObject* SelectStockObject(int index);
    CPen* GetCurrentPen() const { return pen_; }
    CBrush* GetCurrentBrush() const { return brush_; }
    CFont* GetCurrentFont() const { return font_; }

    virtual COLORREF SetTextColor(COLORREF color);
    COLORREF GetTextColor() const { return textColor_; }
    virtual COLORREF SetBkColor(COLORREF color);
    COLORREF GetBkColor() const { return bkColor_; }
    virtual int SetBkMode(int mode);
    int GetBkMode() const { return bkMode_; }

    // HORZRES and VERTRES: the display's width and height in pixels, or the page's for an image or a
    // paged device; 0 for any other index.
    int GetDeviceCaps(int index) const;
    BOOL GetTextMetrics(TEXTMETRIC* tm) const;
    CSize GetTextExtent(const char* cp936, int len) const;
    CSize GetTextExtent(const std::string& cp936) const
    {
        return GetTextExtent(cp936.data(), static_cast<int>(cp936.size()));
    }

    virtual CPoint MoveTo(int x, int y);
    CPoint MoveTo(CPoint p) { return MoveTo(p.x, p.y); }
    CPoint GetCurrentPosition() const { return pos_; }
    // Draws from the current position to (x, y), the end point excluded.
    virtual BOOL LineTo(int x, int y);
    BOOL LineTo(CPoint p) { return LineTo(p.x, p.y); }
    // Outline with the pen, inside with the brush.
    virtual BOOL Rectangle(int left, int top, int right, int bottom);
    BOOL Rectangle(const CRect& r) { return Rectangle(r.left, r.top, r.right, r.bottom); }
    virtual BOOL Ellipse(int left, int top, int right, int bottom);
    // Counter-clockwise from the direction of (x3, y3) to that of (x4, y4).
    virtual BOOL Arc(int left, int top, int right, int bottom, int x3, int y3, int x4, int y4);
    virtual BOOL Polyline(const CPoint* points, int count);
    // The wedge of the ellipse from the direction of (x3, y3) to that of (x4, y4), filled.
    virtual BOOL Pie(int left, int top, int right, int bottom, int x3, int y3, int x4, int y4);
    virtual void FillRect(const CRect& r, CBrush* brush);
    virtual void FillSolidRect(const CRect& r, COLORREF color);
    // A one-pixel frame in the brush's colour.
    virtual void FrameRect(const CRect& r, CBrush* brush);
    virtual BOOL TextOut(int x, int y, const char* cp936, int len);
    BOOL TextOut(int x, int y, const std::string& cp936)
    {
        return TextOut(x, y, cp936.data(), static_cast<int>(cp936.size()));
    }
    // A UTF-8 text: in a fixed-pitch font by character, each in its cells (see ui::cellCount),
    // through the code page 936 TextOut above, a run of ASCII or one other character a call.
    BOOL TextOut(int x, int y, const ui::Utf8& text);
    CSize GetTextExtent(const ui::Utf8& text) const;
    // Returns the text's height; DT_CALCRECT only measures into r.
    virtual int DrawText(const char* cp936, int len, CRect* r, UINT format);
    int DrawText(const std::string& cp936, CRect* r, UINT format)
    {
        return DrawText(cp936.data(), static_cast<int>(cp936.size()), r, format);
    }
    virtual int IntersectClipRect(int left, int top, int right, int bottom);
    int IntersectClipRect(const CRect& r) { return IntersectClipRect(r.left, r.top, r.right, r.bottom); }
    // Null removes the clipping.
    virtual int SelectClipRect(const CRect* r);

protected:
    void setPainter(QPainter* p);
    void applyPen() const;
    void applyBrush() const;
    void applyFont() const;
    QFont currentQFont() const;
    bool fixedPitch() const;

private:
    QPainter* painter_ = nullptr;
    std::unique_ptr<QImage> measureImage_;
    std::unique_ptr<QPainter> measurePainter_;
    CPen* pen_;
    CBrush* brush_;
    CFont* font_;
    COLORREF textColor_ = RGB(0, 0, 0);
    COLORREF bkColor_ = RGB(255, 255, 255);
    int bkMode_ = OPAQUE;
    CPoint pos_;
};

// The context of a window's paint message; rcPaint is the update rectangle.
class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* wnd);
    ~CPaintDC() override;
    CRect rcPaint;

private:
    std::unique_ptr<QPainter> own_;
};

// A window's context outside its paint message: it measures (text metrics and
// extents with the window's selected font); drawing happens in the paint message.
class CClientDC : public CDC {
public:
    explicit CClientDC(CWnd* wnd);
};

// A context that draws into an image of its own (white at start).
class CImageDC : public CDC {
public:
    CImageDC(int width, int height, COLORREF background = RGB(255, 255, 255));
    ~CImageDC() override;
    const QImage& image();
    bool save(const std::string& pngPath);

private:
    QImage image_;
    std::unique_ptr<QPainter> own_;
};

// A context over a paged device (a PDF file or a printer): pages are started
// and ended by the caller, in device pixels of the device's resolution.
class CPagedDC : public CDC {
public:
    // A PDF file at the given resolution, A4 portrait.
    static std::unique_ptr<CPagedDC> pdf(const std::string& path, int dotsPerInch = 300);
    explicit CPagedDC(QPagedPaintDevice* device, bool owned);
    ~CPagedDC() override;
    int StartPage();
    int EndPage();
    // Closes the document; true when it was written.
    bool EndDoc();
    CSize pageSize() const;

private:
    QPagedPaintDevice* device_;
    bool owned_;
    std::unique_ptr<QPainter> own_;
    bool pageOpen_ = false;
    int pages_ = 0;
};

// Records every drawing call with its coordinates (and forwards it to an
// optional target), so that a drawing is tested by what it draws.
class CRecordingDC : public CDC {
public:
    struct Call {
        std::string op;         // "LineTo", "Rectangle", "TextOut", "SelectPen", ...
        std::vector<int> args;  // coordinates and numbers, in the call's order
        std::string text;       // the text of text calls, code page 936
        bool operator==(const Call&) const = default;
    };

    explicit CRecordingDC(CDC* target = nullptr);
    const std::vector<Call>& calls() const { return calls_; }
    void clear() { calls_.clear(); }
    // The calls whose op is op.
    std::vector<Call> callsOf(const std::string& op) const;

    CPen* SelectObject(CPen* pen) override;
    CBrush* SelectObject(CBrush* brush) override;
    CFont* SelectObject(CFont* font) override;
    using CDC::SelectObject;
    COLORREF SetTextColor(COLORREF color) override;
    COLORREF SetBkColor(COLORREF color) override;
    int SetBkMode(int mode) override;
    CPoint MoveTo(int x, int y) override;
    using CDC::MoveTo;
    BOOL LineTo(int x, int y) override;
    using CDC::LineTo;
    BOOL Rectangle(int left, int top, int right, int bottom) override;
    using CDC::Rectangle;
    BOOL Ellipse(int left, int top, int right, int bottom) override;
    BOOL Arc(int left, int top, int right, int bottom, int x3, int y3, int x4, int y4) override;
    BOOL Polyline(const CPoint* points, int count) override;
    BOOL Pie(int left, int top, int right, int bottom, int x3, int y3, int x4, int y4) override;
    void FillRect(const CRect& r, CBrush* brush) override;
    void FillSolidRect(const CRect& r, COLORREF color) override;
    void FrameRect(const CRect& r, CBrush* brush) override;
    BOOL TextOut(int x, int y, const char* cp936, int len) override;
    using CDC::TextOut;
    int DrawText(const char* cp936, int len, CRect* r, UINT format) override;
    using CDC::DrawText;
    int IntersectClipRect(int left, int top, int right, int bottom) override;
    using CDC::IntersectClipRect;
    int SelectClipRect(const CRect* r) override;

private:
    void record(std::string op, std::vector<int> args, std::string text = {});
    CDC* target_;
    std::vector<Call> calls_;
};
