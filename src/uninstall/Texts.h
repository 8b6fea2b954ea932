#pragma once

#include "base/Text.h"

namespace uninstall {

// The texts set at run time: the flow's message and the completion screen's
// captions. Listed in Texts.inc and defined in Flow.cpp.
#define TSU_TEXT(name, text) extern const Text name;
#include "uninstall/Texts.inc"
#undef TSU_TEXT

inline constexpr int kProgressFull = 100;

}  // namespace uninstall
