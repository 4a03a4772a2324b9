// Views: a rectangle in its superview, its subviews, a content scale, touches, keys and the key-input role.
#pragma once

#include "uikit/Geometry.h"
#include "uikit/Touch.h"

#include <memory>
#include <string>
#include <vector>

namespace host::uikit {

class Window;

// Shared ownership stands for retain and release: a superview holds its subviews. Geometry has
// no transform beyond a rotation angle kept for the caller (the splash image's), which does not
// change hit testing. All methods on the main thread.
class View : public std::enable_shared_from_this<View>
{
public:
    explicit View(Rect frame = {});
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    Rect GetFrame() const { return mFrame; }
    void SetFrame(Rect frame);
    // Origin 0,0 and the frame's size.
    Rect GetBounds() const { return Rect{{}, mFrame.size}; }
    // Changes the size, keeping the frame's origin.
    void SetBoundsSize(Size size);

    double GetContentScaleFactor() const { return mContentScale; }
    void SetContentScaleFactor(double scale);

    bool IsHidden() const { return mHidden; }
    void SetHidden(bool hidden) { mHidden = hidden; }
    bool IsUserInteractionEnabled() const { return mInteraction; }
    void SetUserInteractionEnabled(bool enabled) { mInteraction = enabled; }
    bool IsMultipleTouchEnabled() const { return mMultipleTouch; }
    void SetMultipleTouchEnabled(bool enabled) { mMultipleTouch = enabled; }
    bool IsExclusiveTouch() const { return mExclusiveTouch; }
    void SetExclusiveTouch(bool exclusive) { mExclusiveTouch = exclusive; }
    bool GetAutoresizesSubviews() const { return mAutoresizes; }
    void SetAutoresizesSubviews(bool autoresizes) { mAutoresizes = autoresizes; }
    double GetRotation() const { return mRotation; }
    void SetRotation(double radians) { mRotation = radians; }

    // Adds view on top of the subviews (moving it from its old superview). Adding an ancestor of
    // this view, or the view itself, is refused (false): it would make a cycle.
    bool AddSubview(const std::shared_ptr<View>& view);
    void RemoveFromSuperview();
    void BringSubviewToFront(const View* view);
    const std::vector<std::shared_ptr<View>>& GetSubviews() const { return mSubviews; }
    View* GetSuperview() const { return mpSuperview; }
    // The window this view is in, null when detached.
    Window* GetWindow() const;

    // The window's safe-area insets for a view in a window (the screen's), zero otherwise.
    virtual EdgeInsets GetSafeAreaInsets() const;

    // Converts between this view's coordinates and its window's.
    Point ConvertToWindow(Point p) const;
    Point ConvertFromWindow(Point p) const;

    // The deepest visible, interactive view containing p (this view's coordinates), or null.
    View* HitTest(Point p);

    // Layout: LayoutSubviews runs from the window's layout pass for views marked by
    // SetNeedsLayout (a new view, a size change, being added to a superview).
    void SetNeedsLayout() { mNeedsLayout = true; }
    bool NeedsLayout() const { return mNeedsLayout; }
    void LayoutIfNeeded();
    virtual void LayoutSubviews() {}

    // Touches delivered by the window; locations in this view's coordinates.
    virtual void TouchesBegan(const std::vector<Touch>& touches) { (void)touches; }
    virtual void TouchesMoved(const std::vector<Touch>& touches) { (void)touches; }
    virtual void TouchesEnded(const std::vector<Touch>& touches) { (void)touches; }
    virtual void TouchesCancelled(const std::vector<Touch>& touches) { (void)touches; }

    // Physical keys, first to the first responder, then up the superviews until one answers true.
    virtual bool PressBegan(const KeyPress& key);
    virtual bool PressEnded(const KeyPress& key);

    // Key input: a view that can become first responder and accepts text while it is one.
    virtual bool CanBecomeFirstResponder() const { return false; }
    virtual bool IsKeyInput() const { return false; }
    virtual bool HasText() const { return false; }
    virtual void InsertText(const std::string& utf8) { (void)utf8; }
    virtual void DeleteBackward() {}
    // Key-input traits, numbered as the phone numbers them (0: default keyboard, default return).
    virtual int GetKeyboardType() const { return 0; }
    virtual int GetReturnKeyType() const { return 0; }
    // Needs a window and CanBecomeFirstResponder; the previous first responder resigns first.
    bool BecomeFirstResponder();
    // Called once the view has become the first responder.
    virtual void DidBecomeFirstResponder() {}
    // Always succeeds in this stand-in; overrides call the base.
    virtual bool ResignFirstResponder();
    bool IsFirstResponder() const;

    const std::string& GetName() const { return mName; }
    void SetName(std::string name) { mName = std::move(name); }

protected:
    virtual void DidMoveToWindow() {}

private:
    friend class Window;
    void SetWindowRecursive(Window* window);

    Rect mFrame;
    double mContentScale = 1.0;
    double mRotation = 0.0;
    bool mHidden = false;
    bool mInteraction = true;
    bool mMultipleTouch = false;
    bool mExclusiveTouch = false;
    bool mAutoresizes = true;
    bool mNeedsLayout = true;
    std::vector<std::shared_ptr<View>> mSubviews;
    View* mpSuperview = nullptr;
    Window* mpWindow = nullptr;
    std::string mName;
};

} // namespace host::uikit
