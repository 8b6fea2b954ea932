#pragma once

// One owner for every Win32 handle: a move-only holder that releases it with
// the function given as its second parameter.

#include <utility>

#include "win/Win.h"

namespace win {

// The value of no handle: null for most kinds.
template <typename T>
constexpr T NoHandle() {
    return T{};
}

// Releasing keeps the thread's last error: what a caller reads after a
// failed call is that call's error, not the release's.
template <typename T, auto Release, T (*Invalid)() = &NoHandle<T>>
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(T handle) : handle_(handle) {}
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        reset(other.release());
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { reset(); }

    T get() const { return handle_; }
    explicit operator bool() const { return handle_ != Invalid(); }
    T release() { return std::exchange(handle_, Invalid()); }
    void reset(T handle = Invalid()) {
        if (handle_ != Invalid()) {
            const DWORD error = ::GetLastError();
            Release(handle_);
            ::SetLastError(error);
        }
        handle_ = handle;
    }
    // For functions that write a new handle through a pointer.
    T* put() {
        reset();
        return &handle_;
    }

private:
    T handle_ = Invalid();
};

}  // namespace win
