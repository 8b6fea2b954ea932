#include "vcl/Label.h"

#include "win/SystemLibrary.h"

namespace vcl {
namespace {

// Labels are transparent by default when visual styles are on as they are
// made; without them they are filled with their colour. The theme library is
// no KnownDLL: loaded from the system directory, not imported.
bool VisualStylesEnabled() {
    using Query = BOOL(WINAPI*)();
    // Static, so the library is loaded once and shared by later labels; the queries themselves run
    // for each label made.
    static const win::SystemLibrary theme(L"uxtheme.dll");
    const auto appThemed = theme.Find<Query>("IsAppThemed");
    const auto themeActive = theme.Find<Query>("IsThemeActive");
    return appThemed && themeActive && appThemed() && themeActive();
}

}  // namespace

TLabel::TLabel(TControlHost& host) : TControl(host), transparent_(VisualStylesEnabled()) {}

void TLabel::SetCaption(const Text& caption) {
    if (caption == look_.caption) return;
    look_.caption = caption;
    Invalidate();
}

Text TLabel::AccessibleName() const {
    const Text& caption = look_.caption;
    // Only U+0020 is skipped; a caption of nothing but spaces gives an empty name.
    const auto first = caption.find_first_not_of(u' ');
    return first == Text::npos ? Text() : caption.substr(first);
}

base::Status TLabel::ReadProperty(const Property& property) {
    TSU_ASSIGN(const bool looks, look_.ReadProperty(property));
    if (looks) return {};
    switch (IndexIn(property.name,
                    "Transparent\0WordWrap\0Layout\0AutoSize\0ParentFont\0ParentColor\0")) {
        case 0:
            return ReadBool(property, transparent_);
        case 1:
            return ReadBool(property, wordWrap_);
        case 2:
            return ReadChoice(property, "tlTop\0tlCenter\0", centredVertically_);
        case 3:
        case 4:
        case 5:
            return ExpectFalse(property);  // fixed sizes, own font and colour
    }
    return TControl::ReadProperty(property);
}

void TLabel::Paint(HDC dc) {
    const Rect& b = BoundsRect();
    RECT area{b.left, b.top, b.right, b.bottom};
    if (!transparent_) Fill(dc, area, look_.color.Resolve());
    const SelectScope font(dc, look_.font.Handle());
    SetTextColor(dc, look_.font.Color());
    SetBkMode(dc, TRANSPARENT);
    const UINT flags = DT_EXPANDTABS | DT_NOPREFIX | (wordWrap_ ? DT_WORDBREAK : 0);
    if (centredVertically_) {
        // DT_VCENTER works for single lines only, so the height is measured first, on a copy
        // because DT_CALCRECT rewrites the rectangle. In a 40-pixel label, 16 pixels of text start
        // 12 lower.
        RECT measured = area;
        DrawTextW(dc, win::W(look_.caption), -1, &measured, flags | DT_CALCRECT);
        area.top += (b.Height() - (measured.bottom - measured.top)) / 2;
    }
    DrawTextW(dc, win::W(look_.caption), -1, &area, flags);
    if (FocusCue()) {
        // Taken from the bounds again, since centring may have moved area.top.
        RECT frame{b.left, b.top, b.right, b.bottom};
        DrawFocusRect(dc, &frame);
    }
}

}  // namespace vcl
