#pragma once
// A file opened for reading as a byte source for the bitmap reader; one
// implementation per platform (BmpFile_win.cpp, BmpFile_posix.cpp).

#include "BmpDecoder.h"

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
};

// The message of a failed open, with the system's reason.
std::string CannotOpenFileMessage(const std::string& path, const std::string& reason);
