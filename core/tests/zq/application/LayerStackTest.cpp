// Tests of the layer stack: render and event order, overlays, changes during passes and the events layers receive.
#include "zq/application/LayerStack.h"
#include "zq/application/KeyEvent.h"
#include "zq/application/LayerEvents.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

std::string EventName(const zq::Event& event)
{
    switch (event.m_EventType) {
    case zq::GetEventType<zq::LayerExposeEvent>():
        return "expose";
    case zq::GetEventType<zq::LayerUnexposeEvent>():
        return "unexpose";
    case zq::GetEventType<zq::LayerInsertEvent>():
        return "insert";
    case zq::GetEventType<zq::LayerRemoveEvent>():
        return "remove";
    case zq::GetEventType<zq::LayerResizeEvent>():
        return "resize";
    case zq::GetEventType<zq::LayerStackChangedEvent>():
        return "changed";
    case zq::GetEventType<zq::KeyPressEvent>():
        return "key";
    default:
        return "other";
    }
}

class TestLayer : public zq::Layer
{
public:
    TestLayer(Log* log, const char* name) : Layer(name), mpLog(log) { ++sAlive; }
    ~TestLayer() override { --sAlive; }

    void Prepare(const zq::SceneRendererRef&) override { Record("prepare"); }
    void Render(const zq::SceneRendererRef&) override { Record("render"); }
    bool OnEvent(const zq::Event& event) override
    {
        if (mRecordEvents) {
            Record(EventName(event));
        }
        if (onEvent) {
            onEvent(event);
        }
        return event.m_EventType == zq::GetEventType<zq::KeyPressEvent>()      ? mHandlesKeys
               : event.m_EventType == zq::GetEventType<zq::LayerResizeEvent>() ? mHandlesResize
                                                                               : false;
    }
    bool OnUpdate(const int32_t& ms) override
    {
        Record("update " + std::to_string(ms));
        return mConsumesUpdate;
    }
    bool IsOpaque() const override { return mOpaque; }

    void Record(const std::string& what) { mpLog->push_back(std::string(GetDebugName()) + ":" + what); }

    Log* mpLog;
    bool mOpaque = false;
    bool mHandlesKeys = false;
    bool mHandlesResize = false;
    bool mConsumesUpdate = false;
    bool mRecordEvents = false;
    std::function<void(const zq::Event&)> onEvent;
    static inline int sAlive = 0;
};

zq::Ref<TestLayer> Make(Log* log, const char* name)
{
    return zq::MakeRef<TestLayer>(log, name);
}

std::vector<std::string> Names(const zq::LayerStack& stack)
{
    std::vector<std::string> names;
    for (const auto& layer : stack.GetLayers()) {
        names.push_back(layer->GetDebugName());
    }
    return names;
}

TEST(LayerStack, RendersFromTheTopmostOpaqueVisibleLayerUpwards)
{
    Log log;
    zq::LayerStack stack;
    auto a = Make(&log, "a"), b = Make(&log, "b"), c = Make(&log, "c");
    stack.Push(a);
    stack.Push(b);
    stack.Push(c);

    stack.Render(nullptr); // nothing opaque: every visible layer, bottom up
    EXPECT_EQ(log, (Log{"a:render", "b:render", "c:render"}));

    log.clear();
    a->mOpaque = true;
    b->mOpaque = true;
    stack.Render(nullptr);
    EXPECT_EQ(log, (Log{"b:render", "c:render"}));

    log.clear();
    b->SetVisible(false); // an invisible opaque layer cuts nothing off
    stack.Render(nullptr);
    EXPECT_EQ(log, (Log{"a:render", "c:render"}));

    log.clear();
    c->mOpaque = true;
    stack.Render(nullptr);
    EXPECT_EQ(log, (Log{"c:render"}));

    log.clear();
    stack.Prepare(nullptr); // every layer is prepared, visible or not
    EXPECT_EQ(log, (Log{"a:prepare", "b:prepare", "c:prepare"}));

    log.clear();
    stack.SetExclusiveLayer(a);
    stack.Render(nullptr);
    stack.Prepare(nullptr);
    EXPECT_EQ(log, (Log{"a:render", "a:prepare"}));
}

TEST(LayerStack, EmptyStackDoesNothing)
{
    zq::LayerStack stack;
    stack.Render(nullptr);
    stack.Update(16);
    EXPECT_FALSE(stack.OnEvent(zq::KeyPressEvent(zq::KeyCode::KeyA)));
    EXPECT_EQ(stack.Pop(), nullptr);
    stack.Clear();
    EXPECT_EQ(stack.GetVisibleLayerCount(), 0);
}

TEST(LayerStack, EventsGoFromTheTopDownUntilHandled)
{
    Log log;
    zq::LayerStack stack;
    auto a = Make(&log, "a"), b = Make(&log, "b"), c = Make(&log, "c");
    for (auto& layer : {a, b, c}) {
        stack.Push(layer);
    }
    for (auto& layer : {a, b, c}) {
        layer->mRecordEvents = true;
    }
    b->mHandlesKeys = true;
    c->mOpaque = true; // opacity plays no part in delivery
    EXPECT_TRUE(stack.OnEvent(zq::KeyPressEvent(zq::KeyCode::KeyA)));
    EXPECT_EQ(log, (Log{"c:key", "b:key"}));

    log.clear();
    b->SetVisible(false); // an invisible layer receives nothing
    EXPECT_FALSE(stack.OnEvent(zq::KeyPressEvent(zq::KeyCode::KeyA)));
    EXPECT_EQ(log, (Log{"c:key", "a:key"}));
}

TEST(LayerStack, UpdateStopsAtTheFirstConsumingLayer)
{
    Log log;
    zq::LayerStack stack;
    auto a = Make(&log, "a"), b = Make(&log, "b"), c = Make(&log, "c");
    stack.Push(a);
    stack.Push(b);
    stack.Push(c);
    b->mConsumesUpdate = true;
    stack.Update(33);
    EXPECT_EQ(log, (Log{"c:update 33", "b:update 33"}));
}

TEST(LayerStack, OverlaysStayAboveNormalLayers)
{
    Log log;
    zq::LayerStack stack;
    auto gui = Make(&log, "gui"), hud = Make(&log, "hud"), a = Make(&log, "a"), b = Make(&log, "b");
    stack.PushOverlay(gui);
    stack.PushOverlay(hud);
    stack.Push(a);
    stack.Push(b);
    EXPECT_EQ(Names(stack), (std::vector<std::string>{"a", "b", "gui", "hud"}));
    EXPECT_EQ(stack.GetVisibleLayerCount(), 2);

    // With overlays present the top overlay hears the unexpose and expose of a push.
    for (auto& layer : {gui, hud, a, b}) {
        layer->mRecordEvents = true;
    }
    auto c = Make(&log, "c");
    c->mRecordEvents = true;
    stack.Push(c);
    EXPECT_EQ(log, (Log{"hud:unexpose", "c:resize", "hud:changed", "gui:changed", "c:changed", "b:changed", "a:changed",
                        "c:insert", "hud:expose"}));
    EXPECT_EQ(Names(stack), (std::vector<std::string>{"a", "b", "c", "gui", "hud"}));

    EXPECT_EQ(stack.Pop(), c);
    EXPECT_EQ(stack.Pop(), b);
    EXPECT_EQ(stack.Pop(), a);
    EXPECT_EQ(stack.Pop(), nullptr); // overlays only
    EXPECT_EQ(stack.GetVisibleLayerCount(), 0);
    EXPECT_EQ(Names(stack), (std::vector<std::string>{"gui", "hud"}));
}

TEST(LayerStack, PushedLayerHearsResizeChangedInsertAndExpose)
{
    Log log;
    zq::LayerStack stack;
    stack.SetSize(800, 600);
    auto a = Make(&log, "a");
    a->mRecordEvents = true;
    stack.Push(a);
    EXPECT_EQ(log, (Log{"a:resize", "a:changed", "a:insert", "a:expose"}));
    EXPECT_EQ(a->GetWidth(), 800);
    EXPECT_EQ(a->GetLayerStack(), &stack);
    EXPECT_TRUE(stack.Contains(a.Get()));

    log.clear();
    stack.Remove(a);
    EXPECT_EQ(log, (Log{"a:unexpose", "a:remove"}));
    EXPECT_EQ(a->GetLayerStack(), nullptr);
    EXPECT_FALSE(stack.Contains(a.Get()));
}

TEST(LayerStack, RemovingTheLowestOverlayPromotesTheNextOne)
{
    Log log;
    zq::LayerStack stack;
    auto o1 = Make(&log, "o1"), o2 = Make(&log, "o2"), a = Make(&log, "a"), b = Make(&log, "b");
    stack.PushOverlay(o1);
    stack.PushOverlay(o2);
    stack.Remove(o1);
    stack.Push(a); // lands below o2, which is now the lowest overlay
    EXPECT_EQ(Names(stack), (std::vector<std::string>{"a", "o2"}));
    stack.InsertBottomOverlay(b);
    stack.Push(Make(&log, "c"));
    EXPECT_EQ(Names(stack), (std::vector<std::string>{"a", "c", "b", "o2"}));
}

TEST(LayerStack, InsertReplaceAndClear)
{
    Log log;
    zq::LayerStack stack;
    auto a = Make(&log, "a"), b = Make(&log, "b"), c = Make(&log, "c"), o = Make(&log, "o");
    stack.PushOverlay(o);
    stack.Push(a);
    stack.InsertAbove(a, b); // above the top normal layer: still below the overlays
    EXPECT_EQ(Names(stack), (std::vector<std::string>{"a", "b", "o"}));
    stack.InsertBelow(a, c);
    EXPECT_EQ(Names(stack), (std::vector<std::string>{"c", "a", "b", "o"}));
    auto stranger = Make(&log, "s");
    auto d = Make(&log, "d");
    stack.InsertBelow(stranger, d); // unknown reference: on top of the whole stack
    EXPECT_EQ(Names(stack), (std::vector<std::string>{"c", "a", "b", "o", "d"}));
    stack.Remove(d);
    stack.InsertAbove(stranger, d); // unknown reference: nothing changes
    EXPECT_EQ(Names(stack), (std::vector<std::string>{"c", "a", "b", "o"}));

    log.clear();
    b->mRecordEvents = true;
    d->mRecordEvents = true;
    stack.Replace(b, b); // the same layer: nothing
    EXPECT_TRUE(log.empty());
    stack.Replace(b, d);
    EXPECT_EQ(Names(stack), (std::vector<std::string>{"c", "a", "d", "o"}));
    EXPECT_EQ(b->GetLayerStack(), nullptr);
    EXPECT_EQ(log[0], "b:unexpose");
    EXPECT_EQ(log[1], "b:remove");

    log.clear();
    stack.Clear();
    EXPECT_EQ(Names(stack), (std::vector<std::string>{"o"}));
    EXPECT_EQ(log, (Log{"d:remove"}));
    EXPECT_EQ(c->GetLayerStack(), nullptr);
    EXPECT_EQ(o->GetLayerStack(), &stack);
}

TEST(LayerStack, ChangesDuringAPassTakeEffectInTheNextPass)
{
    Log log;
    auto* stack = new zq::LayerStack;
    auto a = Make(&log, "a"), b = Make(&log, "b");
    stack->Push(a);
    stack->Push(b);
    auto pushed = Make(&log, "new");
    pushed->mRecordEvents = true;
    zq::Layer* rawA = a.Get();
    b->onEvent = [&](const zq::Event& event) {
        if (event.m_EventType == zq::GetEventType<zq::KeyPressEvent>()) {
            stack->Push(pushed);
            stack->Remove(rawA); // not yet visited: still offered the event
        }
    };
    a->mRecordEvents = true;
    const int alive = TestLayer::sAlive;
    a = nullptr; // only the stack and the pass keep it now
    EXPECT_FALSE(stack->OnEvent(zq::KeyPressEvent(zq::KeyCode::KeyB)));
    EXPECT_EQ(TestLayer::sAlive, alive - 1); // released once the pass was over
    // The pushed layer heard its own insertion but not the key being dispatched.
    EXPECT_EQ(std::count(log.begin(), log.end(), "new:key"), 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "a:key"), 1);

    log.clear();
    b->onEvent = nullptr;
    stack->OnEvent(zq::KeyPressEvent(zq::KeyCode::KeyB));
    EXPECT_EQ(log, (Log{"new:key"}));
    delete stack;
    EXPECT_EQ(pushed->GetLayerStack(), nullptr);
}

TEST(LayerStack, SetSizeStopsAtTheLayerThatHandlesTheResize)
{
    Log log;
    zq::LayerStack stack;
    auto a = Make(&log, "a"), b = Make(&log, "b"), c = Make(&log, "c");
    stack.Push(a);
    stack.Push(b);
    stack.Push(c);
    b->mHandlesResize = true;
    stack.SetSize(1024, 768);
    EXPECT_EQ(c->GetWidth(), 1024);
    EXPECT_EQ(b->GetWidth(), 1024);
    EXPECT_EQ(a->GetWidth(), 0);
}

TEST(KeyEvent, CodesIdsAndText)
{
    EXPECT_EQ(static_cast<int>(zq::KeyCode::KeyEscape), 287);
    EXPECT_EQ(static_cast<int>(zq::KeyCode::KeyBack), 304);
    EXPECT_EQ(static_cast<int>(zq::KeyCode::KeyComma), 188);
    EXPECT_EQ(static_cast<int>(zq::KeyCode::KeyA), 65);
    EXPECT_EQ(static_cast<int>(zq::KeyCode::KeyCount), 320);
    EXPECT_EQ(static_cast<int>(zq::KeyCode::Max), 321);
    EXPECT_STREQ(zq::GetKeyCodeName(303), "KeyNumPadDivide");
    EXPECT_STREQ(zq::GetKeyCodeName(57), "Key9");
    EXPECT_EQ(zq::GetKeyCodeName(100), nullptr);
    int32_t count = 0;
    zq::GetKeyCodeEntries(&count);
    EXPECT_EQ(count, 114);

    EXPECT_EQ(zq::GetEventType<zq::KeyPressEvent>(), 5);
    EXPECT_EQ(zq::GetEventType<zq::KeyReleaseEvent>(), 6);
    EXPECT_EQ(zq::GetEventType<zq::UpdateEvent>(), 13);

    const zq::KeyPressEvent escape(zq::KeyCode::KeyEscape);
    EXPECT_STREQ(escape.ToString().c_str(), "KeyPressEvent(key=KeyEscape)");
    char buffer[64];
    escape.WriteString(buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "KeyPressEvent(key=KeyEscape)");
    EXPECT_STREQ(zq::KeyPressEvent(1000).ToString().c_str(), "KeyPressEvent(key=(null))");

    const auto copy = escape.Clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->m_EventType, 5);
    EXPECT_EQ(static_cast<const zq::KeyEvent&>(*copy).GetKey(), 287);
}

TEST(KeyEvent, UpdateEventTimestep)
{
    const zq::UpdateEvent update(33);
    EXPECT_EQ(update.GetTimestepSeconds(), 0.033f);
    EXPECT_EQ(update.GetTimestepMilliseconds(), 33);
    EXPECT_STREQ(update.ToString().c_str(), "UpdateEvent(type=13, milliseconds=33)");
    char buffer[64];
    update.WriteString(buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "UpdateEvent(type=13, milliseconds=33)");
    EXPECT_EQ(static_cast<const zq::UpdateEvent&>(*update.Clone()).m_Milliseconds, 33);
}

} // namespace
