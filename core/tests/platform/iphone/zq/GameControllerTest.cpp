// Tests of the controller vocabulary and the service that reports no controller.
#include "zq/GameController.h"

#include <gtest/gtest.h>

namespace zq {
namespace {

struct CountingListener : IEventListener
{
    int events = 0;
    bool OnEvent(const Event&) override { return ++events, true; }
};

TEST(GameControllers, TheProbeReportsNoControllerBeforeOrAfterInit)
{
    EXPECT_EQ(GameControllerManager::GetController(), nullptr);
    GameControllerManager::Init();
    EXPECT_FALSE(GameControllerManager::WasControllerClassFound());
    EXPECT_EQ(GameControllerManager::GetController(), nullptr);
    CountingListener listener;
    GameControllerManager::AddListener(&listener);
    EXPECT_EQ(listener.events, 0);
}

TEST(GameControllers, EventTypesAndFieldsSurviveCloning)
{
    EXPECT_EQ(GetEventType<GameControllerWirelessDiscoveryFinishedEvent>(), 47);
    EXPECT_EQ(GetEventType<GameControllerConnectedEvent>(), 48);
    EXPECT_EQ(GetEventType<GameControllerDisconnectedEvent>(), 49);
    EXPECT_EQ(GetEventType<GameControllerButtonPressEvent>(), 50);
    EXPECT_EQ(GetEventType<GameControllerButtonReleaseEvent>(), 51);
    EXPECT_EQ(GetEventType<GameControllerMotionEvent>(), 52);

    const GameControllerButtonReleaseEvent release(3, 32);
    std::shared_ptr<Event> copy = release.Clone();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetEventType(), 51);
    const auto& button = static_cast<const GameControllerButtonEvent&>(*copy);
    EXPECT_EQ(button.GetButton(), 32u);
    EXPECT_EQ(button.GetControllerIndex(), 3u);
    EXPECT_EQ(GameControllerConnectedEvent(2).Clone()->GetEventType(), 48);
}

} // namespace
} // namespace zq
