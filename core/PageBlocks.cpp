#include "PageBlocks.h"
#include "PlatformCalls.h"

#include <mutex>

// Under the address sanitizer every block comes from the heap at its own
// size, so that a read or write past its end is caught.
#if defined(__SANITIZE_ADDRESS__)
#define VELMORA_BLOCKS_FROM_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMORA_BLOCKS_FROM_HEAP 1
#endif
#endif
#ifndef VELMORA_BLOCKS_FROM_HEAP
#define VELMORA_BLOCKS_FROM_HEAP 0
#endif

namespace {

bool FromHeap(std::size_t bytes)
{
    return VELMORA_BLOCKS_FROM_HEAP || bytes < kSmallestPageBlock;
}

std::size_t WholePages(std::size_t bytes)
{
    return (bytes + kPageBytes - 1) / kPageBytes * kPageBytes;
}

// The kept blocks, the longest kept first; a load asks again for the sizes
// that the last one gave back, so a block is taken again only at its size.
class TKeptBlocks {
public:
    // A block that this thread gave back comes first: its lines may still
    // be in this core's cache, where another core's would have to be
    // fetched from that core's as they are written.
    void* Take(std::size_t size)
    {
        std::lock_guard<std::mutex> hold(lock_);
        int found = -1;
        for (int i = count_; i-- > 0;) {
            if (kept_[i].Size != size)
                continue;
            if (found < 0)
                found = i;
            if (kept_[i].Thread == ThisThread()) {
                found = i;
                break;
            }
        }
        if (found < 0)
            return nullptr;
        void* block = kept_[found].Block;
        Remove(found);
        return block;
    }

    void Keep(void* block, std::size_t size) noexcept
    {
        TBlock gone[kMostKeptBlocks + 1];
        int goneCount = 0;
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (size > most_) {
                gone[goneCount++] = {block, size, nullptr};
            } else {
                while (count_ == kMostKeptBlocks || bytes_ + size > most_) {
                    gone[goneCount++] = kept_[0];
                    Remove(0);
                }
                kept_[count_++] = {block, size, ThisThread()};
                bytes_ += size;
            }
        }
        Unmap(gone, goneCount);
    }

    // Keeps no more than most bytes from now on.
    void Limit(std::size_t most) noexcept
    {
        TBlock gone[kMostKeptBlocks];
        int goneCount = 0;
        {
            std::lock_guard<std::mutex> hold(lock_);
            most_ = most;
            while (bytes_ > most_) {
                gone[goneCount++] = kept_[0];
                Remove(0);
            }
        }
        Unmap(gone, goneCount);
    }

    void Release() noexcept
    {
        TBlock gone[kMostKeptBlocks];
        int goneCount = 0;
        {
            std::lock_guard<std::mutex> hold(lock_);
            for (int i = 0; i < count_; ++i)
                gone[goneCount++] = kept_[i];
            count_ = 0;
            bytes_ = 0;
        }
        Unmap(gone, goneCount);
    }

    std::size_t Bytes()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return bytes_;
    }

private:
    struct TBlock {
        void* Block;
        std::size_t Size;
        const void* Thread;  // the one that gave it back
    };

    static const void* ThisThread()
    {
        static thread_local const char tag = 0;
        return &tag;
    }

    // Under lock_.
    void Remove(int i)
    {
        bytes_ -= kept_[i].Size;
        for (int j = i + 1; j < count_; ++j)
            kept_[j - 1] = kept_[j];
        --count_;
    }

    // Outside lock_: the system's calls may take their time.
    static void Unmap(const TBlock* blocks, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            PlatformCalls<TPageCalls>().Unmap(blocks[i].Block, blocks[i].Size);
    }

    std::mutex lock_;
    TBlock kept_[kMostKeptBlocks];
    int count_ = 0;
    std::size_t bytes_ = 0;
    std::size_t most_ = kMostKeptPageBytes;
};

// Made on first use and never destroyed: blocks may be given back from
// destructors of other statics at the end.
TKeptBlocks& Kept()
{
    static TKeptBlocks* kept = new TKeptBlocks;
    return *kept;
}

}  // namespace

void* TakeBlock(std::size_t bytes)
{
    if (FromHeap(bytes))
        return ::operator new(bytes);
    const std::size_t size = WholePages(bytes);
    if (size < bytes)
        throw std::bad_alloc();
    if (void* block = Kept().Take(size))
        return block;
    void* block = PlatformCalls<TPageCalls>().Map(size);
    if (!block)
        throw std::bad_alloc();
    return block;
}

void GiveBackBlock(void* block, std::size_t bytes) noexcept
{
    if (!block)
        return;
    if (FromHeap(bytes))
        ::operator delete(block);
    else
        Kept().Keep(block, WholePages(bytes));
}

void ReleaseKeptPages() noexcept
{
    Kept().Release();
}

std::size_t KeptPageBytes()
{
    return Kept().Bytes();
}

void SetMostKeptPageBytes(std::size_t bytes) noexcept
{
    Kept().Limit(bytes);
}
