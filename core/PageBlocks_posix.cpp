/*
 * Takes zeroed private pages from mmap and gives them back, turning MAP_FAILED into the nullptr
 * that TakeBlock tests.
 */
#include "PageBlocks.h"

#include <sys/mman.h>

void* MapSystemPages(std::size_t bytes) noexcept
{
    void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block == MAP_FAILED ? nullptr : block;
}

void UnmapSystemPages(void* block, std::size_t bytes) noexcept
{
    ::munmap(block, bytes);
}
