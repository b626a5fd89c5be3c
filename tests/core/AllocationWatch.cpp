#include "AllocationWatch.h"

#include <atomic>
#include <cstdlib>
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
    std::size_t Size;
    unsigned Watch;
};

void RaiseTo(std::atomic<std::size_t>& value, std::size_t to)
{
    std::size_t now = value.load();
    while (now < to && !value.compare_exchange_weak(now, to)) {
    }
}

void* Allocate(std::size_t size) noexcept
{
    unsigned watch = 0;
    if (watching.load()) {
        const std::size_t n = ++count;
        if (n == failing.load())
            return nullptr;
        watch = generation.load();
        RaiseTo(largest, size);
        RaiseTo(peak, held += size);
    }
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

}  // namespace

TAllocationWatch::TAllocationWatch(std::size_t failingAt)
{
    count = 0;
    largest = 0;
    held = 0;
    peak = 0;
    failing = failingAt;
    ++generation;
    watching = true;
}

TAllocationWatch::~TAllocationWatch()
{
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
