#pragma once

// What the test and bench probes share: answers as JSON lines on standard
// output, UTF-8, and the windows of the session they look at.

#include <string>
#include <vector>

#include "win/Win.h"

namespace probe {

inline std::string Utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string out(std::size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), size, nullptr,
                        nullptr);
    return out;
}

// A JSON string, control characters escaped.
inline std::string Json(const std::wstring& text) {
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

inline std::string Number(long long value) { return std::to_string(value); }

// [left,top,right,bottom]
inline std::string Json(const RECT& r) {
    return "[" + Number(r.left) + "," + Number(r.top) + "," + Number(r.right) + "," +
           Number(r.bottom) + "]";
}

inline std::string Bool(bool value) { return value ? "true" : "false"; }

inline void Print(const std::string& line) {
    const std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), DWORD(text.size()), &written, nullptr);
}

inline std::wstring TextOf(HWND window) {
    const int length = GetWindowTextLengthW(window);
    std::wstring text(std::size_t(length) + 1, L'\0');
    text.resize(std::size_t(GetWindowTextW(window, text.data(), length + 1)));
    return text;
}

inline std::wstring ClassOf(HWND window) {
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

inline BOOL CALLBACK CollectWindow(HWND window, LPARAM list) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}

inline std::vector<HWND> TopLevelWindows() {
    std::vector<HWND> windows;
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

inline std::vector<HWND> Children(HWND parent) {
    std::vector<HWND> windows;
    EnumChildWindows(parent, CollectWindow, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

inline std::vector<HWND> VisibleTopLevelWindows() {
    std::vector<HWND> visible;
    for (HWND window : TopLevelWindows()) {
        if (IsWindowVisible(window)) visible.push_back(window);
    }
    return visible;
}

// Asks another process's window, without hanging on one that does not answer.
inline LRESULT Ask(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    constexpr UINT kAnswerMs = 5000;
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(window, message, wparam, lparam, SMTO_ABORTIFHUNG, kAnswerMs,
                             &result)) {
        return 0;
    }
    return LRESULT(result);
}

// A shown message box with that caption.
inline bool IsBox(HWND window, const std::wstring& caption) {
    return IsWindowVisible(window) && ClassOf(window) == L"#32770" && TextOf(window) == caption;
}

// A box's text is its static control 0xFFFF.
inline std::wstring BoxMessage(HWND box) {
    wchar_t text[4096] = {};
    if (HWND message = GetDlgItem(box, 0xFFFF)) {
        Ask(message, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(text));
    }
    return text;
}

}  // namespace probe
