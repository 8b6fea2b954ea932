#pragma once

// The value of a Result in a GoogleTest test, a failure of the test when it
// holds an error (then the value type's default).

#include <gtest/gtest.h>

#include <optional>

#include "Utf8.h"
#include "base/Error.h"

namespace testkit {

template <typename T>
T ValueOf(const base::Result<T>& result) {
    if (result) return *result;
    ADD_FAILURE() << "failed with \"" << Utf8(result.error().Message()) << "\"";
    return T();
}

// The message of a Result's error; a failure of the test when it holds a value.
template <typename T>
Text ErrorOf(const base::Result<T>& result) {
    if (!result) return result.error().Message();
    ADD_FAILURE() << "no error";
    return Text();
}

// The value of a Result, nullopt for its error: for the tables whose cases
// expect either.
template <typename T>
std::optional<T> OptionalOf(const base::Result<T>& result) {
    if (result) return *result;
    return std::nullopt;
}

}  // namespace testkit
