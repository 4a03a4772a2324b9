#include "LogCapture.h"
#include "ferro/FerroBase.h"
#include "ferro/base/FerroCppComponentManager.h"
#include "ferro/base/FerroCppNetworkService.h"

#include <gtest/gtest.h>

using namespace Quarro::Ferro;
using namespace Quarro::Ferro::BaseInternal;

namespace {

struct RecordingComponent : FerroCppComponent
{
    std::vector<std::string>* journal = nullptr;
    std::string name;
    void setup() override { journal->push_back(name + ".setup"); }
    void restore() override { journal->push_back(name + ".restore"); }
    void suspend() override { journal->push_back(name + ".suspend"); }
    void resume() override { journal->push_back(name + ".resume"); }
    void cleanup() override { journal->push_back(name + ".cleanup"); }
    void teardown() override { journal->push_back(name + ".teardown"); }
};

struct SomeInterface
{
    virtual ~SomeInterface() = default;
};

} // namespace

TEST(FerroCppComponentManager, BaseComponentsListedByPrefixAfterExistingEntries)
{
    registerBaseComponents();
    registerBaseComponents(); // a second call changes nothing
    std::vector<std::string> ids{"kept"};
    FerroCppComponentManager::getComponentIdList("com.quarro.ferro.cpp.", ids);
    ASSERT_GE(ids.size(), 3u);
    EXPECT_EQ(ids[0], "kept");
    EXPECT_TRUE(std::is_sorted(ids.begin() + 1, ids.end()));
    EXPECT_NE(std::find(ids.begin(), ids.end(), "com.quarro.ferro.cpp.networkclientmanager"), ids.end());
    EXPECT_NE(std::find(ids.begin(), ids.end(), "com.quarro.ferro.cpp.networkservice"), ids.end());
    EXPECT_NE(Base::FerroCppNetworkService::getService(), nullptr);
}

TEST(FerroCppComponentManager, PrefixMatchingLookupsAndReplacement)
{
    ferro_test::LogCapture capture(0);
    std::vector<std::string> journal;
    auto first = std::make_shared<RecordingComponent>();
    first->journal = &journal;
    first->name = "first";
    FerroCppComponentManager::registerComponent("test.prefix", first);
    FerroCppComponentManager::registerComponent("test.prefix.longer", first);

    std::vector<std::string> ids;
    FerroCppComponentManager::getComponentIdList("test.prefix", ids);
    EXPECT_EQ(ids, (std::vector<std::string>{"test.prefix", "test.prefix.longer"}));
    ids.clear();
    FerroCppComponentManager::getComponentIdList("test.prefix.longer.still", ids);
    EXPECT_TRUE(ids.empty());

    capture.clear();
    EXPECT_EQ(FerroCppComponentManager::getComponent("test.never"), nullptr);
    EXPECT_TRUE(capture.lines().empty());

    EXPECT_EQ(FerroCppComponentManager::getComponent<SomeInterface>("test.prefix"), nullptr);
    EXPECT_TRUE(capture.contains("getComponent(test.prefix) : Error casting component"));

    auto second = std::make_shared<RecordingComponent>();
    second->journal = &journal;
    second->name = "second";
    FerroCppComponentManager::registerComponent("test.prefix", second);
    EXPECT_EQ(FerroCppComponentManager::getComponent("test.prefix"), second);
}

TEST(FerroComponentManager, StagesRunInOrderAndLateComponentsCatchUp)
{
    FerroComponentManager manager;
    std::vector<std::string> journal;
    struct Wrapper : FerroComponent
    {
        std::shared_ptr<RecordingComponent> inner;
        std::string getComponentId() const override { return {}; }
        void setup() override { inner->setup(); }
        void restore() override { inner->restore(); }
        void suspend() override { inner->suspend(); }
        void resume() override { inner->resume(); }
        void cleanup() override { inner->cleanup(); }
        void teardown() override { inner->teardown(); }
    };
    auto make = [&](const std::string& name) {
        auto wrapper = std::make_shared<Wrapper>();
        wrapper->inner = std::make_shared<RecordingComponent>();
        wrapper->inner->journal = &journal;
        wrapper->inner->name = name;
        return wrapper;
    };
    manager.registerComponent(make("a"), "a");
    manager.registerComponent(make("b"), "b");
    manager.setup();
    manager.restore();
    manager.suspend();
    EXPECT_EQ(journal,
              (std::vector<std::string>{"a.setup", "b.setup", "a.restore", "b.restore", "b.suspend", "a.suspend"}));
    journal.clear();
    manager.registerComponent(make("b2"), "b"); // replaces b while suspended
    EXPECT_EQ(journal, (std::vector<std::string>{"b.resume", "b.cleanup", "b.teardown", "b2.setup", "b2.restore",
                                                 "b2.suspend"}));
    journal.clear();
    manager.resume();
    manager.cleanup();
    manager.teardown();
    EXPECT_EQ(journal, (std::vector<std::string>{"a.resume", "b2.resume", "b2.cleanup", "a.cleanup", "b2.teardown",
                                                 "a.teardown"}));
}

TEST(FerroCppApplicationConfiguration, ReadsTopLevelKeysOnly)
{
    ferro_test::LogCapture capture(0);
    Json::Value info(Json::objectValue);
    info["ReleaseType"] = "beta";
    info["Flag"] = "YES";
    info["Zero"] = 0;
    info["Nested"]["Inner"] = "x";
    FerroBase::setInfoDictionary(info);

    std::string text = "unchanged";
    bool flag = false;
    EXPECT_TRUE(Base::FerroCppApplicationConfiguration::getConfigValue("ReleaseType", text));
    EXPECT_EQ(text, "beta");
    EXPECT_TRUE(Base::FerroCppApplicationConfiguration::getConfigValue("Flag", flag));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(Base::FerroCppApplicationConfiguration::getConfigValue("Zero", flag));
    EXPECT_FALSE(flag);

    text = "unchanged";
    EXPECT_FALSE(Base::FerroCppApplicationConfiguration::getConfigValue("Inner", text));
    EXPECT_EQ(text, "unchanged");
    EXPECT_TRUE(
        capture.contains("Config value Inner can not be retrieved. Please make sure value exists in config file."));
    FerroBase::setInfoDictionary(Json::Value(Json::objectValue));
}
