#pragma once

#include "base/Error.h"
#include "base/Text.h"

namespace vcl {

// Registers the TrueType font held by the executable's data resource of that
// name for this process alone; the registration ends with the process.
// Fails when the resource is missing. Bytes that are no font register
// nothing, silently: texts then take a substitute face.
base::Status AddFontFromResource(const Text& resourceName);

}  // namespace vcl
