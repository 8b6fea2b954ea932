// The entry point of the executable, linked without the C run-time's start-up
// (-nostartfiles). The program takes from that start-up only what is done
// here: the floating-point unit reset as it did, the global constructors, and
// at the end the functions registered with atexit (the destructors of
// statics), then ExitProcess with Main's result. The command line comes from
// the system, malloc and free from msvcrt, which sets itself up as it loads.
// Nothing applies pseudo-relocations: the link must leave none (tests/exe).

#include <cstdlib>

#include "app/Startup.h"
#include "win/Win.h"

extern "C" {
// The linker's lists of the .ctors and .dtors sections: a word of -1, the
// functions, a null word.
extern void (*__CTOR_LIST__[])();
extern void (*__DTOR_LIST__[])();
}

namespace {

struct ExitFunction {
    void (*function)();
    ExitFunction* next;
};

ExitFunction* exitFunctions = nullptr;  // the latest first

void RunDestructors() {
    for (auto** destructor = __DTOR_LIST__ + 1; *destructor; ++destructor) (*destructor)();
}

// From the list's end to its start: the linker puts the constructors of the
// highest priority last.
void RunConstructors() {
    auto** constructor = __CTOR_LIST__ + 1;
    while (*constructor) ++constructor;
    while (--constructor != __CTOR_LIST__) (*constructor)();
    // Registered once the constructors have run: the list's destructors come
    // after what registers itself later, and before the constructors' own.
    std::atexit(&RunDestructors);
}

[[noreturn]] void Exit(int code) {
    // A function may register another one, which then runs next.
    while (ExitFunction* first = exitFunctions) {
        exitFunctions = first->next;
        first->function();
        std::free(first);
    }
    ::ExitProcess(static_cast<UINT>(code));
}

}  // namespace

extern "C" int atexit(void (*function)()) {
    auto* registered = static_cast<ExitFunction*>(std::malloc(sizeof(ExitFunction)));
    if (!registered) return -1;
    *registered = {function, exitFunctions};
    exitFunctions = registered;
    return 0;
}

// The system gives the entry point a stack aligned to 4 bytes only.
extern "C" [[noreturn]] __attribute__((force_align_arg_pointer)) void TsuStart() {
    // The x87 unit as the run-time's start-up left it: extended precision,
    // every exception masked.
    __asm__ __volatile__("fninit");
    RunConstructors();
    Exit(app::Main());
}
