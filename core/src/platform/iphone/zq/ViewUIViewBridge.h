// The engine-side bridge over a platform view: implements an engine view interface by asking the view.
#pragma once

#include "zq/IView.h"
#include "zq/MainThread.h"

#include "uikit/View.h"

#include <functional>
#include <memory>
#include <utility>

namespace zq {

// Interface derives from IView. View is a host::uikit::View subclass; the operations a view
// class may lack (screenID, listener) answer 0 or null for it. A bridge may hold no view at
// all: every query that goes to the view then answers zero or null.
//
// The platform view belongs to the main thread: the bridge's destruction releases it there
// without waiting, so the bridge may go on any thread.
template <class View, class Interface>
class ViewUIViewBridge : public Interface
{
public:
    explicit ViewUIViewBridge(std::shared_ptr<View> view) : mpView(std::move(view)) {}

    ~ViewUIViewBridge() override
    {
        if (mpView) {
            PostToMainThread([view = std::move(mpView)]() mutable { view.reset(); });
        }
    }

    ViewUIViewBridge(const ViewUIViewBridge&) = delete;
    ViewUIViewBridge& operator=(const ViewUIViewBridge&) = delete;

    std::shared_ptr<host::uikit::View> GetNativeView() const override { return mpView; }

    void SetSize(int width, int height) override
    {
        if (mpView) {
            mpView->SetBoundsSize(host::uikit::Size{static_cast<double>(width), static_cast<double>(height)});
        }
    }

    int GetWidth() const override { return mpView ? static_cast<int>(mpView->GetBounds().size.width) : 0; }
    int GetHeight() const override { return mpView ? static_cast<int>(mpView->GetBounds().size.height) : 0; }

    int GetScreenID() const override
    {
        if constexpr (requires(const View& v) { v.GetScreenID(); }) {
            return mpView ? mpView->GetScreenID() : 0;
        } else {
            return 0;
        }
    }

    float GetContentScale() const override
    {
        return mpView ? static_cast<float>(mpView->GetContentScaleFactor()) : 1.0f;
    }

    IEventListener* GetListener() const override
    {
        if constexpr (requires(const View& v) { v.GetListener(); }) {
            return mpView ? mpView->GetListener() : nullptr;
        } else {
            return nullptr;
        }
    }

    const std::shared_ptr<View>& GetView() const { return mpView; }

protected:
    std::shared_ptr<View> mpView;
};

} // namespace zq
