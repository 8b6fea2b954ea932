#pragma once

// The time of the unattended run's retries.

#include <cstdint>

namespace uninstall {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds from any fixed point, never going back.
    virtual std::uint64_t Milliseconds() = 0;
    virtual void Sleep(std::uint32_t milliseconds) = 0;
};

}  // namespace uninstall
