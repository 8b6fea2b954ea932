#pragma once

// The reports of the layers under the window, as the error display shows
// them: each failure's text in one place. Portable, for the host's tests.

#include "base/Error.h"

namespace base::reports {

// A resource of the executable that is not there, named as asked.
inline Error ResourceNotFound(const Text& name) {
    return Error(Format(u"Resource %s not found", name));
}
// A registry value whose data is not text, or cannot be read.
inline Error InvalidDataType(const Text& value) {
    return Error(Format(u"Invalid data type for '%s'", value));
}
inline Error FailedToGetData(const Text& value) {
    return Error(Format(u"Failed to get data for '%s'", value));
}
inline Error NotEnoughTimers() { return Error(u"Not enough timers available"); }
inline Error PictureUnreadable() { return Error(u"The picture cannot be read"); }
inline Error OutOfSystemResources() { return Error(u"Out of system resources"); }
inline Error WindowNotCreated() { return Error(u"Error creating window"); }
inline Error ClassNotRegistered() { return Error(u"Error registering window class"); }

}  // namespace base::reports
