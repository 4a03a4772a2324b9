// Tests of the touch view: pointer ids, position matching, the active flag's gate and clearing.
#include "zq/ViewInteractive.h"

#include "zq/ApplicationActive.h"
#include "zq/Display.h"
#include "zq/application/PointerEvent.h"

#include "uikit/Window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zq {
namespace {

using host::uikit::Touch;

// What a listener heard: "press 0 @10,20" and so on.
class RecordingListener : public IEventListener
{
public:
    bool OnEvent(const Event& event) override
    {
        static const char* const kNames[] = {"?", "press", "move", "release", "cancel"};
        const auto& pointer = static_cast<const PointerEvent&>(event);
        const int32_t type = event.GetEventType();
        heard.push_back(std::string(type >= 1 && type <= 4 ? kNames[type] : "?") + " " +
                        std::to_string(pointer.m_Pointer) + " @" + Number(pointer.m_X) + "," + Number(pointer.m_Y));
        return true;
    }

    static std::string Number(float value)
    {
        std::string text = std::to_string(value);
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.') {
            text.pop_back();
        }
        return text;
    }

    std::vector<std::string> heard;
};

Touch At(double x, double y, double previousX, double previousY)
{
    Touch touch;
    touch.location = {x, y};
    touch.previousLocation = {previousX, previousY};
    return touch;
}

Touch At(double x, double y)
{
    return At(x, y, x, y);
}

class ViewInteractiveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetApplicationActive(true);
        view = std::make_shared<ViewInteractive>(&listener, 0);
        view->SetViewToDisplayScale(1.0f);
    }
    void TearDown() override { SetApplicationActive(false); }

    void Began(const Touch& t) { view->TouchesBegan({t}); }
    void Moved(const Touch& t) { view->TouchesMoved({t}); }
    void Ended(const Touch& t) { view->TouchesEnded({t}); }
    void Cancelled(const Touch& t) { view->TouchesCancelled({t}); }

    std::vector<int32_t> Ids() const
    {
        std::vector<int32_t> ids;
        for (const auto& record : view->GetTouches()) {
            ids.push_back(record.pointerId);
        }
        return ids;
    }

    RecordingListener listener;
    std::shared_ptr<ViewInteractive> view;
};

TEST_F(ViewInteractiveTest, NewTouchesTakeTheSmallestFreeId)
{
    Began(At(10, 10));
    Began(At(100, 100));
    Ended(At(10, 10));
    Began(At(50, 50));
    Moved(At(110, 110, 100, 100));
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"press 0 @10,10", "press 1 @100,100", "release 0 @10,10",
                                                        "press 0 @50,50", "move 1 @110,110"}));
    EXPECT_EQ(Ids(), (std::vector<int32_t>{1, 0}));

    Began(At(300, 300));
    Ended(At(50, 50));
    Ended(At(110, 110));
    EXPECT_EQ(Ids(), (std::vector<int32_t>{2}));
    // Lifting the middle one of ids 0, 1, 2 frees 1 for the next touch.
    Began(At(1, 1));
    Began(At(2, 2));
    EXPECT_EQ(Ids(), (std::vector<int32_t>{2, 0, 1}));
    Ended(At(2, 2));
    Began(At(3, 3));
    EXPECT_EQ(Ids(), (std::vector<int32_t>{2, 0, 1}));
    EXPECT_EQ(listener.heard.back(), "press 1 @3,3");
}

TEST_F(ViewInteractiveTest, ALostTouchMovesTheNearestRecordStrictlyWithin1000Points)
{
    Began(At(0, 0));
    // Exactly 1000 points away: squared distance 1,000,000 is not taken.
    Moved(At(1000, 0, 500, 500));
    EXPECT_TRUE(listener.heard.size() == 1);
    EXPECT_EQ(view->GetTouches()[0].x, 0.0f);

    Moved(At(999, 0, 500, 500));
    EXPECT_EQ(listener.heard.back(), "move 0 @999,0");

    // A lost ended touch is matched the same way; beyond the radius it is ignored.
    Ended(At(5000, 5000, 4000, 4000));
    EXPECT_EQ(Ids(), (std::vector<int32_t>{0}));
    Ended(At(990, 10, 1, 1));
    EXPECT_EQ(listener.heard.back(), "release 0 @999,0");
    EXPECT_TRUE(view->GetTouches().empty());
}

TEST_F(ViewInteractiveTest, OfEquallyNearRecordsTheEarlierTrackedMoves)
{
    Began(At(10, 0));
    Began(At(0, 0));
    Moved(At(5, 0, 77, 77));
    EXPECT_EQ(listener.heard.back(), "move 0 @5,0");
    EXPECT_EQ(view->GetTouches()[1].x, 0.0f);
}

TEST_F(ViewInteractiveTest, ABeganTouchAtATrackedPositionReusesItsId)
{
    Began(At(10, 10));
    Moved(At(20, 20, 10, 10));
    Began(At(20, 20, 15, 15));
    EXPECT_EQ(listener.heard.back(), "press 0 @20,20");
    EXPECT_EQ(Ids(), (std::vector<int32_t>{0}));
}

TEST_F(ViewInteractiveTest, WhileInactiveTouchesAreTrackedButOnlyCancelsAreSent)
{
    SetApplicationActive(false);
    Began(At(10, 10));
    Began(At(20, 20));
    Moved(At(11, 11, 10, 10));
    Ended(At(20, 20));
    EXPECT_TRUE(listener.heard.empty());
    EXPECT_EQ(Ids(), (std::vector<int32_t>{0}));

    Cancelled(At(11, 11));
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"cancel 0 @11,11"}));
    EXPECT_TRUE(view->GetTouches().empty());
}

TEST_F(ViewInteractiveTest, EventsCarryTheStoredPositionScaledToDisplayUnits)
{
    view->SetViewToDisplayScale(2.0f);
    Began(At(10, 10));
    Moved(At(20, 30, 10, 10));
    // The release is at the last moved position, not the final location.
    Ended(At(25, 35, 20, 30));
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"press 0 @20,20", "move 0 @40,60", "release 0 @40,60"}));
}

TEST_F(ViewInteractiveTest, AnUnmatchedCancelEndsTheOldestTouch)
{
    Began(At(0, 0));
    Began(At(5000, 5000));
    Cancelled(At(3000, 3000));
    EXPECT_EQ(listener.heard.back(), "cancel 0 @0,0");
    EXPECT_EQ(Ids(), (std::vector<int32_t>{1}));
    Cancelled(At(3000, 3000));
    Cancelled(At(3000, 3000)); // nothing tracked: nothing happens
    EXPECT_EQ(listener.heard.size(), 4u);
    EXPECT_TRUE(view->GetTouches().empty());
}

TEST_F(ViewInteractiveTest, ClearInputCancelsEveryTouchInTrackingOrder)
{
    Began(At(30, 30));
    Began(At(10, 10));
    Began(At(20, 20));
    Ended(At(30, 30));
    Began(At(40, 40));
    listener.heard.clear();
    SetApplicationActive(false);
    view->ClearInput();
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"cancel 1 @10,10", "cancel 2 @20,20", "cancel 0 @40,40"}));
    EXPECT_TRUE(view->GetTouches().empty());
    view->ClearInput();
    EXPECT_EQ(listener.heard.size(), 3u);
}

TEST_F(ViewInteractiveTest, SeveralTouchesOfOneCallAreHandledInOrderAndANullListenerHearsNothing)
{
    view->TouchesBegan({At(1, 1), At(2, 2), At(3, 3)});
    view->TouchesEnded({At(2, 2), At(1, 1)});
    EXPECT_EQ(listener.heard.size(), 5u);
    EXPECT_EQ(listener.heard[3], "release 1 @2,2");
    EXPECT_EQ(Ids(), (std::vector<int32_t>{2}));

    ViewInteractive silent(nullptr, 0);
    silent.TouchesBegan({At(1, 1)});
    silent.ClearInput();
    EXPECT_TRUE(silent.GetTouches().empty());
}

TEST_F(ViewInteractiveTest, ScaleIsTheDisplayWidthOverTheScreenWidth)
{
    DisplayMetrics metrics;
    metrics.width = 1000;
    metrics.height = 500;
    metrics.contentScale = 2.0f;
    Display::SetMetrics(metrics);
    ViewInteractive fresh(&listener, 0);
    ASSERT_GT(fresh.GetFrame().size.width, 0.0);
    EXPECT_FLOAT_EQ(fresh.GetViewToDisplayScale(), static_cast<float>(1000.0 / fresh.GetFrame().size.width));
    EXPECT_TRUE(fresh.IsMultipleTouchEnabled());
    EXPECT_EQ(fresh.GetScreenID(), 0);
    EXPECT_EQ(fresh.GetListener(), &listener);
}

TEST_F(ViewInteractiveTest, TheWindowsTouchesDriveTheView)
{
    using host::uikit::TouchPhase;
    host::uikit::Window window(view->GetFrame());
    ASSERT_TRUE(window.AddSubview(view));
    window.MakeKeyAndVisible();
    view->SetViewToDisplayScale(0.5f);
    window.SendTouch(7, TouchPhase::Began, {10, 20}, 0.0);
    window.SendTouch(9, TouchPhase::Began, {100, 200}, 0.0);
    window.SendTouch(7, TouchPhase::Moved, {30, 40}, 0.1);
    window.SendTouch(7, TouchPhase::Ended, {30, 40}, 0.2);
    window.SendTouch(9, TouchPhase::Cancelled, {100, 200}, 0.2);
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"press 0 @5,10", "press 1 @50,100", "move 0 @15,20",
                                                        "release 0 @15,20", "cancel 1 @50,100"}));
    EXPECT_TRUE(view->GetTouches().empty());
}

} // namespace
} // namespace zq
