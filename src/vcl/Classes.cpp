#include "vcl/Classes.h"

namespace vcl {
namespace {

base::Error Invalid(const Property& property, const char* kind) {
    return FormError(property.line, property.name + " must be " + kind);
}

}  // namespace

base::Result<long long> IntValue(const Property& property) {
    if (const auto* value = std::get_if<long long>(&property.value)) return *value;
    return Invalid(property, "a number");
}

base::Result<bool> BoolValue(const Property& property) {
    const auto* value = std::get_if<Identifier>(&property.value);
    if (value && value->name == "True") return true;
    if (value && value->name == "False") return false;
    return Invalid(property, value ? "True or False" : "a name");
}

base::Result<Text> TextValue(const Property& property) {
    if (const auto* value = std::get_if<Text>(&property.value)) return *value;
    return Invalid(property, "a text");
}

base::Result<std::string> IdentValue(const Property& property) {
    if (const auto* value = std::get_if<Identifier>(&property.value)) return value->name;
    return Invalid(property, "a name");
}

base::Error UnknownProperty(const Property& property) {
    return FormError(property.line, "unknown property or value " + property.name);
}

base::Status ExpectIdent(const Property& property, const char* name) {
    TSU_ASSIGN(const std::string value, IdentValue(property));
    if (value != name) return UnknownProperty(property);
    return {};
}

base::Status ExpectFalse(const Property& property) {
    TSU_ASSIGN(const bool value, BoolValue(property));
    if (value) return UnknownProperty(property);
    return {};
}

base::Status TComponent::ReadProperty(const Property& property) {
    return UnknownProperty(property);
}

}  // namespace vcl
