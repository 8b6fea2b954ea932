#pragma once

// How the process ends on a failure it cannot go on from: an allocation that
// fails, and a failure inside the C++ library (a fault of the program, such
// as a position past a text's end). Neither travels as a value: both end the
// process at once, from where they happen.

namespace app {

// From now on: a failed allocation ends the process with exitCode and shows
// nothing; the library's failure shows the empty error display captioned
// title first (none when title is null), then ends with exitCode.
void EndFailuresWith(unsigned exitCode, const wchar_t* title);

[[noreturn]] void EndOnFailedAllocation();
[[noreturn]] void EndOnLibraryFailure();

}  // namespace app
