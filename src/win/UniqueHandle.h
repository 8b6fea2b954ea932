#pragma once

// One owner for every Win32 handle: a move-only holder that releases it with
// the function given as its second parameter.

#include <utility>

namespace win {

template <typename T, auto Release, T Invalid = T{}>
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
    explicit operator bool() const { return handle_ != Invalid; }
    T release() { return std::exchange(handle_, Invalid); }
    void reset(T handle = Invalid) {
        if (handle_ != Invalid) Release(handle_);
        handle_ = handle;
    }
    // For functions that write a new handle through a pointer.
    T* put() {
        reset();
        return &handle_;
    }

private:
    T handle_ = Invalid;
};

}  // namespace win
