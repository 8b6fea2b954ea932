#include "vcl/Classes.h"

#include <cstring>

namespace vcl {
namespace {

base::Error Invalid(const Property& property, const char* kind) {
    return FormError(property.line, property.name, kind);
}

// The index of the name value among names; -1 for another name.
base::Result<int> NameIndex(const Property& property, const char* names) {
    const auto* value = std::get_if<Identifier>(&property.value);
    if (!value) return Invalid(property, " must be a name");
    return IndexIn(value->name, names);
}

}  // namespace

int IndexIn(std::string_view name, const char* names) {
    for (int index = 0; *names; ++index) {
        const std::size_t length = std::strlen(names);
        if (name == std::string_view(names, length)) return index;
        names += length + 1;
    }
    return -1;
}

base::Result<long long> IntValue(const Property& property) {
    if (const auto* value = std::get_if<long long>(&property.value)) return *value;
    return Invalid(property, " must be a number");
}

base::Result<bool> BoolValue(const Property& property) {
    TSU_ASSIGN(const int index, NameIndex(property, "False\0True\0"));
    if (index < 0) return Invalid(property, " must be True or False");
    return index == 1;
}

base::Result<Text> TextValue(const Property& property) {
    if (const auto* value = std::get_if<Text>(&property.value)) return *value;
    return Invalid(property, " must be a text");
}

base::Result<std::string> IdentValue(const Property& property) {
    if (const auto* value = std::get_if<Identifier>(&property.value)) {
        return std::string(value->name);
    }
    return Invalid(property, " must be a name");
}

base::Result<int> ChoiceValue(const Property& property, const char* names) {
    TSU_ASSIGN(const int index, NameIndex(property, names));
    if (index < 0) return UnknownProperty(property);
    return index;
}

base::Error UnknownProperty(const Property& property) {
    return FormError(property.line, "unknown property or value ", property.name);
}

base::Status ExpectIdent(const Property& property, const char* name) {
    const auto* value = std::get_if<Identifier>(&property.value);
    if (!value) return Invalid(property, " must be a name");
    if (value->name != name) return UnknownProperty(property);
    return {};
}

base::Status ExpectFalse(const Property& property) {
    TSU_ASSIGN(const bool value, BoolValue(property));
    if (value) return UnknownProperty(property);
    return {};
}

base::Status ReadInt(const Property& property, int& to) {
    TSU_ASSIGN(const long long value, IntValue(property));
    to = static_cast<int>(value);
    return {};
}

base::Status ReadBool(const Property& property, bool& to) {
    TSU_ASSIGN(to, BoolValue(property));
    return {};
}

base::Status TComponent::ReadProperty(const Property& property) {
    return UnknownProperty(property);
}

}  // namespace vcl
