// ViewInteractive: touch matching, pointer ids and the pointer events of the four touch phases.
#include "zq/ViewInteractive.h"

#include "zq/ApplicationActive.h"
#include "zq/Display.h"
#include "zq/application/PointerEvent.h"

#include "uikit/Application.h"
#include "uikit/Screen.h"

#include <algorithm>
#include <utility>

namespace zq {
namespace {

// A touch that lost its identity is matched to a record only inside this squared radius.
constexpr float kNearestSquaredDistance = 1000.0f * 1000.0f;

// The bounds of the screen a view with this id covers: the main screen for the device's own
// screen, nothing for an external one (the host has none).
host::uikit::Rect ScreenBounds(int32_t screenId)
{
    if (screenId != 0) {
        return {};
    }
    if (host::uikit::Application* app = host::uikit::Application::Shared()) {
        return app->GetMainScreen().GetBounds();
    }
    return host::uikit::Screen(host::foundation::DeviceProfile{}).GetBounds();
}

} // namespace

ViewInteractive::ViewInteractive(IEventListener* listener, int32_t screenId)
    : View(ScreenBounds(screenId)), mpListener(listener), mScreenID(screenId)
{
    SetMultipleTouchEnabled(true);
    const double screenWidth = GetFrame().size.width;
    // A screen without width has no meaningful scale; 1 keeps events finite.
    mViewToDisplayScale = screenWidth > 0.0 ? static_cast<float>(Display::GetMetrics().width / screenWidth) : 1.0f;
}

ViewInteractive::~ViewInteractive() = default;

ViewInteractive::TouchList::iterator ViewInteractive::FindTouch(const host::uikit::Touch& touch, bool acceptNearest)
{
    const host::uikit::Point& location = touch.location;
    const host::uikit::Point& previous = touch.previousLocation;
    for (auto it = mTouches.begin(); it != mTouches.end(); ++it) {
        const double x = it->x;
        const double y = it->y;
        if ((x == previous.x && y == previous.y) || (x == location.x && y == location.y)) {
            return it;
        }
    }
    if (!acceptNearest || mTouches.empty()) {
        return mTouches.end();
    }
    const float lx = static_cast<float>(location.x);
    const float ly = static_cast<float>(location.y);
    float best = kNearestSquaredDistance;
    auto nearest = mTouches.end();
    for (auto it = mTouches.begin(); it != mTouches.end(); ++it) {
        const float dx = it->x - lx;
        const float dy = it->y - ly;
        const float distance = dx * dx + dy * dy;
        // Strictly nearer: of equally near records the earliest tracked wins.
        if (distance < best) {
            best = distance;
            nearest = it;
        }
    }
    return nearest;
}

ViewInteractive::TouchList::iterator ViewInteractive::UpdateTouch(const host::uikit::Touch& touch, bool createNewTouch)
{
    auto found = FindTouch(touch, !createNewTouch);
    if (found != mTouches.end()) {
        found->x = static_cast<float>(touch.location.x);
        found->y = static_cast<float>(touch.location.y);
        return found;
    }
    if (!createNewTouch) {
        return found;
    }
    int32_t id = 0;
    while (std::any_of(mTouches.begin(), mTouches.end(), [id](const TouchInfo& t) { return t.pointerId == id; })) {
        ++id;
    }
    mTouches.push_back({static_cast<float>(touch.location.x), static_cast<float>(touch.location.y), id});
    return mTouches.end() - 1;
}

void ViewInteractive::Send(Phase phase, const TouchInfo& record)
{
    if (mpListener == nullptr) {
        return;
    }
    const float scale = GetViewToDisplayScale();
    const float x = record.x * scale;
    const float y = record.y * scale;
    switch (phase) {
    case Phase::Press:
        mpListener->OnEvent(PointerPressEvent(x, y, record.pointerId));
        break;
    case Phase::Move:
        mpListener->OnEvent(PointerMoveEvent(x, y, record.pointerId));
        break;
    case Phase::Release:
        mpListener->OnEvent(PointerReleaseEvent(x, y, record.pointerId));
        break;
    case Phase::Cancel:
        mpListener->OnEvent(PointerCancelEvent(x, y, record.pointerId));
        break;
    }
}

void ViewInteractive::Remove(int32_t pointerId)
{
    auto it = std::find_if(mTouches.begin(), mTouches.end(),
                           [pointerId](const TouchInfo& t) { return t.pointerId == pointerId; });
    if (it != mTouches.end()) {
        mTouches.erase(it);
    }
}

// The listener gets a copy of each record: it may re-enter the view (clearInput) while it handles
// the event, which would leave an iterator dangling.

void ViewInteractive::TouchesBegan(const std::vector<host::uikit::Touch>& touches)
{
    for (const host::uikit::Touch& touch : touches) {
        auto record = UpdateTouch(touch, true);
        if (record != mTouches.end() && IsApplicationActive()) {
            Send(Phase::Press, TouchInfo(*record));
        }
    }
}

void ViewInteractive::TouchesMoved(const std::vector<host::uikit::Touch>& touches)
{
    for (const host::uikit::Touch& touch : touches) {
        auto record = UpdateTouch(touch, false);
        if (record != mTouches.end() && IsApplicationActive()) {
            Send(Phase::Move, TouchInfo(*record));
        }
    }
}

void ViewInteractive::TouchesEnded(const std::vector<host::uikit::Touch>& touches)
{
    for (const host::uikit::Touch& touch : touches) {
        auto found = FindTouch(touch, true);
        if (found == mTouches.end()) {
            continue;
        }
        const TouchInfo record = *found;
        if (IsApplicationActive()) {
            Send(Phase::Release, record);
        }
        Remove(record.pointerId);
    }
}

void ViewInteractive::TouchesCancelled(const std::vector<host::uikit::Touch>& touches)
{
    for (const host::uikit::Touch& touch : touches) {
        auto found = FindTouch(touch, true);
        if (found == mTouches.end()) {
            if (mTouches.empty()) {
                continue;
            }
            // A cancel nothing matches ends the oldest touch, so no record outlives its finger.
            found = mTouches.begin();
        }
        const TouchInfo record = *found;
        Send(Phase::Cancel, record);
        Remove(record.pointerId);
    }
}

void ViewInteractive::ClearInput()
{
    const TouchList cleared = std::exchange(mTouches, {});
    for (const TouchInfo& record : cleared) {
        Send(Phase::Cancel, record);
    }
}

} // namespace zq
