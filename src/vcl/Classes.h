#pragma once

// The roots of the component layer: objects, owned components, events, and
// the reading of property values from the form description.

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/Error.h"
#include "base/Text.h"
#include "vcl/FormText.h"

namespace vcl {

class TObject {
public:
    virtual ~TObject() = default;
};

// An event method; what it fails with goes to the form's error display. It
// holds a callable of a few bytes that copies as bytes: an object's pointer
// and its method.
class TNotifyEvent {
public:
    TNotifyEvent() = default;
    template <typename Method>
    requires(!std::is_same_v<Method, TNotifyEvent>) TNotifyEvent(Method method)
        : invoke_(&Invoke<Method>) {
        static_assert(sizeof(Method) <= sizeof(storage_) && alignof(Method) <= alignof(void*) &&
                      std::is_trivially_copyable_v<Method>);
        std::memcpy(storage_, &method, sizeof(Method));
    }

    explicit operator bool() const { return invoke_ != nullptr; }
    base::Status operator()(TObject* sender) const { return invoke_(storage_, sender); }

private:
    template <typename Method>
    static base::Status Invoke(const void* storage, TObject* sender) {
        return (*static_cast<const Method*>(storage))(sender);
    }

    alignas(void*) unsigned char storage_[16] = {};
    base::Status (*invoke_)(const void* storage, TObject* sender) = nullptr;
};

// A component owns the components created with it as their owner and
// destroys them, latest first, when it is destroyed.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* owner) : owner_(owner) {}
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;
    ~TComponent() override { DestroyComponents(); }

    TComponent* Owner() const { return owner_; }
    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    // The class a form description names for it; empty for the others.
    virtual std::string_view ClassName() const { return {}; }

    // One property of the form description; unknown ones fail.
    virtual base::Status ReadProperty(const Property& property);

    template <typename T>
    T& Adopt(std::unique_ptr<T> component) {
        T& adopted = *component;
        components_.push_back(std::move(component));
        return adopted;
    }
    const std::vector<std::unique_ptr<TComponent>>& Components() const { return components_; }
    void DestroyComponents() {
        while (!components_.empty()) components_.pop_back();
    }

private:
    TComponent* owner_;
    std::string name_;
    std::vector<std::unique_ptr<TComponent>> components_;
};

// The component as a T (a class a form description names), or null when it
// is of another class.
template <typename T>
T* ComponentAs(TComponent& component) {
    return component.ClassName() == T::kClassName ? static_cast<T*>(&component) : nullptr;
}

// Reading typed values of the form description; a value of the wrong kind
// fails naming the property.
base::Result<long long> IntValue(const Property& property);
base::Result<bool> BoolValue(const Property& property);
base::Result<Text> TextValue(const Property& property);
base::Result<std::string> IdentValue(const Property& property);
// The index of the property's name value among names, each ended by a NUL
// ("alNone\0alBottom\0"); another name is an unknown value.
base::Result<int> ChoiceValue(const Property& property, const char* names);
base::Error UnknownProperty(const Property& property);
// The property's value must be that name.
base::Status ExpectIdent(const Property& property, const char* name);
// The property's value must be False.
base::Status ExpectFalse(const Property& property);

// Reading into a field.
base::Status ReadInt(const Property& property, int& to);
base::Status ReadBool(const Property& property, bool& to);
template <typename T>
base::Status ReadChoice(const Property& property, const char* names, T& to) {
    TSU_ASSIGN(const int index, ChoiceValue(property, names));
    to = static_cast<T>(index);
    return {};
}

// The index of name among names, each ended by a NUL; -1 when it is none.
int IndexIn(std::string_view name, const char* names);

}  // namespace vcl
