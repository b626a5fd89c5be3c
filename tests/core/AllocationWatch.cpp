/*
 * Replaces the program's operator new and delete so that blocks can be counted, measured and made
 * to fail while a TAllocationWatch is alive. Requests go through Allocate, which puts a header in
 * front of the block, and releases through Release, which reads it back; TWatchedPages does the
 * same work for whole pages. They share atomic figures, which the watch's constructor clears
 * before it turns counting on. A generation number ties a block to the watch that counted it.
 */
#include "AllocationWatch.h"
#include "PageBlocks.h"
#include "PlatformCalls.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

namespace {

std::atomic<bool> watching{false};
std::atomic<std::size_t> failing{0};
std::atomic<std::size_t> count{0};
std::atomic<std::size_t> largest{0};
std::atomic<std::size_t> held{0};
std::atomic<std::size_t> peak{0};
std::atomic<unsigned> generation{0};  // of the watch that is on, or was on last

// In front of every block: its size, and the watch that counted it (0:
// none).
struct alignas(16) THeader {
    // The alignment pads the header to 16 bytes, so the block behind it is aligned as malloc's own
    // was.
    std::size_t Size;
    unsigned Watch;
};

void RaiseTo(std::atomic<std::size_t>& value, std::size_t to)
{
    std::size_t now = value.load();
    // A failed exchange reloads now. If it was 100, to is 150 and another thread stores 200
    // meanwhile, the loop ends and the 200 stays.
    while (now < to && !value.compare_exchange_weak(now, to)) {
    }
}

void* Allocate(std::size_t size) noexcept
{
    if (size > SIZE_MAX - sizeof(THeader))
        return nullptr;  // no block holds it and its header
    unsigned watch = 0;
    if (watching.load()) {
        const std::size_t n = ++count;
        // The count starts at 1, so a failing of 0 matches no request. The failed request is
        // counted but leaves largest and peak alone.
        if (n == failing.load())
            return nullptr;
        watch = generation.load();
        RaiseTo(largest, size);
        RaiseTo(peak, held += size);
    }
    // malloc, since new would lead straight back here.
    auto* header = static_cast<THeader*>(std::malloc(sizeof(THeader) + size));
    if (!header)
        return nullptr;
    header->Size = size;
    header->Watch = watch;
    return header + 1;
}

void Release(void* block) noexcept
{
    if (!block)
        return;
    THeader* header = static_cast<THeader*>(block) - 1;
    // A block counted by an earlier watch, or by none, was not added to held since it was cleared;
    // subtracting it would wrap the unsigned figure below zero.
    if (header->Watch && header->Watch == generation.load() && watching.load())
        held -= header->Size;
    std::free(header);
}

void* AllocateOrThrow(std::size_t size)
{
    void* block = Allocate(size);
    if (!block)
        throw std::bad_alloc();
    return block;
}

// Blocks of whole pages (PageBlocks.h) are counted as the heap's are, on
// their way to the system; the ones mapped while a watch is on are noted, so
// that their unmapping counts against the bytes held.
class TWatchedPages {
public:
    static void* Map(std::size_t size) noexcept
    {
        if (!watching.load())
            return MapSystemPages(size);
        const std::size_t n = ++count;
        if (n == failing.load())
            return nullptr;
        void* block = MapSystemPages(size);
        if (!block)
            return nullptr;
        RaiseTo(largest, size);
        RaiseTo(peak, held += size);
        Noted().Add(block, generation.load());
        return block;
    }

    static void Unmap(void* block, std::size_t size) noexcept
    {
        // Remove runs first, whether or not a watch is on, so the slot is freed. It must also
        // precede the unmapping: afterwards another thread could be given the same address and
        // note it.
        if (Noted().Remove(block) == generation.load() && watching.load())
            held -= size;
        UnmapSystemPages(block, size);
    }

private:
    struct TNoted {
        // A fixed table, so that noting a block does not itself allocate and disturb the count.
        static constexpr int kMost = 1024;
        std::mutex Lock;
        void* Blocks[kMost] = {};
        unsigned Watches[kMost] = {};

        void Add(void* block, unsigned watch)
        {
            std::lock_guard<std::mutex> hold(Lock);
            for (int i = 0; i < kMost; ++i) {
                if (!Blocks[i]) {
                    Blocks[i] = block;
                    Watches[i] = watch;
                    return;
                }
            }
        }

        // The watch that noted block; 0 if none did.
        unsigned Remove(void* block)
        {
            std::lock_guard<std::mutex> hold(Lock);
            for (int i = 0; i < kMost; ++i) {
                if (Blocks[i] == block) {
                    Blocks[i] = nullptr;
                    return Watches[i];
                }
            }
            return 0;
        }
    };

    static TNoted& Noted()
    {
        static TNoted noted;
        return noted;
    }
};

const TReplacedCalls<TPageCalls> watchedPages{TPageCalls{TWatchedPages::Map, TWatchedPages::Unmap}};

}  // namespace

TAllocationWatch::TAllocationWatch(std::size_t failingAt)
{
    // Blocks kept for the next load would hide what a load asks for.
    SetMostKeptPageBytes(0);
    count = 0;
    largest = 0;
    held = 0;
    peak = 0;
    failing = failingAt;
    ++generation;
    // Counting goes on last, once the figures are zero and the generation is new.
    watching = true;
}

TAllocationWatch::~TAllocationWatch()
{
    SetMostKeptPageBytes(kMostKeptPageBytes);
    watching = false;
    failing = 0;
}

TAllocationFigures TAllocationWatch::Figures() const
{
    return {count.load(), largest.load(), peak.load()};
}

void* operator new(std::size_t size)
{
    return AllocateOrThrow(size);
}

void* operator new[](std::size_t size)
{
    return AllocateOrThrow(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size);
}

void operator delete(void* block) noexcept
{
    Release(block);
}

void operator delete[](void* block) noexcept
{
    Release(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    // The size passed in is not needed, as the header holds it.
    Release(block);
}

void operator delete[](void* block, std::size_t) noexcept
{
    Release(block);
}

void operator delete(void* block, const std::nothrow_t&) noexcept
{
    Release(block);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    Release(block);
}
