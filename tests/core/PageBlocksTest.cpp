// The large buffers of a load come from the system in whole pages: the ones
// given back are kept for the next load at their size, within a bound, and
// all go back to the system when the worker threads end idle.
//
// Under the address sanitizer every block comes from the heap at its own
// size and none is kept (PageBlocks.h): the tests of what is kept say so and
// stop, and one test of the sanitizer's own checks what comes instead.
#include "PageBlocks.h"
#include "AllocationWatch.h"
#include "PlatformCalls.h"
#include "WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#if VELMORA_BLOCKS_FROM_HEAP
#include <sanitizer/asan_interface.h>
#endif

#define SKIP_WHERE_NO_BLOCK_IS_KEPT()                                                                                  \
    if (kBlocksFromHeap)                                                                                               \
    GTEST_SKIP() << "under the address sanitizer every block comes from the heap and none is kept"

namespace {

// The system's pages, counted. The last worker thread to end gives back
// what is kept, so the pages may go back on another thread than the test's.
struct TCountedPages {
    static inline std::atomic<int> Maps = 0;
    static inline std::atomic<bool> Empty = false;  // the system has no pages to give

    static void* Map(std::size_t bytes) noexcept
    {
        if (Empty)
            return nullptr;
        ++Maps;
        void* block = MapSystemPages(bytes);
        std::lock_guard<std::mutex> hold(lock_);
        mapped_.insert(block);
        return block;
    }
    static void Unmap(void* block, std::size_t bytes) noexcept
    {
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (mapped_.erase(block) == 0) {
                // Gone back once already, or never mapped here: the system
                // may have handed its address to someone else since.
                ++Strays;
                return;
            }
        }
        UnmapSystemPages(block, bytes);
    }
    static inline std::atomic<int> Strays = 0;  // blocks given back to the system that it had not given
    // The blocks mapped and not yet unmapped.
    static std::set<void*> Mapped()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return mapped_;
    }
    static void Forget()
    {
        std::lock_guard<std::mutex> hold(lock_);
        mapped_.clear();
        Maps = 0;
        Strays = 0;
        Empty = false;
    }

private:
    static inline std::mutex lock_;
    static inline std::set<void*> mapped_;
};

class PageBlocks : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A worker of an earlier test, ending, would give back the blocks
        // that this test keeps, in the middle of it and on its own thread.
        const auto giveUp = std::chrono::steady_clock::now() + 3 * kIdleWorkerLimit + std::chrono::seconds(2);
        while (LiveWorkers() > 0 && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(kIdleWorkerLimit / 10);
        ASSERT_EQ(0, LiveWorkers()) << "the workers of earlier tests did not end";
        ReleaseKeptPages();
        TCountedPages::Forget();
        counted_.emplace(TPageCalls{TCountedPages::Map, TCountedPages::Unmap});
    }
    void TearDown() override
    {
        ReleaseKeptPages();
        EXPECT_EQ(0, TCountedPages::Strays) << "a block went back to the system twice";
        counted_.reset();
    }

    std::optional<TReplacedCalls<TPageCalls>> counted_;
};

TEST_F(PageBlocks, ABlockGivenBackServesTheNextOfItsSizeUntilTheKeptOnesAreReleased)
{
    SKIP_WHERE_NO_BLOCK_IS_KEPT();
    void* row = TakeBlock(100 * 1024 + 1);
    static_cast<char*>(row)[100 * 1024] = 1;  // the whole size is there
    void* picture = TakeBlock(333060);
    EXPECT_EQ(2, TCountedPages::Maps);
    GiveBackBlock(row, 100 * 1024 + 1);
    GiveBackBlock(picture, 333060);
    EXPECT_EQ((100 * 1024 + kPageBytes) + 335872, KeptPageBytes());

    // The next load: the same sizes are the same blocks; another size is new.
    // What it took is what it gives back, whatever it was: a block given
    // back twice would go back to the system twice.
    void* const pictureAgain = TakeBlock(333060);
    void* const rowAgain = TakeBlock(100 * 1024 + 1);
    EXPECT_EQ(picture, pictureAgain);
    EXPECT_EQ(row, rowAgain);
    void* other = TakeBlock(200 * 1024);
    EXPECT_EQ(3, TCountedPages::Maps);
    EXPECT_EQ(0u, KeptPageBytes());
    for (auto [block, bytes] :
         {std::pair{rowAgain, 100 * 1024 + 1}, std::pair{pictureAgain, 333060}, std::pair{other, 200 * 1024}})
        GiveBackBlock(block, static_cast<std::size_t>(bytes));
    EXPECT_EQ(3u, TCountedPages::Mapped().size());

    ReleaseKeptPages();
    EXPECT_EQ(0u, KeptPageBytes());
    EXPECT_TRUE(TCountedPages::Mapped().empty());
}

TEST_F(PageBlocks, WhatIsKeptStaysWithinItsBoundTheLongestKeptGoingFirst)
{
    SKIP_WHERE_NO_BLOCK_IS_KEPT();
    // More blocks than are kept: the first ones given back go.
    std::vector<void*> blocks;
    for (int i = 0; i < kMostKeptBlocks + 8; ++i)
        blocks.push_back(TakeBlock(64 * 1024));
    for (void* block : blocks)
        GiveBackBlock(block, 64 * 1024);
    EXPECT_EQ(std::size_t(kMostKeptBlocks) * 64 * 1024, KeptPageBytes());
    EXPECT_EQ(std::size_t(kMostKeptBlocks), TCountedPages::Mapped().size());
    EXPECT_EQ(0u, TCountedPages::Mapped().count(blocks.front()));
    EXPECT_EQ(1u, TCountedPages::Mapped().count(blocks.back()));

    // More bytes than are kept, and a block larger than all of it.
    void* large = TakeBlock(kMostKeptPageBytes - 64 * 1024);
    void* larger = TakeBlock(kMostKeptPageBytes + 1);
    GiveBackBlock(larger, kMostKeptPageBytes + 1);
    EXPECT_EQ(0u, TCountedPages::Mapped().count(larger));
    GiveBackBlock(large, kMostKeptPageBytes - 64 * 1024);
    EXPECT_EQ(kMostKeptPageBytes, KeptPageBytes());
    EXPECT_EQ(2u, TCountedPages::Mapped().size()) << "the large block and the last small one";
}

TEST_F(PageBlocks, SmallBlocksComeFromTheHeapAndNoPagesIsNoMemory)
{
    void* small = TakeBlock(kSmallestPageBlock - 1);
    GiveBackBlock(small, kSmallestPageBlock - 1);
    EXPECT_EQ(0, TCountedPages::Maps);
    EXPECT_EQ(0u, KeptPageBytes());

    // No pages from the system, nor (where every block is the heap's) from
    // the heap.
    TCountedPages::Empty = true;
    {
        TAllocationWatch noHeap(1);
        EXPECT_THROW(TakeBlock(kSmallestPageBlock), std::bad_alloc);
    }
    EXPECT_THROW(TakeBlock(SIZE_MAX), std::bad_alloc);
}

TEST_F(PageBlocks, TheKeptBlocksGoBackWhenTheWorkerThreadsEnd)
{
    SKIP_WHERE_NO_BLOCK_IS_KEPT();
    if (MachineThreads() < 2)
        GTEST_SKIP() << "one core: no worker threads";
    GiveBackBlock(TakeBlock(64 * 1024), 64 * 1024);
    RunInBands(2, [](int) {});
    ASSERT_GT(KeptPageBytes(), 0u);
    const auto giveUp = std::chrono::steady_clock::now() + 3 * kIdleWorkerLimit + std::chrono::seconds(2);
    while (LiveWorkers() > 0 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(kIdleWorkerLimit / 10);
    EXPECT_EQ(0, LiveWorkers());
    EXPECT_EQ(0u, KeptPageBytes());
    EXPECT_TRUE(TCountedPages::Mapped().empty());
}

// A picture of one band is read on the caller's thread alone: with no
// worker live, none would end to give its blocks back, and a tray program
// that previewed one wide strip would hold its rows all day.
TEST_F(PageBlocks, ARunOnTheCallersThreadKeepsItsBlocksOnlyWhileWorkersAreLiveToGiveThemBack)
{
    SKIP_WHERE_NO_BLOCK_IS_KEPT();
    const auto giveUp = std::chrono::steady_clock::now() + 3 * kIdleWorkerLimit + std::chrono::seconds(2);
    while (LiveWorkers() > 0 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(kIdleWorkerLimit / 10);
    ASSERT_EQ(0, LiveWorkers());
    const auto oneBand = [](int) { GiveBackBlock(TakeBlock(64 * 1024), 64 * 1024); };

    RunInBands(1, oneBand);
    EXPECT_EQ(0u, KeptPageBytes());
    EXPECT_TRUE(TCountedPages::Mapped().empty());

    if (MachineThreads() < 2)
        return;  // one core: never a worker to keep them for
    RunInBands(2, [](int) {});
    RunInBands(1, oneBand);
    EXPECT_EQ(std::size_t(64 * 1024), KeptPageBytes());  // the workers give it back when they end
}

#if VELMORA_BLOCKS_FROM_HEAP
// What comes instead of kept pages under the address sanitizer: each block
// is the heap's at its own size, so that a step past its end, or into it
// once given back, is caught; no page is asked of the system or kept.
TEST_F(PageBlocks, UnderTheAddressSanitizerABlockEndsWhereItsBytesDoAndIsGoneOnceGivenBack)
{
    for (std::size_t bytes : {kSmallestPageBlock, std::size_t(100 * 1024 + 1), std::size_t(333060)}) {
        SCOPED_TRACE(bytes);
        auto* block = static_cast<char*>(TakeBlock(bytes));
        EXPECT_FALSE(__asan_address_is_poisoned(block));
        EXPECT_FALSE(__asan_address_is_poisoned(block + bytes - 1));
        EXPECT_TRUE(__asan_address_is_poisoned(block + bytes));
        GiveBackBlock(block, bytes);
        EXPECT_TRUE(__asan_address_is_poisoned(block));
    }
    EXPECT_EQ(0, TCountedPages::Maps);
    EXPECT_EQ(0u, KeptPageBytes());
}
#endif

}  // namespace
