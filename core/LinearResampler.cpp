#include "LinearResampler.h"
#include "CodePath.h"
#include "PixelRowsAvx2.h"
#include "WorkerPool.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// The 16-bit path, in fixed point with 8 fraction bits ("units" of 1/256 of a
// level). Columns of source rows are first combined into one line per target
// row, each channel value as floor(p * 256 * w / 65536) summed over the rows;
// the line's values are then combined across columns the same way and rounded
// to a level. The weights of a target sum to 65535, so that no single weight
// needs 17 bits and no sum leaves 16. Every floor loses less than a unit, so
// each sum starts from half a unit per tap. With at most 64 taps per axis the
// error stays below a quarter level per axis: the result is within one level
// of the exact filter. The SSE2 and AVX2 code computes exactly the same
// integers as the portable code (pmulhuw is that floor; sums of 16-bit lanes
// in any order give the same value, as none leaves 16 bits).

namespace {

constexpr int kMaxShortTaps = 64;
constexpr std::uint32_t kShortTotal = 65535;
constexpr std::uint32_t kLongTotal = 1u << 24;
// Below this many source pixels a stretch is not worth a second thread.
constexpr std::size_t kPixelsPerBand = 256 * 1024;

void CopyPixels(const TBitmap32& source, TBitmap32& target)
{
    std::memcpy(target.Pixels(), source.Pixels(), source.PixelCount() * sizeof(TColor32));
}

}  // namespace

namespace {

// The exact pass across takes the weights of a long list of taps this many
// at a time.
constexpr int kAcrossChunk = 256;

// A table of 32-bit weights is kept up to this many: 256 KiB, a reduction
// of up to about 200 times into a view of 300 pixels.
constexpr std::size_t kLongTableWeights = 64 * 1024;

}  // namespace

double TStretchJob::TTent::Weight(std::int64_t i) const
{
    return std::max(0.0, 1.0 - std::fabs(static_cast<double>(i) - Centre) / Radius);
}

// In closed form: the tent rises and falls in straight lines, so each side
// is an arithmetic series.
double TStretchJob::TTent::Prefix(std::int64_t i) const
{
    double sum = 0;
    auto series = [&](std::int64_t from, std::int64_t to, double slope) {
        if (to < from)
            return;
        const auto n = static_cast<double>(to - from + 1);
        sum += n + slope * ((static_cast<double>(from) - Centre) + (static_cast<double>(to) - Centre)) * n * HalfSlope;
    };
    series(Lo, std::min(i, Middle), 1.0);
    series(std::max<std::int64_t>(Lo, Middle + 1), i, -1.0);
    return sum;
}

TStretchJob::TTent TStretchJob::TentOf(int sourceSize, double scale, int j)
{
    TTent tent;
    tent.Centre = (static_cast<double>(j) + 0.5) * scale - 0.5;
    tent.Radius = std::max(1.0, scale);
    // Clamped before the cast: the tent of a large reduction reaches past
    // the range of int.
    tent.Lo = static_cast<int>(std::max(0.0, std::floor(tent.Centre - tent.Radius) + 1));
    tent.Hi = static_cast<int>(std::min<double>(sourceSize - 1, std::ceil(tent.Centre + tent.Radius) - 1));
    // Rounding may leave taps of no weight at either end: drop them.
    while (tent.Hi > tent.Lo && tent.Weight(tent.Hi) <= 0)
        --tent.Hi;
    while (tent.Lo < tent.Hi && tent.Weight(tent.Lo) <= 0)
        ++tent.Lo;
    return tent;
}

TStretchJob::TLongTaps::TLongTaps(const TAxis& axis, int j)
{
    const auto target = static_cast<std::size_t>(j);
    tent_.Centre = (static_cast<double>(j) + 0.5) * axis.Scale - 0.5;
    tent_.Radius = std::max(1.0, axis.Scale);
    tent_.Lo = axis.First[target];
    tent_.Hi = axis.First[target] + axis.Taps[target] - 1;
    tent_.Middle = static_cast<std::int64_t>(std::floor(tent_.Centre));
    tent_.HalfSlope = 0.5 / tent_.Radius;
    const double whole = tent_.Prefix(tent_.Hi);
    share_ = whole > 0 ? kLongTotal / whole : 0;  // a single tap takes it all (see Reached)
}

std::int64_t TStretchJob::TLongTaps::Reached(int k) const
{
    if (k < 0)
        return 0;
    if (k >= tent_.Hi - tent_.Lo)
        return kLongTotal;
    // Rounded half up, without a library call; a share below zero (only
    // ever by a rounding) is clamped below.
    const double share = tent_.Prefix(static_cast<std::int64_t>(tent_.Lo) + k) * share_;
    const auto whole = static_cast<std::int64_t>(share);
    const std::int64_t reached = whole + (share - static_cast<double>(whole) >= 0.5 ? 1 : 0);
    return std::clamp<std::int64_t>(reached, 0, kLongTotal);
}

std::uint32_t TStretchJob::TLongTaps::Weight(int k) const
{
    return static_cast<std::uint32_t>(std::max<std::int64_t>(0, Reached(k) - Reached(k - 1)));
}

// The same integers as count calls of Next, with the tent's sums worked out
// in plain loops over the taps before and after its centre, by the same
// floating-point steps as Prefix (which the compiler can then run several
// taps at a time).
void TStretchJob::TLongTaps::NextMany(std::uint32_t* weights, int count)
{
    double shares[kAcrossChunk];
    const std::int64_t lo = tent_.Lo, middle = tent_.Middle;
    const double centre = tent_.Centre, half = tent_.HalfSlope;
    // From tap Hi - Lo on, Reached is the whole total.
    const int last = std::max(next_, std::min(next_ + count, tent_.Hi - tent_.Lo));
    int k = next_;
    // Up to the centre: the first series alone, from Lo to the tap.
    const double fromLo = static_cast<double>(lo) - centre;
    for (const auto upTo = static_cast<int>(std::clamp<std::int64_t>(middle - lo + 1, k, last)); k < upTo; ++k) {
        const auto n = static_cast<double>(k + 1);
        shares[k - next_] = (0.0 + (n + (fromLo + (static_cast<double>(lo + k) - centre)) * n * half)) * share_;
    }
    // Past it: the whole first series, if any, and the second from the
    // centre on.
    const std::int64_t from = std::max(lo, middle + 1);
    double first = 0.0;
    if (middle >= lo) {
        const auto n = static_cast<double>(middle - lo + 1);
        first = 0.0 + (n + (fromLo + (static_cast<double>(middle) - centre)) * n * half);
    }
    const double fromCentre = static_cast<double>(from) - centre;
    for (; k < last; ++k) {
        const auto n = static_cast<double>(lo + k - from + 1);
        shares[k - next_] = (first + (n + -(fromCentre + (static_cast<double>(lo + k) - centre)) * n * half)) * share_;
    }
    for (int t = 0; t < count; ++t) {
        std::int64_t reached = kLongTotal;
        if (next_ + t < last) {
            const double share = shares[t];
            const auto whole = static_cast<std::int64_t>(share);
            reached =
                std::clamp<std::int64_t>(whole + (share - static_cast<double>(whole) >= 0.5 ? 1 : 0), 0, kLongTotal);
        }
        weights[t] = static_cast<std::uint32_t>(std::max<std::int64_t>(0, reached - previous_));
        previous_ = reached;
    }
    next_ += count;
}

void TStretchJob::TLongTaps::SkipTo(int k)
{
    next_ = k;
    previous_ = Reached(k - 1);
}

std::uint32_t TStretchJob::TLongTaps::Next()
{
    const std::int64_t reached = Reached(next_++);
    const auto weight = static_cast<std::uint32_t>(std::max<std::int64_t>(0, reached - previous_));
    previous_ = reached;
    return weight;
}

std::uint32_t TStretchJob::TAxis::LongWeight(int j, int k) const
{
    if (!Long.empty())
        return Long[static_cast<std::size_t>(j) * static_cast<std::size_t>(MaxTaps) + static_cast<std::size_t>(k)];
    return TLongTaps(*this, j).Weight(k);
}

TStretchJob::TAxis TStretchJob::MakeAxis(int sourceSize, int targetSize, bool shortWeights)
{
    TAxis axis;
    const auto targets = static_cast<std::size_t>(targetSize);
    axis.First.resize(targets);
    axis.Taps.resize(targets);
    axis.Scale = static_cast<double>(sourceSize) / targetSize;
    for (std::size_t j = 0; j < targets; ++j) {
        const TTent tent = TentOf(sourceSize, axis.Scale, static_cast<int>(j));
        axis.First[j] = tent.Lo;
        axis.Taps[j] = std::max(tent.Hi - tent.Lo + 1, 1);
        axis.MaxTaps = std::max(axis.MaxTaps, axis.Taps[j]);
    }
    const auto stride = static_cast<std::size_t>(axis.MaxTaps);
    if (!shortWeights) {
        // Kept only where small; otherwise worked out where each is needed.
        if (targets * stride <= kLongTableWeights) {
            axis.Long.assign(targets * stride, 0);
            for (std::size_t j = 0; j < targets; ++j) {
                TLongTaps taps(axis, static_cast<int>(j));
                for (int k = 0; k < axis.Taps[j]; ++k)
                    axis.Long[j * stride + static_cast<std::size_t>(k)] = taps.Next();
            }
        }
        return axis;
    }

    // Quantised through the running sum, so the weights of a target add up
    // exactly to the total and each partial sum is as close as it can be.
    axis.Short.assign(targets * stride, 0);
    std::vector<double> weights;
    for (std::size_t j = 0; j < targets; ++j) {
        const TTent tent = TentOf(sourceSize, axis.Scale, static_cast<int>(j));
        weights.clear();
        for (int i = tent.Lo; i <= std::max(tent.Hi, tent.Lo); ++i)
            weights.push_back(tent.Weight(i));
        double sum = 0;
        for (double w : weights)
            sum += w;
        double running = 0;
        std::int64_t previous = 0;
        for (std::size_t k = 0; k < weights.size(); ++k) {
            running += weights[k];
            const std::int64_t reached =
                k + 1 == weights.size() ? kShortTotal : std::llround(running / sum * kShortTotal);
            const auto weight = static_cast<std::uint32_t>(std::max<std::int64_t>(0, reached - previous));
            previous = std::max(previous, reached);
            axis.Short[j * stride + k] = static_cast<std::uint16_t>(weight);
        }
    }
    return axis;
}

TCodePath TStretchJob::ChosenPathOf(TCodePath path)
{
    return ChosenPath(path);
}

TStretchJob::TStretchJob(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight, TCodePath path)
    : sourceWidth_(sourceWidth), sourceHeight_(sourceHeight), targetWidth_(targetWidth), targetHeight_(targetHeight),
      path_(ChosenPath(path))
{
    // Which path: decided by the longest tap list before any weight is made.
    auto longest = [](int source, int target) {
        const double radius = std::max(1.0, static_cast<double>(source) / target);
        return static_cast<int>(std::ceil(2 * radius)) + 1;
    };
    const bool longAcross = longest(sourceWidth, targetWidth) > kMaxShortTaps;
    // Across first where going down first would keep lines of the
    // picture's width for many target rows at once (fewer source rows than
    // target rows) or where the 32-bit path runs anyway: then the order
    // changes no integer.
    acrossFirst_ = sourceWidth > targetWidth && (sourceHeight < targetHeight || longAcross);
    short_ = !acrossFirst_ && !longAcross && longest(sourceHeight, targetHeight) <= kMaxShortTaps;
    columns_ = MakeAxis(sourceWidth, targetWidth, short_);
    rows_ = MakeAxis(sourceHeight, targetHeight, short_);
    if (!short_ && !columns_.Long.empty()) {
        columnPartsStride_ = static_cast<std::size_t>((columns_.MaxTaps + 3) / 4) * 8;
        columnParts_.assign(static_cast<std::size_t>(targetWidth) * columnPartsStride_, 0);
        for (std::size_t k = 0; k < static_cast<std::size_t>(targetWidth); ++k)
            for (int t = 0; t < columns_.Taps[k]; ++t)
                SetWeightParts(
                    &columnParts_[k * columnPartsStride_], t,
                    columns_.Long[k * static_cast<std::size_t>(columns_.MaxTaps) + static_cast<std::size_t>(t)]);
    }
    if (short_) {
        columnStride_ = static_cast<std::size_t>((columns_.MaxTaps + 3) / 4 * 4) * 4;
        columnLanes_.assign(static_cast<std::size_t>(targetWidth) * columnStride_, 0);
        for (std::size_t k = 0; k < static_cast<std::size_t>(targetWidth); ++k)
            for (int t = 0; t < columns_.Taps[k]; ++t) {
                const std::uint16_t w =
                    columns_.Short[k * static_cast<std::size_t>(columns_.MaxTaps) + static_cast<std::size_t>(t)];
                std::uint16_t* lane = &columnLanes_[k * columnStride_ + static_cast<std::size_t>(t) * 4];
                std::fill(lane, lane + 4, w);
            }
    }
}

void TStretchJob::SetLanes(int lanes)
{
    while (lanes_.size() < static_cast<std::size_t>(std::max(lanes, 1)))
        lanes_.push_back(NewSourceLine());
}

std::size_t TStretchJob::RowValues() const
{
    return acrossFirst_ ? static_cast<std::size_t>(targetWidth_) * 4 : static_cast<std::size_t>(sourceWidth_);
}

TStretchLine TStretchJob::NewSourceLine() const
{
    TStretchLine line;
    // Three pixels more than the source: the loops across the line read up
    // to a whole group of four taps, the last ones of weight zero.
    const auto width = static_cast<std::size_t>(sourceWidth_);
    if (short_)
        line.Short.assign((width + 4) * 4, 0);
    else
        line.Long.assign((width + 4) * 4, 0);
    return line;
}

TStretchLine TStretchJob::NewLine() const
{
    if (!acrossFirst_)
        return NewSourceLine();
    TStretchLine line;
    line.Wide.assign(static_cast<std::size_t>(targetWidth_) * 4, 0);
    return line;
}

void TStretchJob::MakeRow(const TColor32* const* rows, TColor32* out, int y, TStretchLine& line) const
{
    if (acrossFirst_) {
        // The across rows' sums down, straight into the line.
        std::fill(line.Wide.begin(), line.Wide.end(), 0u);
        TLongTaps taps(rows_, y);
        for (int k = 0; k < rows_.Taps[static_cast<std::size_t>(y)]; ++k)
            AddWide(rows[k], RowWeight(taps, y, k), line.Wide.data());
        FinishLine(line, out);
        return;
    }
    MakeSourceRow(rows, out, y, line);
}

void TStretchJob::MakeSourceRow(const TColor32* const* rows, TColor32* out, int y, TStretchLine& line) const
{
    const auto* rowsAt = reinterpret_cast<const std::uint8_t* const*>(rows);
    if (short_) {
        ShortDown(rowsAt, y, line.Short.data());
        ShortAcross(line.Short.data(), out);
    } else {
        LongDown(rowsAt, y, line.Long.data());
        LongAcross(line.Long.data(), out);
    }
}

void TStretchJob::MakeRows(const TBitmap32& source, TBitmap32& target, int first, int last, int lane)
{
    if (acrossFirst_) {
        MakeRowsAcrossFirst(source, target, first, last);
        return;
    }
    if (lanes_.empty())
        SetLanes(1);
    TStretchLine& line = lanes_[static_cast<std::size_t>(lane)];
    std::vector<const TColor32*> rows(static_cast<std::size_t>(rows_.MaxTaps));
    for (int y = first; y < last; ++y) {
        for (int k = 0; k < rows_.Taps[static_cast<std::size_t>(y)]; ++k)
            rows[static_cast<std::size_t>(k)] = source.Row(rows_.First[static_cast<std::size_t>(y)] + k);
        MakeSourceRow(rows.data(), target.Row(y), y, line);
    }
}

// Each source row that the target rows read is stretched across once; the
// stream does the same a row at a time.
void TStretchJob::MakeRowsAcrossFirst(const TBitmap32& source, TBitmap32& target, int first, int last) const
{
    if (first >= last)
        return;
    const int from = FirstSourceRow(first), to = LastSourceRow(last - 1);
    const std::size_t values = RowValues();
    std::vector<TColor32> across(static_cast<std::size_t>(to - from + 1) * values);
    for (int y = from; y <= to; ++y)
        StretchAcross(source.Row(y), &across[static_cast<std::size_t>(y - from) * values]);
    TStretchLine line = NewLine();
    std::vector<const TColor32*> rows(static_cast<std::size_t>(rows_.MaxTaps));
    for (int y = first; y < last; ++y) {
        for (int k = 0; k < rows_.Taps[static_cast<std::size_t>(y)]; ++k)
            rows[static_cast<std::size_t>(k)] =
                &across[static_cast<std::size_t>(FirstSourceRow(y) + k - from) * values];
        MakeRow(rows.data(), target.Row(y), y, line);
    }
}

void TStretchJob::ClearLine(TStretchLine& line, int y) const
{
    if (acrossFirst_)
        std::fill(line.Wide.begin(), line.Wide.end(), 0u);
    else if (short_)
        std::fill(line.Short.begin(), line.Short.end(),
                  y < 0 ? std::uint16_t(0) : static_cast<std::uint16_t>(rows_.Taps[static_cast<std::size_t>(y)] / 2));
    else
        std::fill(line.Long.begin(), line.Long.end(), 0u);
}

void TStretchJob::AddRow(const TColor32* row, int sourceRow, const int* targets, TStretchLine* const* lines,
                         int count) const
{
    const auto* in = reinterpret_cast<const std::uint8_t*>(row);
    const std::size_t values = static_cast<std::size_t>(sourceWidth_) * 4;
    const auto stride = static_cast<std::size_t>(rows_.MaxTaps);
    auto tap = [&](int i) {
        const auto y = static_cast<std::size_t>(targets[i]);
        return y * stride + static_cast<std::size_t>(sourceRow - rows_.First[y]);
    };
    auto longWeight = [&](int i) { return rows_.LongWeight(targets[i], sourceRow - FirstSourceRow(targets[i])); };
    if (acrossFirst_) {
        for (int i = 0; i < count; ++i)
            AddWide(row, longWeight(i), lines[i]->Wide.data());
        return;
    }
    if (!short_) {
        for (int i = 0; i < count; ++i) {
            const std::uint32_t w = longWeight(i);
            std::uint32_t* line = lines[i]->Long.data();
            for (std::size_t v = 0; v < values; ++v)
                line[v] += in[v] * w;
        }
        return;
    }
    // A few lines at a time, each pixel loaded once for all of them.
    constexpr int kGroup = 4;
    for (int from = 0; from < count; from += kGroup) {
        const int n = std::min(kGroup, count - from);
        std::uint16_t weights[kGroup];
        std::uint16_t* sums[kGroup];
        for (int i = 0; i < n; ++i) {
            weights[i] = rows_.Short[tap(from + i)];
            sums[i] = lines[from + i]->Short.data();
        }
        std::size_t v = 0;
#ifdef VELMORA_AVX2
        if (path_ == TCodePath::Avx2)
            v = AddRowAvx2(in, weights, n, values, sums);
#endif
#ifdef __SSE2__
        if (path_ != TCodePath::Portable) {
            const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF00));
            for (; v + 16 <= values; v += 16) {
                const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + v));
                const __m128i even = _mm_slli_epi16(p, 8), odd = _mm_and_si128(p, high);
                for (int i = 0; i < n; ++i) {
                    const __m128i w = _mm_set1_epi16(static_cast<short>(weights[i]));
                    const __m128i e = _mm_mulhi_epu16(even, w), o = _mm_mulhi_epu16(odd, w);
                    __m128i* to = reinterpret_cast<__m128i*>(sums[i] + v);
                    _mm_storeu_si128(to, _mm_add_epi16(_mm_loadu_si128(to), _mm_unpacklo_epi16(e, o)));
                    _mm_storeu_si128(to + 1, _mm_add_epi16(_mm_loadu_si128(to + 1), _mm_unpackhi_epi16(e, o)));
                }
            }
        }
#endif
        for (int i = 0; i < n; ++i) {
            const std::uint32_t w = weights[i];
            std::uint16_t* line = sums[i];
            for (std::size_t u = v; u < values; ++u)
                line[u] = static_cast<std::uint16_t>(line[u] + ((in[u] * w) >> 8));
        }
    }
}

void TStretchJob::AddLine(TStretchLine& into, const TStretchLine& part) const
{
    if (acrossFirst_)
        for (std::size_t v = 0; v < into.Wide.size(); ++v)
            into.Wide[v] += part.Wide[v];
    else if (short_)
        for (std::size_t v = 0; v < into.Short.size(); ++v)
            into.Short[v] = static_cast<std::uint16_t>(into.Short[v] + part.Short[v]);
    else
        for (std::size_t v = 0; v < into.Long.size(); ++v)
            into.Long[v] += part.Long[v];
}

void TStretchJob::FinishLine(const TStretchLine& line, TColor32* out) const
{
    if (acrossFirst_)
        for (int x = 0; x < targetWidth_; ++x)
            out[x] = LongPixel(&line.Wide[static_cast<std::size_t>(x) * 4]);
    else if (short_)
        ShortAcross(line.Short.data(), out);
    else
        LongAcross(line.Long.data(), out);
}

void TStretchJob::ShortDown(const std::uint8_t* const* rowsAt, int y, std::uint16_t* line) const
{
    const int taps = rows_.Taps[static_cast<std::size_t>(y)];
    const std::uint16_t* weights = &rows_.Short[static_cast<std::size_t>(y) * static_cast<std::size_t>(rows_.MaxTaps)];
    const std::size_t values = static_cast<std::size_t>(sourceWidth_) * 4;
    const auto rowBias = static_cast<std::uint16_t>(taps / 2);

    // Down the columns.
    std::size_t i = 0;
#ifdef VELMORA_AVX2
    if (path_ == TCodePath::Avx2)
        i = ColumnsAvx2(rowsAt, weights, taps, rowBias, values, line);
#endif
#ifdef __SSE2__
    if (path_ != TCodePath::Portable) {
        __m128i w[kMaxShortTaps];
        for (int k = 0; k < taps; ++k)
            w[k] = _mm_set1_epi16(static_cast<short>(weights[k]));
        // Blue and red (the even bytes) and green and alpha (the odd bytes)
        // are each taken times 256 into 16-bit lanes by a shift and a mask,
        // which keeps the loop off the shuffle unit; the two halves are
        // interleaved back into pixels once per row.
        const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF00));
        const __m128i bias = _mm_set1_epi16(static_cast<short>(rowBias));
#ifdef __x86_64__
        // Two registers of pixels at a time where sixteen vector registers
        // hold the four sums, the pixels and the mask; the 32-bit build has
        // eight, and there two at a time would keep a sum in memory.
        for (; i + 32 <= values; i += 32) {
            __m128i e0 = bias, o0 = bias, e1 = bias, o1 = bias;
            for (int k = 0; k < taps; ++k) {
                const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rowsAt[k] + i));
                const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rowsAt[k] + i + 16));
                e0 = _mm_add_epi16(e0, _mm_mulhi_epu16(_mm_slli_epi16(p, 8), w[k]));
                o0 = _mm_add_epi16(o0, _mm_mulhi_epu16(_mm_and_si128(p, high), w[k]));
                e1 = _mm_add_epi16(e1, _mm_mulhi_epu16(_mm_slli_epi16(q, 8), w[k]));
                o1 = _mm_add_epi16(o1, _mm_mulhi_epu16(_mm_and_si128(q, high), w[k]));
            }
            __m128i* to = reinterpret_cast<__m128i*>(line + i);
            _mm_storeu_si128(to, _mm_unpacklo_epi16(e0, o0));
            _mm_storeu_si128(to + 1, _mm_unpackhi_epi16(e0, o0));
            _mm_storeu_si128(to + 2, _mm_unpacklo_epi16(e1, o1));
            _mm_storeu_si128(to + 3, _mm_unpackhi_epi16(e1, o1));
        }
#endif
        // One register at a time: the whole row in the 32-bit build, the
        // last sixteen bytes or so in the 64-bit one.
        for (; i + 16 <= values; i += 16) {
            __m128i e0 = bias, o0 = bias;
            for (int k = 0; k < taps; ++k) {
                const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rowsAt[k] + i));
                e0 = _mm_add_epi16(e0, _mm_mulhi_epu16(_mm_slli_epi16(p, 8), w[k]));
                o0 = _mm_add_epi16(o0, _mm_mulhi_epu16(_mm_and_si128(p, high), w[k]));
            }
            __m128i* to = reinterpret_cast<__m128i*>(line + i);
            _mm_storeu_si128(to, _mm_unpacklo_epi16(e0, o0));
            _mm_storeu_si128(to + 1, _mm_unpackhi_epi16(e0, o0));
        }
    }
#endif
    if (i < values) {
        std::fill(line + i, line + values, rowBias);
        for (int k = 0; k < taps; ++k) {
            const std::uint8_t* in = rowsAt[k];
            const std::uint32_t w = weights[k];
            for (std::size_t v = i; v < values; ++v)
                line[v] = static_cast<std::uint16_t>(line[v] + ((in[v] * w) >> 8));
        }
    }
}

void TStretchJob::ShortAcross(const std::uint16_t* line, TColor32* out) const
{
#ifdef VELMORA_AVX2
    if (path_ == TCodePath::Avx2) {
        AcrossAvx2(line, columns_.First.data(), columns_.Taps.data(), columnLanes_.data(), columnStride_, targetWidth_,
                   out);
        return;
    }
#endif
#ifdef __SSE2__
    if (path_ != TCodePath::Portable) {
        for (int x = 0; x < targetWidth_; ++x) {
            const auto k = static_cast<std::size_t>(x);
            const int from = columns_.First[k];
            const int count = (columns_.Taps[k] + 1) / 2;
            const std::uint16_t* w = &columnLanes_[k * columnStride_];
            const std::uint16_t* in = line + static_cast<std::size_t>(from) * 4;
            __m128i acc = _mm_setzero_si128();
            for (int p = 0; p < count; ++p) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8 * p));
                const __m128i wp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 8 * p));
                acc = _mm_add_epi16(acc, _mm_mulhi_epu16(v, wp));
            }
            acc = _mm_add_epi16(acc, _mm_srli_si128(acc, 8));
            acc = _mm_add_epi16(acc, _mm_set1_epi16(static_cast<short>(columns_.Taps[k] / 2 + 128)));
            acc = _mm_srli_epi16(acc, 8);
            out[x] = static_cast<TColor32>(_mm_cvtsi128_si32(_mm_packus_epi16(acc, acc)));
        }
        return;
    }
#endif
    for (int x = 0; x < targetWidth_; ++x) {
        const auto k = static_cast<std::size_t>(x);
        const int from = columns_.First[k];
        const int count = columns_.Taps[k];
        const std::uint16_t* w = &columns_.Short[k * static_cast<std::size_t>(columns_.MaxTaps)];
        std::uint32_t acc[4];
        std::fill(acc, acc + 4, static_cast<std::uint32_t>(count / 2 + 128));
        for (int t = 0; t < count; ++t) {
            const std::uint16_t* v = line + static_cast<std::size_t>(from + t) * 4;
            for (int c = 0; c < 4; ++c)
                acc[c] += (v[c] * static_cast<std::uint32_t>(w[t])) >> 16;
        }
        TColor32 pixel = 0;
        for (int c = 0; c < 4; ++c)
            pixel |= (acc[c] >> 8) << (8 * c);
        out[x] = pixel;
    }
}

// Reductions by more than 32 times, and every stretch across first: exact
// products, weights of 24 bits, 32-bit sums along the first direction and
// 64-bit sums along the second. Each pixel is the exact sum of its source
// pixels times both weights, rounded once, whichever direction goes first.
TColor32 TStretchJob::LongPixel(const std::uint64_t* sums)
{
    TColor32 pixel = 0;
    for (int c = 0; c < 4; ++c) {
        // A target's weights add up to 2^24 on each axis: a level fits.
        const std::uint64_t level = std::min<std::uint64_t>(255, (sums[c] + (std::uint64_t(1) << 47)) >> 48);
        pixel |= static_cast<TColor32>(level) << (8 * c);
    }
    return pixel;
}

std::uint32_t TStretchJob::RowWeight(TLongTaps& taps, int y, int k) const
{
    if (!rows_.Long.empty())
        return rows_
            .Long[static_cast<std::size_t>(y) * static_cast<std::size_t>(rows_.MaxTaps) + static_cast<std::size_t>(k)];
    return taps.Next();
}

void TStretchJob::AddWide(const TColor32* across, std::uint32_t weight, std::uint64_t* sums) const
{
    const std::size_t values = static_cast<std::size_t>(targetWidth_) * 4;
    for (std::size_t v = 0; v < values; ++v)
        sums[v] += static_cast<std::uint64_t>(across[v]) * weight;
}

void TStretchJob::LongDown(const std::uint8_t* const* rowsAt, int y, std::uint32_t* line) const
{
    const int taps = rows_.Taps[static_cast<std::size_t>(y)];
    TLongTaps weights(rows_, y);
    const std::size_t values = static_cast<std::size_t>(sourceWidth_) * 4;
    std::fill(line, line + values, 0u);
    for (int k = 0; k < taps; ++k) {
        const std::uint8_t* in = rowsAt[k];
        const std::uint32_t w = RowWeight(weights, y, k);
        for (std::size_t v = 0; v < values; ++v)
            line[v] += in[v] * w;
    }
}

// Target pixel x's sums across a row of four values per source pixel:
// sums[c] = sum over its taps of in[4 * tap + c] times the tap's weight.
template <class TValue, class TSum>
void TStretchJob::SumAcross(const TValue* in, int x, TSum* sums) const
{
    const auto k = static_cast<std::size_t>(x);
    const int count = columns_.Taps[k];
    const TValue* from = in + static_cast<std::size_t>(columns_.First[k]) * 4;
    if (!columns_.Long.empty()) {
        const std::uint32_t* w = &columns_.Long[k * static_cast<std::size_t>(columns_.MaxTaps)];
        for (int t = 0; t < count; ++t, from += 4)
            for (int c = 0; c < 4; ++c)
                sums[c] += static_cast<TSum>(from[c]) * w[t];
        return;
    }
    TLongTaps weights(columns_, x);
    for (int t = 0; t < count; ++t, from += 4) {
        const std::uint32_t w = weights.Next();
        for (int c = 0; c < 4; ++c)
            sums[c] += static_cast<TSum>(from[c]) * w;
    }
}

void TStretchJob::LongAcross(const std::uint32_t* line, TColor32* out) const
{
    for (int x = 0; x < targetWidth_; ++x) {
        std::uint64_t acc[4] = {};
        SumAcross(line, x, acc);
        out[x] = LongPixel(acc);
    }
}

void TStretchJob::StretchAcross(const TColor32* row, TColor32* across) const
{
    std::fill(across, across + RowValues(), 0u);
    AddAcross(row, 0, sourceWidth_, across);
}

void TStretchJob::AddAcross(const TColor32* pixels, int left, int right, TColor32* across, int firstTarget) const
{
    if (left >= right)
        return;
    const auto* in = reinterpret_cast<const std::uint8_t*>(pixels);
    // The targets whose taps meet [left, right): the first taps only grow.
    const auto begin = static_cast<int>(
        std::upper_bound(columns_.First.begin(), columns_.First.end(), left - 1,
                         [&](int column, int first) { return column < first + columns_.MaxTaps - 1; }) -
        columns_.First.begin());
    std::uint16_t parts[kAcrossChunk * 2];
    for (int x = std::max(0, begin - 1); x < targetWidth_; ++x) {
        const auto k = static_cast<std::size_t>(x);
        const int first = columns_.First[k], last = first + columns_.Taps[k];
        if (first >= right)
            break;
        const int from = std::max(first, left), to = std::min(last, right);
        if (from >= to)
            continue;
        std::uint32_t* sums = across + static_cast<std::size_t>(x - firstTarget) * 4;
        const std::uint8_t* at = in + static_cast<std::size_t>(from - left) * 4;
        if (!columnParts_.empty()) {
            AcrossExact(at, &columnParts_[k * columnPartsStride_], from - first, to - from, sums);
            continue;
        }
        TLongTaps taps(columns_, x);
        taps.SkipTo(from - first);
        for (int done = 0; done < to - from; done += kAcrossChunk) {
            const int n = std::min(kAcrossChunk, to - from - done);
            std::uint32_t weights[kAcrossChunk];
            taps.NextMany(weights, n);
            for (int t = 0; t < n; ++t)
                SetWeightParts(parts, t, weights[t]);
            AcrossExact(at + static_cast<std::size_t>(done) * 4, parts, 0, n, sums);
        }
    }
}

// The weights of the exact pass across, each split in two parts of 15 bits
// or less, w = high * 2^15 + low, laid out four taps to eight values: the
// low parts of taps 0 and 1, their high parts, then the same of taps 2 and 3.
void TStretchJob::SetWeightParts(std::uint16_t* parts, int t, std::uint32_t weight)
{
    std::uint16_t* quad = parts + (t / 4) * 8 + (t % 4 / 2) * 4 + t % 2;
    quad[0] = static_cast<std::uint16_t>(weight & 0x7FFF);
    quad[2] = static_cast<std::uint16_t>(weight >> 15);
}

std::uint32_t TStretchJob::WeightOfParts(const std::uint16_t* parts, int t)
{
    const std::uint16_t* quad = parts + (t / 4) * 8 + (t % 4 / 2) * 4 + t % 2;
    return static_cast<std::uint32_t>(quad[0]) | static_cast<std::uint32_t>(quad[2]) << 15;
}

// sums[c] += the sum over taps [offset, offset + count) of
// in[4 * (t - offset) + c] times the tap's weight, exactly: no sum passes
// 32 bits, as the weights of a target add up to 2^24.
void TStretchJob::AcrossExact(const std::uint8_t* in, const std::uint16_t* parts, int offset, int count,
                              std::uint32_t* sums) const
{
    int t = offset;
    const int end = offset + count;
    auto one = [&](int tap) {
        const std::uint32_t w = WeightOfParts(parts, tap);
        const std::uint8_t* p = in + static_cast<std::size_t>(tap - offset) * 4;
        for (int c = 0; c < 4; ++c)
            sums[c] += p[c] * w;
    };
#ifdef __SSE2__
    if (path_ != TCodePath::Portable && count >= 8) {
        for (; t % 4; ++t)
            one(t);
        // pmaddwd multiplies two taps' bytes by their weights' parts at
        // once: its lanes hold one channel of taps t and t + 1 side by side.
        // The parts' sums, taken modulo 2^32, give the exact total.
        const __m128i zero = _mm_setzero_si128();
        __m128i low = zero, high = zero;
        for (; t + 4 <= end; t += 4) {
            const __m128i p =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + static_cast<std::size_t>(t - offset) * 4));
            const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(parts + (t / 4) * 8));
            const __m128i next = _mm_srli_si128(p, 4);
            // The bytes of taps t, t + 1 and of taps t + 2, t + 3, channel by channel.
            const __m128i p01 = _mm_unpacklo_epi8(_mm_unpacklo_epi8(p, next), zero);
            const __m128i p23 = _mm_unpacklo_epi8(_mm_unpackhi_epi8(p, next), zero);
            low = _mm_add_epi32(low, _mm_madd_epi16(p01, _mm_shuffle_epi32(w, 0x00)));
            high = _mm_add_epi32(high, _mm_madd_epi16(p01, _mm_shuffle_epi32(w, 0x55)));
            low = _mm_add_epi32(low, _mm_madd_epi16(p23, _mm_shuffle_epi32(w, 0xAA)));
            high = _mm_add_epi32(high, _mm_madd_epi16(p23, _mm_shuffle_epi32(w, 0xFF)));
        }
        alignas(16) std::uint32_t lows[4], highs[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lows), low);
        _mm_store_si128(reinterpret_cast<__m128i*>(highs), high);
        for (int c = 0; c < 4; ++c)
            sums[c] += lows[c] + (highs[c] << 15);
    }
#endif
    for (; t < end; ++t)
        one(t);
}

void TLinearResampler::Stretch(const TBitmap32& source, TBitmap32& target, TPixelOptions options)
{
    if (source.Empty() || target.Empty())
        return;
    if (source.Width() == target.Width() && source.Height() == target.Height()) {
        CopyPixels(source, target);
        return;
    }
    TStretchJob job(source.Width(), source.Height(), target.Width(), target.Height(), options.Path);
    // Bands of target rows, one per thread; a band of the target reads as
    // many source pixels as a band of the source would.
    const int height = target.Height();
    int bands = options.Threads > 0 ? options.Threads
                                    : static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(MachineThreads()),
                                                                             source.PixelCount() / kPixelsPerBand + 1));
    bands = std::clamp(bands, 1, height);
    job.SetLanes(bands);
    RunInBands(bands, [&](int band) {
        job.MakeRows(source, target, static_cast<int>(static_cast<std::int64_t>(height) * band / bands),
                     static_cast<int>(static_cast<std::int64_t>(height) * (band + 1) / bands), band);
    });
}

TBitmap32 TLinearResampler::Stretch(const TBitmap32& source, int width, int height, TPixelOptions options)
{
    TBitmap32 target(width, height);
    Stretch(source, target, options);
    return target;
}

void TStretchWhileFilling::Start(const TBitmap32& source, bool bottomUp, const std::vector<TRowBand>& bands)
{
    source_ = &source;
    bottomUp_ = bottomUp;
    copy_ = source.Width() == target_.Width() && source.Height() == target_.Height();
    job_ = nullptr;
    bands_.clear();
    shared_.clear();
    if (copy_ || target_.Empty() || source.Empty())
        return;
    TKeptStretchJob& job = *kept_;
    if (!job || !job->Fits(source.Width(), source.Height(), target_.Width(), target_.Height(), path_))
        job = std::make_unique<TStretchJob>(source.Width(), source.Height(), target_.Width(), target_.Height(), path_);
    job_ = job.get();
    job_->SetLanes(static_cast<int>(bands.size()));

    // Each target row goes to the band that holds all its source rows, or
    // else to the rows made at the end. A band makes its rows in the order
    // that their last source row is filled.
    bands_.resize(bands.size());
    for (int y = 0; y < target_.Height(); ++y) {
        const int first = job_->FirstSourceRow(y), last = job_->LastSourceRow(y);
        std::size_t b = 0;
        while (b < bands.size() && !(bands[b].First <= first && last < bands[b].Last))
            ++b;
        if (b < bands.size())
            bands_[b].Rows.push_back(y);
        else
            shared_.push_back(y);
    }
    for (TBandRows& band : bands_) {
        if (bottomUp)
            std::stable_sort(band.Rows.begin(), band.Rows.end(),
                             [&](int a, int b) { return job_->FirstSourceRow(a) > job_->FirstSourceRow(b); });
        else
            std::stable_sort(band.Rows.begin(), band.Rows.end(),
                             [&](int a, int b) { return job_->LastSourceRow(a) < job_->LastSourceRow(b); });
    }
}

void TStretchWhileFilling::RowDone(int band, int y)
{
    if (copy_) {
        std::memcpy(target_.Row(y), source_->Row(y), static_cast<std::size_t>(target_.Width()) * sizeof(TColor32));
        return;
    }
    if (!job_)
        return;
    // A band's rows come in order, so every row of the band from y on
    // (bottom-up) or up to y (top-down) is filled.
    TBandRows& rows = bands_[static_cast<std::size_t>(band)];
    while (rows.Next < rows.Rows.size()) {
        const int next = rows.Rows[rows.Next];
        if (bottomUp_ ? job_->FirstSourceRow(next) < y : job_->LastSourceRow(next) > y)
            break;
        job_->MakeRows(*source_, target_, next, next + 1, band);
        ++rows.Next;
    }
}

void TStretchWhileFilling::Finish()
{
    if (!job_)
        return;
    for (int y : shared_)
        job_->MakeRows(*source_, target_, y, y + 1);
}
