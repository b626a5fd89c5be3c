/*
 * Widens 24-bit and opaque 32-bit rows to TColor32 and runs the 16-bit passes of the stretch, with
 * AVX2. Bytes times 256 are weighted down the columns into a line of 16-bit sums, from all taps at
 * once (ColumnsAvx2) or one source row at a time (AddRowAvx2); AcrossAvx2 then weights that line
 * across and packs it to pixels. The two column loops stop at whole blocks and return how many
 * values they did, so the caller finishes the rest; the other loops finish their rows themselves.
 */
#include "PixelRowsAvx2.h"

#ifdef VELMORA_AVX2
#include <immintrin.h>

namespace {

void Row24Rest(const std::uint8_t* in, TColor32* out, int width)
{
    for (int x = 0; x < width; ++x, in += 3)
        out[x] = kOpaqueBlack32 | static_cast<TColor32>(in[2]) << 16 | static_cast<TColor32>(in[1]) << 8 | in[0];
}
}  // namespace

void Row24Avx2(const std::uint8_t* in, TColor32* out, int width)
{
    // Each 128-bit half takes four pixels (12 bytes of 16 loaded) and spreads
    // them to four lanes with one byte shuffle.
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2, -1, 3, 4, 5,
                                            -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(kOpaqueBlack32));
    // The second load ends 28 bytes after from, though eight pixels take only 24, so four bytes
    // past the last pixel converted here must be readable. The shuffle's -1 entries leave zero
    // bytes for alpha to fill.
    auto eight = [&](const std::uint8_t* from) {
        const __m256i bytes =
            _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from))),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 12)), 1);
        return _mm256_or_si256(_mm256_shuffle_epi8(bytes, spread), alpha);
    };
    int x = 0;
    for (; x + 16 <= width; x += 16, in += 48) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), eight(in));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x + 8), eight(in + 24));
    }
    // At most one round runs here: a width of 29 goes as 16, 8 and then 5 pixels in Row24Rest.
    for (; x + 8 <= width; x += 8, in += 24)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), eight(in));
    Row24Rest(in, out + x, width - x);
}

// The fourth input byte is ignored: the vector loop covers it by setting all alpha bits, and the
// scalar tail never reads it.
void Row32OpaqueAvx2(const std::uint8_t* in, TColor32* out, int width)
{
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(kOpaqueBlack32));
    int x = 0;
    for (; x + 16 <= width; x += 16, in += 64) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 32));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_or_si256(a, alpha));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x + 8), _mm256_or_si256(b, alpha));
    }
    for (; x < width; ++x, in += 4)
        out[x] = kOpaqueBlack32 | static_cast<TColor32>(in[2]) << 16 | static_cast<TColor32>(in[1]) << 8 | in[0];
}

// Sums taps rows into line, overwriting it. Returns the values done, a multiple of 32: of 100
// values it does 96 and leaves four to the caller.
std::size_t ColumnsAvx2(const std::uint8_t* const* rows, const std::uint16_t* weights, int taps, std::uint16_t bias,
                        std::size_t values, std::uint16_t* line)
{
    // The weights are broadcast from memory in the loop: no array of wide
    // registers on the stack, which 64-bit Windows cannot align to 32 bytes.
    auto w = [&](int k) { return _mm256_set1_epi16(static_cast<short>(weights[k])); };
    const __m256i high = _mm256_set1_epi16(static_cast<short>(0xFF00));
    // Each product below loses its fraction, and bias makes up for that. With weights that add up
    // to 65535, bytes of 255 sum to at most 65279, so a bias up to 256 cannot wrap a lane.
    const __m256i start = _mm256_set1_epi16(static_cast<short>(bias));
    // The even bytes (blue, red) and the odd ones (green, alpha) times 256
    // in 16-bit lanes, as in the SSE2 loop; the unpacks work within each
    // 128-bit half, so the halves are put back in order on the store.
    auto store = [&](std::size_t at, __m256i even, __m256i odd) {
        const __m256i lo = _mm256_unpacklo_epi16(even, odd);
        const __m256i hi = _mm256_unpackhi_epi16(even, odd);
        __m256i* to = reinterpret_cast<__m256i*>(line + at);
        _mm256_storeu_si256(to, _mm256_permute2x128_si256(lo, hi, 0x20));
        _mm256_storeu_si256(to + 1, _mm256_permute2x128_si256(lo, hi, 0x31));
    };
    std::size_t i = 0;
    for (; i + 64 <= values; i += 64) {
        __m256i e0 = start, o0 = start, e1 = start, o1 = start;
        for (int k = 0; k < taps; ++k) {
            const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k] + i));
            const __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k] + i + 32));
            // The high half of (byte * 256) * weight is byte * weight / 256, cut down: byte 200 at
            // weight 32768 gives 25600, half of 200 * 256.
            e0 = _mm256_add_epi16(e0, _mm256_mulhi_epu16(_mm256_slli_epi16(p, 8), w(k)));
            o0 = _mm256_add_epi16(o0, _mm256_mulhi_epu16(_mm256_and_si256(p, high), w(k)));
            e1 = _mm256_add_epi16(e1, _mm256_mulhi_epu16(_mm256_slli_epi16(q, 8), w(k)));
            o1 = _mm256_add_epi16(o1, _mm256_mulhi_epu16(_mm256_and_si256(q, high), w(k)));
        }
        store(i, e0, o0);
        store(i + 32, e1, o1);
    }
    for (; i + 32 <= values; i += 32) {
        __m256i e0 = start, o0 = start;
        for (int k = 0; k < taps; ++k) {
            const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k] + i));
            e0 = _mm256_add_epi16(e0, _mm256_mulhi_epu16(_mm256_slli_epi16(p, 8), w(k)));
            o0 = _mm256_add_epi16(o0, _mm256_mulhi_epu16(_mm256_and_si256(p, high), w(k)));
        }
        store(i, e0, o0);
    }
    return i;
}

// Here weights[k] belongs to lines[k], not to a row: one source row goes into several target
// lines, each with its own weight. No bias is added, so a line must hold it beforehand to end up
// equal to one from ColumnsAvx2. Values from the returned index on are left untouched.
std::size_t AddRowAvx2(const std::uint8_t* row, const std::uint16_t* weights, int count, std::size_t values,
                       std::uint16_t* const* lines)
{
    const __m256i high = _mm256_set1_epi16(static_cast<short>(0xFF00));
    std::size_t i = 0;
    for (; i + 32 <= values; i += 32) {
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + i));
        const __m256i even = _mm256_slli_epi16(p, 8), odd = _mm256_and_si256(p, high);
        for (int k = 0; k < count; ++k) {
            const __m256i w = _mm256_set1_epi16(static_cast<short>(weights[k]));
            const __m256i e = _mm256_mulhi_epu16(even, w), o = _mm256_mulhi_epu16(odd, w);
            // The unpacks work within each 128-bit half: put back in order.
            const __m256i lo = _mm256_unpacklo_epi16(e, o), hi = _mm256_unpackhi_epi16(e, o);
            __m256i* to = reinterpret_cast<__m256i*>(lines[k] + i);
            // Lanes add modulo 65536, so the order in which source rows arrive does not change the
            // sums.
            _mm256_storeu_si256(to, _mm256_add_epi16(_mm256_loadu_si256(to), _mm256_permute2x128_si256(lo, hi, 0x20)));
            _mm256_storeu_si256(to + 1,
                                _mm256_add_epi16(_mm256_loadu_si256(to + 1), _mm256_permute2x128_si256(lo, hi, 0x31)));
        }
    }
    return i;
}

void AcrossAvx2(const std::uint16_t* line, const int* first, const int* taps, const std::uint16_t* weights,
                std::size_t stride, int targetWidth, TColor32* out)
{
    for (int x = 0; x < targetWidth; ++x) {
        const std::uint16_t* in = line + static_cast<std::size_t>(first[x]) * 4;
        const std::uint16_t* w = weights + static_cast<std::size_t>(x) * stride;
        // Rounded up to whole groups of four taps: five taps read eight pixels of the line. The
        // zero weights that pad the table cancel the extra ones, but the line must be readable
        // that far.
        const int quads = (taps[x] + 3) / 4;
        __m256i acc = _mm256_setzero_si256();
        for (int q = 0; q < quads; ++q) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 16 * q));
            const __m256i wq = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + 16 * q));
            acc = _mm256_add_epi16(acc, _mm256_mulhi_epu16(v, wq));
        }
        // The register holds four taps of four channels; two folds add them up, leaving the four
        // channel sums in the low 64 bits.
        __m128i sum = _mm_add_epi16(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
        sum = _mm_add_epi16(sum, _mm_srli_si128(sum, 8));
        // Half a unit per tap restores what the cut products lose on average, and 128 rounds the
        // shift by 8. One tap of 51200 at weight 65535 gives 51199, plus 128 is 51327, and the
        // shift yields 200.
        sum = _mm_add_epi16(sum, _mm_set1_epi16(static_cast<short>(taps[x] / 2 + 128)));
        sum = _mm_srli_epi16(sum, 8);
        out[x] = static_cast<TColor32>(_mm_cvtsi128_si32(_mm_packus_epi16(sum, sum)));
    }
}
#endif
