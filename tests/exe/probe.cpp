// Looks at the typeface and the windows of a Wine session from inside it, for
// the tests of the executable. It runs under the same wineserver as the program
// and answers one JSON object a line, in UTF-8.
//
//   exe-probe fonts            whether this process's font list holds "e-Ukraine",
//                              and the screen's DPI
//   exe-probe register TEXTS   registers its own FONT resource the way the program
//                              does, then tells how the face maps: its names,
//                              weight, code pages and the characters of the UTF-8
//                              file TEXTS that it lacks
//   exe-probe windows          the visible top-level windows
//   exe-probe box CAPTION      the visible message boxes with that caption
//   exe-probe press CAPTION    presses OK in those boxes
//   exe-probe close CLASS      asks the visible windows of that class to close
//   exe-probe hold             keeps the session's desktop up: says it is ready once
//                              the desktop window exists, then runs until its input
//                              ends
//
// Exit code: 0; 3 when no window matched; 2 for a wrong command line.

#include <cstdint>
#include <string>
#include <vector>

#include "../support/ProbeOutput.h"
#include "base/Exceptions.h"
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

int Fonts() {
    const ScreenDC dc;
    int families = 0;
    const bool listed = FaceListed(dc.get(), &families);
    const int dpiX = GetDeviceCaps(dc.get(), LOGPIXELSX);
    const int dpiY = GetDeviceCaps(dc.get(), LOGPIXELSY);
    Print("{\"listed\":" + Bool(listed) + ",\"families\":" + Number(families) + ",\"dpi\":[" +
          Number(dpiX) + "," + Number(dpiY) + "]}");
    return 0;
}

using UniqueFile = win::UniqueKernelHandle;

std::wstring ReadUtf8(const std::wstring& path) {
    const HANDLE opened = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    if (opened == INVALID_HANDLE_VALUE) return {};
    const UniqueFile file(opened);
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

std::wstring OutlineText(const std::vector<char>& metrics, PSTR offset) {
    const auto at = reinterpret_cast<std::uintptr_t>(offset);
    return reinterpret_cast<const wchar_t*>(metrics.data() + at);
}

// Registers the face as the program does, then asks about it through a font
// that the component layer makes the way it makes a label's: the face by
// name, a pixel height, the Russian character set.
int Register(const std::wstring& textsPath) {
    const ScreenDC dc;
    const bool before = FaceListed(dc.get(), nullptr);
    std::wstring error, missingError;
    try {
        vcl::AddFontFromResource(u"font");
    } catch (const vcl::Exception& e) {
        error = win::W(e.Message());
    }
    try {
        vcl::AddFontFromResource(u"nosuch");
    } catch (const vcl::EResNotFound& e) {
        missingError = win::W(e.Message());
    }
    const bool after = FaceListed(dc.get(), nullptr);

    vcl::TFont font;
    font.SetProperty("Name", {"Font.Name", Text(u"e-Ukraine"), 0});
    font.SetProperty("Height", {"Font.Height", -15LL, 0});
    font.SetProperty("Charset", {"Font.Charset", vcl::Identifier{"RUSSIAN_CHARSET"}, 0});
    const vcl::SelectScope selected(dc.get(), font.Handle());

    wchar_t face[LF_FACESIZE] = {};
    GetTextFaceW(dc.get(), LF_FACESIZE, face);
    std::vector<char> metrics(GetOutlineTextMetricsW(dc.get(), 0, nullptr));
    std::wstring family, style, full;
    long long weight = 0;
    if (!metrics.empty()) {
        auto* outline = reinterpret_cast<OUTLINETEXTMETRICW*>(metrics.data());
        GetOutlineTextMetricsW(dc.get(), UINT(metrics.size()), outline);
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

std::string Describe(HWND window) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    RECT frame{}, client{};
    GetWindowRect(window, &frame);
    GetClientRect(window, &client);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    const RECT clientOnScreen{origin.x, origin.y, origin.x + client.right,
                              origin.y + client.bottom};
    return "{\"pid\":" + Number(pid) + ",\"class\":" + Json(ClassOf(window)) +
           ",\"text\":" + Json(TextOf(window)) + ",\"rect\":" + Json(frame) +
           ",\"client\":" + Json(clientOnScreen) + "}";
}

int Windows() {
    for (HWND window : VisibleTopLevelWindows()) Print(Describe(window));
    return 0;
}

int Boxes(const std::wstring& caption) {
    int found = 0;
    for (HWND window : VisibleTopLevelWindows()) {
        if (!IsBox(window, caption)) continue;
        std::string description = Describe(window);
        description.pop_back();
        Print(description + ",\"message\":" + Json(BoxMessage(window)) + "}");
        ++found;
    }
    return found ? 0 : 3;
}

int Press(const std::wstring& caption) {
    int found = 0;
    for (HWND window : VisibleTopLevelWindows()) {
        if (!IsBox(window, caption)) continue;
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        ++found;
    }
    return found ? 0 : 3;
}

int Close(const std::wstring& className) {
    int found = 0;
    for (HWND window : VisibleTopLevelWindows()) {
        if (ClassOf(window) != className) continue;
        PostMessageW(window, WM_CLOSE, 0, 0);
        ++found;
    }
    return found ? 0 : 3;
}

// A process that lives as long as the test's session: programs and probes
// started later find the prefix's desktop and services up, instead of racing
// to start them.
int Hold() {
    if (!GetDesktopWindow()) return 1;
    Print("{\"ready\":true}");
    char buffer[64];
    DWORD got = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof(buffer), &got, nullptr) && got) {
    }
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring command = argc > 1 ? argv[1] : L"";
    if (command == L"fonts") return Fonts();
    if (command == L"register" && argc > 2) return Register(argv[2]);
    if (command == L"windows") return Windows();
    if (command == L"box" && argc > 2) return Boxes(argv[2]);
    if (command == L"press" && argc > 2) return Press(argv[2]);
    if (command == L"close" && argc > 2) return Close(argv[2]);
    if (command == L"hold") return Hold();
    Print(
        "usage: exe-probe fonts | register TEXTS | windows | box CAPTION | press CAPTION | "
        "close CLASS | hold");
    return 2;
}
