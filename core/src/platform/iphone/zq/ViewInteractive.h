// The touch view: turns the platform's touches into the engine's pointer events with small, reused pointer ids.
#pragma once

#include "uikit/View.h"

#include <cstdint>
#include <vector>

namespace zq {

class IEventListener;

// A full-screen view that follows each finger by its positions only (the platform's touch
// objects are never kept), gives it the smallest free pointer id and reports it to the listener
// in the display's logical units. Main thread only; the listener's OnEvent is called
// synchronously from the touch callbacks.
//
// Invariant: no two tracked touches share a pointer id.
class ViewInteractive : public host::uikit::View
{
public:
    // One tracked touch: its last known position in view points and its pointer id.
    struct TouchInfo
    {
        float x = 0.0f;
        float y = 0.0f;
        int32_t pointerId = 0;
    };
    using TouchList = std::vector<TouchInfo>;

    // Covers the screen of screenId (the device's own screen for 0). listener may be null (no
    // events are sent); it is not owned. The view-to-display scale is the display's logical
    // width over the screen's width in points (1 for a screen without width).
    ViewInteractive(IEventListener* listener, int32_t screenId);
    ~ViewInteractive() override;

    // The record matching the touch, or end(): first a record at exactly its previous or current
    // location, then (when acceptNearest) the nearest record within 1000 points of its location.
    TouchList::iterator FindTouch(const host::uikit::Touch& touch, bool acceptNearest);
    // Finds the touch (nearest matching only when no record may be created) and moves the record
    // to the touch's location; with createNewTouch a touch not found gets a new record with the
    // smallest free id. Returns the record or end().
    TouchList::iterator UpdateTouch(const host::uikit::Touch& touch, bool createNewTouch);

    void TouchesBegan(const std::vector<host::uikit::Touch>& touches) override;
    void TouchesMoved(const std::vector<host::uikit::Touch>& touches) override;
    void TouchesEnded(const std::vector<host::uikit::Touch>& touches) override;
    void TouchesCancelled(const std::vector<host::uikit::Touch>& touches) override;

    // Cancels every tracked touch, in tracking order, whether or not the application is active.
    void ClearInput();

    int32_t GetScreenID() const { return mScreenID; }
    IEventListener* GetListener() const { return mpListener; }
    // Read for every event, so a new scale applies from the next one.
    float GetViewToDisplayScale() const { return mViewToDisplayScale; }
    void SetViewToDisplayScale(float scale) { mViewToDisplayScale = scale; }
    const TouchList& GetTouches() const { return mTouches; }

    // The host's windows have no gesture recognizers that delay touches, so there is nothing to
    // undo here; render views that need their own layout override it.
    void LayoutSubviews() override {}

private:
    enum class Phase
    {
        Press,
        Move,
        Release,
        Cancel,
    };
    // Sends the event of phase for record (its stored position, scaled).
    void Send(Phase phase, const TouchInfo& record);
    // Removes the record holding pointerId, keeping the others' order.
    void Remove(int32_t pointerId);

    TouchList mTouches;
    IEventListener* mpListener = nullptr;
    int32_t mScreenID = 0;
    float mViewToDisplayScale = 1.0f;
};

} // namespace zq
