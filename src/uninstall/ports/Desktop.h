#pragma once

// The desktop shell: a page opened in the user's own session, or through the
// shell's associations with this process's token.

#include "base/Error.h"
#include "base/Text.h"
#include "uninstall/ports/Window.h"

namespace uninstall {

inline constexpr int kShowDefault = 10;

struct ShellRequest {
    WindowHandle owner = 0;
    Text verb;
    Text program;
    Text parameters;
    Text directory;  // empty: none
    int show = kShowDefault;

    bool operator==(const ShellRequest&) const = default;
};

class DesktopShell {
public:
    virtual ~DesktopShell() = default;
    // Asks the desktop shell to open address in the user's own session, with
    // the user's own token; fails when the desktop shell does not answer.
    virtual base::Status OpenOnDesktop(const Text& address) = 0;
    // Through the shell's associations, with this process's token; never
    // waits, the result is not used.
    virtual void Execute(const ShellRequest& request) = 0;
};

}  // namespace uninstall
