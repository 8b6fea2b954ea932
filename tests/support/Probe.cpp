#include "Probe.h"

namespace probe {
namespace {

BOOL CALLBACK CollectWindow(HWND window, LPARAM list) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}

// A box's buttons and its icon are found by kind, so that nothing depends on
// the other controls' numbers.
std::string DescribeBox(HWND box) {
    std::string buttons, icon = "false";
    for (HWND child : Children(box)) {
        if (!IsWindowVisible(child)) continue;
        const std::wstring kind = ClassOf(child);
        const LONG style = GetWindowLongW(child, GWL_STYLE);
        if (_wcsicmp(kind.c_str(), L"Button") == 0) {
            if (!buttons.empty()) buttons += ",";
            buttons += DescribeControl(child);
        } else if (_wcsicmp(kind.c_str(), L"Static") == 0 && (style & SS_TYPEMASK) == SS_ICON &&
                   Ask(child, STM_GETICON, 0, 0)) {
            icon = "true";
        }
    }
    std::string description = Describe(box);
    description.pop_back();
    return description + ",\"message\":" + Json(BoxMessage(box)) + ",\"buttons\":[" + buttons +
           "],\"icon\":" + icon + "}";
}

int Windows(wchar_t**) {
    for (HWND window : TopLevelWindows()) Print(Describe(window));
    return 0;
}

int Boxes(wchar_t** arguments) {
    int found = 0;
    for (HWND window : VisibleTopLevelWindows()) {
        if (!IsBox(window, arguments[0])) continue;
        Print(DescribeBox(window));
        ++found;
    }
    return Found(found);
}

// A process that lives as long as the session: programs and probes started
// later find the prefix's desktop and services up, instead of racing to start
// them.
int Hold(wchar_t**) {
    if (!GetDesktopWindow()) return 1;
    Print("{\"ready\":true}");
    char buffer[256];
    DWORD got = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof(buffer), &got, nullptr) && got) {
    }
    return 0;
}

const std::initializer_list<Command> kKit = {
    {L"windows", 0, Windows},
    {L"box", 1, Boxes},
    {L"hold", 0, Hold},
};

}  // namespace

std::string Json(const std::wstring& text) {
    std::string out = "\"";
    for (const char c : Utf8(text)) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            wsprintfA(escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string Json(const RECT& r) {
    return "[" + Number(r.left) + "," + Number(r.top) + "," + Number(r.right) + "," +
           Number(r.bottom) + "]";
}

void Print(const std::string& line) {
    const std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), DWORD(text.size()), &written, nullptr);
}

std::wstring TextOf(HWND window) {
    const int length = GetWindowTextLengthW(window);
    std::wstring text(std::size_t(length) + 1, L'\0');
    text.resize(std::size_t(GetWindowTextW(window, text.data(), length + 1)));
    return text;
}

std::wstring ClassOf(HWND window) {
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

DWORD ProcessOf(HWND window) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    return pid;
}

std::vector<HWND> TopLevelWindows() {
    std::vector<HWND> windows;
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

std::vector<HWND> VisibleTopLevelWindows() {
    std::vector<HWND> visible;
    for (HWND window : TopLevelWindows()) {
        if (IsWindowVisible(window)) visible.push_back(window);
    }
    return visible;
}

std::vector<HWND> Children(HWND parent) {
    std::vector<HWND> windows;
    EnumChildWindows(parent, CollectWindow, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

LRESULT Ask(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    constexpr UINT kAnswerMs = 5000;
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(window, message, wparam, lparam, SMTO_ABORTIFHUNG, kAnswerMs,
                             &result)) {
        return 0;
    }
    return LRESULT(result);
}

bool IsBox(HWND window, const std::wstring& caption) {
    return IsWindowVisible(window) && ClassOf(window) == L"#32770" && TextOf(window) == caption;
}

std::wstring BoxMessage(HWND box) {
    wchar_t text[4096] = {};
    if (HWND message = GetDlgItem(box, 0xFFFF)) {
        Ask(message, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(text));
    }
    return text;
}

std::string Describe(HWND window) {
    RECT frame{}, client{};
    GetWindowRect(window, &frame);
    GetClientRect(window, &client);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    const RECT clientOnScreen{origin.x, origin.y, origin.x + client.right,
                              origin.y + client.bottom};
    return "{\"hwnd\":" + Number(reinterpret_cast<UINT_PTR>(window)) +
           ",\"pid\":" + Number(ProcessOf(window)) + ",\"class\":" + Json(ClassOf(window)) +
           ",\"text\":" + Json(TextOf(window)) + ",\"visible\":" + Bool(IsWindowVisible(window)) +
           ",\"enabled\":" + Bool(IsWindowEnabled(window)) +
           ",\"style\":" + Number(DWORD(GetWindowLongW(window, GWL_STYLE))) +
           ",\"exstyle\":" + Number(DWORD(GetWindowLongW(window, GWL_EXSTYLE))) +
           ",\"owner\":" + Number(reinterpret_cast<UINT_PTR>(GetWindow(window, GW_OWNER))) +
           ",\"rect\":" + Json(frame) + ",\"client\":" + Json(clientOnScreen) + "}";
}

std::string DescribeControl(HWND control) {
    RECT r{};
    GetWindowRect(control, &r);
    return "{\"class\":" + Json(ClassOf(control)) + ",\"text\":" + Json(TextOf(control)) +
           ",\"rect\":" + Json(r) + "}";
}

int Found(int count) { return count ? 0 : kNoMatch; }

int PostToWindows(bool (*matches)(HWND window, const std::wstring& key), const std::wstring& key,
                  UINT message, WPARAM wparam, bool describe) {
    int found = 0;
    for (HWND window : VisibleTopLevelWindows()) {
        if (!matches(window, key)) continue;
        PostMessageW(window, message, wparam, 0);
        if (describe) Print(Describe(window));
        ++found;
    }
    return Found(found);
}

int Main(int argc, wchar_t** argv, std::initializer_list<Command> own, const char* usage) {
    const std::wstring name = argc > 1 ? argv[1] : L"";
    for (const auto& commands : {kKit, own}) {
        for (const Command& command : commands) {
            if (name == command.name && argc == command.arguments + 2) {
                return command.run(argv + 2);
            }
        }
    }
    Print(std::string("usage: windows | box CAPTION | hold | ") + usage);
    return kUsage;
}

}  // namespace probe
