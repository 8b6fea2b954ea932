#pragma once

#include "base/Text.h"

namespace vcl {

// A modal box over the main window, centred in the work area of its monitor:
// the application's title as caption, the text, one OK button, no icon.
// Returns once the user has dismissed it.
void ShowMessage(const Text& message);

}  // namespace vcl
