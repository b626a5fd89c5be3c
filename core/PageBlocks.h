#pragma once
// Memory for the large buffers of a picture's load (the bands' read buffers,
// rows and column sums, the pictures made), taken from the system in whole
// pages and given back to it whole. A heap keeps the space of blocks freed
// between blocks still in use, so a tray program that previews now and then
// would hold a load's worth of freed buffers all day; pages go back. The
// blocks a load gives back are kept for the next one, which then need not
// fault their pages in again (that costs more than the load of a picture the
// size of the screen), until ReleaseKeptPages: the worker threads call it when
// they end, a second after the last load. Blocks under kSmallestPageBlock (a page)
// come from the heap.
//
// PageBlocks_win.cpp and PageBlocks_posix.cpp hold the system's calls.

#include <cstddef>
#include <new>

// Under the address sanitizer every block comes from the heap at its own
// size and none is kept, so that a read or write past a block's end, or
// after it was given back, is caught.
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
constexpr bool kBlocksFromHeap = VELMORA_BLOCKS_FROM_HEAP;

constexpr std::size_t kPageBytes = 4096;
constexpr std::size_t kSmallestPageBlock = kPageBytes;
// What is kept between loads: at most this many bytes, in at most
// kMostKeptBlocks blocks; beyond that the longest kept go back first.
constexpr std::size_t kMostKeptPageBytes = std::size_t(8) << 20;
constexpr int kMostKeptBlocks = 64;

// A block of at least bytes (bytes > 0); throws std::bad_alloc.
void* TakeBlock(std::size_t bytes);
// Gives back a block from TakeBlock, with the bytes it was taken for.
void GiveBackBlock(void* block, std::size_t bytes) noexcept;
// The kept blocks go back to the system.
void ReleaseKeptPages() noexcept;
std::size_t KeptPageBytes();
// How much may be kept (kMostKeptPageBytes unless told); what is kept beyond
// it goes back at once. Tests that count what a load asks of memory keep
// nothing, so that every block is asked of the system.
void SetMostKeptPageBytes(std::size_t bytes) noexcept;

// The system's pages: bytes is a multiple of kPageBytes; Map gives nullptr
// when the system has none to give. Tests put stand-ins in place
// (PlatformCalls.h).
void* MapSystemPages(std::size_t bytes) noexcept;
void UnmapSystemPages(void* block, std::size_t bytes) noexcept;
struct TPageCalls {
    void* (*Map)(std::size_t bytes) noexcept = MapSystemPages;
    void (*Unmap)(void* block, std::size_t bytes) noexcept = UnmapSystemPages;
};

// The allocator of containers that hold such buffers (the read buffers, the
// bands' rows and column sums).
template <class T>
struct TBlockAllocator {
    using value_type = T;
    TBlockAllocator() = default;
    template <class U>
    TBlockAllocator(const TBlockAllocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t n)
    {
        if (n > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_alloc();
        return static_cast<T*>(TakeBlock(n * sizeof(T)));
    }
    void deallocate(T* block, std::size_t n) noexcept { GiveBackBlock(block, n * sizeof(T)); }
    template <class U>
    bool operator==(const TBlockAllocator<U>&) const noexcept
    {
        return true;
    }
};
