#include "PageBlocks.h"
#include "PlatformCalls.h"

#include <mutex>

namespace {

bool FromHeap(std::size_t bytes)
{
    return kBlocksFromHeap || bytes < kSmallestPageBlock;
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
        TGone gone;
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (size > most_) {
                gone.Blocks[gone.Count++] = {block, size, nullptr};
            } else {
                GoBackUntil(most_ - size, kMostKeptBlocks - 1, gone);
                kept_[count_++] = {block, size, ThisThread()};
                bytes_ += size;
            }
        }
        gone.Unmap();
    }

    // Keeps no more than most bytes from now on.
    void Limit(std::size_t most) noexcept
    {
        TGone gone;
        {
            std::lock_guard<std::mutex> hold(lock_);
            most_ = most;
            GoBackUntil(most_, kMostKeptBlocks, gone);
        }
        gone.Unmap();
    }

    void Release() noexcept
    {
        TGone gone;
        {
            std::lock_guard<std::mutex> hold(lock_);
            GoBackUntil(0, 0, gone);
        }
        gone.Unmap();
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

    // Blocks taken out to go back to the system, outside lock_: the system's
    // calls may take their time.
    struct TGone {
        TBlock Blocks[kMostKeptBlocks + 1];
        int Count = 0;
        void Unmap() const noexcept
        {
            for (int i = 0; i < Count; ++i)
                PlatformCalls<TPageCalls>().Unmap(Blocks[i].Block, Blocks[i].Size);
        }
    };

    // Under lock_. The longest kept go until at most bytes in at most
    // blocks are left.
    void GoBackUntil(std::size_t bytes, int blocks, TGone& gone)
    {
        while (count_ > blocks || bytes_ > bytes) {
            gone.Blocks[gone.Count++] = kept_[0];
            Remove(0);
        }
    }

    // Under lock_.
    void Remove(int i)
    {
        bytes_ -= kept_[i].Size;
        for (int j = i + 1; j < count_; ++j)
            kept_[j - 1] = kept_[j];
        --count_;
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
