// Tests of the event model: ids, pointer rounding and text, clones and the buffered listener.
#include "zq/application/AppEvents.h"
#include "zq/application/BufferedEventListener.h"
#include "zq/application/LayerEvents.h"
#include "zq/application/PointerEvent.h"

#include "zq/Assert.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

TEST(Event, ClassesCarryTheirIds)
{
    EXPECT_EQ(zq::GetEventType<zq::PointerPressEvent>(), 1);
    EXPECT_EQ(zq::GetEventType<zq::PointerMoveEvent>(), 2);
    EXPECT_EQ(zq::GetEventType<zq::PointerReleaseEvent>(), 3);
    EXPECT_EQ(zq::GetEventType<zq::PointerCancelEvent>(), 4);
    EXPECT_EQ(zq::GetEventType<zq::LayerExposeEvent>(), 7);
    EXPECT_EQ(zq::GetEventType<zq::LayerUnexposeEvent>(), 8);
    EXPECT_EQ(zq::GetEventType<zq::LayerInsertEvent>(), 9);
    EXPECT_EQ(zq::GetEventType<zq::LayerRemoveEvent>(), 10);
    EXPECT_EQ(zq::GetEventType<zq::LayerResizeEvent>(), 11);
    EXPECT_EQ(zq::GetEventType<zq::LayerStackChangedEvent>(), 12);
    EXPECT_EQ(zq::GetEventType<zq::AppActivateEvent>(), 28);
    EXPECT_EQ(zq::GetEventType<zq::AppDeactivateEvent>(), 29);
    EXPECT_EQ(zq::GetEventType<zq::AppSuspendEvent>(), 30);
    EXPECT_EQ(zq::GetEventType<zq::AppResumeEvent>(), 31);
    EXPECT_EQ(zq::GetEventType<zq::AppFocusChangedEvent>(), 32);
    EXPECT_EQ(zq::GetEventType<zq::AppStorageWritePermissionResponseEvent>(), 33);
    // Instances carry the id in the field receivers compare.
    EXPECT_EQ(zq::LayerResizeEvent(3, 4).m_EventType, 11);
    EXPECT_EQ(zq::AppResumeEvent().GetEventType(), 31);
    EXPECT_EQ(zq::PointerCancelEvent(0, 0, 0).GetEventType(), 4);
}

TEST(Event, PointerPositionsRoundHalfAwayFromZero)
{
    struct Case
    {
        float x;
        int32_t expected;
    };
    const Case cases[] = {{-2.5f, -3}, {2.5f, 3}, {2.49f, 2}, {-2.49f, -2}, {0.0f, 0}, {10.6f, 11}};
    for (const Case& c : cases) {
        const zq::PointerMoveEvent event(c.x, c.x, 0);
        EXPECT_EQ(event.GetX(), c.expected) << c.x;
        EXPECT_EQ(event.GetY(), c.expected) << c.x;
        EXPECT_EQ(event.GetFloatX(), c.x);
    }
}

TEST(Event, PointerTextInBothForms)
{
    const zq::PointerPressEvent press(10.6f, 20.4f, 1);
    EXPECT_STREQ(press.ToString().c_str(), "PointerEvent(type=1, x=11, y=20, pointer=1)");
    char buffer[64];
    press.WriteString(buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "PointerEvent(type=1, x=11, y=20, pointer=1)");
    // A short buffer gets a cut, terminated text rather than an overrun.
    char small[8];
    press.WriteString(small, sizeof(small));
    EXPECT_STREQ(small, "Pointer");
}

TEST(Event, OtherClassesNameTheirClass)
{
    const zq::LayerExposeEvent expose;
    EXPECT_NE(std::string(expose.ToString().c_str()).find("LayerExposeEvent"), std::string::npos);
    char buffer[128];
    expose.WriteString(buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, expose.ToString().c_str());
}

TEST(Event, CloneCopiesOnlyCopyableClasses)
{
    const zq::LayerResizeEvent resize(640, 480);
    const std::shared_ptr<zq::Event> copy = resize.Clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->m_EventType, 11);
    EXPECT_EQ(static_cast<const zq::LayerResizeEvent&>(*copy).m_Width, 640);
    EXPECT_EQ(static_cast<const zq::LayerResizeEvent&>(*copy).m_Height, 480);

    const std::shared_ptr<zq::Event> pointer = zq::PointerReleaseEvent(1.5f, 2.5f, 7).Clone();
    ASSERT_NE(pointer, nullptr);
    EXPECT_EQ(pointer->m_EventType, 3);
    EXPECT_EQ(static_cast<const zq::PointerEvent&>(*pointer).m_Pointer, 7);

    const std::shared_ptr<zq::Event> focus = zq::AppFocusChangedEvent(true).Clone();
    ASSERT_NE(focus, nullptr);
    EXPECT_TRUE(static_cast<const zq::AppFocusChangedEvent&>(*focus).m_HasFocus);

    EXPECT_EQ(zq::LayerExposeEvent().Clone(), nullptr);
    EXPECT_EQ(zq::AppActivateEvent().Clone(), nullptr);
}

// Records what it receives and optionally reacts.
struct RecordingListener : zq::IEventListener
{
    std::vector<std::string> seen;
    std::function<void(const zq::Event&)> react;

    bool OnEvent(const zq::Event& event) override
    {
        if (event.m_EventType == zq::GetEventType<zq::LayerResizeEvent>()) {
            const auto& resize = static_cast<const zq::LayerResizeEvent&>(event);
            seen.push_back("resize " + std::to_string(resize.m_Width) + "x" + std::to_string(resize.m_Height));
        } else {
            seen.push_back(event.ToString().c_str());
        }
        if (react) {
            react(event);
        }
        return true;
    }
};

TEST(BufferedEventListener, QueuesCopiesUntilFlush)
{
    RecordingListener target;
    zq::BufferedEventListener buffered(&target);
    {
        zq::LayerResizeEvent resize(320, 200);
        EXPECT_FALSE(buffered.OnEvent(resize));
    } // the original is gone; the queue holds its own copy
    EXPECT_FALSE(buffered.OnEvent(zq::PointerPressEvent(1.0f, 2.0f, 0)));
    EXPECT_TRUE(target.seen.empty());
    buffered.Flush();
    EXPECT_EQ(target.seen, (std::vector<std::string>{"resize 320x200", "PointerEvent(type=1, x=1, y=2, pointer=0)"}));
    target.seen.clear();
    buffered.Flush(); // an empty queue calls nothing
    EXPECT_TRUE(target.seen.empty());
}

TEST(BufferedEventListener, EventsQueuedDuringFlushReplayInTheSameFlushAfterTheOthers)
{
    RecordingListener target;
    zq::BufferedEventListener buffered(&target);
    bool requeued = false;
    target.react = [&](const zq::Event& event) {
        if (!requeued && event.m_EventType == 1) {
            requeued = true;
            buffered.OnEvent(zq::LayerResizeEvent(9, 9));
        }
    };
    buffered.OnEvent(zq::PointerPressEvent(0, 0, 0));
    buffered.OnEvent(zq::LayerResizeEvent(1, 1));
    buffered.Flush();
    ASSERT_EQ(target.seen.size(), 3u);
    EXPECT_EQ(target.seen[1], "resize 1x1");
    EXPECT_EQ(target.seen[2], "resize 9x9");
    EXPECT_EQ(buffered.GetQueuedCount(), 0u);
}

int gFailedAsserts = 0;

TEST(BufferedEventListener, RefusesEventsThatCannotBeCopied)
{
    RecordingListener target;
    zq::BufferedEventListener buffered(&target);
    gFailedAsserts = 0;
    zq::SetAssertObserver([](const char*, const char*, int) { ++gFailedAsserts; });
    EXPECT_FALSE(buffered.OnEvent(zq::LayerExposeEvent()));
    zq::SetAssertObserver(nullptr);
    EXPECT_EQ(gFailedAsserts, 1);
    EXPECT_EQ(buffered.GetQueuedCount(), 0u);
    buffered.Flush();
    EXPECT_TRUE(target.seen.empty());
}

} // namespace
