#include "vcl/Graphics.h"

#include "base/Exceptions.h"

namespace vcl {

TColor ColorValue(const Property& property) {
    if (const auto* value = std::get_if<long long>(&property.value)) {
        const auto bgr = static_cast<std::uint32_t>(*value);
        return TColor::Rgb(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
    }
    const std::string& name = IdentValue(property);
    if (name == "clWhite") return TColor::Rgb(255, 255, 255);
    if (name == "clRed") return TColor::Rgb(255, 0, 0);
    if (name == "clMedGray") return TColor::Rgb(160, 160, 164);
    if (name == "clBtnFace") return TColor::System(COLOR_BTNFACE);
    if (name == "clWindowText") return TColor::System(COLOR_WINDOWTEXT);
    UnknownProperty(property);
}

bool TFont::SetProperty(const std::string& name, const Property& property) {
    if (name == "Name") {
        face_ = TextValue(property);
    } else if (name == "Height") {
        height_ = static_cast<int>(IntValue(property));
    } else if (name == "Color") {
        color_ = ColorValue(property);
    } else if (name == "Charset") {
        const std::string& charset = IdentValue(property);
        if (charset == "RUSSIAN_CHARSET")
            charset_ = RUSSIAN_CHARSET;
        else if (charset == "DEFAULT_CHARSET")
            charset_ = DEFAULT_CHARSET;
        else
            UnknownProperty(property);
    } else if (name == "Style") {
        if (!std::get_if<Set>(&property.value) || !std::get<Set>(property.value).members.empty()) {
            UnknownProperty(property);  // only the regular style is used
        }
    } else {
        return false;
    }
    handle_.reset();
    return true;
}

bool TextLook::ReadProperty(const Property& property) {
    const std::string& name = property.name;
    if (name == "Caption") {
        caption = TextValue(property);
    } else if (name == "Color") {
        color = ColorValue(property);
    } else if (name.rfind("Font.", 0) == 0) {
        if (!font.SetProperty(name.substr(5), property)) UnknownProperty(property);
    } else {
        return false;
    }
    return true;
}

HFONT TFont::Handle() {
    if (!handle_) {
        handle_.reset(CreateFontW(height_, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, charset_,
                                  OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                  DEFAULT_PITCH | FF_DONTCARE, win::W(face_)));
    }
    return handle_.get();
}

}  // namespace vcl
