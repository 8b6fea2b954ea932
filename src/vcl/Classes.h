#pragma once

// The roots of the component layer: objects, owned components, events, and
// the reading of property values from the form description.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Text.h"
#include "vcl/FormText.h"

namespace vcl {

class TObject {
public:
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* sender)>;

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

    // One property of the form description; unknown ones raise.
    virtual void ReadProperty(const Property& property);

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

// Reading typed values of the form description; a value of the wrong kind
// raises base::Exception naming the property.
long long IntValue(const Property& property);
bool BoolValue(const Property& property);
const Text& TextValue(const Property& property);
const std::string& IdentValue(const Property& property);
[[noreturn]] void UnknownProperty(const Property& property);

}  // namespace vcl
