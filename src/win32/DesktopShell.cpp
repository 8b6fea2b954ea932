#include "win32/DesktopShell.h"

#include "vcl/ComPtr.h"
#include "vcl/UniqueHandle.h"
#include "vcl/Win.h"
// After the Windows headers.
#include <exdisp.h>
#include <shldisp.h>
#include <shlguid.h>
#include <shlobj.h>

namespace win32 {
namespace {

void CloseToken(HANDLE token) { ::CloseHandle(token); }
using UniqueToken = vcl::UniqueHandle<HANDLE, &CloseToken>;

void FreeText(BSTR text) { ::SysFreeString(text); }
using UniqueBstr = vcl::UniqueHandle<BSTR, &FreeText>;

template <typename T>
vcl::ComPtr<T> Query(IUnknown* object, REFIID id) {
    vcl::ComPtr<T> result;
    if (object) object->QueryInterface(id, reinterpret_cast<void**>(result.put()));
    return result;
}

// The desktop window's automation object, through the list of shell windows.
vcl::ComPtr<IDispatch> DesktopWindow() {
    vcl::ComPtr<IShellWindows> windows;
    vcl::ComPtr<IDispatch> desktop;
    if (FAILED(::CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER,
                                  IID_IShellWindows, reinterpret_cast<void**>(windows.put())))) {
        return desktop;
    }
    VARIANT location{};
    location.vt = VT_I4;
    location.lVal = CSIDL_DESKTOP;
    VARIANT root{};  // empty
    LONG window = 0;
    if (windows->FindWindowSW(&location, &root, SWC_DESKTOP, &window, SWFO_NEEDDISPATCH,
                              desktop.put()) != S_OK) {
        desktop.reset();
    }
    return desktop;
}

// The desktop view's shell object, whose ShellExecute runs in its process.
vcl::ComPtr<IShellDispatch2> DesktopDispatch() {
    const auto services = Query<IServiceProvider>(DesktopWindow().get(), IID_IServiceProvider);
    if (!services) return {};
    vcl::ComPtr<IShellBrowser> browser;
    vcl::ComPtr<IShellView> view;
    vcl::ComPtr<IDispatch> background;
    if (FAILED(services->QueryService(SID_STopLevelBrowser, IID_IShellBrowser,
                                      reinterpret_cast<void**>(browser.put()))) ||
        FAILED(browser->QueryActiveShellView(view.put())) ||
        FAILED(view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch,
                                   reinterpret_cast<void**>(background.put())))) {
        return {};
    }
    const auto folderView = Query<IShellFolderViewDual>(background.get(), IID_IShellFolderViewDual);
    vcl::ComPtr<IDispatch> application;
    if (!folderView || FAILED(folderView->get_Application(application.put()))) return {};
    return Query<IShellDispatch2>(application.get(), IID_IShellDispatch2);
}

}  // namespace

bool TokenElevated() {
    UniqueToken token;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put())) return true;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    if (!::GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &size)) {
        return true;
    }
    return elevation.TokenIsElevated != 0;
}

bool OpenThroughDesktopShell(const Text& address) {
    const auto dispatch = DesktopDispatch();
    if (!dispatch) return false;
    const UniqueBstr file(::SysAllocString(vcl::W(address)));
    if (!file) return false;
    VARIANT none{};  // no arguments, directory, verb or show state of our own
    return SUCCEEDED(dispatch->ShellExecute(file.get(), none, none, none, none));
}

}  // namespace win32
