#pragma once

#include "uninstall/Platform.h"

namespace win32 {

// The file operations of the removal actions, one Win32 call each.
class Win32FileSystem : public uninstall::FileSystem {
public:
    bool Delete(const Text& path) override;
    std::uint32_t LastError() override;
    void SetLastError(std::uint32_t code) override;
    std::optional<std::uint32_t> Attributes(const Text& path) override;
    bool RemoveDir(const Text& path) override;
};

}  // namespace win32
