#include "adapters/KnownFolderManager.h"

#include "base/ScopeExit.h"
#include "win/ComPtr.h"
#include "win/Handles.h"
#include "win/Shell.h"
#include "win/Win.h"
// After the Windows headers.
#include <shlobj.h>
#include <shobjidl.h>

namespace adapters {
namespace {

void FreeIds(KNOWNFOLDERID* ids) { ::CoTaskMemFree(ids); }
using UniqueIds = win::UniqueHandle<KNOWNFOLDERID*, &FreeIds>;

// COM on this thread while it lives: the uninstaller's thread has it already
// (this only counts once more), the copy's has not.
class ComScope {
public:
    ComScope() : result_(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComScope() {
        if (SUCCEEDED(result_)) ::CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    HRESULT result_;
};

class Manager final : public uninstall::KnownFolderManager {
public:
    Manager() {
        listed_ =
            ::CoCreateInstance(CLSID_KnownFolderManager, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IKnownFolderManager, reinterpret_cast<void**>(manager_.put()));
        if (FAILED(listed_)) return;
        UINT count = 0;
        listed_ = manager_->GetFolderIds(ids_.put(), &count);
        if (SUCCEEDED(listed_)) count_ = count;
    }

    base::Result<std::size_t> Count() override {
        if (FAILED(listed_)) return Failure(listed_);
        return count_;
    }

    base::Result<uninstall::FolderCategory> Category(std::size_t index) override {
        if (index >= count_) return Failure(E_INVALIDARG);
        win::ComPtr<IKnownFolder> folder;
        KF_CATEGORY category{};
        HRESULT result = manager_->GetFolder(ids_.get()[index], folder.put());
        if (SUCCEEDED(result)) result = folder->GetCategory(&category);
        if (FAILED(result)) return Failure(result);
        switch (category) {
            case KF_CATEGORY_VIRTUAL:
                return uninstall::FolderCategory::Virtual;
            case KF_CATEGORY_FIXED:
                return uninstall::FolderCategory::Fixed;
            case KF_CATEGORY_COMMON:
                return uninstall::FolderCategory::Common;
            case KF_CATEGORY_PERUSER:
                return uninstall::FolderCategory::PerUser;
        }
        return Failure(E_UNEXPECTED);
    }

    // The path the folder has, made or not (a folder not yet made is still
    // the system's).
    std::optional<Text> Path(std::size_t index) override {
        if (index >= count_) return std::nullopt;
        return PathOf(ids_.get()[index]);
    }

    std::optional<Text> DefinedPath(std::size_t index) override {
        if (index >= count_) return std::nullopt;
        return DefinedPathOf(ids_.get()[index], 0);
    }

private:
    // The parent's path, or where the parent's own definition puts it, and
    // the relative path. Definitions may chain (the libraries, the user's
    // common program files), never far.
    std::optional<Text> DefinedPathOf(REFKNOWNFOLDERID id, int depth) {
        constexpr int kMostParents = 8;
        win::ComPtr<IKnownFolder> folder;
        KNOWNFOLDER_DEFINITION definition{};
        if (depth > kMostParents || FAILED(manager_->GetFolder(id, folder.put())) ||
            FAILED(folder->GetFolderDefinition(&definition))) {
            return std::nullopt;
        }
        const ScopeExit release([&] { ::FreeKnownFolderDefinitionFields(&definition); });
        if (definition.fidParent == GUID_NULL || !definition.pszRelativePath ||
            !*definition.pszRelativePath) {
            return std::nullopt;
        }
        auto parent = PathOf(definition.fidParent);
        if (!parent) parent = DefinedPathOf(definition.fidParent, depth + 1);
        if (!parent) return std::nullopt;
        return *parent + u"\\" + win::FromW(definition.pszRelativePath);
    }

    static std::optional<Text> PathOf(REFKNOWNFOLDERID id) {
        auto path = win::KnownFolderPath(id, KF_FLAG_DONT_VERIFY);
        if (!path) return std::nullopt;
        return *std::move(path);
    }

    static base::Error Failure(HRESULT result) {
        return base::Error::System(static_cast<std::uint32_t>(result));
    }

    ComScope com_;  // first made, last gone
    win::ComPtr<IKnownFolderManager> manager_;
    UniqueIds ids_;
    std::size_t count_ = 0;
    HRESULT listed_ = E_FAIL;  // how the list was read
};

}  // namespace

std::unique_ptr<uninstall::KnownFolderManager> OpenKnownFolderManager() {
    return std::make_unique<Manager>();
}

}  // namespace adapters
