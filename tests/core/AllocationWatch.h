#pragma once
// The test program's own operator new and delete (AllocationWatch.cpp),
// which count what is asked of memory while a watch is on, on every thread:
// how many blocks, the largest one, and the most bytes held at once; and
// which can fail one allocation as if memory had run out. Blocks of whole
// pages from the system (PageBlocks.h) count the same; while a watch is on
// none is kept for the next load, so that each block taken is counted.

#include <cstddef>

struct TAllocationFigures {
    std::size_t Count = 0;    // blocks asked for
    std::size_t Largest = 0;  // the largest of them
    std::size_t Peak = 0;     // the most bytes of them held at once
};

// One watch at a time.
class TAllocationWatch {
public:
    // failing: the allocation, counted from 1, that fails (0: none does).
    explicit TAllocationWatch(std::size_t failing = 0);
    ~TAllocationWatch();
    TAllocationWatch(const TAllocationWatch&) = delete;
    TAllocationWatch& operator=(const TAllocationWatch&) = delete;

    TAllocationFigures Figures() const;
};
