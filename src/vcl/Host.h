#pragma once

// What a control or a timer asks of the form that holds it, and where an
// error that an event fails with goes.

#include <string>
#include <string_view>

#include "vcl/Classes.h"
#include "vcl/Layout.h"

namespace vcl {

// Takes the error an event failed with.
class TErrorHandler {
public:
    virtual void HandleError(const base::Error& error) = 0;

protected:
    ~TErrorHandler() = default;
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
    virtual base::Result<std::string_view> FormFile(const std::string& name) const = 0;
    // The event method of that name; fails when there is none.
    virtual base::Result<TNotifyEvent> MethodAddress(const std::string& name) = 0;
    // Where the errors of the controls' events go.
    virtual TErrorHandler& ErrorHandler() = 0;
};

// An event of the description (OnClick = Panel1Click): the host's method of
// that name.
base::Status ReadEvent(TControlHost& host, const Property& property, TNotifyEvent& to);

}  // namespace vcl
