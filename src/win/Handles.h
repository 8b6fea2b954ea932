#pragma once

// Every owning handle type of the program, each with the call that releases
// it. Predefined keys and shared icons or cursors are borrowed, never owned.

#include "win/UniqueHandle.h"
#include "win/Win.h"
// After the Windows headers.
#include <objbase.h>

namespace win {

namespace release {
inline void Window(HWND window) { ::DestroyWindow(window); }
inline void GdiObject(HGDIOBJ object) { ::DeleteObject(object); }
inline void MemoryDC(HDC dc) { ::DeleteDC(dc); }
inline void Key(HKEY key) { ::RegCloseKey(key); }
inline void Hook(HHOOK hook) { ::UnhookWindowsHookEx(hook); }
inline void KernelObject(HANDLE handle) { ::CloseHandle(handle); }
inline void TaskMemory(PWSTR memory) { ::CoTaskMemFree(memory); }
inline void Module(HMODULE module) { ::FreeLibrary(module); }
}  // namespace release

// What CreateFileW and its kin give when they open nothing.
inline HANDLE NoFile() { return INVALID_HANDLE_VALUE; }

using UniqueWindow = UniqueHandle<HWND, release::Window>;
using UniqueFont = UniqueHandle<HFONT, release::GdiObject>;
using UniqueBitmap = UniqueHandle<HBITMAP, release::GdiObject>;
using UniqueBrush = UniqueHandle<HBRUSH, release::GdiObject>;
using UniqueDC = UniqueHandle<HDC, release::MemoryDC>;  // a memory DC, not a window's
using UniqueKey = UniqueHandle<HKEY, release::Key>;
using UniqueHook = UniqueHandle<HHOOK, release::Hook>;
using UniqueKernelHandle = UniqueHandle<HANDLE, release::KernelObject>;   // null when none
using UniqueFile = UniqueHandle<HANDLE, release::KernelObject, &NoFile>;  // a file or a folder
using UniqueTaskText = UniqueHandle<PWSTR, release::TaskMemory>;  // text the shell allocated
using UniqueModule = UniqueHandle<HMODULE, release::Module>;      // a DLL this process loaded

}  // namespace win
