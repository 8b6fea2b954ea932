#include "adapters/DesktopShell.h"

#include "win/ComPtr.h"
#include "win/Handles.h"
#include "win/Win.h"
// After the Windows headers.
#include <exdisp.h>
#include <shldisp.h>
#include <shlguid.h>
#include <shlobj.h>

namespace adapters {
namespace {

void FreeText(BSTR text) { ::SysFreeString(text); }
using UniqueBstr = win::UniqueHandle<BSTR, &FreeText>;

template <typename T>
win::ComPtr<T> Query(IUnknown* object, REFIID id) {
    win::ComPtr<T> result;
    if (object) object->QueryInterface(id, reinterpret_cast<void**>(result.put()));
    return result;
}

// The desktop window's automation object, through the list of shell windows.
win::ComPtr<IDispatch> DesktopWindow() {
    win::ComPtr<IShellWindows> windows;
    win::ComPtr<IDispatch> desktop;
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
win::ComPtr<IShellDispatch2> DesktopDispatch() {
    const auto services = Query<IServiceProvider>(DesktopWindow().get(), IID_IServiceProvider);
    if (!services) return {};
    win::ComPtr<IShellBrowser> browser;
    win::ComPtr<IShellView> view;
    win::ComPtr<IDispatch> background;
    if (FAILED(services->QueryService(SID_STopLevelBrowser, IID_IShellBrowser,
                                      reinterpret_cast<void**>(browser.put()))) ||
        FAILED(browser->QueryActiveShellView(view.put())) ||
        FAILED(view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch,
                                   reinterpret_cast<void**>(background.put())))) {
        return {};
    }
    const auto folderView = Query<IShellFolderViewDual>(background.get(), IID_IShellFolderViewDual);
    win::ComPtr<IDispatch> application;
    if (!folderView || FAILED(folderView->get_Application(application.put()))) return {};
    return Query<IShellDispatch2>(application.get(), IID_IShellDispatch2);
}

}  // namespace

base::Status OpenThroughDesktopShell(const Text& address) {
    const auto dispatch = DesktopDispatch();
    if (!dispatch) return base::Error::Silent();
    const UniqueBstr file(::SysAllocString(win::W(address)));
    if (!file) return base::Error::System(ERROR_OUTOFMEMORY);
    VARIANT none{};  // no arguments, directory, verb or show state of our own
    const HRESULT result = dispatch->ShellExecute(file.get(), none, none, none, none);
    if (FAILED(result)) return base::Error::System(static_cast<std::uint32_t>(result));
    return {};
}

}  // namespace adapters
