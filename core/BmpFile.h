#pragma once
// A file opened for reading as a byte source for the bitmap reader; one
// implementation per platform (BmpFile_win.cpp, BmpFile_posix.cpp).

#include "ByteSource.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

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
    // a handle of their own, with its own file position; handle_ is the first.
    struct TCursor {
        std::intptr_t Handle;
        std::uint64_t Position;
    };
    TCursor TakeCursor();
    void PutBack(const TCursor& cursor);
    std::mutex idleLock_;
    std::vector<TCursor> idle_;
};

// The message of a failed open, with the system's reason.
std::string CannotOpenFileMessage(const std::string& path, const std::string& reason);
