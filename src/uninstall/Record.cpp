#include <cstring>

#include "uninstall/Registration.h"

namespace uninstall {

namespace {

// At most the longest text and its terminating null.
constexpr std::size_t kRecordMaxBytes = (kRecordMaxChars + 1) * sizeof(char16_t);

// Registry value names ignore case, in ASCII as everywhere else.
bool SameValueName(const Text& a, const Text& b) {
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c; };
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The text of a REG_SZ named InstallLocation whose data is whole characters,
// ends with its only null and holds nothing after it.
std::optional<Text> RecordText(const StoredValue& value) {
    if (!SameValueName(value.name, kInstallLocation) || value.type != kTextValue) {
        return std::nullopt;
    }
    const std::size_t size = value.data.size();
    if (size < sizeof(char16_t) || size % sizeof(char16_t) != 0 || size > kRecordMaxBytes) {
        return std::nullopt;
    }
    Text text(size / sizeof(char16_t), u'\0');
    std::memcpy(text.data(), value.data.data(), size);
    if (text.back() != u'\0') return std::nullopt;
    text.pop_back();
    if (text.find(u'\0') != Text::npos) return std::nullopt;
    return text;
}

}  // namespace

base::Status WriteRecord(Registry& registry, const Text& installLocation) {
    // Made afresh: whatever an earlier record, or another program, left there goes.
    base::Ignore(registry.DeleteKey(kRecordKey));
    TSU_ASSIGN(const auto record, registry.CreateKey(kRecordKey));
    return record->WriteString(kInstallLocation, installLocation);
}

std::optional<Text> ReadRecord(Registry& registry) {
    std::optional<base::Result<StoredValue>> value;
    {
        const auto record = registry.OpenKey(kRecordKey);
        if (!record->IsOpen()) {
            // None, or a link, which is deleted itself.
            DeleteRecord(registry);
            return std::nullopt;
        }
        value.emplace(record->SoleValue(kRecordMaxBytes));
    }
    auto text = *value ? RecordText(**value) : std::nullopt;
    if (!text) DeleteRecord(registry);
    return text;
}

void DeleteRecord(Registry& registry) { base::Ignore(registry.DeleteKey(kRecordKey)); }

}  // namespace uninstall
