// The probe of the tests of the executable: the kit's commands
// (tests/support/Probe.h) and
//
//   exe-probe fonts            whether this process's font list holds "e-Ukraine",
//                              the face that stands in for it, and the screen's DPI
//   exe-probe register TEXTS   registers its own FONT resource the way the program
//                              does, then tells how the face maps: its names,
//                              weight, code pages and the characters of the UTF-8
//                              file TEXTS that it lacks
//   exe-probe press CAPTION    presses OK in the visible message boxes with that caption
//   exe-probe close CLASS      asks the visible windows of that class to close

#include "Probe.h"

#include <cstdint>
#include <string>
#include <vector>

#include "base/Error.h"
#include "vcl/Fonts.h"
#include "vcl/FormText.h"
#include "vcl/Graphics.h"
#include "win/Handles.h"
#include "win/Win.h"

namespace {

using namespace probe;

constexpr wchar_t kFace[] = L"e-Ukraine";

// The screen's device context, released on every way out.
class ScreenDC {
public:
    ScreenDC() : dc_(GetDC(nullptr)) {}
    ~ScreenDC() { ReleaseDC(nullptr, dc_); }
    ScreenDC(const ScreenDC&) = delete;
    ScreenDC& operator=(const ScreenDC&) = delete;
    HDC get() const { return dc_; }

private:
    HDC dc_;
};

int CALLBACK MatchFace(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM found) {
    if (_wcsicmp(font->lfFaceName, kFace) == 0) *reinterpret_cast<bool*>(found) = true;
    return 1;
}

int CALLBACK CountFamily(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM count) {
    ++*reinterpret_cast<int*>(count);
    return 1;
}

// Whether the system's enumeration, as this process sees it, lists the face:
// once by the face's name and once over every family (so that a name lookup
// that ignores private fonts would not hide it).
bool FaceListed(HDC dc, int* families) {
    LOGFONTW query{};
    query.lfCharSet = DEFAULT_CHARSET;
    bool found = false;
    lstrcpynW(query.lfFaceName, kFace, LF_FACESIZE);
    EnumFontFamiliesExW(dc, &query, MatchFace, reinterpret_cast<LPARAM>(&found), 0);
    query.lfFaceName[0] = L'\0';
    EnumFontFamiliesExW(dc, &query, MatchFace, reinterpret_cast<LPARAM>(&found), 0);
    if (families) {
        EnumFontFamiliesExW(dc, &query, CountFamily, reinterpret_cast<LPARAM>(families), 0);
    }
    return found;
}

std::wstring OutlineText(const std::vector<char>& metrics, PSTR offset) {
    const auto at = reinterpret_cast<std::uintptr_t>(offset);
    return reinterpret_cast<const wchar_t*>(metrics.data() + at);
}

// A font made the way the component layer makes a label's: the face by
// name, a pixel height, the Russian character set.
vcl::TFont LabelFont() {
    vcl::TFont font;
    const bool set =
        font.SetProperty("Name", {"Font.Name", Text(u"e-Ukraine"), 0}) &&
        font.SetProperty("Height", {"Font.Height", -15LL, 0}) &&
        font.SetProperty("Charset", {"Font.Charset", vcl::Identifier{"RUSSIAN_CHARSET"}, 0});
    if (!set) Print("{\"error\":\"the label's font was refused\"}");
    return font;
}

// The selected font's outline metrics; empty for a font without outlines.
std::vector<char> OutlineMetrics(HDC dc) {
    std::vector<char> metrics(GetOutlineTextMetricsW(dc, 0, nullptr));
    if (!metrics.empty()) {
        GetOutlineTextMetricsW(dc, UINT(metrics.size()),
                               reinterpret_cast<OUTLINETEXTMETRICW*>(metrics.data()));
    }
    return metrics;
}

// The family of the font that the system gives for the label's font.
std::wstring FamilyDrawn(HDC dc) {
    vcl::TFont font = LabelFont();
    const vcl::SelectScope selected(dc, font.Handle());
    const std::vector<char> metrics = OutlineMetrics(dc);
    if (metrics.empty()) return {};
    return OutlineText(metrics,
                       reinterpret_cast<const OUTLINETEXTMETRICW*>(metrics.data())->otmpFamilyName);
}

int Fonts(wchar_t**) {
    const ScreenDC dc;
    int families = 0;
    const bool listed = FaceListed(dc.get(), &families);
    const int dpiX = GetDeviceCaps(dc.get(), LOGPIXELSX);
    const int dpiY = GetDeviceCaps(dc.get(), LOGPIXELSY);
    Print("{\"listed\":" + Bool(listed) + ",\"families\":" + Number(families) + ",\"drawnAs\":" +
          Json(FamilyDrawn(dc.get())) + ",\"dpi\":[" + Number(dpiX) + "," + Number(dpiY) + "]}");
    return 0;
}

using win::UniqueFile;

std::wstring ReadUtf8(const std::wstring& path) {
    const UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, 0, nullptr));
    if (!file) return {};
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file.get(), buffer, sizeof(buffer), &got, nullptr) && got > 0) {
        bytes.append(buffer, got);
    }
    if (bytes.empty()) return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), int(bytes.size()), nullptr, 0);
    std::wstring text(std::size_t(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), int(bytes.size()), text.data(), size);
    return text;
}

// Registers the face as the program does, then asks about it through a
// label's font.
int Register(wchar_t** arguments) {
    const std::wstring textsPath = arguments[0];
    const ScreenDC dc;
    const bool before = FaceListed(dc.get(), nullptr);
    std::wstring error, missingError;
    if (const auto added = vcl::AddFontFromResource(u"font"); !added) {
        error = win::W(added.error().Message());
    }
    if (const auto added = vcl::AddFontFromResource(u"nosuch"); !added) {
        missingError = win::W(added.error().Message());
    }
    const bool after = FaceListed(dc.get(), nullptr);

    vcl::TFont font = LabelFont();
    const vcl::SelectScope selected(dc.get(), font.Handle());

    wchar_t face[LF_FACESIZE] = {};
    GetTextFaceW(dc.get(), LF_FACESIZE, face);
    const std::vector<char> metrics = OutlineMetrics(dc.get());
    std::wstring family, style, full;
    long long weight = 0;
    if (!metrics.empty()) {
        const auto* outline = reinterpret_cast<const OUTLINETEXTMETRICW*>(metrics.data());
        family = OutlineText(metrics, outline->otmpFamilyName);
        style = OutlineText(metrics, outline->otmpStyleName);
        full = OutlineText(metrics, outline->otmpFaceName);
        weight = outline->otmTextMetrics.tmWeight;
    }
    FONTSIGNATURE signature{};
    const int charset = GetTextCharsetInfo(dc.get(), &signature, 0);

    const std::wstring texts = ReadUtf8(textsPath);
    std::vector<WORD> glyphs(texts.size() + 1);
    GetGlyphIndicesW(dc.get(), texts.c_str(), int(texts.size()), glyphs.data(),
                     GGI_MARK_NONEXISTING_GLYPHS);
    std::string missing;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (texts[i] == L'\n' || glyphs[i] != 0xFFFF) continue;
        if (!missing.empty()) missing += ",";
        missing += Number(texts[i]);
    }

    Print("{\"before\":" + Bool(before) + ",\"after\":" + Bool(after) +
          ",\"error\":" + Json(error) + ",\"missingError\":" + Json(missingError) +
          ",\"face\":" + Json(face) + ",\"family\":" + Json(family) + ",\"style\":" + Json(style) +
          ",\"fullName\":" + Json(full) + ",\"weight\":" + Number(weight) +
          ",\"charset\":" + Number(charset) + ",\"codePages\":" + Number(signature.fsCsb[0]) +
          ",\"characters\":" + Number(static_cast<long long>(texts.size())) + ",\"missing\":[" +
          missing + "]}");
    return 0;
}

int Press(wchar_t** arguments) {
    return PostToWindows(IsBox, arguments[0], WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED));
}

int Close(wchar_t** arguments) {
    const auto ofClass = [](HWND window, const std::wstring& className) {
        return ClassOf(window) == className;
    };
    return PostToWindows(ofClass, arguments[0], WM_CLOSE, 0);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    return Main(argc, argv,
                {{L"fonts", 0, Fonts},
                 {L"register", 1, Register},
                 {L"press", 1, Press},
                 {L"close", 1, Close}},
                "fonts | register TEXTS | press CAPTION | close CLASS");
}
