#include "StreamedStretch.h"
#include "BmpReader.h"
#include "PageBlocks.h"
#include "WorkerPool.h"

#include <algorithm>
#include <deque>
#include <utility>
#include <vector>

namespace {

// A reduction keeps the last rows of its band when they take no more than
// this: each target row is then made from its rows at once, its column sums
// kept in registers. Larger ones add each row to the column sums of the
// target rows it falls under as it comes. The bound is about what stays in a
// core's own cache, and under what the C library hands back to the system
// when it is freed (a 4K picture's rows, at 245 KiB a band, were faulted in
// again at every load and made it 1.5 times slower).
constexpr std::size_t kRingBytes = 128 * 1024;

// A picture of fewer rows than the view and many columns is read in pieces
// of columns, so that every core takes part however few rows it has, and a
// band holds a piece of a row, never the whole: about this many pieces a
// thread, each of these many columns at least and at most.
constexpr int kPiecesPerThread = 4;
constexpr int kLeastPieceColumns = 2048;
constexpr int kMostPieceColumns = 16384;

// The reader's sink that stretches each row as it comes. Each band of the
// read has its own state and is touched only by the band's thread; a target
// row whose source rows all lie in one band is made by that band, the few
// that straddle two bands or more are made in Finish from the parts that
// each left.
class TStreamedStretch : public TBmpRowSink {
public:
    TStreamedStretch(TBitmap32& target, TCodePath path, TKeptStretchJob& kept)
        : target_(target), path_(path), kept_(kept)
    {
    }

    TPictureSize Size() const { return size_; }

    int PieceColumns(int width, int height) override;
    void Start(int width, int height, bool bottomUp, const std::vector<TRowBand>& bands) override;
    TColor32* Row(int band, int y) override;
    void RowDone(int band, int y) override;
    void Finish() override;

private:
    enum class TMode {
        Discard,  // the target is empty: each row is read, checked and dropped
        Copy,     // the picture has the target's size: the rows go straight into it
        Ring,     // the band keeps its last rows, as many as a target row reads
        Sums,     // each row is added to the column sums of the target rows it falls under
        // Fewer rows than the target, read in pieces of columns: each band
        // stretches its pieces across into sums of the target columns they
        // reach; the sums are added up and taken down at the end.
        Strip,
    };

    struct TOpenLine {
        int Target;
        TStretchLine Line;
    };

    struct TBand {
        TRowBand Rows;
        int Delivered = 0;
        // The band's target rows in the order its rows reach them: the next
        // one to make (Ring) or open (Sums), and the one past the last.
        int Next = 0;
        int End = 0;
        // Discard and Sums: the row being decoded (across first: the row
        // stretched across). Ring: the last rows, in turn, in one block.
        std::vector<TColor32, TBlockAllocator<TColor32>> Buffer;
        std::vector<TColor32, TBlockAllocator<TColor32>> Decoded;  // across first: the row being decoded
        // Ring: copies of the rows that target rows shared with another band
        // read, kept for Finish: as many of the band's first and last rows as
        // a target row reads, less one.
        std::vector<TColor32, TBlockAllocator<TColor32>> Edges;
        int EdgeRows = 0;
        int Slots = 0;
        std::vector<const TColor32*> RowsOfTarget;  // Ring: the rows of the row being made
        TStretchLine Line;                          // Ring: the line of the row being made
        std::deque<TOpenLine> Open;                 // Sums: lines taking rows, in the order they close
        std::vector<TStretchLine> Free;             // Sums: lines to use again
        std::vector<TOpenLine> Shared;              // this band's parts of target rows that other bands read too
        std::vector<int> Targets;                   // the lines that AddRow adds a row to
        std::vector<TStretchLine*> Lines;
        // Strip: the target columns that the band's piece reaches, from
        // FirstColumn on, and their sums for each of the band's rows.
        int FirstColumn = 0;
        int Columns = 0;
        std::vector<TColor32, TBlockAllocator<TColor32>> Across;
    };

    int FirstOf(int y) const { return job_->FirstSourceRow(y); }
    int LastOf(int y) const { return job_->LastSourceRow(y); }
    // Where target row y starts and ends in the order the rows come.
    int StartOf(int y) const { return bottomUp_ ? LastOf(y) : FirstOf(y); }
    int EndOf(int y) const { return bottomUp_ ? FirstOf(y) : LastOf(y); }
    // Whether source row y has come by the time row `row` comes.
    bool Reached(int row, int y) const { return bottomUp_ ? row <= y : row >= y; }
    static bool Holds(const TRowBand& rows, int y) { return rows.First <= y && y < rows.Last; }
    bool Inside(const TRowBand& rows, int y) const { return Holds(rows, FirstOf(y)) && Holds(rows, LastOf(y)); }
    // A line for target row y, of which the band takes the rounding when it
    // holds the row's first source row: each line takes it once.
    TStretchLine ClearedLine(const TBand& band, int y, TStretchLine line) const;
    // Where the ring keeps source row y of the band.
    TColor32* RingRow(TBand& band, int y) const
    {
        const int delivery = bottomUp_ ? band.Rows.Last - 1 - y : y - band.Rows.First;
        const auto slot = static_cast<std::size_t>(delivery % band.Slots);
        return band.Buffer.data() + slot * rowValues_;
    }
    void MakeRing(TBand& band) const;
    // Where a Ring band keeps its copy of source row y; nullptr if it keeps none.
    TColor32* EdgeRow(TBand& band, int y) const;
    void MakeSharedRows();
    // Adds source row y to those of the lines that read it.
    template <class TLines>
    void AddToLines(TBand& band, const TColor32* row, int y, TLines& lines);
    void AddToRing(TBand& band, int y);
    void AddToSums(TBand& band, int y);
    // The job for a picture of this size, kept or made; nullptr when the
    // rows are copied or dropped.
    TStretchJob* JobFor(int width, int height);
    void MakeStrip();

    TBitmap32& target_;
    TCodePath path_;
    TKeptStretchJob& kept_;
    TStretchJob* job_ = nullptr;
    TMode mode_ = TMode::Discard;
    bool acrossFirst_ = false;
    std::size_t rowValues_ = 0;  // the values of a row that the stretch keeps
    bool bottomUp_ = true;
    TPictureSize size_;
    std::vector<TBand> bands_;
    std::vector<int> shared_;  // Ring: the target rows made in Finish from the bands' edges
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

TStretchLine TStreamedStretch::ClearedLine(const TBand& band, int y, TStretchLine line) const
{
    if (line.Empty())
        line = job_->NewLine();
    job_->ClearLine(line, Holds(band.Rows, FirstOf(y)) ? y : -1);
    return line;
}

TStretchJob* TStreamedStretch::JobFor(int width, int height)
{
    if (target_.Empty() || (width == target_.Width() && height == target_.Height()))
        return nullptr;
    if (!kept_ || !kept_->Fits(width, height, target_.Width(), target_.Height(), path_))
        kept_ = std::make_unique<TStretchJob>(width, height, target_.Width(), target_.Height(), path_);
    return kept_.get();
}

int TStreamedStretch::PieceColumns(int width, int height)
{
    const TStretchJob* job = JobFor(width, height);
    if (!job || !job->AcrossFirst() || height >= target_.Height())
        return 0;
    const int wanted = width / (kPiecesPerThread * MachineThreads()) + 1;
    return (std::clamp(wanted, kLeastPieceColumns, kMostPieceColumns) + 31) / 32 * 32;
}

void TStreamedStretch::Start(int width, int height, bool bottomUp, const std::vector<TRowBand>& bands)
{
    size_ = {width, height};
    bottomUp_ = bottomUp;
    job_ = nullptr;
    acrossFirst_ = false;
    rowValues_ = static_cast<std::size_t>(width);
    if (target_.Empty())
        mode_ = TMode::Discard;
    else if (width == target_.Width() && height == target_.Height())
        mode_ = TMode::Copy;
    else {
        job_ = JobFor(width, height);
        acrossFirst_ = job_->AcrossFirst();
        rowValues_ = job_->RowValues();
        const auto ring = static_cast<std::size_t>(job_->MostSourceRows()) * rowValues_ * sizeof(TColor32);
        mode_ = ring <= kRingBytes ? TMode::Ring : TMode::Sums;
        if (!bands.empty() && bands.front().Right)
            mode_ = TMode::Strip;
    }
    bands_.assign(bands.size(), {});
    shared_.clear();
    const int targets = target_.Height();
    for (std::size_t b = 0; b < bands.size(); ++b) {
        TBand& band = bands_[b];
        band.Rows = bands[b];
        if (mode_ == TMode::Copy)
            continue;
        if (mode_ == TMode::Discard)
            continue;
        if (mode_ == TMode::Strip) {
            // The target columns whose taps meet the piece's columns.
            const int columns = target_.Width();
            band.FirstColumn =
                FirstTargetWhere(columns, [&](int x) { return job_->LastSourceColumn(x) >= band.Rows.Left; });
            band.Columns =
                FirstTargetWhere(columns, [&](int x) { return job_->FirstSourceColumn(x) >= band.Rows.Right; }) -
                band.FirstColumn;
            continue;
        }
        // The target rows that read any row of the band: from the first
        // whose last source row is in it to the last whose first is.
        const int firstTarget = FirstTargetWhere(targets, [&](int y) { return LastOf(y) >= band.Rows.First; });
        const int lastTarget = FirstTargetWhere(targets, [&](int y) { return FirstOf(y) >= band.Rows.Last; }) - 1;
        band.Next = bottomUp ? lastTarget : firstTarget;
        band.End = bottomUp ? firstTarget - 1 : lastTarget + 1;
        if (mode_ == TMode::Ring) {
            // The target rows that the band shares with another are made at
            // the end from copies of the rows they read; each is noted once,
            // by the band that holds its first row.
            for (int y = firstTarget; y <= lastTarget; ++y) {
                if (Inside(band.Rows, y))
                    continue;
                band.EdgeRows = job_->MostSourceRows() - 1;
                if (Holds(band.Rows, FirstOf(y)))
                    shared_.push_back(y);
            }
        }
    }
}

TColor32* TStreamedStretch::Row(int band, int y)
{
    TBand& b = bands_[static_cast<std::size_t>(band)];
    if (mode_ == TMode::Copy)
        return target_.Row(y);
    if (mode_ == TMode::Strip) {
        if (b.Decoded.empty()) {
            b.Decoded.resize(static_cast<std::size_t>(b.Rows.Right - b.Rows.Left));
            b.Across.resize(static_cast<std::size_t>(b.Rows.Last - b.Rows.First) * static_cast<std::size_t>(b.Columns) *
                            4);
        }
        return b.Decoded.data();
    }
    // Made by the band's own thread, as the ring is.
    if (mode_ == TMode::Ring && !b.Slots)
        MakeRing(b);
    if (mode_ != TMode::Ring && b.Buffer.empty())
        b.Buffer.resize(rowValues_);
    if (acrossFirst_) {
        if (b.Decoded.empty())
            b.Decoded.resize(static_cast<std::size_t>(size_.Width));
        return b.Decoded.data();
    }
    return mode_ == TMode::Ring ? RingRow(b, y) : b.Buffer.data();
}

void TStreamedStretch::RowDone(int band, int y)
{
    TBand& b = bands_[static_cast<std::size_t>(band)];
    if (mode_ == TMode::Strip) {
        TColor32* across =
            b.Across.data() + static_cast<std::size_t>(y - b.Rows.First) * static_cast<std::size_t>(b.Columns) * 4;
        job_->AddAcross(b.Decoded.data(), b.Rows.Left, b.Rows.Right, across, b.FirstColumn);
        if (++b.Delivered == b.Rows.Last - b.Rows.First)
            decltype(b.Decoded)().swap(b.Decoded);
        return;
    }
    if (acrossFirst_)
        job_->StretchAcross(b.Decoded.data(), mode_ == TMode::Ring ? RingRow(b, y) : b.Buffer.data());
    if (mode_ == TMode::Ring)
        AddToRing(b, y);
    else if (mode_ == TMode::Sums)
        AddToSums(b, y);
    // The band's last row: its rows go back from its own thread, which
    // takes them again for its band of the next picture.
    if (++b.Delivered == b.Rows.Last - b.Rows.First) {
        decltype(b.Buffer)().swap(b.Buffer);
        decltype(b.Decoded)().swap(b.Decoded);
        b.Slots = 0;
        std::vector<TStretchLine>().swap(b.Free);
    }
}

// As many rows as a target row of the band reads, and a line for each row
// that it shares with another band.
void TStreamedStretch::MakeRing(TBand& b) const
{
    b.Slots = std::max(1, std::min(job_->MostSourceRows(), b.Rows.Last - b.Rows.First));
    b.Buffer.resize(static_cast<std::size_t>(b.Slots) * rowValues_);
    b.RowsOfTarget.resize(static_cast<std::size_t>(job_->MostSourceRows()));
    b.Line = job_->NewLine();
    const int rows = b.Rows.Last - b.Rows.First;
    b.Edges.resize(static_cast<std::size_t>(std::min(rows, 2 * b.EdgeRows)) * rowValues_);
}

TColor32* TStreamedStretch::EdgeRow(TBand& b, int y) const
{
    const int rows = b.Rows.Last - b.Rows.First, edge = b.EdgeRows;
    int slot = -1;
    if (rows <= 2 * edge || y < b.Rows.First + edge)
        slot = y - b.Rows.First;
    else if (y >= b.Rows.Last - edge)
        slot = edge + y - (b.Rows.Last - edge);
    if (slot < 0 || b.Edges.empty())
        return nullptr;
    return b.Edges.data() + static_cast<std::size_t>(slot) * rowValues_;
}

void TStreamedStretch::MakeSharedRows()
{
    std::vector<const TColor32*> rows(static_cast<std::size_t>(job_->MostSourceRows()));
    TStretchLine line = job_->NewLine();
    for (int y : shared_) {
        for (int k = 0, first = FirstOf(y); first + k <= LastOf(y); ++k) {
            const int row = first + k;
            auto holder =
                std::find_if(bands_.begin(), bands_.end(), [&](const TBand& b) { return Holds(b.Rows, row); });
            const TColor32* copy = holder == bands_.end() ? nullptr : EdgeRow(*holder, row);
            if (!copy)
                ThrowInvalidBitmap();  // every row of a shared target row was kept
            rows[static_cast<std::size_t>(k)] = copy;
        }
        job_->MakeRow(rows.data(), target_.Row(y), y, line);
    }
}

// The pieces' sums added up into whole across rows, one per source row (as
// many as the target has rows, at most), and each target row made from them,
// in bands of target rows on the kept threads.
void TStreamedStretch::MakeStrip()
{
    std::vector<TColor32, TBlockAllocator<TColor32>> across(static_cast<std::size_t>(size_.Height) * rowValues_);
    for (TBand& b : bands_) {
        for (int y = b.Rows.First; y < b.Rows.Last; ++y) {
            const TColor32* part =
                b.Across.data() + static_cast<std::size_t>(y - b.Rows.First) * static_cast<std::size_t>(b.Columns) * 4;
            TColor32* whole =
                across.data() + static_cast<std::size_t>(y) * rowValues_ + static_cast<std::size_t>(b.FirstColumn) * 4;
            for (std::size_t v = 0; v < static_cast<std::size_t>(b.Columns) * 4; ++v)
                whole[v] += part[v];
        }
        decltype(b.Across)().swap(b.Across);
    }
    const int rows = target_.Height();
    const int parts = std::clamp(rows / 32, 1, MachineThreads());
    RunInBands(parts, [&](int part) {
        TStretchLine line = job_->NewLine();
        std::vector<const TColor32*> from(static_cast<std::size_t>(job_->MostSourceRows()));
        for (int y = rows * part / parts; y < rows * (part + 1) / parts; ++y) {
            for (int k = 0, first = FirstOf(y); first + k <= LastOf(y); ++k)
                from[static_cast<std::size_t>(k)] = across.data() + static_cast<std::size_t>(first + k) * rowValues_;
            job_->MakeRow(from.data(), target_.Row(y), y, line);
        }
    });
}

template <class TLines>
void TStreamedStretch::AddToLines(TBand& b, const TColor32* row, int y, TLines& lines)
{
    b.Targets.clear();
    b.Lines.clear();
    for (TOpenLine& line : lines) {
        if (FirstOf(line.Target) <= y && y <= LastOf(line.Target)) {
            b.Targets.push_back(line.Target);
            b.Lines.push_back(&line.Line);
        }
    }
    if (!b.Targets.empty())
        job_->AddRow(row, y, b.Targets.data(), b.Lines.data(), static_cast<int>(b.Targets.size()));
}

void TStreamedStretch::AddToRing(TBand& b, int y)
{
    // A row that target rows shared with another band read is kept for them.
    if (TColor32* copy = EdgeRow(b, y))
        std::copy_n(RingRow(b, y), rowValues_, copy);
    // Each of the band's own target rows that ends here is made from its
    // rows, all of them still in the ring.
    const int step = bottomUp_ ? -1 : 1;
    for (; b.Next != b.End && Reached(y, EndOf(b.Next)); b.Next += step) {
        if (!Inside(b.Rows, b.Next))
            continue;
        for (int k = 0, first = FirstOf(b.Next); first + k <= LastOf(b.Next); ++k)
            b.RowsOfTarget[static_cast<std::size_t>(k)] = RingRow(b, first + k);
        job_->MakeRow(b.RowsOfTarget.data(), target_.Row(b.Next), b.Next, b.Line);
    }
}

void TStreamedStretch::AddToSums(TBand& b, int y)
{
    const int step = bottomUp_ ? -1 : 1;
    // Lines open for the target rows that start reading here.
    for (; b.Next != b.End && Reached(y, StartOf(b.Next)); b.Next += step) {
        TStretchLine line;
        if (!b.Free.empty()) {
            line = std::move(b.Free.back());
            b.Free.pop_back();
        }
        b.Open.push_back({b.Next, ClearedLine(b, b.Next, std::move(line))});
    }
    AddToLines(b, b.Buffer.data(), y, b.Open);  // every open line reads it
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

void TStreamedStretch::Finish()
{
    // Every band has delivered every row of its own: the reader sees to it,
    // and the target must never be left partly made.
    for (const TBand& b : bands_)
        if (b.Delivered != b.Rows.Last - b.Rows.First)
            ThrowInvalidBitmap();
    if (mode_ == TMode::Ring)
        MakeSharedRows();
    if (mode_ == TMode::Strip)
        MakeStrip();
    if (mode_ != TMode::Ring && mode_ != TMode::Sums)
        return;
    // The parts of each shared target row added up, then made.
    std::vector<TStretchLine*> whole(static_cast<std::size_t>(target_.Height()), nullptr);
    for (TBand& b : bands_) {
        for (TOpenLine& open : b.Open)
            b.Shared.push_back(std::move(open));
        b.Open.clear();
        for (TOpenLine& part : b.Shared) {
            if (part.Line.Empty())
                continue;  // a band of no rows has no part to add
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

}  // namespace

TPictureSize StretchBmp(TByteSource& source, TBitmap32& target, TPixelOptions options, TKeptStretchJob* kept)
{
    TKeptStretchJob own;
    TStreamedStretch stretch(target, options.Path, kept ? *kept : own);
    DecodeBmpRows(source, stretch, options);
    return stretch.Size();
}
