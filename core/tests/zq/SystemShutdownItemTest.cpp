// Tests of the shutdown registry: newest-first order, unlinking, the owning holders and the shutdown walk.
#include "zq/SystemShutdownItem.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::string>* gLog = nullptr;

void Note(const std::string& entry)
{
    if (gLog) {
        gLog->push_back(entry);
    }
}

class NamedItem : public zq::SystemShutdownItem
{
public:
    explicit NamedItem(std::string name) : mName(std::move(name)) {}
    void Shutdown() override
    {
        ++mShutdowns;
        Note(mName);
    }
    std::string mName;
    int mShutdowns = 0;
};

struct Tracked
{
    explicit Tracked(int* destroyed) : mpDestroyed(destroyed) {}
    ~Tracked() { ++*mpDestroyed; }
    int* mpDestroyed;
};

// The first `count` items after the sentinel, newest first.
std::vector<zq::SystemShutdownItem*> NewestItems(size_t count)
{
    std::vector<zq::SystemShutdownItem*> items;
    zq::SystemShutdownNode* sentinel = zq::SystemShutdownItem::GetList();
    for (zq::SystemShutdownNode* node = sentinel->mpNext; node != sentinel && items.size() < count;
         node = node->mpNext) {
        items.push_back(zq::SystemShutdownItem::FromNode(node));
    }
    return items;
}

TEST(SystemShutdownItem, ListIsNewestFirstAndDestructionUnlinks)
{
    NamedItem a("A");
    NamedItem b("B");
    auto c = std::make_unique<NamedItem>("C");
    EXPECT_EQ(NewestItems(3), (std::vector<zq::SystemShutdownItem*>{c.get(), &b, &a}));
    EXPECT_TRUE(b.IsRegistered());

    c.reset();
    EXPECT_EQ(NewestItems(2), (std::vector<zq::SystemShutdownItem*>{&b, &a}));
    {
        NamedItem d("D");
        EXPECT_EQ(NewestItems(3), (std::vector<zq::SystemShutdownItem*>{&d, &b, &a}));
    }
    EXPECT_EQ(NewestItems(2), (std::vector<zq::SystemShutdownItem*>{&b, &a}));
    EXPECT_EQ(a.mShutdowns + b.mShutdowns, 0) << "registering shuts nothing down";
}

TEST(SystemShutdownItem, PointerDestroysItsObjectExactlyOnce)
{
    int destroyed = 0;
    {
        zq::SystemShutdownPointer<Tracked> holder(new Tracked(&destroyed));
        ASSERT_NE(holder.Get(), nullptr);
        holder.Shutdown();
        EXPECT_EQ(destroyed, 1);
        EXPECT_EQ(holder.Get(), nullptr);
        holder.Shutdown(); // already empty: nothing happens
        EXPECT_EQ(destroyed, 1);
    }
    EXPECT_EQ(destroyed, 1) << "the destructor must not destroy it again";

    {
        zq::SystemShutdownPointer<Tracked> holder(new Tracked(&destroyed));
    }
    EXPECT_EQ(destroyed, 2) << "a holder never shut down destroys its object itself";

    zq::SystemShutdownPointer<Tracked> empty(nullptr);
    empty.Shutdown();
    EXPECT_EQ(destroyed, 2);
}

TEST(SystemShutdownItem, SharedPointerDropsItsCount)
{
    int destroyed = 0;
    auto object = std::make_shared<Tracked>(&destroyed);
    {
        zq::SystemShutdownSharedPointer<Tracked> holder(object);
        EXPECT_EQ(object.use_count(), 2);
        holder.Shutdown();
        EXPECT_EQ(object.use_count(), 1);
        EXPECT_EQ(holder.Get(), nullptr);
        holder.Shutdown();
        EXPECT_EQ(object.use_count(), 1);
    }
    {
        zq::SystemShutdownSharedPointer<Tracked> holder(object);
        EXPECT_EQ(object.use_count(), 2);
    }
    EXPECT_EQ(object.use_count(), 1);
    object.reset();
    EXPECT_EQ(destroyed, 1);
}

TEST(SystemShutdownItemConcurrency, ItemsMadeOnSeveralThreadsKeepTheListIntact)
{
    // The platform object registers from whichever thread first asks for it.
    NamedItem anchor("anchor");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 1000; ++i) {
                NamedItem outer("outer");
                auto inner = std::make_unique<NamedItem>("inner");
                inner.reset();
            }
        });
    }
    std::vector<std::unique_ptr<NamedItem>> mine;
    for (int i = 0; i < 1000; ++i) {
        mine.push_back(std::make_unique<NamedItem>("mine"));
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Newest first: the main thread's items in reverse, then the anchor, and every link
    // agrees with its neighbour's.
    const std::vector<zq::SystemShutdownItem*> newest = NewestItems(mine.size() + 1);
    ASSERT_EQ(newest.size(), mine.size() + 1);
    for (size_t i = 0; i < mine.size(); ++i) {
        EXPECT_EQ(newest[i], mine[mine.size() - 1 - i].get());
    }
    EXPECT_EQ(newest.back(), &anchor);
    zq::SystemShutdownNode* sentinel = zq::SystemShutdownItem::GetList();
    for (zq::SystemShutdownNode* node = sentinel->mpNext; node != sentinel; node = node->mpNext) {
        ASSERT_EQ(node->mpNext->mpPrev, node);
    }
    mine.clear();
    EXPECT_EQ(NewestItems(1), std::vector<zq::SystemShutdownItem*>{&anchor});
}

// Shuts down everything registered in the process, so it runs in a child process.
// Exits 0 when every check holds, else prints the first failure.
[[noreturn]] void RunShutdownSequence()
{
    std::vector<std::string> log;
    gLog = &log;
    auto fail = [](const char* what) {
        std::fprintf(stderr, "%s\n", what);
        std::exit(1);
    };

    if (zq::IsSystemShuttingDown()) {
        fail("flag set before shutdown");
    }
    // Heap items, freed after the walk: their destructors must not touch the old list.
    auto* a = new NamedItem("A");
    auto* b = new NamedItem("B");
    NamedItem* late = nullptr;
    struct Spawner : NamedItem
    {
        using NamedItem::NamedItem;
        void Shutdown() override
        {
            NamedItem::Shutdown();
            *mppLate = new NamedItem("late");
        }
        NamedItem** mppLate = nullptr;
    };
    auto* spawner = new Spawner("spawner");
    spawner->mppLate = &late;
    struct Killer : NamedItem
    {
        using NamedItem::NamedItem;
        void Shutdown() override
        {
            NamedItem::Shutdown();
            delete mpVictim;
        }
        NamedItem* mpVictim = nullptr;
    };
    auto* victim = new NamedItem("victim");
    auto* killer = new Killer("killer");
    killer->mpVictim = victim;
    auto* c = new NamedItem("C");

    zq::SetSystemShuttingDown();
    if (!zq::IsSystemShuttingDown()) {
        fail("flag not set");
    }
    zq::SystemShutdownItem::ShutdownAll();

    const std::vector<std::string> expected{"C", "killer", "spawner", "B", "A"};
    std::vector<std::string> mine;
    for (const auto& entry : log) {
        if (entry != "late" && entry != "victim") {
            mine.push_back(entry);
        }
    }
    if (mine != expected || log.size() != expected.size()) {
        fail("wrong shutdown order or extra calls");
    }
    if (late == nullptr || late->mShutdowns != 0 || !late->IsRegistered()) {
        fail("an item made during the walk must stay registered and not be shut down");
    }
    if (a->IsRegistered() || c->IsRegistered()) {
        fail("walked items must be off the list");
    }
    if (zq::SystemShutdownItem::FromNode(zq::SystemShutdownItem::GetList()->mpNext) != late) {
        fail("the list must hold only the late item");
    }
    delete a;
    delete b;
    delete c;
    delete spawner;
    delete killer;
    delete late;
    zq::SystemShutdownNode* sentinel = zq::SystemShutdownItem::GetList();
    if (sentinel->mpNext != sentinel || sentinel->mpPrev != sentinel) {
        fail("the list must be empty");
    }
    if (!zq::IsSystemShuttingDown()) {
        fail("the flag never goes back");
    }
    std::exit(0);
}

TEST(SystemShutdownItemDeathTest, ShutdownAllWalksNewestFirstOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunShutdownSequence(), testing::ExitedWithCode(0), "");
}

} // namespace
