#pragma once
// A file opened for reading as a byte source for the bitmap reader; one
// implementation per platform (BmpFile_win.cpp, BmpFile_posix.cpp).

#include "ByteSource.h"

#include <atomic>
#include <cstdint>
#include <string>

class TBmpFile : public TByteSource {
public:
    // Opens the file for reading; throws
    // Exception("Cannot open file \"<path>\". <the system's reason>").
    explicit TBmpFile(const std::string& path);
    ~TBmpFile() override;
    TBmpFile(const TBmpFile&) = delete;
    TBmpFile& operator=(const TBmpFile&) = delete;

    std::uint64_t Size() const override { return size_; }
    // Throws Exception("Cannot read file \"<path>\". <reason>") on a failed read.
    std::size_t ReadAt(std::uint64_t offset, void* into, std::size_t count) override;

private:
    std::string path_;
    std::uint64_t size_ = 0;
    std::intptr_t handle_ = -1;  // a file descriptor or a HANDLE

    // Windows: reads that run at the same time (the bands' threads) each take
    // a handle of their own, with its own file position; the first is
    // handle_. A read takes a free one without a lock (a lock that threads
    // contend for costs a round trip to the server under Wine).
    struct TCursor {
        std::atomic<bool> Busy{false};
        std::intptr_t Handle = -1;  // made when first needed
        std::uint64_t Position = 0;
    };
    static constexpr int kCursors = 32;
    TCursor* TakeCursor();
    TCursor cursors_[kCursors];
};

// The message of a failed open, with the system's reason.
std::string CannotOpenFileMessage(const std::string& path, const std::string& reason);
