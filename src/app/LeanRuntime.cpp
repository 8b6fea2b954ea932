// Replacements for the few pieces of the static C++ run-time that would pull
// in far more than this program uses: the terminate handler that demangles
// type names, and the library's throw helpers, which bring every standard
// exception class and a second string implementation with them. Exceptions
// still propagate as before: nothing here catches them, and none of these
// is caught by type anywhere in the program.

#include <cstdlib>
#include <exception>
#include <new>

namespace {

struct LibraryFailure : std::exception {
    const char* what() const noexcept override { return "library failure"; }
};

[[noreturn]] void Fail() { throw LibraryFailure(); }

}  // namespace

namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx

namespace std {
void __throw_bad_alloc() { throw std::bad_alloc(); }
void __throw_bad_array_new_length() { throw std::bad_alloc(); }
void __throw_length_error(const char*) { Fail(); }
void __throw_logic_error(const char*) { Fail(); }
void __throw_out_of_range(const char*) { Fail(); }
void __throw_out_of_range_fmt(const char*, ...) { Fail(); }
void __throw_invalid_argument(const char*) { Fail(); }
void __throw_bad_function_call() { Fail(); }
void __throw_bad_cast() { Fail(); }
void __throw_bad_typeid() { Fail(); }
void __throw_runtime_error(const char*) { Fail(); }
void __throw_system_error(int) { Fail(); }
}  // namespace std
