#pragma once
// The linear resampler: stretches a bitmap to any size, without keeping its
// proportions.
//
// Each target pixel is a weighted mean of source pixels under a tent
// (triangle) filter centred on the target pixel's centre mapped into the
// source, separably in x and y. The tent's half-width is one source pixel
// when enlarging, which is linear interpolation between the two nearest
// pixels, and the reduction factor when reducing, so that every source pixel
// counts (a 4K picture in a small view does not alias). Weights are
// normalised over the taps that lie inside the picture. All four channels
// are filtered alike (the pixels are not premultiplied).
//
// The weights are integers. For the usual factors (up to 64 taps per axis,
// that is reductions up to 32 times) a 16-bit path runs, with SSE2 or AVX2
// where the build and the processor have them; larger reductions take a
// 32-bit path, whose weights are worked out in closed form where a table of
// them would grow with the picture. Every result lies within one level of
// the same filter computed in floating point, and is the same to the bit on
// every code path and for any number of threads: each target row is
// computed alone, by the same integer steps.

#include "Bitmap32.h"
#include "PageBlocks.h"

#include <cstdint>
#include <memory>
#include <vector>

class TLinearResampler {
public:
    // Stretches source over the whole of target, which has its size already;
    // bands of target rows run on the kept threads.
    static void Stretch(const TBitmap32& source, TBitmap32& target, TPixelOptions options = {});
    static TBitmap32 Stretch(const TBitmap32& source, int width, int height, TPixelOptions options = {});
};

// The column sums of one target row, made down the columns from its source
// rows and then combined across: 16-bit values on the usual path, 32-bit
// ones on reductions by more than 32 times. A job that stretches across
// first keeps the target row's own sums instead, 64-bit ones (Wide).
struct TStretchLine {
    std::vector<std::uint16_t, TBlockAllocator<std::uint16_t>> Short;
    std::vector<std::uint32_t, TBlockAllocator<std::uint32_t>> Long;
    std::vector<std::uint64_t, TBlockAllocator<std::uint64_t>> Wide;
    bool Empty() const { return Short.empty() && Long.empty() && Wide.empty(); }
};

// One stretch from a source size to a target size, done a band of target rows
// at a time, so that rows can be made while the source is still being read.
// A target row is made either from all its source rows at once (MakeRow), or
// from its source rows one by one as they come (ClearLine, AddRow, AddLine,
// FinishLine); both give the same pixels to the bit.
//
// A picture with more columns than the target and either fewer rows than it
// or a reduction across of more than 32 times is stretched across first:
// each source row is first made a row of the target's width (StretchAcross),
// and the rows that MakeRow and AddRow take are those "across rows" (four
// 32-bit sums per target pixel), so that what is kept per row never has the
// picture's width. Such a job takes the exact 32-bit path, whose integers
// are the same in either order; the whole-picture stretch (MakeRows) gives
// the same pixels.
class TStretchJob {
public:
    TStretchJob(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight,
                TCodePath path = TCodePath::Fastest);

    // Scratch for this many threads at once, before they start (lane 0 is
    // made at its first use).
    void SetLanes(int lanes);

    // Target rows [first, last) from the source rows they need (see
    // FirstSourceRow and LastSourceRow), with the scratch of one lane: calls
    // with different lanes may run at the same time.
    void MakeRows(const TBitmap32& source, TBitmap32& target, int first, int last, int lane = 0);

    // Whether this job stretches from and to these sizes, on this path.
    bool Fits(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight, TCodePath path) const
    {
        return sourceWidth == sourceWidth_ && sourceHeight == sourceHeight_ && targetWidth == targetWidth_ &&
               targetHeight == targetHeight_ && ChosenPathOf(path) == path_;
    }

    // The source rows that target row y reads: [FirstSourceRow, LastSourceRow].
    // Both only grow with y.
    int FirstSourceRow(int y) const { return rows_.First[static_cast<std::size_t>(y)]; }
    int LastSourceRow(int y) const
    {
        return rows_.First[static_cast<std::size_t>(y)] + rows_.Taps[static_cast<std::size_t>(y)] - 1;
    }
    // The source columns that target column x reads: [FirstSourceColumn,
    // LastSourceColumn]; both only grow with x.
    int FirstSourceColumn(int x) const { return columns_.First[static_cast<std::size_t>(x)]; }
    int LastSourceColumn(int x) const
    {
        return columns_.First[static_cast<std::size_t>(x)] + columns_.Taps[static_cast<std::size_t>(x)] - 1;
    }
    // The most source rows that one target row reads.
    int MostSourceRows() const { return rows_.MaxTaps; }
    // Whether each source row is stretched across before it goes down (see
    // above), and how many TColor32 values a row that MakeRow and AddRow
    // take holds: the source's width, or four per target pixel.
    bool AcrossFirst() const { return acrossFirst_; }
    std::size_t RowValues() const;
    // An across-first job: source row `row` (SourceWidth pixels) made the
    // across row `across` (RowValues values).
    void StretchAcross(const TColor32* row, TColor32* across) const;
    // Adds source columns [left, right) of a row (pixels[0] is column left)
    // to the sums of the target columns whose taps they are, in an across
    // row that starts at target column firstTarget (it holds every one that
    // they reach).
    void AddAcross(const TColor32* pixels, int left, int right, TColor32* across, int firstTarget = 0) const;
    int SourceWidth() const { return sourceWidth_; }
    int SourceHeight() const { return sourceHeight_; }
    int TargetWidth() const { return targetWidth_; }
    int TargetHeight() const { return targetHeight_; }

    // A line for this job's rows, of zeros.
    TStretchLine NewLine() const;
    // Target row y into out from its source rows: rows[k] is source row
    // FirstSourceRow(y) + k.
    void MakeRow(const TColor32* const* rows, TColor32* out, int y, TStretchLine& line) const;

    // A line about to take target row y's source rows one by one; y < 0:
    // a part of a line, to be added to the line of its other parts.
    void ClearLine(TStretchLine& line, int y) const;
    // Adds source row sourceRow to the lines of the count target rows in
    // targets, each of which reads it.
    void AddRow(const TColor32* row, int sourceRow, const int* targets, TStretchLine* const* lines, int count) const;
    void AddLine(TStretchLine& into, const TStretchLine& part) const;
    // The target row of a line that has taken all its source rows.
    void FinishLine(const TStretchLine& line, TColor32* out) const;

private:
    // The filter along one axis: for each target position the first source
    // index and the weights of its taps, in the layout that each path reads.
    // The 32-bit weights of large reductions, whose lists would grow with
    // the source, are worked out where they are needed (LongWeight); a
    // table of them is kept only where it is small.
    struct TAxis {
        int MaxTaps = 0;
        double Scale = 1;  // source positions per target position
        std::vector<int> First;
        std::vector<int> Taps;
        std::vector<std::uint16_t> Short;  // sum 65535 per target, MaxTaps each
        std::vector<std::uint32_t> Long;   // sum 2^24 per target, MaxTaps each; may be empty
        // The weight of tap k of target j on the 32-bit path.
        std::uint32_t LongWeight(int j, int k) const;
    };

    // The tent over the source of one target position: its centre and
    // radius in source pixels, and its taps [Lo, Hi].
    struct TTent {
        double Centre = 0;
        double Radius = 1;
        int Lo = 0;
        int Hi = 0;
        std::int64_t Middle = 0;  // the last tap at or before the centre
        double HalfSlope = 0.5;   // 1 / (2 Radius)
        double Weight(std::int64_t i) const;
        // The sum of the weights of taps Lo..i, given Middle and HalfSlope.
        double Prefix(std::int64_t i) const;
    };

    // The 32-bit weights of one target's taps, worked out from the tent in
    // closed form: tap k takes what the first k + 1 taps' share of 2^24,
    // rounded, passes the first k's, so a target's weights add up to 2^24.
    // Next gives them in turn, Weight any one; both give the same.
    class TLongTaps {
    public:
        TLongTaps(const TAxis& axis, int j);
        std::uint32_t Next();
        std::uint32_t Weight(int k) const;
        // Next gives tap k's weight next.
        void SkipTo(int k);
        // The next count weights (at most kAcrossChunk), as Next gives them.
        void NextMany(std::uint32_t* weights, int count);

    private:
        std::int64_t Reached(int k) const;
        TTent tent_;
        double share_;
        int next_ = 0;
        std::int64_t previous_ = 0;
    };

    static TTent TentOf(int sourceSize, double scale, int j);
    static TAxis MakeAxis(int sourceSize, int targetSize, bool shortWeights);
    static TCodePath ChosenPathOf(TCodePath path);
    TStretchLine NewSourceLine() const;
    void MakeRowsAcrossFirst(const TBitmap32& source, TBitmap32& target, int first, int last) const;
    void MakeSourceRow(const TColor32* const* rows, TColor32* out, int y, TStretchLine& line) const;
    static TColor32 LongPixel(const std::uint64_t* sums);
    // Weight k of target row y, called for k = 0, 1, ... in turn.
    std::uint32_t RowWeight(TLongTaps& taps, int y, int k) const;
    void AddWide(const TColor32* across, std::uint32_t weight, std::uint64_t* sums) const;
    static void SetWeightParts(std::uint16_t* parts, int t, std::uint32_t weight);
    static std::uint32_t WeightOfParts(const std::uint16_t* parts, int t);
    void AcrossExact(const std::uint8_t* in, const std::uint16_t* parts, int offset, int count,
                     std::uint32_t* sums) const;
    template <class TValue, class TSum>
    void SumAcross(const TValue* in, int x, TSum* sums) const;
    void ShortDown(const std::uint8_t* const* rows, int y, std::uint16_t* line) const;
    void ShortAcross(const std::uint16_t* line, TColor32* out) const;
    void LongDown(const std::uint8_t* const* rows, int y, std::uint32_t* line) const;
    void LongAcross(const std::uint32_t* line, TColor32* out) const;

    int sourceWidth_;
    int sourceHeight_;
    int targetWidth_;
    int targetHeight_;
    TCodePath path_;  // the path that runs, never Fastest
    bool acrossFirst_;
    bool short_;
    TAxis columns_;
    TAxis rows_;
    // The column weights for the vector loops: per target, each tap's weight
    // four times (once per channel), padded with zeros to a multiple of four taps.
    std::vector<std::uint16_t> columnLanes_;
    std::size_t columnStride_ = 0;
    // The 32-bit column weights of the exact pass across, split for its
    // vector loop (see SetWeightParts), where the table of them is kept.
    std::vector<std::uint16_t> columnParts_;
    std::size_t columnPartsStride_ = 0;
    // Per lane of MakeRows, one line of the source's width.
    std::vector<TStretchLine> lanes_;
};

// A stretch job kept from one picture to the next: the view loads picture
// after picture of the same size into the same size, and the weights need
// not be worked out again each time.
using TKeptStretchJob = std::unique_ptr<TStretchJob>;

// Stretches a picture over target while the bitmap reader fills it: each
// target row is made as soon as the source rows under it are filled, while
// they are still in the cache, so that the picture is read from memory once.
// A target row whose source rows all lie in one band is made by that band's
// thread; the few that need rows of two bands are made once at the end.
// Hand it to the reader as its row observer; when the reader returns, target
// holds the stretched picture (on an error, something undefined). With kept,
// the job of the last stretch is used again when its sizes fit, and the new
// job is left there otherwise.
class TStretchWhileFilling : public TBitmapRowObserver {
public:
    TStretchWhileFilling(TBitmap32& target, TCodePath path = TCodePath::Fastest, TKeptStretchJob* kept = nullptr)
        : target_(target), path_(path), kept_(kept ? kept : &ownJob_)
    {
    }

    void Start(const TBitmap32& source, bool bottomUp, const std::vector<TRowBand>& bands) override;
    void RowDone(int band, int y) override;
    void Finish() override;

private:
    // The target rows that one band makes, in the order they become ready.
    struct TBandRows {
        std::vector<int> Rows;
        std::size_t Next = 0;
    };

    TBitmap32& target_;
    TCodePath path_;
    TKeptStretchJob ownJob_;  // where the job is kept when the caller keeps none
    TKeptStretchJob* kept_;
    const TBitmap32* source_ = nullptr;
    TStretchJob* job_ = nullptr;  // the kept job while this picture is stretched
    bool copy_ = false;
    bool bottomUp_ = true;
    std::vector<TBandRows> bands_;
    std::vector<int> shared_;  // target rows made at the end
};
