// Views: hierarchy, geometry conversion, hit testing, layout and the responder chain.
#include "uikit/View.h"

#include "uikit/Window.h"

#include <algorithm>

namespace host::uikit {

View::View(Rect frame) : mFrame(frame) {}

View::~View()
{
    for (auto& child : mSubviews) {
        child->mpSuperview = nullptr;
        child->SetWindowRecursive(nullptr);
    }
    // A window's own view part is destroyed after the window part, which cleared its responder.
    if (mpWindow && static_cast<View*>(mpWindow) != this && mpWindow->mpFirstResponder == this) {
        mpWindow->mpFirstResponder = nullptr;
    }
}

void View::SetFrame(Rect frame)
{
    if (frame.size != mFrame.size) {
        mNeedsLayout = true;
    }
    mFrame = frame;
}

void View::SetBoundsSize(Size size)
{
    SetFrame(Rect{mFrame.origin, size});
}

void View::SetContentScaleFactor(double scale)
{
    if (scale > 0.0) {
        mContentScale = scale;
    }
}

bool View::AddSubview(const std::shared_ptr<View>& view)
{
    if (!view) {
        return false;
    }
    for (const View* ancestor = this; ancestor; ancestor = ancestor->mpSuperview) {
        if (ancestor == view.get()) {
            return false;
        }
    }
    std::shared_ptr<View> keep = view;
    if (view->mpSuperview) {
        view->RemoveFromSuperview();
    }
    mSubviews.push_back(keep);
    keep->mpSuperview = this;
    keep->mNeedsLayout = true;
    keep->SetWindowRecursive(mpWindow);
    return true;
}

void View::RemoveFromSuperview()
{
    View* parent = mpSuperview;
    if (!parent) {
        return;
    }
    std::shared_ptr<View> keep = shared_from_this(); // the superview may hold the last reference
    SetWindowRecursive(nullptr);
    mpSuperview = nullptr;
    auto& siblings = parent->mSubviews;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), keep), siblings.end());
}

void View::BringSubviewToFront(const View* view)
{
    auto it = std::find_if(mSubviews.begin(), mSubviews.end(), [&](const auto& v) { return v.get() == view; });
    if (it != mSubviews.end()) {
        std::rotate(it, it + 1, mSubviews.end());
    }
}

Window* View::GetWindow() const
{
    return mpWindow;
}

void View::SetWindowRecursive(Window* window)
{
    if (mpWindow == window) {
        return;
    }
    if (mpWindow && mpWindow->mpFirstResponder == this) {
        mpWindow->mpFirstResponder = nullptr;
    }
    mpWindow = window;
    for (auto& child : mSubviews) {
        child->SetWindowRecursive(window);
    }
    DidMoveToWindow();
}

EdgeInsets View::GetSafeAreaInsets() const
{
    return mpWindow && mpWindow != this ? mpWindow->GetSafeAreaInsets() : EdgeInsets{};
}

Point View::ConvertToWindow(Point p) const
{
    for (const View* v = this; v && v->mpSuperview; v = v->mpSuperview) {
        p.x += v->mFrame.origin.x;
        p.y += v->mFrame.origin.y;
    }
    return p;
}

Point View::ConvertFromWindow(Point p) const
{
    Point origin = ConvertToWindow(Point{});
    return Point{p.x - origin.x, p.y - origin.y};
}

View* View::HitTest(Point p)
{
    if (mHidden || !mInteraction || !GetBounds().Contains(p)) {
        return nullptr;
    }
    for (auto it = mSubviews.rbegin(); it != mSubviews.rend(); ++it) {
        View* child = it->get();
        Point local{p.x - child->mFrame.origin.x, p.y - child->mFrame.origin.y};
        if (View* hit = child->HitTest(local)) {
            return hit;
        }
    }
    return this;
}

void View::LayoutIfNeeded()
{
    if (mNeedsLayout) {
        mNeedsLayout = false;
        LayoutSubviews();
    }
    // Copy: a layout may add or remove subviews.
    std::vector<std::shared_ptr<View>> children = mSubviews;
    for (auto& child : children) {
        child->LayoutIfNeeded();
    }
}

bool View::PressBegan(const KeyPress& key)
{
    return mpSuperview ? mpSuperview->PressBegan(key) : false;
}

bool View::PressEnded(const KeyPress& key)
{
    return mpSuperview ? mpSuperview->PressEnded(key) : false;
}

bool View::BecomeFirstResponder()
{
    if (!mpWindow || !CanBecomeFirstResponder()) {
        return false;
    }
    if (mpWindow->mpFirstResponder == this) {
        return true;
    }
    if (View* previous = mpWindow->mpFirstResponder) {
        previous->ResignFirstResponder();
    }
    mpWindow->mpFirstResponder = this;
    mpWindow->FirstResponderChanged();
    DidBecomeFirstResponder();
    return true;
}

bool View::ResignFirstResponder()
{
    if (mpWindow && mpWindow->mpFirstResponder == this) {
        mpWindow->mpFirstResponder = nullptr;
        mpWindow->FirstResponderChanged();
    }
    return true;
}

bool View::IsFirstResponder() const
{
    return mpWindow && mpWindow->mpFirstResponder == this;
}

} // namespace host::uikit
