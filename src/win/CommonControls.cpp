#include "win/CommonControls.h"

#include <commctrl.h>

#include "win/Folders.h"
#include "win/SystemLibrary.h"

#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

namespace win {
namespace {

// The application as the context names it: a file of the system directory,
// so that its configuration file and its ".local" folder would lie there,
// where only administrators write, and never beside the executable.
constexpr char16_t kApplicationName[] = u"\\TSUninstaller.exe";

// Lives as long as the process: it stays active on the thread.
HANDLE MakeContext(HMODULE module, WORD manifestResource, const Text& system) {
    const Text application = system + kApplicationName;
    ACTCTXW context{};
    context.cbSize = sizeof context;
    // The manifest is read from the mapped image, not from a file by name: a
    // path in lpSource would also have the ".manifest" file beside it read.
    context.dwFlags = ACTCTX_FLAG_HMODULE_VALID | ACTCTX_FLAG_RESOURCE_NAME_VALID |
                      ACTCTX_FLAG_APPLICATION_NAME_VALID | ACTCTX_FLAG_ASSEMBLY_DIRECTORY_VALID;
    context.hModule = module;
    context.lpResourceName = MAKEINTRESOURCEW(manifestResource);
    context.lpApplicationName = W(application);
    // Where private assemblies are looked for when the system's store lacks one.
    context.lpAssemblyDirectory = W(system);
    return ::CreateActCtxW(&context);
}

bool Activate(HMODULE module, WORD manifestResource) {
    const auto system = SystemDirectory();
    if (!system) return false;
    const HANDLE context = MakeContext(module, manifestResource, *system);
    if (context == INVALID_HANDLE_VALUE) return false;
    ULONG_PTR cookie = 0;
    if (::ActivateActCtx(context, &cookie)) return true;
    ::ReleaseActCtx(context);
    return false;
}

using InitControls = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);

// The library stays loaded for the process's life.
InitControls FindInitControls(bool activated) {
    if (!activated) {
        static const SystemLibrary systemOwn(L"comctl32.dll");
        return systemOwn.Find<InitControls>("InitCommonControlsEx");
    }
    // The name resolves through the active context first, then in the system
    // directory alone. A loader without that search (Vista and 7 without
    // their update) leaves the loading to the window classes' redirection.
    const HMODULE controls =
        ::LoadLibraryExW(L"comctl32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return FunctionOf<InitControls>(controls, "InitCommonControlsEx");
}

}  // namespace

bool UseCommonControls(HMODULE module, WORD manifestResource) {
    const bool activated = Activate(module, manifestResource);
    if (const InitControls init = FindInitControls(activated)) {
        const INITCOMMONCONTROLSEX classes{sizeof classes, ICC_PROGRESS_CLASS};
        init(&classes);
    }
    return activated;
}

}  // namespace win
