// Windows: the root of a view hierarchy on a screen, with its SDL window, touch routing, keys and first responder.
#pragma once

#include "uikit/Screen.h"
#include "uikit/View.h"
#include "uikit/ViewController.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct SDL_Window;

namespace host::uikit {

// A window gets an SDL window when it is made visible while SDL video runs (headless runs get one
// on the offscreen driver). The SDL window has no renderer and no GL context of its own, so a
// presenter may draw into its surface. Main thread only.
class Window : public View
{
public:
    explicit Window(Rect frame);
    ~Window() override;

    void SetScreen(Screen* screen) { mpScreen = screen; }
    Screen* GetScreen() const { return mpScreen; }

    // Shows the window and makes it the application's key window.
    void MakeKeyAndVisible();
    bool IsKeyWindow() const;

    // Installs the controller's view as the window's content, filling the window.
    void SetRootViewController(std::shared_ptr<ViewController> controller);
    const std::shared_ptr<ViewController>& GetRootViewController() const { return mRootController; }

    // The screen's safe-area insets (zero without a screen).
    EdgeInsets GetSafeAreaInsets() const override;

    View* GetFirstResponder() const { return mpFirstResponder; }

    // Runs LayoutSubviews of every view that needs it.
    void LayoutPass() { LayoutIfNeeded(); }

    // One changed touch at a window location in points. The view hit at began receives every
    // later phase of the touch, in its own coordinates; a touch whose view was destroyed or left
    // the window is forgotten without further calls.
    void SendTouch(int32_t pointerId, TouchPhase phase, Point windowLocation, double timestamp);
    // Cancels every touch in progress (the window goes away or loses its input).
    void CancelAllTouches(double timestamp);
    size_t GetTouchCount() const { return mTouches.size(); }

    // A key to the first responder (backspace to a key-input responder deletes backward), then up
    // its superviews, then to the unhandled-key handler. Returns whether something handled it.
    bool SendKey(bool down, const KeyPress& key);
    // Typed text to a key-input first responder; dropped without one.
    void SendText(const std::string& utf8);
    void SetUnhandledKeyHandler(std::function<bool(bool down, const KeyPress&)> handler)
    {
        mUnhandledKey = std::move(handler);
    }

    SDL_Window* GetSDLWindow() const { return mpSDLWindow; }
    uint32_t GetSDLWindowId() const { return mSDLWindowId; }
    // SDL window coordinates to points.
    Point FromWindowCoordinates(double x, double y) const;

private:
    friend class View;
    void FirstResponderChanged();

    struct TrackedTouch
    {
        int32_t id;
        std::weak_ptr<View> target; // empty when the window itself is the target
        bool onWindow;
        Point last;
    };

    Screen* mpScreen = nullptr;
    std::shared_ptr<ViewController> mRootController;
    View* mpFirstResponder = nullptr;
    std::vector<TrackedTouch> mTouches;
    std::function<bool(bool, const KeyPress&)> mUnhandledKey;
    SDL_Window* mpSDLWindow = nullptr;
    uint32_t mSDLWindowId = 0;
    double mWindowScale = 1.0;
};

} // namespace host::uikit
