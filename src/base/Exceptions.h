#pragma once

// The program's exception classes: the Win32 wrappers, the components and the
// uninstall logic raise them, and the application's error display shows them.
// Portable: the uninstall logic and its host tests use them without any window
// system.

#include <exception>
#include <utility>

#include "base/Text.h"

namespace base {

class Exception : public std::exception {
public:
    explicit Exception(Text message) : message_(std::move(message)) {}
    const Text& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return "base::Exception"; }

private:
    Text message_;
};

class ERegistryException : public Exception {
    using Exception::Exception;
};

class EResNotFound : public Exception {
    using Exception::Exception;
};

class EOutOfResources : public Exception {
    using Exception::Exception;
};

// The silent kind: the error display shows nothing for it.
class EAbort : public Exception {
    using Exception::Exception;
};

// Raises E with that message. The places that raise make one call each; the
// text, the exception object and the throw are made here.
template <typename E = Exception>
[[noreturn]] void Raise(const char16_t* message) {
    throw E(message);
}

// Replaces the first "%s" of pattern with arg.
inline Text Format(const Text& pattern, const Text& arg) {
    Text result = pattern;
    const auto at = result.find(u"%s");
    if (at != Text::npos) result.replace(at, 2, arg);
    return result;
}

// The error display's text: a full stop is appended when the message is not
// empty and its last character comes after the full stop.
inline Text DisplayText(const Text& message) {
    if (!message.empty() && message.back() > u'.') return message + u'.';
    return message;
}

}  // namespace base
