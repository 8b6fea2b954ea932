/*
 * Reads colour, font and caption settings from a form description and makes the GDI font from them
 * on demand. The property readers return true for a setting they took, false for a name that is
 * not theirs, so that the caller can try elsewhere, and an error for a value they cannot use.
 */
#include "vcl/Graphics.h"

namespace vcl {

base::Result<TColor> ColorValue(const Property& property) {
    if (const auto* value = std::get_if<long long>(&property.value)) {
        const auto bgr = static_cast<std::uint32_t>(*value);
        // Red is the lowest byte: $00FF8000 gives red 0, green 128 and blue 255.
        return TColor::Rgb(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
    }
    TSU_ASSIGN(const std::string name, IdentValue(property));
    if (name == "clWhite") return TColor::Rgb(255, 255, 255);
    if (name == "clRed") return TColor::Rgb(255, 0, 0);
    if (name == "clMedGray") return TColor::Rgb(160, 160, 164);
    if (name == "clBtnFace") return TColor::System(COLOR_BTNFACE);
    if (name == "clWindowText") return TColor::System(COLOR_WINDOWTEXT);
    return UnknownProperty(property);
}

base::Result<bool> TFont::SetProperty(const std::string& name, const Property& property) {
    if (name == "Name") {
        TSU_ASSIGN(face_, TextValue(property));
    } else if (name == "Height") {
        TSU_ASSIGN(const long long height, IntValue(property));
        height_ = static_cast<int>(height);
    } else if (name == "Color") {
        TSU_ASSIGN(color_, ColorValue(property));
    } else if (name == "Charset") {
        TSU_ASSIGN(const std::string charset, IdentValue(property));
        if (charset == "RUSSIAN_CHARSET")
            charset_ = RUSSIAN_CHARSET;
        else if (charset == "DEFAULT_CHARSET")
            charset_ = DEFAULT_CHARSET;
        else
            return UnknownProperty(property);
    } else if (name == "Style") {
        const auto* style = std::get_if<Set>(&property.value);
        // An empty set is the one style accepted.
        if (!style || !style->members.empty()) {
            return UnknownProperty(property);  // only the regular style is used
        }
    } else {
        return false;
    }
    // Drops the font made from the old settings, so the next Handle call builds a new one. An
    // HFONT obtained earlier is no longer valid.
    handle_.reset();
    return true;
}

base::Result<bool> TextLook::ReadProperty(const Property& property) {
    const std::string& name = property.name;
    if (name == "Caption") {
        TSU_ASSIGN(caption, TextValue(property));
    } else if (name == "Color") {
        TSU_ASSIGN(color, ColorValue(property));
    } else if (name.rfind("Font.", 0) == 0) {
        // The five characters of "Font." are cut off, so Font.Height arrives as Height.
        TSU_ASSIGN(const bool known, font.SetProperty(name.substr(5), property));
        if (!known) return UnknownProperty(property);
    } else {
        return false;
    }
    return true;
}

// The font stays owned by this object; callers must not delete it.
HFONT TFont::Handle() {
    if (!handle_) {
        handle_.reset(CreateFontW(height_, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, charset_,
                                  OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                  DEFAULT_PITCH | FF_DONTCARE, win::W(face_)));
    }
    return handle_.get();
}

}  // namespace vcl
