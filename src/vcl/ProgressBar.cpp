#include "vcl/ProgressBar.h"

#include <commctrl.h>

namespace vcl {

void TProgressBar::SetPosition(int position) {
    if (position == position_) return;
    position_ = position;
    if (Handle()) SendMessageW(Handle(), PBM_SETPOS, static_cast<WPARAM>(position_), 0);
}

void TProgressBar::CreateHandle(HWND parent) {
    const Rect& r = BoundsRect();
    SetHandle(CreateWindowExW(0, PROGRESS_CLASSW, L"", BaseStyle(), r.left, r.top, r.Width(),
                              r.Height(), parent, nullptr, GetModuleHandleW(nullptr), nullptr));
    SendMessageW(Handle(), PBM_SETRANGE32, 0, 100);
    SendMessageW(Handle(), PBM_SETPOS, static_cast<WPARAM>(position_), 0);
}

}  // namespace vcl
