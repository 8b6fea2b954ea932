#include "vcl/Dialogs.h"

#include "vcl/Application.h"
#include "vcl/Form.h"
#include "vcl/Window.h"
#include "win/Handles.h"
#include "win/Win.h"

namespace vcl {
namespace {

// Moves the box, as it is first activated, to the centre of the work area of
// the main window's monitor.
LRESULT CALLBACK CentreBox(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE && Application) {
        auto& placement = Application->MessageBoxPlacement();
        if (!placement.done) {
            placement.done = true;
            CentreInWorkArea(reinterpret_cast<HWND>(wParam), placement.over);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

void ShowMessage(const Text& message) {
    const TForm* main = Application ? Application->MainForm() : nullptr;
    const HWND owner = main ? main->Handle() : nullptr;
    if (Application) Application->MessageBoxPlacement() = {owner, false};
    const win::UniqueHook hook(SetWindowsHookExW(WH_CBT, CentreBox, nullptr, GetCurrentThreadId()));
    MessageBoxW(owner, win::W(message), Application ? win::W(Application->Title()) : L"", MB_OK);
}

}  // namespace vcl
