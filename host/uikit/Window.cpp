// Windows: SDL window creation, touch routing to the view hit at began, keys and text to the first responder.
#include "uikit/Window.h"

#include "foundation/Environment.h"
#include "foundation/Log.h"
#include "uikit/Application.h"
#include "uikit/Video.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace host::uikit {

Window::Window(Rect frame) : View(frame) {}

Window::~Window()
{
    if (Application* app = Application::Shared()) {
        app->ForgetWindow(this);
    }
    // Subviews outlive the window when others hold them: they must not point at it.
    for (const auto& child : GetSubviews()) {
        child->SetWindowRecursive(nullptr);
    }
    mpFirstResponder = nullptr;
    if (mpSDLWindow) {
        SDL_DestroyWindow(mpSDLWindow);
    }
}

void Window::MakeKeyAndVisible()
{
    SetHidden(false);
    SetWindowRecursive(this);
    Application* app = Application::Shared();
    if (!mpScreen && app) {
        mpScreen = &app->GetMainScreen();
    }
    if (!mpSDLWindow && IsVideoStarted()) {
        mWindowScale = mpScreen ? mpScreen->GetWindowScale() : 1.0;
        int w = std::max(1, static_cast<int>(std::lround(GetFrame().size.width * mWindowScale)));
        int h = std::max(1, static_cast<int>(std::lround(GetFrame().size.height * mWindowScale)));
        std::string title = "Pallo";
        if (auto* env = foundation::Environment::Current()) {
            title = env->GetBundle().GetInfoString("CFBundleDisplayName");
        }
        mpSDLWindow =
            SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h, SDL_WINDOW_SHOWN);
        if (mpSDLWindow) {
            mSDLWindowId = SDL_GetWindowID(mpSDLWindow);
        } else {
            foundation::Logf("window not shown: %s", SDL_GetError());
        }
    }
    if (app) {
        app->MakeKeyWindow(this);
    }
}

bool Window::IsKeyWindow() const
{
    Application* app = Application::Shared();
    return app && app->GetKeyWindow() == this;
}

void Window::SetRootViewController(std::shared_ptr<ViewController> controller)
{
    if (mRootController && mRootController != controller) {
        if (auto& old = mRootController->GetView(); old && old->GetSuperview() == this) {
            old->RemoveFromSuperview();
        }
    }
    mRootController = std::move(controller);
    if (mRootController) {
        const auto& view = mRootController->GetView();
        view->SetFrame(GetBounds());
        AddSubview(view);
    }
}

EdgeInsets Window::GetSafeAreaInsets() const
{
    return mpScreen ? mpScreen->GetSafeAreaInsets() : EdgeInsets{};
}

void Window::SendTouch(int32_t pointerId, TouchPhase phase, Point windowLocation, double timestamp)
{
    auto tracked = std::find_if(mTouches.begin(), mTouches.end(), [&](const auto& t) { return t.id == pointerId; });
    // The window itself need not be owned by a shared pointer; it outlives its own touches.
    std::shared_ptr<View> keep;
    View* target = nullptr;
    Touch touch{pointerId, phase, {}, {}, timestamp};
    if (phase == TouchPhase::Began) {
        if (tracked != mTouches.end()) {
            // A began for a pointer still down: the end was lost, so the old touch is cancelled.
            SendTouch(pointerId, TouchPhase::Cancelled, tracked->last, timestamp);
        }
        View* hit = HitTest(windowLocation);
        if (!hit) {
            return;
        }
        std::weak_ptr<View> weak = hit == this ? std::weak_ptr<View>() : hit->weak_from_this();
        mTouches.push_back(TrackedTouch{pointerId, weak, hit == this, windowLocation});
        touch.location = touch.previousLocation = hit->ConvertFromWindow(windowLocation);
        hit->TouchesBegan({touch});
        return;
    }
    if (tracked == mTouches.end()) {
        return;
    }
    if (tracked->onWindow) {
        target = this;
    } else {
        keep = tracked->target.lock();
        target = keep.get();
    }
    Point previous = tracked->last;
    bool gone = !target || target->GetWindow() != this;
    if (phase == TouchPhase::Moved && !gone) {
        tracked->last = windowLocation;
    } else {
        mTouches.erase(tracked);
    }
    if (gone) {
        return;
    }
    touch.location = target->ConvertFromWindow(windowLocation);
    touch.previousLocation = target->ConvertFromWindow(previous);
    switch (phase) {
    case TouchPhase::Moved:
        target->TouchesMoved({touch});
        break;
    case TouchPhase::Ended:
        target->TouchesEnded({touch});
        break;
    default:
        target->TouchesCancelled({touch});
        break;
    }
}

void Window::CancelAllTouches(double timestamp)
{
    while (!mTouches.empty()) {
        SendTouch(mTouches.front().id, TouchPhase::Cancelled, mTouches.front().last, timestamp);
    }
}

bool Window::SendKey(bool down, const KeyPress& key)
{
    View* responder = mpFirstResponder;
    if (down && responder && responder->IsKeyInput() && key.keyCode == SDLK_BACKSPACE) {
        responder->DeleteBackward();
        return true;
    }
    if (responder && (down ? responder->PressBegan(key) : responder->PressEnded(key))) {
        return true;
    }
    return mUnhandledKey ? mUnhandledKey(down, key) : false;
}

void Window::SendText(const std::string& utf8)
{
    if (mpFirstResponder && mpFirstResponder->IsKeyInput() && !utf8.empty()) {
        mpFirstResponder->InsertText(utf8);
    }
}

Point Window::FromWindowCoordinates(double x, double y) const
{
    return Point{x / mWindowScale, y / mWindowScale};
}

void Window::FirstResponderChanged()
{
    if (!IsVideoStarted()) {
        return;
    }
    if (mpFirstResponder && mpFirstResponder->IsKeyInput()) {
        SDL_StartTextInput();
    } else {
        SDL_StopTextInput();
    }
}

} // namespace host::uikit
