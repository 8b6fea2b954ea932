#pragma once

#include <cstdint>

#include "base/Text.h"
#include "vcl/Classes.h"
#include "win/Handles.h"
#include "win/Win.h"

namespace vcl {

// A colour: RGB, or one of the system's colours.
struct TColor {
    static TColor Rgb(int r, int g, int b) { return {RGB(r, g, b), -1}; }
    static TColor System(int index) { return {0, index}; }

    COLORREF Resolve() const { return systemIndex >= 0 ? GetSysColor(systemIndex) : rgb; }

    COLORREF rgb = 0;
    int systemIndex = -1;
};

// clWhite, clRed, clMedGray, clBtnFace, clWindowText or $00BBGGRR.
base::Result<TColor> ColorValue(const Property& property);

// A font description. The HFONT is made when text is first drawn or measured,
// so that a face registered after the description was set is found.
class TFont {
public:
    // Font.Name, Font.Height, Font.Color, Font.Charset, Font.Style; false if
    // the property is not a font's, an error for a value it cannot take.
    base::Result<bool> SetProperty(const std::string& name, const Property& property);

    HFONT Handle();
    COLORREF Color() const { return color_.Resolve(); }

private:
    Text face_ = u"Tahoma";
    int height_ = -11;
    TColor color_ = TColor::System(COLOR_WINDOWTEXT);
    BYTE charset_ = DEFAULT_CHARSET;
    win::UniqueFont handle_;
};

// What a form or a control shows its text with: the caption, its font and
// the background colour.
struct TextLook {
    Text caption;
    TFont font;
    TColor color = TColor::System(COLOR_BTNFACE);

    // Caption, Font.* and Color; false for any other property, an error for
    // a value it cannot take.
    base::Result<bool> ReadProperty(const Property& property);
};

// Selects an object into a DC for one scope.
class SelectScope {
public:
    SelectScope(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
    ~SelectScope() { SelectObject(dc_, previous_); }
    SelectScope(const SelectScope&) = delete;
    SelectScope& operator=(const SelectScope&) = delete;

private:
    HDC dc_;
    HGDIOBJ previous_;
};

// Saves the DC's state and restores it at the end of the scope.
class SavedDC {
public:
    explicit SavedDC(HDC dc) : dc_(dc), saved_(SaveDC(dc)) {}
    ~SavedDC() { RestoreDC(dc_, saved_); }
    SavedDC(const SavedDC&) = delete;
    SavedDC& operator=(const SavedDC&) = delete;

private:
    HDC dc_;
    int saved_;
};

// An off-screen band of a window's client area, kept from one paint to the
// next so that a paint allocates nothing.
class BackBuffer {
public:
    HDC Prepare(HDC screen, int width, int height) {
        if (!dc_ || width != width_ || height != height_) {
            dc_.reset();  // before the bitmap it holds
            bitmap_.reset(CreateCompatibleBitmap(screen, width, height));
            dc_.reset(CreateCompatibleDC(screen));
            SelectObject(dc_.get(), bitmap_.get());
            width_ = width;
            height_ = height;
        }
        return dc_.get();
    }

private:
    win::UniqueBitmap bitmap_;
    win::UniqueDC dc_;
    int width_ = 0;
    int height_ = 0;
};

// Rows of the client area that a back buffer holds: a whole window's buffer
// would be megabytes for its one paint at a time, and the band's own bytes
// count in the peak working set. Each control draws only the rows a band
// shows, so 32 rows paint about as fast as 64.
inline constexpr int kPaintBandRows = 32;

// Paints a window off screen, a band of rows at a time, and copies each band
// in one go, so that nothing flickers: every pixel reaches the screen once,
// finished. paint gets the buffer (drawn in the window's own coordinates),
// the client rectangle and the damaged area of the band.
template <typename Paint>
void PaintBuffered(HWND window, BackBuffer& back, Paint paint) {
    PAINTSTRUCT ps{};
    const HDC dc = BeginPaint(window, &ps);
    RECT client{};
    GetClientRect(window, &client);
    const RECT& damaged = ps.rcPaint;
    const LONG rows = client.bottom < kPaintBandRows ? client.bottom : kPaintBandRows;
    if (rows > 0 && client.right > 0) {
        const HDC buffer = back.Prepare(dc, client.right, rows);
        for (LONG top = damaged.top; top < damaged.bottom; top += rows) {
            const RECT area{damaged.left, top, damaged.right,
                            top + rows < damaged.bottom ? top + rows : damaged.bottom};
            {
                const SavedDC saved(buffer);
                SetViewportOrgEx(buffer, 0, -top, nullptr);
                IntersectClipRect(buffer, area.left, area.top, area.right, area.bottom);
                paint(buffer, client, area);
            }
            BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top,
                   buffer, area.left, 0, SRCCOPY);
        }
    }
    EndPaint(window, &ps);
}

inline void Fill(HDC dc, const RECT& area, COLORREF color) {
    const win::UniqueBrush brush(CreateSolidBrush(color));
    FillRect(dc, &area, brush.get());
}

}  // namespace vcl
