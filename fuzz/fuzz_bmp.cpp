// Any bytes as a bitmap file, read once by the row reader as the program
// reads it. The reader must refuse them with one of its two messages or give
// a picture; never crash or read or write past the data. Oracle: the rows
// come as promised: the bands cover every row once, in the file's order,
// and each band hands over its rows one at a time, each once, in order,
// every one of them before the end. Each band writes into a buffer of
// exactly one row, so a write past the row's end is caught at once.
//
// The input's last byte picks the code path and the number of bands, and now
// and then a file that shrank after it was opened: its size as taken at open
// is larger than the bytes it still holds.
//
// That the paths and band counts give the same pixels, and the view's read
// the same view, is fuzz_bmp_paths's business: this target stays fast.
#include "BmpDecoder.h"
#include "CodePath.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// Pictures above this size are left after their header has been read, to
// keep the runs fast: their rows take the same code as smaller ones.
constexpr std::uint64_t kMostPixels = 512 * 512;

struct TTooLarge {};

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

class TCheckedRows : public TBmpRowSink {
public:
    void Start(int width, int height, bool bottomUp, const std::vector<TRowBand>& bands) override
    {
        Check(!started_ && width > 0 && height > 0 && !bands.empty());
        started_ = true;
        if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMostPixels)
            throw TTooLarge();
        // In the file's order: bottom-up files start at the last row.
        int next = bottomUp ? height : 0;
        for (const TRowBand& band : bands) {
            Check(band.First < band.Last);
            Check(bottomUp ? band.Last == next : band.First == next);
            next = bottomUp ? band.First : band.Last;
        }
        Check(next == (bottomUp ? 0 : height));
        bottomUp_ = bottomUp;
        bands_.assign(bands.begin(), bands.end());
        next_.clear();
        rows_.clear();
        for (const TRowBand& band : bands) {
            next_.push_back(bottomUp ? band.Last - 1 : band.First);
            rows_.push_back(std::make_unique<TColor32[]>(static_cast<std::size_t>(width)));
        }
    }
    TColor32* Row(int band, int y) override
    {
        Check(band >= 0 && static_cast<std::size_t>(band) < bands_.size());
        Check(y == next_[static_cast<std::size_t>(band)]);
        return rows_[static_cast<std::size_t>(band)].get();
    }
    void RowDone(int band, int y) override
    {
        Check(band >= 0 && static_cast<std::size_t>(band) < bands_.size());
        int& next = next_[static_cast<std::size_t>(band)];
        Check(y == next);
        next += bottomUp_ ? -1 : 1;
    }
    void Finish() override
    {
        Check(started_ && !finished_);
        finished_ = true;
        for (std::size_t b = 0; b < bands_.size(); ++b)
            Check(next_[b] == (bottomUp_ ? bands_[b].First - 1 : bands_[b].Last));
    }
    bool Finished() const { return finished_; }

private:
    bool started_ = false;
    bool finished_ = false;
    bool bottomUp_ = false;
    std::vector<TRowBand> bands_;
    std::vector<int> next_;  // each band's next row
    std::vector<std::unique_ptr<TColor32[]>> rows_;
};

// The bytes of a file that was longer when it was opened.
class TShrunkSource : public TByteSource {
public:
    TShrunkSource(const std::uint8_t* data, std::size_t size, std::uint64_t sizeAtOpen)
        : bytes_(data, size), sizeAtOpen_(sizeAtOpen)
    {
    }
    std::uint64_t Size() const override { return sizeAtOpen_; }
    std::size_t ReadAt(std::uint64_t offset, void* into, std::size_t count) override
    {
        return bytes_.ReadAt(offset, into, count);
    }

private:
    TMemorySource bytes_;
    std::uint64_t sizeAtOpen_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::vector<TCodePath> paths = AvailablePaths();
    // Mostly as many bands as the machine would choose (one, for pictures
    // this small); one input in eight 2 to 5, which costs far more: the
    // bands' threads wait for each other.
    const int choice = size ? data[size - 1] : 0;
    const int bands = (choice & 7) == 7 ? 2 + (choice >> 5 & 3) : 0;
    const TCodePath path = paths[static_cast<std::size_t>(choice >> 3 & 3) % paths.size()];
    const bool shrunk = (choice & 0xE0) == 0xE0;
    TCheckedRows rows;
    try {
        TShrunkSource source(data, size, shrunk ? 2 * static_cast<std::uint64_t>(size) + 1 : size);
        DecodeBmpRows(source, rows, {path, bands});
    } catch (const Exception& error) {
        Check(error.Message() == kInvalidBitmapMessage || error.Message() == "Out of memory");
        return 0;
    } catch (const TTooLarge&) {
        return 0;
    }
    Check(rows.Finished());
    return 0;
}
