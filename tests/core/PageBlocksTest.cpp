// The large buffers of a load come from the system in whole pages: the ones
// given back are kept for the next load at their size, within a bound, and
// all go back to the system when the worker threads end idle.
#include "PageBlocks.h"
#include "PlatformCalls.h"
#include "WorkerPool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>
#include <vector>

namespace {

// The system's pages, counted.
struct TCountedPages {
    static inline int Maps = 0;
    static inline std::set<void*> Mapped;
    static inline bool Empty = false;  // the system has no pages to give

    static void* Map(std::size_t bytes) noexcept
    {
        if (Empty)
            return nullptr;
        ++Maps;
        void* block = MapSystemPages(bytes);
        Mapped.insert(block);
        return block;
    }
    static void Unmap(void* block, std::size_t bytes) noexcept
    {
        Mapped.erase(block);
        UnmapSystemPages(block, bytes);
    }
};

class PageBlocks : public ::testing::Test {
protected:
    void SetUp() override
    {
        ReleaseKeptPages();
        TCountedPages::Maps = 0;
        TCountedPages::Mapped.clear();
        TCountedPages::Empty = false;
    }
    void TearDown() override { ReleaseKeptPages(); }

    TReplacedCalls<TPageCalls> counted_{TPageCalls{TCountedPages::Map, TCountedPages::Unmap}};
};

TEST_F(PageBlocks, ABlockGivenBackServesTheNextOfItsSizeUntilTheKeptOnesAreReleased)
{
    void* row = TakeBlock(100 * 1024 + 1);
    static_cast<char*>(row)[100 * 1024] = 1;  // the whole size is there
    void* picture = TakeBlock(333060);
    EXPECT_EQ(2, TCountedPages::Maps);
    GiveBackBlock(row, 100 * 1024 + 1);
    GiveBackBlock(picture, 333060);
    EXPECT_EQ((100 * 1024 + kPageBytes) + 335872, KeptPageBytes());

    // The next load: the same sizes are the same blocks; another size is new.
    EXPECT_EQ(picture, TakeBlock(333060));
    EXPECT_EQ(row, TakeBlock(100 * 1024 + 1));
    void* other = TakeBlock(200 * 1024);
    EXPECT_EQ(3, TCountedPages::Maps);
    EXPECT_EQ(0u, KeptPageBytes());
    for (auto [block, bytes] :
         {std::pair{row, 100 * 1024 + 1}, std::pair{picture, 333060}, std::pair{other, 200 * 1024}})
        GiveBackBlock(block, static_cast<std::size_t>(bytes));
    EXPECT_EQ(3u, TCountedPages::Mapped.size());

    ReleaseKeptPages();
    EXPECT_EQ(0u, KeptPageBytes());
    EXPECT_TRUE(TCountedPages::Mapped.empty());
}

TEST_F(PageBlocks, WhatIsKeptStaysWithinItsBoundTheLongestKeptGoingFirst)
{
    // More blocks than are kept: the first ones given back go.
    std::vector<void*> blocks;
    for (int i = 0; i < kMostKeptBlocks + 8; ++i)
        blocks.push_back(TakeBlock(64 * 1024));
    for (void* block : blocks)
        GiveBackBlock(block, 64 * 1024);
    EXPECT_EQ(std::size_t(kMostKeptBlocks) * 64 * 1024, KeptPageBytes());
    EXPECT_EQ(std::size_t(kMostKeptBlocks), TCountedPages::Mapped.size());
    EXPECT_EQ(0u, TCountedPages::Mapped.count(blocks.front()));
    EXPECT_EQ(1u, TCountedPages::Mapped.count(blocks.back()));

    // More bytes than are kept, and a block larger than all of it.
    void* large = TakeBlock(kMostKeptPageBytes - 64 * 1024);
    void* larger = TakeBlock(kMostKeptPageBytes + 1);
    GiveBackBlock(larger, kMostKeptPageBytes + 1);
    EXPECT_EQ(0u, TCountedPages::Mapped.count(larger));
    GiveBackBlock(large, kMostKeptPageBytes - 64 * 1024);
    EXPECT_EQ(kMostKeptPageBytes, KeptPageBytes());
    EXPECT_EQ(2u, TCountedPages::Mapped.size()) << "the large block and the last small one";
}

TEST_F(PageBlocks, SmallBlocksComeFromTheHeapAndNoPagesIsNoMemory)
{
    void* small = TakeBlock(kSmallestPageBlock - 1);
    GiveBackBlock(small, kSmallestPageBlock - 1);
    EXPECT_EQ(0, TCountedPages::Maps);
    EXPECT_EQ(0u, KeptPageBytes());

    TCountedPages::Empty = true;
    EXPECT_THROW(TakeBlock(kSmallestPageBlock), std::bad_alloc);
    EXPECT_THROW(TakeBlock(static_cast<std::size_t>(-1)), std::bad_alloc);
}

TEST_F(PageBlocks, TheKeptBlocksGoBackWhenTheWorkerThreadsEnd)
{
    if (MachineThreads() < 2)
        GTEST_SKIP() << "one core: no worker threads";
    GiveBackBlock(TakeBlock(64 * 1024), 64 * 1024);
    RunInBands(2, [](int) {});
    ASSERT_GT(KeptPageBytes(), 0u);
    const auto giveUp = std::chrono::steady_clock::now() + 3 * kIdleWorkerLimit + std::chrono::seconds(2);
    while (KeptPageBytes() > 0 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(kIdleWorkerLimit / 10);
    EXPECT_EQ(0, LiveWorkers());
    EXPECT_EQ(0u, KeptPageBytes());
    EXPECT_TRUE(TCountedPages::Mapped.empty());
}

// A picture of one band is read on the caller's thread alone: with no
// worker live, none would end to give its blocks back, and a tray program
// that previewed one wide strip would hold its rows all day.
TEST_F(PageBlocks, ARunOnTheCallersThreadKeepsItsBlocksOnlyWhileWorkersAreLiveToGiveThemBack)
{
    const auto giveUp = std::chrono::steady_clock::now() + 3 * kIdleWorkerLimit + std::chrono::seconds(2);
    while (LiveWorkers() > 0 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(kIdleWorkerLimit / 10);
    ASSERT_EQ(0, LiveWorkers());
    const auto oneBand = [](int) { GiveBackBlock(TakeBlock(64 * 1024), 64 * 1024); };

    RunInBands(1, oneBand);
    EXPECT_EQ(0u, KeptPageBytes());
    EXPECT_TRUE(TCountedPages::Mapped.empty());

    if (MachineThreads() < 2)
        return;  // one core: never a worker to keep them for
    RunInBands(2, [](int) {});
    RunInBands(1, oneBand);
    EXPECT_EQ(std::size_t(64 * 1024), KeptPageBytes());  // the workers give it back when they end
}

}  // namespace
