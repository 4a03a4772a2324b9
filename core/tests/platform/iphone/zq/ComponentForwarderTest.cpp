// Tests of component forwarding: every component in registration order, the last handler's answer, zero for none.
#include "zq/ComponentForwarder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class Component : public IApplicationComponent
{
public:
    Component(std::vector<std::string>* heard, std::string name, std::optional<bool> urlAnswer)
        : mHeard(heard), mName(std::move(name)), mUrlAnswer(urlAnswer)
    {}
    bool DidBecomeActive(Application*) override
    {
        mHeard->push_back(mName + " active");
        if (onActive)
            onActive();
        return true;
    }
    std::optional<bool> OpenURL(Application*, const std::string& url, const std::optional<std::string>&,
                                const host::foundation::Value*) override
    {
        mHeard->push_back(mName + " " + url);
        return mUrlAnswer;
    }
    std::function<void()> onActive;

private:
    std::vector<std::string>* mHeard;
    std::string mName;
    std::optional<bool> mUrlAnswer;
};

TEST(ComponentForwarder, EveryComponentHearsInOrderAndTheLastHandlersAnswerCounts)
{
    struct Case
    {
        std::vector<std::optional<bool>> answers; // one component each; none: does not handle URLs
        bool expected;
    };
    const Case cases[] = {
        {{}, false},                  // no component: NO
        {{std::nullopt}, false},      // nobody handles it: NO
        {{true, false}, false},       // the second's NO wins
        {{false, true}, true},        // the second's YES wins
        {{true, std::nullopt}, true}, // a component that does not handle it leaves the answer
        {{std::nullopt, true, std::nullopt}, true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> heard;
        ComponentForwarder forwarder;
        for (size_t i = 0; i < c.answers.size(); ++i)
            forwarder.AddComponent(std::make_shared<Component>(&heard, "c" + std::to_string(i), c.answers[i]));
        const bool answer = forwarder.Forward(&IApplicationComponent::OpenURL, nullptr, std::string("pallo://x"),
                                              std::optional<std::string>(), nullptr);
        EXPECT_EQ(answer, c.expected) << c.answers.size() << " components";
        ASSERT_EQ(heard.size(), c.answers.size());
        for (size_t i = 0; i < heard.size(); ++i)
            EXPECT_EQ(heard[i], "c" + std::to_string(i) + " pallo://x");
    }
}

TEST(ComponentForwarder, NullIsIgnoredAndComponentsAddedWhilePassingOnHearTheNextMessage)
{
    std::vector<std::string> heard;
    ComponentForwarder forwarder;
    forwarder.AddComponent(nullptr);
    EXPECT_EQ(forwarder.GetComponentCount(), 0u);
    EXPECT_FALSE(forwarder.Forward(&IApplicationComponent::DidBecomeActive, nullptr)) << "nobody handled it";

    auto first = std::make_shared<Component>(&heard, "first", std::nullopt);
    first->onActive = [&] {
        if (forwarder.GetComponentCount() == 1)
            forwarder.AddComponent(std::make_shared<Component>(&heard, "late", std::nullopt));
    };
    forwarder.AddComponent(first);
    EXPECT_TRUE(forwarder.Forward(&IApplicationComponent::DidBecomeActive, nullptr));
    EXPECT_EQ(heard, (std::vector<std::string>{"first active"}));
    forwarder.Forward(&IApplicationComponent::DidBecomeActive, nullptr);
    EXPECT_EQ(heard, (std::vector<std::string>{"first active", "first active", "late active"}));
    // Messages a component does not implement are swallowed.
    EXPECT_FALSE(forwarder.Forward(&IApplicationComponent::WillTerminate, nullptr));
}

} // namespace
