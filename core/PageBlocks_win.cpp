/*
 * Reserves and commits pages in one call; MEM_RELEASE demands size 0, so the byte count goes
 * unused.
 */
#include "PageBlocks.h"

#include <windows.h>

void* MapSystemPages(std::size_t bytes) noexcept
{
    return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void UnmapSystemPages(void* block, std::size_t) noexcept
{
    VirtualFree(block, 0, MEM_RELEASE);
}
