// Tests of touches from injected SDL mouse and finger events: small stable ids, points, routing to the view hit.
#include "UIKitTestSupport.h"
#include "uikit/Window.h"

#include <SDL.h>

namespace host::uikit {
namespace {

struct Recorded
{
    TouchPhase phase;
    int32_t id;
    Point location;
    Point previous;
};

class RecordingView : public View
{
public:
    using View::View;
    std::vector<Recorded> touches;
    void TouchesBegan(const std::vector<Touch>& t) override { Record(t); }
    void TouchesMoved(const std::vector<Touch>& t) override { Record(t); }
    void TouchesEnded(const std::vector<Touch>& t) override { Record(t); }
    void TouchesCancelled(const std::vector<Touch>& t) override { Record(t); }

private:
    void Record(const std::vector<Touch>& t)
    {
        for (const Touch& touch : t) {
            touches.push_back({touch.phase, touch.pointerId, touch.location, touch.previousLocation});
        }
    }
};

class Touches : public test::HostTest
{
protected:
    void SetUp() override
    {
        profileSettings = {{"window_scale", "2"}};
        HostTest::SetUp();
        Start();
        window = std::make_unique<Window>(app->GetMainScreen().GetBounds());
        controller = std::make_shared<ViewController>();
        controller->SetView(root);
        window->SetRootViewController(controller);
        window->MakeKeyAndVisible();
        app->Inject(LifeCycleEvent::Launch);
        app->Inject(LifeCycleEvent::DidBecomeActive);
    }
    void TearDown() override
    {
        window.reset();
        HostTest::TearDown();
    }

    void Mouse(Uint32 type, int x, int y)
    {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.windowID = window->GetSDLWindowId();
            e.motion.x = x;
            e.motion.y = y;
            e.motion.state = SDL_BUTTON_LMASK;
        } else {
            e.button.windowID = window->GetSDLWindowId();
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = x;
            e.button.y = y;
        }
        SDL_PushEvent(&e);
    }
    void Finger(Uint32 type, SDL_FingerID finger, float x, float y)
    {
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = finger;
        e.tfinger.x = x;
        e.tfinger.y = y;
        e.tfinger.windowID = window->GetSDLWindowId();
        SDL_PushEvent(&e);
    }

    std::shared_ptr<RecordingView> root = std::make_shared<RecordingView>();
    std::shared_ptr<ViewController> controller;
    std::unique_ptr<Window> window;
};

TEST_F(Touches, TheMouseIsOneTouchInPoints)
{
    Mouse(SDL_MOUSEMOTION, 10, 10); // no button down yet: no touch
    Mouse(SDL_MOUSEBUTTONDOWN, 100, 200);
    Mouse(SDL_MOUSEMOTION, 120, 260);
    Mouse(SDL_MOUSEBUTTONUP, 130, 270);
    app->PumpEvents();
    ASSERT_EQ(root->touches.size(), 3u);
    EXPECT_EQ(root->touches[0].phase, TouchPhase::Began);
    EXPECT_EQ(root->touches[0].id, 0);
    // The window shows two pixels per point.
    EXPECT_EQ(root->touches[0].location, (Point{50, 100}));
    EXPECT_EQ(root->touches[1].phase, TouchPhase::Moved);
    EXPECT_EQ(root->touches[1].location, (Point{60, 130}));
    EXPECT_EQ(root->touches[1].previous, (Point{50, 100}));
    EXPECT_EQ(root->touches[2].phase, TouchPhase::Ended);
    EXPECT_EQ(root->touches[2].location, (Point{65, 135}));
    EXPECT_EQ(app->GetActivePointerCount(), 0u);
}

TEST_F(Touches, FingersKeepSmallStableIdsAndFreedIdsAreReused)
{
    Finger(SDL_FINGERDOWN, 9001, 0.5f, 0.5f);  // id 0
    Mouse(SDL_MOUSEBUTTONDOWN, 20, 20);        // id 1
    Finger(SDL_FINGERDOWN, 77, 0.25f, 0.25f);  // id 2
    Finger(SDL_FINGERUP, 9001, 0.5f, 0.5f);    // frees 0
    Finger(SDL_FINGERMOTION, 77, 0.5f, 0.25f); // still 2
    Finger(SDL_FINGERDOWN, 5, 0.1f, 0.1f);     // takes 0 again
    app->PumpEvents();
    std::vector<std::pair<TouchPhase, int32_t>> seen;
    for (const auto& t : root->touches) {
        seen.emplace_back(t.phase, t.id);
    }
    EXPECT_EQ(seen, (std::vector<std::pair<TouchPhase, int32_t>>{{TouchPhase::Began, 0},
                                                                 {TouchPhase::Began, 1},
                                                                 {TouchPhase::Began, 2},
                                                                 {TouchPhase::Ended, 0},
                                                                 {TouchPhase::Moved, 2},
                                                                 {TouchPhase::Began, 0}}));
    // Finger positions are fractions of the window's points.
    EXPECT_EQ(root->touches[0].location, (Point{375 * 0.5, 812 * 0.5}));
    EXPECT_NEAR(root->touches[4].location.x, 375 * 0.5, 1e-4);
    EXPECT_EQ(app->GetActivePointerCount(), 3u);

    // Resigning active cancels every touch in progress, as the phone does.
    root->touches.clear();
    app->Inject(LifeCycleEvent::WillResignActive);
    EXPECT_EQ(root->touches.size(), 3u);
    for (const auto& t : root->touches) {
        EXPECT_EQ(t.phase, TouchPhase::Cancelled);
    }
    EXPECT_EQ(app->GetActivePointerCount(), 0u);
}

TEST_F(Touches, ATouchStaysWithTheViewItBeganInAndUsesItsCoordinates)
{
    auto button = std::make_shared<RecordingView>(Rect{{100, 100}, {50, 50}});
    root->AddSubview(button);
    auto hidden = std::make_shared<RecordingView>(Rect{{0, 0}, {375, 812}});
    hidden->SetHidden(true);
    root->AddSubview(hidden);
    Mouse(SDL_MOUSEBUTTONDOWN, 220, 220); // (110, 110) in points: inside the button
    Mouse(SDL_MOUSEMOTION, 600, 600);     // leaves the button, still its touch
    Mouse(SDL_MOUSEBUTTONUP, 600, 600);
    app->PumpEvents();
    ASSERT_EQ(button->touches.size(), 3u);
    EXPECT_TRUE(root->touches.empty());
    EXPECT_TRUE(hidden->touches.empty());
    EXPECT_EQ(button->touches[0].location, (Point{10, 10}));
    EXPECT_EQ(button->touches[1].location, (Point{200, 200}));

    // A view removed mid-touch gets nothing more, and the window forgets the touch.
    Mouse(SDL_MOUSEBUTTONDOWN, 220, 220);
    app->PumpEvents();
    button->RemoveFromSuperview();
    Mouse(SDL_MOUSEMOTION, 230, 230);
    Mouse(SDL_MOUSEBUTTONUP, 230, 230);
    app->PumpEvents();
    EXPECT_EQ(button->touches.size(), 4u);
    EXPECT_EQ(window->GetTouchCount(), 0u);
}

class KeyInputView : public View
{
public:
    std::vector<std::string> typed;
    bool CanBecomeFirstResponder() const override { return true; }
    bool IsKeyInput() const override { return true; }
    void InsertText(const std::string& text) override { typed.push_back(text); }
    void DeleteBackward() override { typed.push_back("\b"); }
};

TEST_F(Touches, KeysAndTextGoToTheFirstResponder)
{
    auto keyboard = std::make_shared<KeyInputView>();
    root->AddSubview(keyboard);
    std::vector<int32_t> unhandled;
    window->SetUnhandledKeyHandler([&](bool down, const KeyPress& key) {
        if (down) {
            unhandled.push_back(key.keyCode);
        }
        return true;
    });
    auto key = [&](SDL_Keycode code) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = window->GetSDLWindowId();
        e.key.keysym.sym = code;
        SDL_PushEvent(&e);
    };
    auto text = [&](const char* t) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = window->GetSDLWindowId();
        SDL_strlcpy(e.text.text, t, sizeof(e.text.text));
        SDL_PushEvent(&e);
    };
    text("x"); // nobody takes text yet
    key(SDLK_ESCAPE);
    app->PumpEvents();
    EXPECT_TRUE(keyboard->typed.empty());
    EXPECT_EQ(unhandled, (std::vector<int32_t>{SDLK_ESCAPE}));

    ASSERT_TRUE(keyboard->BecomeFirstResponder());
    EXPECT_EQ(window->GetFirstResponder(), keyboard.get());
    text("a");
    text("\xc3\xa9");
    key(SDLK_BACKSPACE);
    app->PumpEvents();
    EXPECT_EQ(keyboard->typed, (std::vector<std::string>{"a", "\xc3\xa9", "\b"}));

    keyboard->ResignFirstResponder();
    text("b");
    app->PumpEvents();
    EXPECT_EQ(keyboard->typed.size(), 3u);
    EXPECT_FALSE(root->BecomeFirstResponder()); // a plain view cannot
}

} // namespace
} // namespace host::uikit
