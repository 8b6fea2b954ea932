#pragma once

// What a control or a timer asks of the form that holds it, and where an
// exception that reaches a window procedure goes.

#include <exception>
#include <string>
#include <string_view>

#include "vcl/Classes.h"
#include "vcl/Layout.h"

namespace vcl {

// Takes an exception that escaped an event; never throws.
class TExceptionHandler {
public:
    virtual void HandleException(std::exception_ptr error) noexcept = 0;

protected:
    ~TExceptionHandler() = default;
};

// The form as its controls see it: the owner of the controls, their surface
// and the source of their settings.
class TControlHost : public TComponent {
public:
    using TComponent::TComponent;

    // Repaints that part of the surface.
    virtual void InvalidateArea(const Rect& area) = 0;
    // Docking, after a docked control was shown or hidden.
    virtual void Realign() = 0;
    // A file stored with the description (a picture); only while it is read.
    virtual std::string_view FormFile(const std::string& name) const = 0;
    // The event method of that name; raises when there is none.
    virtual TNotifyEvent MethodAddress(const std::string& name) = 0;
    // Where the exceptions of the controls' own windows go.
    virtual TExceptionHandler& ExceptionHandler() = 0;
};

}  // namespace vcl
