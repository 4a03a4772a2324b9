// The engine's start-up and shutdown: the order services come up and go down, the shutdown
// event and the open-file limit.
#include "zq/System.h"

#include "zq/AppConfig.h"
#include "zq/KeyboardView.h"
#include "zq/SystemShutdownItem.h"
#include "zq/VFS.h"
#include "zq/asset/AssetBridgeHandler.h"
#include "zq/asset/AssetManager.h"
#include "zq/databinding/DataBridgeHandlers.h"
#include "zq/debug/Bridge.h"
#include "zq/debug/DebugGraph.h"
#include "zq/debug/Menu.h"
#include "zq/debug/Variable.h"
#include "zq/reflect/TypeRegistry.h"
#include "zq/vireo/Renderer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <unordered_map>
#include <vector>

namespace zq {
namespace {

using reflect::TypeRegistry;

// A snapshot of which services exist, taken at every step, so the order of the log lines
// is checked against what the services themselves say.
std::string Services()
{
    std::string s;
    s += debug::Menu::Get() ? "M" : "-";
    s += TypeRegistry::IsInitialized() ? "T" : "-";
    s += bridge::Bridge::Get() ? "B" : "-";
    s += databinding::GetDataNodeRegistry() ? "D" : "-";
    s += VFS::Get() ? "V" : "-";
    s += debug::DebugGraph::IsInitialised() ? "G" : "-";
    s += vireo::Renderer::GetState() ? "R" : "-";
    s += thalo::AssetManager::IsInitialised() ? "A" : "-";
    return s;
}

struct RecordingItem : SystemShutdownItem
{
    std::vector<std::string>* mpLog = nullptr;
    int mCalls = 0;
    void Shutdown() override
    {
        ++mCalls;
        mpLog->push_back("item " + Services());
    }
};

// A full shutdown leaves the process shutting down for good (as a real exit does), which
// would change how later tests in this executable behave: each sequence runs in a child.
template <class Body>
void InChildProcess(Body body)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            body();
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

void CheckServicesComeUpAndGoDownInOrder()
{
    std::vector<std::string> log;
    SetSystemPhaseObserver([&](std::string_view phase) { log.push_back(std::string(phase) + " " + Services()); });

    thalo::EventBinder binder;
    GetShutdownEvent()->Bind(
        binder, [&](bool done) { log.push_back(done ? "event true" : "event false"); }, thalo::kThreadAny);

    SystemInit();
    SystemSetup();

    // What start-up leaves behind.
    const bridge::Bridge* bridge = bridge::Bridge::Get();
    ASSERT_NE(bridge, nullptr);
    for (const char* name : {"Connected", "Disconnected", "core.SetVar", "core.data.GetRoot"}) {
        EXPECT_EQ(bridge->GetHandlerCount(name), 1u) << name;
    }
    EXPECT_TRUE(bridge::Bridge::HasReflectionHandlers());
    EXPECT_TRUE(thalo::assetbridge::IsRegistered());
    EXPECT_EQ(GetAppConfig()->mRendererPreference, 6);
    EXPECT_TRUE(GetAppConfig()->mLandscapeOnly);
    EXPECT_EQ(GetAppConfig()->mDepthSetting, 0);

    // The application's creation makes the asset manager; the item stands for the
    // application and the other singletons on the shutdown list.
    thalo::AssetManager::Init(true);
    RecordingItem item;
    item.mpLog = &log;
    log.push_back("run");

    SystemShutdown();
    SetSystemPhaseObserver(nullptr);

    const std::vector<std::string> expected = {
        "init: open-file limit --------",
        "init: platform pre-initialisation --------",
        "init: debug menu --------",
        "init: type registry M-------",
        "init: static type registrations MT------",
        "init: debug bridge MT------",
        "init: bridge connection handlers MTB-----",
        "init: asset database bridge handler MTB-----",
        "init: bridge reflection handlers MTB-----",
        "init: set-variable bridge handler MTB-----",
        "init: data-node registry MTB-----",
        "init: virtual file system MTBD----",
        "init: keyboard view MTBDV---",
        "init: debug graph MTBDV---",
        "init: renderer state MTBDVG--",
        "setup: application configuration MTBDVGR-",
        "setup: platform MTBDVGR-",
        "run",
        "shutdown: shutting-down flag MTBDVGRA",
        "shutdown: shutdown event (false) MTBDVGRA",
        "event false",
        "shutdown: keyboard view MTBDVGRA",
        "shutdown: virtual file system MTBDVGRA",
        "shutdown: debug menu MTBD-GRA",
        // The items go after the file system and the menu are released and before the
        // asset manager.
        "shutdown: shutdown items -TBD-GRA",
        "item -TBD-GRA",
        "shutdown: asset manager -TBD-GRA",
        "shutdown: bridge handlers -TBD-GR-",
        "shutdown: type registry -T---GR-",
        "shutdown: shutdown event (true) -----GR-",
        "event true",
    };
    EXPECT_EQ(log, expected);
    EXPECT_EQ(item.mCalls, 1);
    EXPECT_FALSE(item.IsRegistered());
    EXPECT_TRUE(IsSystemShuttingDown());
    EXPECT_FALSE(thalo::assetbridge::IsRegistered());
    EXPECT_FALSE(bridge::Bridge::HasReflectionHandlers());
    EXPECT_FALSE(KeyboardView::IsHeld());

    // The renderer's own shutdown owns its state; the test stands in for it.
    vireo::Renderer::DestroyState();
}

TEST(SystemSequenceDeathTest, ServicesComeUpAndGoDownInOrder)
{
    InChildProcess(CheckServicesComeUpAndGoDownInOrder);
}

void CheckSetVarCommandSetsNamedDebugVariable()
{
    SystemInit();
    int32_t* value = debug::DeclareVariable<int32_t>("Test/System/Value", 3);
    bridge::Bridge* bridge = bridge::Bridge::Get();

    bridge::Message message;
    message.mFields = {{"Var", "Test/System/Value"}, {"Value", "42"}};
    EXPECT_TRUE(bridge->Dispatch("core.SetVar", message));
    EXPECT_EQ(*value, 42);

    // An unknown name, a value the variable cannot take and a message without fields
    // change nothing.
    for (const auto& fields :
         std::vector<std::unordered_map<std::string, std::string>>{{{"Var", "Test/System/Missing"}, {"Value", "7"}},
                                                                   {{"Var", "Test/System/Value"}, {"Value", "seven"}},
                                                                   {}}) {
        message.mFields = fields;
        EXPECT_TRUE(bridge->Dispatch("core.SetVar", message));
        EXPECT_EQ(*value, 42);
    }

    SystemShutdown();
    vireo::Renderer::DestroyState();
}

TEST(SystemSequenceDeathTest, SetVarCommandSetsNamedDebugVariable)
{
    InChildProcess(CheckSetVarCommandSetsNamedDebugVariable);
}

// Each case runs in a child process, since lowering a hard limit cannot be undone.
TEST(SystemOpenFileLimitDeathTest, SoftLimitRaisedUnlessHardLimitForbids)
{
    rlimit current{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &current), 0);
    if (current.rlim_max != RLIM_INFINITY && current.rlim_max < 2048) {
        GTEST_SKIP() << "the hard open-file limit is too low to test raising to 1024";
    }

    struct Case
    {
        rlim_t mHard;
        const char* mMessage;
        rlim_t mSoftAfter;
    };
    const Case cases[] = {
        {2048, "^Succeed to change rlimit for open files\n$", 1024},
        {1024, "^Succeed to change rlimit for open files\n$", 1024},
        {512, "^Failed to change rlimit for open files\n$", 256},
    };
    for (const Case& c : cases) {
        auto raiseFrom256 = [&c] {
            rlimit start{256, c.mHard};
            if (setrlimit(RLIMIT_NOFILE, &start) != 0) {
                std::_Exit(2);
            }
            RaiseOpenFileLimit();
            rlimit after{};
            getrlimit(RLIMIT_NOFILE, &after);
            // The hard limit stays as read; the soft one moves only on success.
            std::_Exit(after.rlim_cur == c.mSoftAfter && after.rlim_max == c.mHard ? 0 : 1);
        };
        EXPECT_EXIT(raiseFrom256(), testing::ExitedWithCode(0), c.mMessage) << "hard limit " << c.mHard;
    }
}

} // namespace
} // namespace zq
