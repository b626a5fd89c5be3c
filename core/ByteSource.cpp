/*
 * Bounds reads of a memory block and stops forwarded reads once cancelled.
 */
#include "ByteSource.h"

#include <algorithm>
#include <cstring>

std::size_t TMemorySource::ReadAt(std::uint64_t offset, void* into, std::size_t count)
{
    if (offset >= size_)
        return 0;
    // Offset is below size_ here, so the subtraction cannot wrap: size 10, offset 8, count 5 gives
    // 2.
    const std::size_t n = std::min<std::uint64_t>(count, size_ - offset);
    if (n)
        std::memcpy(into, data_ + offset, n);
    return n;
}

std::size_t TCancellableSource::ReadAt(std::uint64_t offset, void* into, std::size_t count)
{
    if (cancelled_.load(std::memory_order_relaxed))
        throw TReadCancelled();
    return source_.ReadAt(offset, into, count);
}
