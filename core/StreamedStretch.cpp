#include "StreamedStretch.h"
#include "BmpFile.h"
#include "BmpReader.h"

#include <algorithm>
#include <deque>
#include <utility>
#include <vector>

namespace {

// The reader's sink that stretches each row as it comes. Each band of the
// read has its own state and is touched only by the band's thread; a target
// row whose source rows all lie in one band is made by that band, the few
// that straddle two bands are made in Finish from what both left.
class TStreamedStretch : public TBmpRowSink {
public:
    TStreamedStretch(TBitmap32& target, TCodePath path, TKeptStretchJob& kept)
        : target_(target), path_(path), kept_(kept)
    {
    }

    TPictureSize Size() const { return size_; }

    void Start(int width, int height, bool bottomUp, const std::vector<TRowBand>& bands) override;
    TColor32* Row(int band, int y) override;
    void RowDone(int band, int y) override;
    void Finish() override;

private:
    enum class TMode {
        Discard,  // the target is empty: each row is read, checked and dropped
        Copy,     // the picture has the target's size: the rows go straight into it
        Window,   // a target row reads at most two source rows: the band keeps its last two
        Sums,     // a reduction: each row is added to the column sums of the target rows it falls under
    };

    struct TOpenLine {
        int Target;
        TStretchLine Line;
    };

    // clang-tidy 14 reports a reserved name ("__i0") here that is in no
    // source: it comes from the copy it makes up for the Buffers array member.
    struct TBand {  // NOLINT(bugprone-reserved-identifier)
        TRowBand Rows;
        int Delivered = 0;
        // The band's target rows in the order its rows reach them: the next
        // one to open (Sums) or make (Window), and the one past the last.
        int Next = 0;
        int End = 0;
        // Discard and Sums: the row being decoded. Window: the band's first
        // row, kept for a target row that it shares with the band before,
        // and the last two rows in turn.
        std::vector<TColor32> Buffers[3];
        TStretchLine Line;               // Window: the line of the row being made
        std::deque<TOpenLine> Open;      // Sums: lines taking rows, in the order they close
        std::vector<TStretchLine> Free;  // Sums: lines to use again
        std::vector<TOpenLine> Shared;   // Sums: parts of target rows that other bands read too
        std::vector<int> Targets;        // Sums: the open lines' rows, for AddRow
        std::vector<TStretchLine*> Lines;
    };

    // The rows of the Window's delivery k: the first in its own buffer, the
    // others taking turns in the two after it.
    static int Slot(int k) { return k == 0 ? 0 : 1 + (k - 1) % 2; }

    int FirstOf(int y) const { return job_->FirstSourceRow(y); }
    int LastOf(int y) const { return job_->LastSourceRow(y); }
    // Where target row y starts and ends in the order the rows come.
    int StartOf(int y) const { return bottomUp_ ? LastOf(y) : FirstOf(y); }
    int EndOf(int y) const { return bottomUp_ ? FirstOf(y) : LastOf(y); }
    // Whether source row y has come by the time row `row` comes.
    bool Reached(int row, int y) const { return bottomUp_ ? row <= y : row >= y; }
    static bool Holds(const TRowBand& rows, int y) { return rows.First <= y && y < rows.Last; }
    bool Inside(const TRowBand& rows, int y) const { return Holds(rows, FirstOf(y)) && Holds(rows, LastOf(y)); }
    int BandOf(int sourceRow) const;
    const TColor32* EdgeRow(int sourceRow) const;
    void AddToSums(TBand& band, int y);

    TBitmap32& target_;
    TCodePath path_;
    TKeptStretchJob& kept_;
    TStretchJob* job_ = nullptr;
    TMode mode_ = TMode::Discard;
    bool bottomUp_ = true;
    TPictureSize size_;
    std::vector<TBand> bands_;
};

// The first of target rows [0, count) for which a test holds that, once it
// holds, holds for every row after; count if none.
template <class TTest>
int FirstTargetWhere(int count, TTest test)
{
    int low = 0, high = count;
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (test(mid))
            high = mid;
        else
            low = mid + 1;
    }
    return low;
}

void TStreamedStretch::Start(int width, int height, bool bottomUp, const std::vector<TRowBand>& bands)
{
    size_ = {width, height};
    bottomUp_ = bottomUp;
    job_ = nullptr;
    if (target_.Empty())
        mode_ = TMode::Discard;
    else if (width == target_.Width() && height == target_.Height())
        mode_ = TMode::Copy;
    else {
        if (!kept_ || !kept_->Fits(width, height, target_.Width(), target_.Height(), path_))
            kept_ = std::make_unique<TStretchJob>(width, height, target_.Width(), target_.Height(), path_);
        job_ = kept_.get();
        mode_ = job_->MostSourceRows() <= 2 ? TMode::Window : TMode::Sums;
    }
    bands_.assign(bands.size(), {});
    const int targets = target_.Height();
    for (std::size_t b = 0; b < bands.size(); ++b) {
        TBand& band = bands_[b];
        band.Rows = bands[b];
        const auto row = static_cast<std::size_t>(width);
        if (mode_ == TMode::Copy)
            continue;
        band.Buffers[0].resize(row);
        if (mode_ == TMode::Discard)
            continue;
        // The target rows that read any row of the band: from the first
        // whose last source row is in it to the last whose first is.
        const int firstTarget = FirstTargetWhere(targets, [&](int y) { return LastOf(y) >= band.Rows.First; });
        const int lastTarget = FirstTargetWhere(targets, [&](int y) { return FirstOf(y) >= band.Rows.Last; }) - 1;
        band.Next = bottomUp ? lastTarget : firstTarget;
        band.End = bottomUp ? firstTarget - 1 : lastTarget + 1;
        if (mode_ == TMode::Window) {
            band.Buffers[1].resize(row);
            band.Buffers[2].resize(row);
            band.Line = job_->NewLine();
        }
    }
}

TColor32* TStreamedStretch::Row(int band, int y)
{
    TBand& b = bands_[static_cast<std::size_t>(band)];
    switch (mode_) {
    case TMode::Copy: return target_.Row(y);
    case TMode::Window: return b.Buffers[Slot(b.Delivered)].data();
    default: return b.Buffers[0].data();
    }
}

void TStreamedStretch::RowDone(int band, int y)
{
    TBand& b = bands_[static_cast<std::size_t>(band)];
    const int step = bottomUp_ ? -1 : 1;
    if (mode_ == TMode::Window) {
        // Each target row that ends here is made from this row and, when it
        // reads two, the one before, unless it reads a row of another band.
        const TColor32* current = b.Buffers[Slot(b.Delivered)].data();
        const TColor32* previous = b.Delivered ? b.Buffers[Slot(b.Delivered - 1)].data() : nullptr;
        for (; b.Next != b.End && Reached(y, EndOf(b.Next)); b.Next += step) {
            if (!Inside(b.Rows, b.Next))
                continue;
            const bool two = FirstOf(b.Next) != LastOf(b.Next);
            const TColor32* rows[2] = {current, nullptr};
            if (two) {
                rows[bottomUp_ ? 0 : 1] = current;
                rows[bottomUp_ ? 1 : 0] = previous;
            }
            job_->MakeRow(rows, target_.Row(b.Next), b.Next, b.Line);
        }
    } else if (mode_ == TMode::Sums) {
        AddToSums(b, y);
    }
    ++b.Delivered;
}

void TStreamedStretch::AddToSums(TBand& b, int y)
{
    const int step = bottomUp_ ? -1 : 1;
    // Lines open for the target rows that start reading here. A line takes
    // its target row's rounding once: in the band that holds the row's
    // first source row.
    for (; b.Next != b.End && Reached(y, StartOf(b.Next)); b.Next += step) {
        TOpenLine open{b.Next, {}};
        if (!b.Free.empty()) {
            open.Line = std::move(b.Free.back());
            b.Free.pop_back();
        } else {
            open.Line = job_->NewLine();
        }
        job_->ClearLine(open.Line, Holds(b.Rows, FirstOf(b.Next)) ? b.Next : -1);
        b.Open.push_back(std::move(open));
    }
    b.Targets.clear();
    b.Lines.clear();
    for (TOpenLine& open : b.Open) {
        b.Targets.push_back(open.Target);
        b.Lines.push_back(&open.Line);
    }
    job_->AddRow(b.Buffers[0].data(), y, b.Targets.data(), b.Lines.data(), static_cast<int>(b.Targets.size()));
    // The source rows of a target row grow with it, so lines close in the
    // order they opened.
    while (!b.Open.empty() && Reached(y, EndOf(b.Open.front().Target))) {
        TOpenLine done = std::move(b.Open.front());
        b.Open.pop_front();
        if (Inside(b.Rows, done.Target)) {
            job_->FinishLine(done.Line, target_.Row(done.Target));
            b.Free.push_back(std::move(done.Line));
        } else {
            b.Shared.push_back(std::move(done));
        }
    }
}

int TStreamedStretch::BandOf(int sourceRow) const
{
    for (std::size_t b = 0; b < bands_.size(); ++b)
        if (Holds(bands_[b].Rows, sourceRow))
            return static_cast<int>(b);
    return -1;
}

// A source row at one edge of its band, as the Window left it.
const TColor32* TStreamedStretch::EdgeRow(int sourceRow) const
{
    const TBand& b = bands_[static_cast<std::size_t>(BandOf(sourceRow))];
    const int first = bottomUp_ ? b.Rows.Last - 1 : b.Rows.First;
    return b.Buffers[sourceRow == first ? 0 : Slot(b.Delivered - 1)].data();
}

void TStreamedStretch::Finish()
{
    // Every band has delivered every row of its own: the reader sees to it,
    // and the target must never be left partly made.
    for (const TBand& b : bands_)
        if (b.Delivered != b.Rows.Last - b.Rows.First)
            ThrowInvalidBitmap();
    if (mode_ == TMode::Window) {
        for (int y = 0; y < target_.Height(); ++y) {
            if (BandOf(FirstOf(y)) == BandOf(LastOf(y)))
                continue;
            const TColor32* rows[2] = {EdgeRow(FirstOf(y)), EdgeRow(LastOf(y))};
            job_->MakeRow(rows, target_.Row(y), y, bands_.front().Line);
        }
    } else if (mode_ == TMode::Sums) {
        // The parts of each shared target row added up, then made.
        std::vector<TStretchLine*> whole(static_cast<std::size_t>(target_.Height()), nullptr);
        for (TBand& b : bands_) {
            for (TOpenLine& open : b.Open)
                b.Shared.push_back(std::move(open));
            b.Open.clear();
            for (TOpenLine& part : b.Shared) {
                TStretchLine*& sum = whole[static_cast<std::size_t>(part.Target)];
                if (sum)
                    job_->AddLine(*sum, part.Line);
                else
                    sum = &part.Line;
            }
        }
        for (std::size_t y = 0; y < whole.size(); ++y)
            if (whole[y])
                job_->FinishLine(*whole[y], target_.Row(static_cast<int>(y)));
    }
}

}  // namespace

TPictureSize StretchBmp(TByteSource& source, TBitmap32& target, TPixelOptions options, TKeptStretchJob* kept)
{
    TKeptStretchJob own;
    TStreamedStretch stretch(target, options.Path, kept ? *kept : own);
    DecodeBmpRows(source, stretch, options);
    return stretch.Size();
}

TPictureSize LoadBmpFileStretched(const std::string& path, TBitmap32& target, TPixelOptions options,
                                  TKeptStretchJob* kept)
{
    TBmpFile file(path);
    return StretchBmp(file, target, options, kept);
}
