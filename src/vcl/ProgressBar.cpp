#include "vcl/ProgressBar.h"

#include <commctrl.h>

namespace vcl {

void TProgressBar::SetPosition(int position) {
    if (position == position_) return;
    position_ = position;
    if (Handle()) SendMessageW(Handle(), PBM_SETPOS, static_cast<WPARAM>(position_), 0);
}

base::Status TProgressBar::CreateHandle(HWND parent) {
    TSU_TRY(CreateChild(parent, PROGRESS_CLASSW, Text()));
    SendMessageW(Handle(), PBM_SETRANGE32, 0, max_);
    SendMessageW(Handle(), PBM_SETPOS, static_cast<WPARAM>(position_), 0);
    return {};
}

}  // namespace vcl
