// The reader of the file's headers and the decode's plan: the pixel rows of
// uncompressed pictures are converted in BmpRows.cpp, RLE pictures decoded
// in BmpRle.cpp.
#include "BmpDecoder.h"
#include "BmpFile.h"
#include "BmpReader.h"
#include "BmpRle.h"
#include "BmpRows.h"
#include "CodePath.h"
#include "WorkerPool.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

void ThrowInvalidBitmap()
{
    throw Exception(kInvalidBitmapMessage);
}

TReader::TReader(TByteSource& source, std::uint64_t begin, std::uint64_t end)
    : source_(source), size_(end), base_(begin)
{
    // No more than this part of the source needs: a small picture's
    // bands get small buffers (a row longer than that still grows it).
    Reserve(static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, end > begin ? end - begin : 0)));
}

bool TReader::Skip(std::uint64_t n)
{
    while (n) {
        if (begin_ == end_ && !Fill(1))
            return false;
        const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(n, end_ - begin_));
        begin_ += step;
        n -= step;
    }
    return true;
}

std::size_t TReader::Available(std::size_t want)
{
    want = std::min(want, capacity_);
    if (end_ - begin_ < want)
        Fill(want);
    return end_ - begin_;
}

void TReader::Reserve(std::size_t capacity)
{
    buffer_.resize(capacity + kSlack);
    capacity_ = capacity;
}

bool TReader::Fill(std::size_t n)
{
    if (eof_)
        return false;
    if (begin_) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        base_ += begin_;
        end_ -= begin_;
        begin_ = 0;
    }
    if (n > capacity_) {
        // One row longer than the buffer: grow, but never past what the
        // source holds.
        if (base_ + n > size_)
            return false;
        Reserve(n);
    }
    while (end_ < n) {
        const std::uint64_t at = base_ + end_;
        const std::size_t room =
            static_cast<std::size_t>(std::min<std::uint64_t>(capacity_ - end_, size_ > at ? size_ - at : 0));
        const std::size_t got = room ? source_.ReadAt(at, buffer_.data() + end_, room) : 0;
        if (got == 0) {
            eof_ = true;
            return false;
        }
        end_ += got;
    }
    return true;
}

namespace {

std::int64_t S32(const std::uint8_t* p)
{
    return static_cast<std::int32_t>(U32(p));
}

bool IsContiguous(std::uint32_t mask)
{
    if (!mask)
        return true;
    const std::uint32_t shifted = mask >> std::countr_zero(mask);
    return (shifted & (shifted + 1)) == 0;
}

THeader ReadHeader(TReader& reader)
{
    THeader header;
    const std::uint8_t* fileHeader = reader.Take(14);
    if (!fileHeader || fileHeader[0] != 'B' || fileHeader[1] != 'M')
        ThrowInvalidBitmap();
    header.PixelOffset = U32(fileHeader + 10);

    const std::uint8_t* sizeField = reader.Take(4);
    if (!sizeField)
        ThrowInvalidBitmap();
    const std::uint32_t headerSize = U32(sizeField);
    switch (headerSize) {
    case 12:
    case 16:
    case 40:
    case 52:
    case 56:
    case 64:
    case 108:
    case 124: break;
    default: ThrowInvalidBitmap();
    }
    std::uint8_t info[124] = {};
    const std::uint8_t* rest = reader.Take(headerSize - 4);
    if (!rest)
        ThrowInvalidBitmap();
    std::memcpy(info + 4, rest, headerSize - 4);

    const bool core = headerSize == 12;
    const bool os2 = headerSize == 16 || headerSize == 64;
    std::int64_t width, height;
    std::uint32_t planes, colorsUsed = 0;
    int entrySize = 4;
    if (core) {
        width = U16(info + 4);
        height = U16(info + 6);
        planes = U16(info + 8);
        header.BitCount = static_cast<int>(U16(info + 10));
        entrySize = 3;
    } else {
        width = S32(info + 4);
        height = S32(info + 8);
        planes = U16(info + 12);
        header.BitCount = static_cast<int>(U16(info + 14));
        if (headerSize >= 40) {
            header.Compression = U32(info + 16);
            colorsUsed = U32(info + 32);
        }
    }
    // OS/2 gives compressions 3 and 4 other meanings (Huffman 1D, RLE24), and
    // Windows reads neither.
    if (os2 && header.Compression > kBiRle4)
        ThrowInvalidBitmap();

    if (planes != 1 || width <= 0 || height == 0 || height == std::numeric_limits<std::int32_t>::min())
        ThrowInvalidBitmap();
    header.TopDown = height < 0;
    if (height < 0)
        height = -height;
    if (width > kMaxBitmapSide || height > kMaxBitmapSide)
        ThrowInvalidBitmap();
    header.Width = static_cast<int>(width);
    header.Height = static_cast<int>(height);

    const int bits = header.BitCount;
    switch (header.Compression) {
    case kBiRgb:
        if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
            ThrowInvalidBitmap();
        break;
    case kBiRle8:
    case kBiRle4:
        // Compressed pictures are always stored bottom-up.
        if (bits != (header.Compression == kBiRle8 ? 8 : 4) || header.TopDown)
            ThrowInvalidBitmap();
        break;
    case kBiBitfields:
    case kBiAlphaBitfields:
        if (bits != 16 && bits != 32)
            ThrowInvalidBitmap();
        break;
    default: ThrowInvalidBitmap();
    }

    // Bit-field masks: inside the larger headers, otherwise right after the header.
    if (header.Compression == kBiBitfields || header.Compression == kBiAlphaBitfields) {
        const int wanted = header.Compression == kBiBitfields ? 3 : 4;
        const int inHeader = headerSize >= 56 && !os2 ? 4 : headerSize == 52 ? 3 : 0;
        for (int i = 0; i < inHeader; ++i)
            header.Masks[i] = U32(info + 40 + 4 * i);
        if (wanted > inHeader) {
            const std::uint8_t* masks = reader.Take(4 * static_cast<std::size_t>(wanted - inHeader));
            if (!masks)
                ThrowInvalidBitmap();
            for (int i = inHeader; i < wanted; ++i)
                header.Masks[i] = U32(masks + 4 * (i - inHeader));
        }
        if (header.Compression == kBiBitfields && inHeader < 4)
            header.Masks[3] = 0;
        for (std::uint32_t mask : header.Masks)
            if (!IsContiguous(mask))
                ThrowInvalidBitmap();
    } else if (bits == 16) {
        header.Masks[0] = 0x7C00;
        header.Masks[1] = 0x03E0;
        header.Masks[2] = 0x001F;
    } else if (bits == 32) {
        header.Masks[0] = 0xFF0000;
        header.Masks[1] = 0x00FF00;
        header.Masks[2] = 0x0000FF;
    }

    // The palette lies between the header and the pixels. A palette shorter
    // than the bit count allows is read as far as the pixel offset leaves
    // room; a palette declared longer than 2^bits must fit before the pixels.
    std::fill(std::begin(header.Palette), std::end(header.Palette), kOpaqueBlack32);
    const std::uint64_t paletteStart = reader.Position();
    if (header.PixelOffset < paletteStart)
        ThrowInvalidBitmap();
    if (bits <= 8) {
        const std::uint64_t room = (header.PixelOffset - paletteStart) / static_cast<std::uint64_t>(entrySize);
        const std::uint64_t implied = std::uint64_t(1) << bits;
        std::uint64_t count;
        if (colorsUsed > implied) {
            if (colorsUsed > room)
                ThrowInvalidBitmap();
            count = implied;
        } else {
            count = std::min<std::uint64_t>(colorsUsed ? colorsUsed : implied, room);
        }
        const std::uint8_t* entries =
            reader.Take(static_cast<std::size_t>(count) * static_cast<std::size_t>(entrySize));
        if (!entries)
            ThrowInvalidBitmap();
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* e = entries + i * static_cast<std::size_t>(entrySize);
            header.Palette[i] =
                kOpaqueBlack32 | static_cast<TColor32>(e[2]) << 16 | static_cast<TColor32>(e[1]) << 8 | e[0];
        }
    }
    if (header.PixelOffset > reader.Size() || !reader.Skip(header.PixelOffset - reader.Position()))
        ThrowInvalidBitmap();
    return header;
}

// ---------------------------------------------------------------------------

struct TRowLayout {
    std::uint64_t Bytes;   // the pixels of one stored row
    std::uint64_t Stride;  // the row with its padding to 4 bytes
};

TRowLayout RowLayout(const THeader& header)
{
    const std::uint64_t rowBits =
        static_cast<std::uint64_t>(header.Width) * static_cast<std::uint64_t>(header.BitCount);
    return {(rowBits + 7) / 8, (rowBits + 31) / 32 * 4};
}

// Whether the uncompressed pixel data lies within the file. The last row may
// go without its padding: some writers leave it out.
bool PixelDataFits(const TReader& reader, const THeader& header)
{
    const TRowLayout layout = RowLayout(header);
    const std::uint64_t needed = layout.Stride * static_cast<std::uint64_t>(header.Height - 1) + layout.Bytes;
    return reader.Position() <= reader.Size() && needed <= reader.Size() - reader.Position();
}

// Stored rows [first, last) (in the file's order) of an uncompressed picture,
// read from reader, which starts at row first.
void DecodeUncompressed(TReader& reader, const THeader& header, TBandRows rows, TCodePath path, int first, int last)
{
    const int width = header.Width;
    const int height = header.Height;
    const TRowLayout layout = RowLayout(header);
    const std::uint64_t stride = layout.Stride;
    const std::uint64_t rowBytes = layout.Bytes;
    const TRowConverter convert =
        ChooseRowConverter(header, path, static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(last - first));

    for (int i = first; i < last; ++i) {
        const std::uint8_t* in = reader.Take(static_cast<std::size_t>(i + 1 < height ? stride : rowBytes));
        if (!in)
            ThrowInvalidBitmap();
        const int y = header.TopDown ? i : height - 1 - i;
        convert(in, rows.Row(y));
        rows.Done(y);
    }
}

// Columns [left, right) of stored rows [first, last) of an uncompressed
// picture, each row's piece read on its own; left is a multiple of 32, so
// that every piece starts at a byte.
void DecodePieces(TByteSource& source, const THeader& header, TBandRows rows, TCodePath path, std::uint64_t pixelStart,
                  int first, int last, int left, int right)
{
    const TRowLayout layout = RowLayout(header);
    const auto bits = static_cast<std::uint64_t>(header.BitCount);
    THeader piece = header;
    piece.Width = right - left;
    const std::uint64_t begin = static_cast<std::uint64_t>(left) * bits / 8;
    const std::uint64_t end = (static_cast<std::uint64_t>(right) * bits + 7) / 8;
    const TRowConverter convert = ChooseRowConverter(
        piece, path, static_cast<std::uint64_t>(piece.Width) * static_cast<std::uint64_t>(last - first));
    for (int i = first; i < last; ++i) {
        const std::uint64_t row = pixelStart + layout.Stride * static_cast<std::uint64_t>(i);
        TReader part(source, row + begin, row + end);
        const std::uint8_t* in = part.Take(static_cast<std::size_t>(end - begin));
        if (!in)
            ThrowInvalidBitmap();
        const int y = header.TopDown ? i : header.Height - 1 - i;
        convert(in, rows.Row(y));
        rows.Done(y);
    }
}

// How many bands a picture is split into: the number asked for, or else as
// many as the machine has threads while each band has enough pixels to be
// worth one; never more than the picture has rows.
constexpr std::uint64_t kPixelsPerBand = 256 * 1024;

int BandCount(const TPixelOptions& options, const THeader& header)
{
    const std::uint64_t pixels = static_cast<std::uint64_t>(header.Width) * static_cast<std::uint64_t>(header.Height);
    const std::int64_t wanted =
        options.Threads > 0
            ? options.Threads
            : std::min<std::uint64_t>(static_cast<std::uint64_t>(MachineThreads()), pixels / kPixelsPerBand + 1);
    return static_cast<int>(std::clamp<std::int64_t>(wanted, 1, header.Height));
}

void Decode(TByteSource& source, TBmpRowSink& sink, const TPixelOptions& options)
{
    TReader reader(source, 0, source.Size());
    const THeader header = ReadHeader(reader);
    const bool rle = header.Compression == kBiRle8 || header.Compression == kBiRle4;
    // Every check on the sizes comes before the sink is told of the picture.
    if (!rle && !PixelDataFits(reader, header))
        ThrowInvalidBitmap();
    if (rle) {
        // A run code sets at most 255 pixels with 2 bytes, and a row ends with
        // a 2-byte code: no encoder needs fewer than a byte per 128 pixels.
        // Anything claiming more is a decompression bomb, not a picture.
        const std::uint64_t data = reader.Size() - reader.Position();
        const std::uint64_t pixels =
            static_cast<std::uint64_t>(header.Width) * static_cast<std::uint64_t>(header.Height);
        const std::uint64_t slack = std::uint64_t(1) << 20;
        const std::uint64_t needed = pixels > slack ? (pixels - slack + 127) / 128 : 0;
        if (needed > data)
            ThrowInvalidBitmap();
        // The size was taken at open and the file may have shrunk since: the
        // last byte the rule asks for must really be there, as in a file
        // that short.
        std::uint8_t last;
        if (needed && source.ReadAt(reader.Position() + needed - 1, &last, 1) != 1)
            ThrowInvalidBitmap();
    }
    const TCodePath path = ChosenPath(options.Path);
    const int height = header.Height;
    const int wanted = BandCount(options, header);
    // Bitmap rows of a band of stored rows [first, last) in the file's order.
    auto rowsOf = [&](int first, int last) {
        return header.TopDown ? TRowBand{first, last} : TRowBand{height - last, height - first};
    };
    std::vector<TRowBand> bands;
    if (rle) {
        const std::vector<TRleStart> starts = PlanRleBands(reader, header, wanted);
        auto endOf = [&](std::size_t b) { return b + 1 < starts.size() ? starts[b + 1].Row : height; };
        for (std::size_t b = 0; b < starts.size(); ++b)
            bands.push_back(rowsOf(starts[b].Row, endOf(b)));
        sink.Start(header.Width, height, true, bands);
        RunInBands(static_cast<int>(starts.size()), [&](int band) {
            const auto b = static_cast<std::size_t>(band);
            const bool last = b + 1 == starts.size();
            TReader part(source, starts[b].Offset, last ? source.Size() : starts[b + 1].Offset);
            // The plan has read this band's codes: a band whose part ends
            // early, or whose codes no longer reach its end, met a file that
            // changed meanwhile, and some of its rows were never decoded.
            if (!DecodeRleBand(part, header, {&sink, band}, path, starts[b].Row, endOf(b)) ||
                (!last && part.EndedEarly()))
                ThrowInvalidBitmap();
        });
    } else {
        const TRowLayout layout = RowLayout(header);
        const std::uint64_t pixelStart = reader.Position();
        auto firstRow = [&](int band) { return static_cast<int>(static_cast<std::int64_t>(height) * band / wanted); };
        // Rows in pieces of columns, where the sink takes them: each piece
        // of each band of rows is a band of its own.
        int piece = sink.PieceColumns(header.Width, height);
        if (piece <= 0 || piece % 32 || piece >= header.Width)
            piece = header.Width;
        const int pieces = (header.Width - 1) / piece + 1;
        for (int b = 0; b < wanted; ++b)
            for (int p = 0; p < pieces; ++p) {
                TRowBand band = rowsOf(firstRow(b), firstRow(b + 1));
                if (pieces > 1) {
                    band.Left = p * piece;
                    band.Right = std::min(header.Width, band.Left + piece);
                }
                bands.push_back(band);
            }
        sink.Start(header.Width, height, !header.TopDown, bands);
        RunInBands(wanted * pieces, [&](int band) {
            if (pieces > 1) {
                const auto b = static_cast<std::size_t>(band);
                DecodePieces(source, header, {&sink, band}, path, pixelStart, firstRow(band / pieces),
                             firstRow(band / pieces + 1), bands[b].Left, bands[b].Right);
                return;
            }
            const int first = firstRow(band), last = firstRow(band + 1);
            const std::uint64_t begin = pixelStart + layout.Stride * static_cast<std::uint64_t>(first);
            const std::uint64_t end =
                last == height ? source.Size() : pixelStart + layout.Stride * static_cast<std::uint64_t>(last);
            TReader part(source, begin, end);
            DecodeUncompressed(part, header, {&sink, band}, path, first, last);
        });
    }
    sink.Finish();
}

// The whole picture into a bitmap, with an observer told of each row.
class TWholePicture : public TBmpRowSink {
public:
    TWholePicture(TBitmap32& bitmap, TBitmapRowObserver* observer) : bitmap_(bitmap), observer_(observer) {}

    void Start(int width, int height, bool bottomUp, const std::vector<TRowBand>& bands) override
    {
        bitmap_.SetSize(width, height);
        if (observer_)
            observer_->Start(bitmap_, bottomUp, bands);
    }
    TColor32* Row(int, int y) override { return bitmap_.Row(y); }
    void RowDone(int band, int y) override
    {
        if (observer_)
            observer_->RowDone(band, y);
    }
    void Finish() override
    {
        if (observer_)
            observer_->Finish();
    }

private:
    TBitmap32& bitmap_;
    TBitmapRowObserver* observer_;
};

}  // namespace

void DecodeBmpRows(TByteSource& source, TBmpRowSink& sink, TPixelOptions options)
{
    try {
        Decode(source, sink, options);
    } catch (const std::bad_alloc&) {
        throw Exception("Out of memory");
    } catch (const std::length_error&) {
        throw Exception("Out of memory");  // a block larger than the process can address
    }
}

void DecodeBmp(TByteSource& source, TBitmap32& bitmap, TPixelOptions options, TBitmapRowObserver* observer)
{
    TWholePicture whole(bitmap, observer);
    DecodeBmpRows(source, whole, options);
}

TBitmap32 DecodeBmp(TByteSource& source, TPixelOptions options)
{
    TBitmap32 bitmap;
    DecodeBmp(source, bitmap, options);
    return bitmap;
}

TBitmap32 DecodeBmp(const void* data, std::size_t size, TPixelOptions options)
{
    TMemorySource source(data, size);
    return DecodeBmp(source, options);
}

void LoadBmpFile(const std::string& path, TBitmap32& bitmap, TPixelOptions options, TBitmapRowObserver* observer)
{
    TBmpFile file(path);
    DecodeBmp(file, bitmap, options, observer);
}

TBitmap32 LoadBmpFile(const std::string& path, TPixelOptions options)
{
    TBitmap32 bitmap;
    LoadBmpFile(path, bitmap, options);
    return bitmap;
}
