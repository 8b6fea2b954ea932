#include "vcl/Classes.h"

namespace vcl {
namespace {

[[noreturn]] void Invalid(const Property& property, const char* kind) {
    FormError(property.line, property.name + " must be " + kind);
}

}  // namespace

long long IntValue(const Property& property) {
    if (const auto* value = std::get_if<long long>(&property.value)) return *value;
    Invalid(property, "a number");
}

bool BoolValue(const Property& property) {
    const std::string& name = IdentValue(property);
    if (name == "True") return true;
    if (name == "False") return false;
    Invalid(property, "True or False");
}

const Text& TextValue(const Property& property) {
    if (const auto* value = std::get_if<Text>(&property.value)) return *value;
    Invalid(property, "a text");
}

const std::string& IdentValue(const Property& property) {
    if (const auto* value = std::get_if<Identifier>(&property.value)) return value->name;
    Invalid(property, "a name");
}

void UnknownProperty(const Property& property) {
    FormError(property.line, "unknown property or value " + property.name);
}

void TComponent::ReadProperty(const Property& property) { UnknownProperty(property); }

}  // namespace vcl
