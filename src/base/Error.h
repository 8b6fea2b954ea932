#pragma once

// The program's one error model: a failure is a value that carries what the
// user is shown, returned and checked, never thrown. A Result holds either
// the value or the Error; a Status is a Result without a value. An Error says
// its kind: shown (the error display shows its message), silent, a failed
// call of the system (with the system's error code, for the callers that
// tell one failure from another by it), or refused by the program's own
// checks. Reading the side a Result does not hold stops a host or debug
// build. Portable: the uninstall logic and its host tests use it without any
// window system.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <forward_list>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "base/Text.h"

namespace base {

class Error {
public:
    enum class Kind {
        Shown,    // the error display shows its message
        Silent,   // nobody is shown anything
        System,   // a failed call of the system, with its error code; silent
        Refused,  // refused by the program's own checks; silent
    };

    // The message is kept for the process's life (errors with messages come
    // only on the way to the error display), so that an error is a few
    // numbers to copy and nothing to free.
    explicit Error(Text message) : message_(&Keep(std::move(message))), kind_(Kind::Shown) {}
    static Error Silent() { return Error(Kind::Silent); }
    // A failed call of the system, told by its error code.
    static Error System(std::uint32_t code) {
        Error error(Kind::System);
        error.code_ = code;
        return error;
    }
    // Refused by the program's own checks: no call of the system failed.
    // why, the check's own number for the rule that refused, is told back by Why.
    static Error Refused(std::uint32_t why = 0) {
        Error error(Kind::Refused);
        error.code_ = why;
        return error;
    }

    Kind GetKind() const { return kind_; }
    const Text& Message() const { return message_ ? *message_ : None(); }
    // Whether the error display shows nothing for it.
    bool IsSilent() const { return kind_ != Kind::Shown; }
    bool IsRefused() const { return kind_ == Kind::Refused; }
    // The system's error code of a failed call; 0 for every other kind.
    std::uint32_t Code() const { return kind_ == Kind::System ? code_ : 0; }
    // The rule of a refusal; 0 for every other kind.
    std::uint32_t Why() const { return kind_ == Kind::Refused ? code_ : 0; }

private:
    explicit Error(Kind kind) : kind_(kind) {}
    static const Text& None() {
        static const Text none;
        return none;
    }
    static const Text& Keep(Text message) {
        static std::forward_list<Text> kept;
        return kept.emplace_front(std::move(message));
    }

    const Text* message_ = nullptr;
    Kind kind_;
    std::uint32_t code_ = 0;  // the system's error code, or the rule of a refusal
};
static_assert(std::is_trivially_copyable_v<Error> && std::is_trivially_destructible_v<Error>);

namespace detail {

// Reading the side a Result does not hold is a fault of the program: a host
// or debug build stops there; a release build does not pay for the check.
inline void Expect(bool holds, const char* what) {
#ifndef NDEBUG
    if (!holds) {
        std::fprintf(stderr, "a Result read for %s it does not hold\n", what);
        std::abort();
    }
#else
    (void)holds;
    (void)what;
#endif
}

}  // namespace detail

// The value, or the error that took its place. Left unchecked, it is a
// warning (and so, as warnings are errors, a failed build).
template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : ok_(true) { std::construct_at(&value_, std::move(value)); }
    Result(Error error) : ok_(false) { std::construct_at(&error_, std::move(error)); }
    Result(const Result& other) : ok_(other.ok_) {
        if (ok_) {
            std::construct_at(&value_, other.value_);
        } else {
            std::construct_at(&error_, other.error_);
        }
    }
    Result(Result&& other) : ok_(other.ok_) {
        if (ok_) {
            std::construct_at(&value_, std::move(other.value_));
        } else {
            std::construct_at(&error_, std::move(other.error_));
        }
    }
    Result& operator=(Result other) {
        std::destroy_at(this);
        std::construct_at(this, std::move(other));
        return *this;
    }
    ~Result() {
        if (ok_) {
            std::destroy_at(&value_);
        } else {
            std::destroy_at(&error_);
        }
    }

    explicit operator bool() const { return ok_; }
    // Only when it holds the value.
    T& operator*() & {
        Value();
        return value_;
    }
    const T& operator*() const& {
        Value();
        return value_;
    }
    T&& operator*() && {
        Value();
        return std::move(value_);
    }
    T* operator->() {
        Value();
        return &value_;
    }
    const T* operator->() const {
        Value();
        return &value_;
    }
    // Only when it holds the error.
    const Error& error() const& {
        Failure();
        return error_;
    }
    Error&& error() && {
        Failure();
        return std::move(error_);
    }

private:
    void Value() const { detail::Expect(ok_, "the value"); }
    void Failure() const { detail::Expect(!ok_, "the error"); }

    // One of the two, as ok_ tells.
    union {
        T value_;
        Error error_;
    };
    bool ok_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error)) {}

    explicit operator bool() const { return !error_; }
    // Only when it holds the error.
    const Error& error() const& {
        Failure();
        return *error_;
    }
    Error&& error() && {
        Failure();
        return std::move(*error_);
    }

private:
    void Failure() const { detail::Expect(error_.has_value(), "the error"); }

    std::optional<Error> error_;
};

using Status = Result<void>;

// Drops a result on purpose: a failure that changes nothing for the caller.
template <typename T>
void Ignore(const Result<T>&) {}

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

// Returns the error of a failed Status or Result from the enclosing function.
#define TSU_TRY(expression)                                                    \
    do {                                                                       \
        if (auto&& tsu_checked_ = (expression); !tsu_checked_) {               \
            return std::forward<decltype(tsu_checked_)>(tsu_checked_).error(); \
        }                                                                      \
    } while (false)

// declaration = the value of a Result; or returns its error. Each use has a
// name of its own, two on one line too.
#define TSU_ASSIGN(declaration, expression) \
    TSU_ASSIGN_(TSU_JOIN_(tsu_result_, __COUNTER__), declaration, expression)
#define TSU_ASSIGN_(result, declaration, expression) \
    auto result = (expression);                      \
    if (!result) return std::move(result).error();   \
    declaration = *std::move(result)
#define TSU_JOIN_(a, b) TSU_JOIN2_(a, b)
#define TSU_JOIN2_(a, b) a##b
