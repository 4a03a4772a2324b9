// The engine's view interface: what the platform object needs of a view it places on a screen.
#pragma once

#include "zq/RefCounted.h"

#include <memory>

namespace host::uikit {
class View;
}

namespace zq {

class IEventListener;

// Shared through Ref. The platform object keeps its view stacks as references to this interface.
class IView : public RefCounted
{
public:
    ~IView() override = default;

    // The platform view this view wraps (may be null for views without a native side).
    virtual std::shared_ptr<host::uikit::View> GetNativeView() const = 0;
    // Sets the size, keeping the position.
    virtual void SetSize(int width, int height) = 0;
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    // 0: the device's own screen; 1: an external screen.
    virtual int GetScreenID() const = 0;
    // Pixels per point; 1.0 for a view without a scale of its own.
    virtual float GetContentScale() const { return 1.0f; }
    // Forgets every tracked input (touches in progress); nothing for a view without input.
    virtual void ClearInput() {}
    // Where the view delivers its input, or null.
    virtual IEventListener* GetListener() const { return nullptr; }
};

} // namespace zq
