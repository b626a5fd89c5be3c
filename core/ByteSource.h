#pragma once
// Where the bitmap reader's bytes come from: a file (BmpFile.h), or memory
// for tests and fuzzing; and a source that a reader on another thread may be
// told to stop reading from.

#include <atomic>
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

// What a read that was told to stop throws: not a failure, so nobody is told
// of it.
class TReadCancelled {};

// Another source's bytes until the flag is set; from then on every read
// throws TReadCancelled, so that a read in progress ends at its next call.
class TCancellableSource : public TByteSource {
public:
    TCancellableSource(TByteSource& source, const std::atomic<bool>& cancelled) : source_(source), cancelled_(cancelled)
    {
    }
    std::uint64_t Size() const override { return source_.Size(); }
    std::size_t ReadAt(std::uint64_t offset, void* into, std::size_t count) override;

private:
    TByteSource& source_;
    const std::atomic<bool>& cancelled_;
};
