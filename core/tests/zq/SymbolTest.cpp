// Tests of symbol interning: identity of equal texts, the empty symbol, ranges, growth and threads.
#include "zq/Symbol.h"

#include "zq/stdc/HashPolicy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(Symbol, EqualTextsShareOneCopy)
{
    const char* first = zq::Symbol::Intern("Core");
    std::string copy = "Core"; // same text at another address
    EXPECT_EQ(first, zq::Symbol::Intern(copy.c_str()));
    EXPECT_NE(first, copy.c_str());
    EXPECT_STREQ(first, "Core");
    EXPECT_EQ(zq::Symbol("Core"), zq::Symbol(copy.c_str()));
    EXPECT_NE(zq::Symbol("Core"), zq::Symbol("core"));
    EXPECT_EQ(zq::Symbol("Core").c_str(), first);
}

TEST(Symbol, NullAndEmptyAreTheSharedEmptyText)
{
    const char* empty = zq::Symbol::Intern("");
    EXPECT_EQ(empty, zq::Symbol::Intern(nullptr));
    EXPECT_EQ(zq::Symbol().c_str(), empty);
    EXPECT_EQ(zq::Symbol(static_cast<const char*>(nullptr)).c_str(), empty);
    EXPECT_EQ(zq::Symbol(nullptr, size_t(5)).c_str(), empty);
    EXPECT_TRUE(zq::Symbol().IsEmpty());
    EXPECT_STREQ(empty, "");
}

TEST(Symbol, RangesAndEngineStringsInternTheirText)
{
    const char* text = "Core/Renderer";
    EXPECT_EQ(zq::Symbol(text, size_t(4)), zq::Symbol("Core"));
    EXPECT_EQ(zq::Symbol(text + 5, text + 13), zq::Symbol("Renderer"));
    EXPECT_EQ(zq::Symbol(text, text), zq::Symbol(""));
    EXPECT_EQ(zq::Symbol(quarrostl::string("Core/Renderer")), zq::Symbol(text));

    // Longer than the constructor's stack copy.
    const std::string longText(1000, 'q');
    const std::string longer = longText + "tail";
    EXPECT_EQ(zq::Symbol(longer.data(), longText.size()), zq::Symbol(longText.c_str()));
}

TEST(Symbol, TextsAboveSevenBitsInternByContent)
{
    const char accented[] = "caf\xC3\xA9";
    std::string copy = accented;
    EXPECT_EQ(zq::Symbol(accented), zq::Symbol(copy.c_str()));
    EXPECT_NE(zq::Symbol(accented), zq::Symbol("caf\xC3\xA8"));
}

TEST(Symbol, GetRefCountLooksUpWithoutInterning)
{
    const uint32_t before = zq::SymbolTable::GetSize();
    EXPECT_EQ(zq::Symbol::GetRefCount("SymbolTest/NeverInterned"), -1);
    EXPECT_EQ(zq::SymbolTable::GetSize(), before);

    zq::Symbol::Intern("SymbolTest/Interned");
    EXPECT_EQ(zq::Symbol::GetRefCount("SymbolTest/Interned"), -1);
    EXPECT_EQ(zq::SymbolTable::GetSize(), before + 1);
}

TEST(Symbol, SymbolsHashAndOrderByAddress)
{
    const zq::Symbol a("SymbolTest/A");
    EXPECT_EQ(std::hash<zq::Symbol>()(a), reinterpret_cast<size_t>(a.c_str()));
    EXPECT_EQ(quarrostl::hash<zq::Symbol>()(a), reinterpret_cast<size_t>(a.c_str()));
    const zq::Symbol b("SymbolTest/B");
    EXPECT_NE(a < b, b < a);
}

TEST(Symbol, TableGrowsPastItsFirstPrimeAndKeepsEveryPointer)
{
    // The table starts at the first table prime not below 4096.
    if (zq::SymbolTable::GetSize() < 4349) {
        EXPECT_EQ(zq::SymbolTable::GetBucketCount(), 4349u);
    }
    std::vector<std::string> texts;
    std::vector<const char*> pointers;
    for (int i = 0; i < 6000; ++i) {
        texts.push_back("SymbolTest/Growth/" + std::to_string(i));
        pointers.push_back(zq::Symbol::Intern(texts.back().c_str()));
    }
    const uint32_t buckets = zq::SymbolTable::GetBucketCount();
    EXPECT_GT(buckets, 4349u);
    EXPECT_TRUE(std::binary_search(quarrostl::gPrimeNumberArray, quarrostl::gPrimeNumberArray + quarrostl::kPrimeCount,
                                   buckets));
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::string copy = texts[i];
        ASSERT_EQ(zq::Symbol::Intern(copy.c_str()), pointers[i]) << copy;
        ASSERT_STREQ(pointers[i], texts[i].c_str());
    }
}

TEST(SymbolConcurrency, ThreadsInterningTheSameTextsGetTheSamePointers)
{
    // Enough texts that the lock-free index grows while other threads probe it.
    constexpr int kThreads = 8;
    constexpr int kTexts = 12000;
    std::vector<std::vector<const char*>> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &results] {
            std::vector<const char*>& mine = results[t];
            mine.resize(kTexts);
            // Each thread walks the texts in its own order with its own copies.
            for (int k = 0; k < kTexts; ++k) {
                const int i = (k * 7 + t * 13) % kTexts;
                const std::string text = "SymbolConcurrency/" + std::to_string(i);
                mine[i] = zq::Symbol(text.c_str()).c_str();
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int i = 0; i < kTexts; ++i) {
        const std::string text = "SymbolConcurrency/" + std::to_string(i);
        ASSERT_STREQ(results[0][i], text.c_str());
        for (int t = 1; t < kThreads; ++t) {
            ASSERT_EQ(results[t][i], results[0][i]);
        }
    }
}

} // namespace
