#pragma once

// The probes' kit: a probe runs inside a Wine session, under the same
// wineserver as the program it looks at, and answers one JSON object a line
// on standard output, in UTF-8. Every probe has the commands of this kit:
//
//   windows          every top-level window, visible or not
//   box CAPTION      the visible message boxes with that caption, their
//                    message, buttons and icon
//   hold             keeps the session's desktop up: says it is ready once the
//                    desktop window exists, then runs until its input ends
//
// and adds its own. Exit code: 0; 3 when no window matched; 2 for a wrong
// command line.

#include <initializer_list>
#include <string>
#include <vector>

#include "Utf8.h"
#include "win/Win.h"

namespace probe {

using testkit::Utf8;

constexpr int kNoMatch = 3;
constexpr int kUsage = 2;

// A JSON string, control characters escaped.
std::string Json(const std::wstring& text);
// [left,top,right,bottom]
std::string Json(const RECT& r);
inline std::string Number(long long value) { return std::to_string(value); }
inline std::string Bool(bool value) { return value ? "true" : "false"; }
void Print(const std::string& line);

std::wstring TextOf(HWND window);
std::wstring ClassOf(HWND window);
DWORD ProcessOf(HWND window);
std::vector<HWND> TopLevelWindows();
std::vector<HWND> VisibleTopLevelWindows();
std::vector<HWND> Children(HWND parent);

// Asks another process's window, without hanging on one that does not answer.
LRESULT Ask(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// A shown message box with that caption.
bool IsBox(HWND window, const std::wstring& caption);
// A box's text is its static control 0xFFFF.
std::wstring BoxMessage(HWND box);

// A top-level window: handle, process, class, text, visibility, styles,
// owner, frame and client area on the screen.
std::string Describe(HWND window);
// A child window: class, text, rectangle on the screen.
std::string DescribeControl(HWND control);

// Found by the lookup: 0, or kNoMatch when it found none.
int Found(int count);

// Posts the message to every visible top-level window that matches, printing
// each when describe is set; 0, or kNoMatch when none matched.
int PostToWindows(bool (*matches)(HWND window, const std::wstring& key), const std::wstring& key,
                  UINT message, WPARAM wparam, bool describe = false);

struct Command {
    const wchar_t* name;
    int arguments;  // how many follow the name
    int (*run)(wchar_t** arguments);
};

// Runs the kit's command or one of the probe's own, or prints the usage.
int Main(int argc, wchar_t** argv, std::initializer_list<Command> own, const char* usage);

}  // namespace probe
