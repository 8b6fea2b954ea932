// Replacements for the few pieces of the static C++ run-time that would pull
// in far more than this program uses. The program is built without
// exceptions: allocation goes to the new-handler, which ends the process
// (app/Failures.h), and the library's throw helpers and the call of a pure
// virtual function (the compiler's entry for it, whose library version would
// bring the exception run-time) end it as its own failure. Nothing here
// raises or unwinds.

#include <cstdlib>
#include <new>

#include "app/Failures.h"

namespace {
std::new_handler newHandler = nullptr;
}  // namespace

// The library's own pair sits with unwind tables and data of its own.
namespace std {
new_handler set_new_handler(new_handler handler) noexcept {
    const new_handler before = newHandler;
    newHandler = handler;
    return before;
}
new_handler get_new_handler() noexcept { return newHandler; }
}  // namespace std

void* operator new(std::size_t size) {
    if (size == 0) size = 1;
    for (;;) {
        if (void* memory = std::malloc(size)) return memory;
        const std::new_handler handler = std::get_new_handler();
        if (!handler) app::EndOnFailedAllocation();
        handler();
    }
}

void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

extern "C" void __cxa_pure_virtual() { app::EndOnLibraryFailure(); }

namespace std {
void __throw_bad_alloc() { app::EndOnFailedAllocation(); }
void __throw_bad_array_new_length() { app::EndOnFailedAllocation(); }
void __throw_length_error(const char*) { app::EndOnLibraryFailure(); }
void __throw_logic_error(const char*) { app::EndOnLibraryFailure(); }
void __throw_out_of_range(const char*) { app::EndOnLibraryFailure(); }
void __throw_out_of_range_fmt(const char*, ...) { app::EndOnLibraryFailure(); }
void __throw_invalid_argument(const char*) { app::EndOnLibraryFailure(); }
void __throw_bad_function_call() { app::EndOnLibraryFailure(); }
void __throw_bad_cast() { app::EndOnLibraryFailure(); }
void __throw_bad_typeid() { app::EndOnLibraryFailure(); }
void __throw_runtime_error(const char*) { app::EndOnLibraryFailure(); }
void __throw_system_error(int) { app::EndOnLibraryFailure(); }
}  // namespace std
