#pragma once
// Where the bitmap reader's bytes come from: a file (BmpFile.h), or memory
// for tests and fuzzing.

#include <cstddef>
#include <cstdint>

class TByteSource {
public:
    virtual ~TByteSource() = default;
    // The number of bytes from the start to the end.
    virtual std::uint64_t Size() const = 0;
    // Reads up to count bytes from offset on and returns how many it read;
    // fewer only at the end. Throws when the system fails to read. Calls may
    // come from several threads at once.
    virtual std::size_t ReadAt(std::uint64_t offset, void* into, std::size_t count) = 0;
};

class TMemorySource : public TByteSource {
public:
    TMemorySource(const void* data, std::size_t size) : data_(static_cast<const unsigned char*>(data)), size_(size) {}
    std::uint64_t Size() const override { return size_; }
    std::size_t ReadAt(std::uint64_t offset, void* into, std::size_t count) override;

private:
    const unsigned char* data_;
    std::size_t size_;
};
