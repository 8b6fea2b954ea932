#pragma once

// The desktop shell of the user's own session.

#include "base/Error.h"
#include "base/Text.h"

namespace adapters {

// Has the running desktop shell open address (its default verb), so that it
// runs with the desktop's token, not ours. Fails when the desktop shell does
// not answer.
base::Status OpenThroughDesktopShell(const Text& address);

}  // namespace adapters
