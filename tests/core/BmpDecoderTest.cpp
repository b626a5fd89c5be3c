/*
 * Checks the bitmap decoder against pixels known beforehand: the PNG references of a public
 * corpus, and pictures built in memory from random colours and indices. Further tests read the
 * same bytes by different code paths, band counts and sources, and want equal pixels. Fixed random
 * seeds give the same sequence of numbers in each run. Some reads start from bitmaps filled with a
 * pattern, so that a pixel left unset shows. TPieceRecorder and TRowRecorder take the decoder's
 * output as row sink and row observer; their Start must come first, as it sizes the storage that
 * the bands then write to.
 */
#include "BmpDecoder.h"
#include "BmpCorpus.h"
#include "BmpTestChecks.h"
#include "BmpTestFiles.h"
#include "BmpTestPng.h"
#include "CodePath.h"
#include "LinearResampler.h"
#include "SystemError.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

namespace {

// The files this reader refuses, all of them allowed to be refused: other
// compressions (Huffman, RLE24, JPEG, PNG), 64 bits per pixel, the OS/2
// bitmap array, and the broken headers and truncated data.
const std::set<std::string> kRefused = {
    "q/pal1huffmsb.bmp", "q/rgb24jpeg.bmp",   "q/rgb24png.bmp",      "q/rgb24rle24.bmp",     "q/rgba64.bmp",
    "x/ba-bm.bmp",       "b/badbitcount.bmp", "b/badheadersize.bmp", "b/badpalettesize.bmp", "b/badplanes.bmp",
    "b/badwidth.bmp",    "b/reallybig.bmp",   "b/rletopdown.bmp",    "b/shortfile.bmp",
};

// Their references disagree among themselves on how a channel of more than
// 8 bits scales (rounded in one, truncated in another), so they get the same
// one level of slack as the 16-bit files.
const std::set<std::string> kWideChannels = {
    "q/rgb32-111110.bmp",
    "q/rgb32-7187.bmp",
    "q/rgba32-61754.bmp",
    "q/rgba32-81284.bmp",
};

// Empty when the bitmap matches the reference under the corpus's rule: RGBA
// exact, colour ignored where the reference's alpha is 0, tolerance levels of
// slack per channel.
std::string Mismatch(const TBitmap32& bitmap, const TPngPicture& reference, int tolerance)
{
    // Sizes are compared first, because the loops below use the bitmap's width to index the
    // reference's pixels.
    if (bitmap.Width() != reference.Width || bitmap.Height() != reference.Height)
        return "size " + std::to_string(bitmap.Width()) + "x" + std::to_string(bitmap.Height());
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x) {
            // Four bytes a pixel, rows from the top: in a picture 127 wide, pixel (2, 1) is number
            // 129 and starts at byte 516.
            const std::uint8_t* want =
                &reference.Rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(bitmap.Width()) +
                                 static_cast<std::size_t>(x)) *
                                4];
            const TColor32 got = bitmap.Pixel(x, y);
            // Puts the colour's channels in the reference's order of red, green, blue, alpha:
            // 0xFF102030 becomes 16, 32, 48, 255.
            const int channels[4] = {static_cast<int>(got >> 16 & 255), static_cast<int>(got >> 8 & 255),
                                     static_cast<int>(got & 255), static_cast<int>(got >> 24)};
            // Where the reference is fully transparent the loop starts at channel 3, so alpha
            // alone is compared.
            for (int c = want[3] == 0 ? 3 : 0; c < 4; ++c)
                if (std::abs(channels[c] - want[c]) > tolerance)
                    return "pixel " + std::to_string(x) + "," + std::to_string(y) + " channel " + std::to_string(c) +
                           ": " + std::to_string(channels[c]) + " for " + std::to_string(want[c]);
        }
    return {};
}

class BmpCorpusTest : public ::testing::TestWithParam<TCodePath> {};

// A file has one of three outcomes: refused with the decoder's message, read without a reference
// to compare, or equal to at least one of its references. An unexpected error stops the test at
// that file, since there would be no picture to judge.
TEST_P(BmpCorpusTest, EveryFileGivesAnOutcomeThatItsManifestAllows)
{
    const std::vector<TCorpusEntry> entries = ReadManifest();
    // Without this check a missing or cut manifest would leave the loop nothing to do, and the
    // test would pass.
    ASSERT_GE(entries.size(), 80u) << "the corpus is missing: " << CorpusPath("MANIFEST.tsv");
    for (const TCorpusEntry& entry : entries) {
        SCOPED_TRACE(entry.File);
        if (kRefused.count(entry.File)) {
            EXPECT_EQ(kInvalidBitmapMessage, ErrorOf([&] { LoadBmpFile(CorpusPath(entry.File), GetParam()); }));
            continue;
        }
        TBitmap32 bitmap;
        ASSERT_EQ("(no error)", ErrorOf([&] { bitmap = LoadBmpFile(CorpusPath(entry.File), GetParam()); }));
        if (entry.References.empty()) {
            // Broken RLE data and palette indices: read as far as they go,
            // every pixel set and opaque.
            ASSERT_EQ("b", entry.Set.substr(0, 1));
            EXPECT_EQ(127, bitmap.Width());
            EXPECT_EQ(64, bitmap.Height());
            EXPECT_TRUE(AllOpaque(bitmap));
            continue;
        }
        const int tolerance = entry.BitDepth == "16" || kWideChannels.count(entry.File) ? 1 : 0;
        std::string outcome = "no reference of the same size";
        // One matching reference is enough, and an empty outcome marks it. If none matches, the
        // report is about the last one tried.
        for (const std::string& ref : entry.References) {
            outcome = Mismatch(bitmap, ReadPng(CorpusPath(ref)), tolerance);
            if (outcome.empty())
                break;
        }
        EXPECT_EQ("", outcome);
    }
}

// The two files are compared pixel by pixel: where the damaged one is not black it must equal the
// good one.
TEST_P(BmpCorpusTest, OutOfRangeIndicesReadAsOpaqueBlack)
{
    const TBitmap32 bitmap = LoadBmpFile(CorpusPath("b/pal8badindex.bmp"), GetParam());
    const TBitmap32 good = LoadBmpFile(CorpusPath("g/pal8.bmp"), GetParam());
    int black = 0;
    for (std::size_t i = 0; i < bitmap.PixelCount(); ++i) {
        if (bitmap.Pixels()[i] == kOpaqueBlack32)
            ++black;
        else
            EXPECT_EQ(good.Pixels()[i], bitmap.Pixels()[i]);
    }
    // At least one black pixel must turn up, or the comparison would have shown nothing about
    // indices past the palette.
    EXPECT_GT(black, 0);
}

// The function at the end names the two runs, so that a failure tells which path it came from.
INSTANTIATE_TEST_SUITE_P(BothPaths, BmpCorpusTest, ::testing::Values(TCodePath::Fastest, TCodePath::Portable),
                         [](const auto& info) { return info.param == TCodePath::Fastest ? "Fastest" : "Portable"; });

// ---------------------------------------------------------------------------
// Made pictures of every layout, odd widths included, against the pixels
// they were made from, on both paths.

TEST(BmpDecoderTest, MadePicturesOfEveryLayoutReadBackExactlyOnBothPaths)
{
    std::mt19937 random(5);
    for (int kind = 0; kind < 7; ++kind)
        for (int width : {1, 2, 3, 5, 7, 8, 9, 15, 16, 17, 33}) {
            // Heights run from 1 to 4 along with the widths: width 8 gives 1 row, width 9 gives 2
            // and width 7 gives 4.
            const int height = 1 + width % 4;
            const TMadePicture made = MakeRandomPicture(random, width, height, kind);
            for (TCodePath path : {TCodePath::Fastest, TCodePath::Portable}) {
                SCOPED_TRACE("kind " + std::to_string(kind) + " width " + std::to_string(width));
                const TBitmap32 bitmap = DecodeBmp(made.File.data(), made.File.size(), path);
                // The sizes are asserted before the pixels are compared, because std::equal is
                // given no end for the bitmap's side and would run past a smaller one.
                ASSERT_EQ(width, bitmap.Width());
                ASSERT_EQ(height, bitmap.Height());
                EXPECT_TRUE(std::equal(made.Expected.begin(), made.Expected.end(), bitmap.Pixels()));
            }
        }
}

// ---------------------------------------------------------------------------
// Every code path and number of bands against one thread on SSE2: the same
// pixels to the bit, and the same view when the picture is stretched while
// it is read.

struct TReadOutcome {
    // Holds "(no error)" after a good read. After a failure at the first view size, the picture
    // and the views stay empty, so two refused reads compare equal by their messages.
    std::string Error;
    std::vector<TColor32> Picture;
    std::vector<std::vector<TColor32>> Views;  // one per view size
};

// Of the corpus's 127 x 64 pictures the first view is a reduction, the second an enlargement, and
// the third squeezes the whole picture into one pixel.
const std::pair<int, int> kViewSizes[] = {{23, 17}, {305, 273}, {1, 1}};

// Each read goes into memory pre-filled with a pattern, so that a pixel left
// unset shows as a difference.
TReadOutcome ReadEveryWay(const std::vector<std::uint8_t>& file, TPixelOptions options, TColor32 pattern)
{
    TReadOutcome outcome;
    for (auto [width, height] : kViewSizes) {
        TMemorySource source(file.data(), file.size());
        // The picture starts at 300 x 300 so that there is something to fill; the decoder gives it
        // the file's size.
        TBitmap32 picture(300, 300), view(width, height);
        picture.Fill(pattern);
        view.Fill(pattern);
        // Made anew for each view, on the same code path as the read. It is handed to the decoder
        // as the observer, and so fills the view while the rows come in.
        TStretchWhileFilling stretch(view, options.Path);
        outcome.Error = ErrorOf([&] { DecodeBmp(source, picture, options, &stretch); });
        if (outcome.Error != "(no error)")
            return outcome;
        // Copied out, as both bitmaps end with this pass of the loop. The picture is overwritten
        // by each view's read, while the views add up.
        outcome.Picture.assign(picture.Pixels(), picture.Pixels() + picture.PixelCount());
        outcome.Views.emplace_back(view.Pixels(), view.Pixels() + view.PixelCount());
    }
    return outcome;
}

void ExpectTheSameEveryWay(const std::vector<std::uint8_t>& file, int height)
{
    // The reference is filled with another pattern than the reads compared with it. With the same
    // one, a pixel that both leave unset would look alike and go unnoticed.
    const TReadOutcome reference = ReadEveryWay(file, {TCodePath::Sse2, 1}, 0x12345678);
    // As many threads as rows asks for bands of one row, and five more asks for more bands than
    // there are rows. For a height of 1 the last two numbers are 1 and 6.
    std::vector<TPixelOptions> ways;
    for (TCodePath path : AvailablePaths())
        for (int threads : {1, 2, 3, 4, 7, height, height + 5})
            ways.push_back({path, threads});
    // The default options too, with whatever path and thread count they stand for.
    ways.push_back({});
    for (const TPixelOptions& way : ways) {
        SCOPED_TRACE(std::string(PathName(way.Path)) + ", " + std::to_string(way.Threads) + " threads");
        const TReadOutcome outcome = ReadEveryWay(file, way, 0x9ABCDEF0);
        // The messages come first: a file that the reference read refuses must be refused with the
        // same words on the other ways.
        ASSERT_EQ(reference.Error, outcome.Error);
        EXPECT_TRUE(reference.Picture == outcome.Picture);
        ASSERT_EQ(reference.Views.size(), outcome.Views.size());
        for (std::size_t v = 0; v < reference.Views.size(); ++v)
            EXPECT_TRUE(reference.Views[v] == outcome.Views[v]) << "view " << v;
    }
}

TEST(BmpDecoderPaths, EveryPathAndBandCountReadsTheCorpusAlike)
{
    const std::vector<TCorpusEntry> entries = ReadManifest();
    ASSERT_GE(entries.size(), 80u);
    for (const TCorpusEntry& entry : entries) {
        SCOPED_TRACE(entry.File);
        const std::vector<std::uint8_t> file = ReadWholeFile(CorpusPath(entry.File));
        // The 64 only chooses thread counts, here 64 and 69; the picture's real height comes from
        // the file.
        ExpectTheSameEveryWay(file, 64);
    }
}

TEST(BmpDecoderPaths, EveryPathAndBandCountReadsMadePicturesOfOddSizesAlike)
{
    std::mt19937 random(15);
    // Single rows and columns, widths just past 16 and 32, and sizes with fewer rows than some of
    // the thread counts.
    const std::pair<int, int> sizes[] = {{1, 1}, {1, 9}, {9, 1}, {7, 5}, {17, 33}, {33, 2}, {67, 31}, {300, 40}};
    for (auto [width, height] : sizes) {
        for (int kind = 0; kind < 7; ++kind) {
            SCOPED_TRACE("kind " + std::to_string(kind) + ", " + std::to_string(width) + "x" + std::to_string(height));
            ExpectTheSameEveryWay(MakeRandomPicture(random, width, height, kind).File, height);
        }
        for (bool rle4 : {false, true}) {
            SCOPED_TRACE(std::string(rle4 ? "RLE4 " : "RLE8 ") + std::to_string(width) + "x" + std::to_string(height));
            const TBmpLayout layout = RandomRleLayout(random, width, height, rle4);
            ExpectTheSameEveryWay(MakeBmp(layout), height);
            // Cut short in the middle of a line: the bands after the cut
            // have nothing to read.
            std::vector<std::uint8_t> cut = MakeBmp(layout);
            // Takes away half of the pixel data and one byte more: 40 bytes of codes lose 21 and
            // keep 19. That is at most the whole of the pixel data, so the headers and the palette
            // stay complete.
            cut.resize(cut.size() - layout.Pixels.size() / 2 - 1);
            ExpectTheSameEveryWay(cut, height);
        }
    }
}

// Rows of 1, 2 and 4 bits are turned into pixels a byte at a time through a
// table made from the palette, on every path but the portable one, where
// they go pixel by pixel; bands of enough pixels take the table. Every byte
// value, a row that ends inside a byte, and a short palette (indices past it
// are opaque black) read the same both ways and as the bits say.
TEST(BmpDecoderPaths, RowsOfOneTwoAndFourBitsReadByteByByteAsPixelByPixel)
{
    std::mt19937 random(16);
    for (int bits : {1, 2, 4})
        for (int extra = 0; extra < 8 / bits; ++extra)
            for (int colors : {1 << bits, (1 << bits) / 2 + 1}) {
                // 4096 fills whole bytes at each of the three depths, so extra is the number of
                // pixels in the last, partly used byte: up to 7 at 1 bit, up to 3 at 2 bits and up
                // to 1 at 4 bits.
                const int width = 4096 + extra, height = 3;
                SCOPED_TRACE(std::to_string(bits) + " bits, width " + std::to_string(width) + ", " +
                             std::to_string(colors) + " colours");
                TBmpLayout layout;
                layout.Width = width;
                layout.Height = height;
                layout.BitCount = static_cast<std::uint16_t>(bits);
                // The short palettes have half the colours and one more: 3 of 4 at 2 bits, 9 of 16
                // at 4 bits. The remaining indices then point past the end.
                layout.ColorsUsed = static_cast<std::uint32_t>(colors);
                layout.Palette = RandomPalette(random, colors);
                // Rows are padded to a multiple of four bytes: 4097 pixels of 1 bit need 513 bytes
                // and take 516.
                const std::size_t stride = (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
                // As 7 is odd, i * 7 takes all 256 values modulo 256 in any 256 neighbouring
                // bytes. The shortest row has 512 bytes, so each byte value occurs in each row.
                for (int y = 0; y < height; ++y)
                    for (std::size_t i = 0; i < stride; ++i)
                        layout.Pixels.push_back(static_cast<std::uint8_t>(i * 7 + static_cast<std::size_t>(y)));
                const std::vector<std::uint8_t> file = MakeBmp(layout);
                // The portable result is checked against the file's bits first and then serves as
                // the measure for the other paths.
                const TBitmap32 pixelByPixel = DecodeBmp(file.data(), file.size(), {TCodePath::Portable, 1});
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x) {
                        // The file holds the bottom row first, so picture row y is found at height
                        // - 1 - y.
                        const std::uint8_t byte = layout.Pixels[static_cast<std::size_t>(height - 1 - y) * stride +
                                                                static_cast<std::size_t>(x * bits / 8)];
                        // The leftmost pixel sits in the highest bits. At 2 bits, pixel 5 is in
                        // byte 1; the shift is 8 - 2 - 2 = 4, and the mask 3 keeps bits 4 and 5 of
                        // that byte.
                        const int index = byte >> (8 - bits - x * bits % 8) & ((1 << bits) - 1);
                        // The palette holds colours without alpha, so the opaque black is combined
                        // with them to make them opaque.
                        const TColor32 want = index < colors ? kOpaqueBlack32 | layout.Palette[index] : kOpaqueBlack32;
                        ASSERT_EQ(want, pixelByPixel.Pixel(x, y)) << x << "," << y;
                    }
                // With three rows, three bands are one row each, still 4096 pixels or more.
                for (TCodePath path : AvailablePaths())
                    for (int bands : {1, 3}) {
                        const TBitmap32 read = DecodeBmp(file.data(), file.size(), {path, bands});
                        ASSERT_TRUE(std::equal(read.Pixels(), read.Pixels() + read.PixelCount(), pixelByPixel.Pixels()))
                            << PathName(path) << ", " << bands << " bands";
                    }
            }
}

// A sink that takes rows in pieces of a given width and puts them together.
class TPieceRecorder : public TBmpRowSink {
public:
    explicit TPieceRecorder(int piece) : piece_(piece) {}
    // Asks for the same piece width whatever the arguments; the decoder must split the rows to
    // suit.
    int PieceColumns(int, int) override { return piece_; }
    void Start(int width, int height, bool, const std::vector<TRowBand>& bands) override
    {
        Picture.SetSize(width, height);
        // Columns that no band delivers keep this pattern and spoil the comparison with the
        // expected pixels.
        Picture.Fill(0x9ABCDEF0);
        Bands = bands;
        // A Right of 0 stands for a band of whole rows. It is replaced by the width, so that Right
        // - Left is the number of columns below.
        for (TRowBand& band : Bands)
            if (!band.Right)
                band.Right = width;  // whole rows
        // One buffer for each band, laid out before the first row, so that bands running at once
        // do not share one or resize the outer vector.
        pieces_.assign(bands.size(), {});
    }
    // Gives the decoder room for one row of the band's columns. The buffer is refilled for each
    // row, so what the last row left cannot pass for new pixels.
    TColor32* Row(int band, int) override
    {
        const TRowBand& b = Bands[static_cast<std::size_t>(band)];
        auto& piece = pieces_[static_cast<std::size_t>(band)];
        // Past the piece's end: a pattern that must stay where no pixel goes.
        piece.assign(static_cast<std::size_t>(b.Right - b.Left) + 40, 0x5A5A5A5A);
        return piece.data();
    }
    void RowDone(int band, int y) override
    {
        const TRowBand& b = Bands[static_cast<std::size_t>(band)];
        const auto& piece = pieces_[static_cast<std::size_t>(band)];
        // Puts the piece in its place in the picture: the buffer starts at column 0, the band at
        // column Left.
        std::copy_n(piece.begin(), b.Right - b.Left, Picture.Row(y) + b.Left);
        for (std::size_t i = static_cast<std::size_t>(b.Right - b.Left); i < piece.size(); ++i)
            PastEnd |= piece[i] != 0x5A5A5A5A;
    }
    // Bands write different rows or different columns of it.
    TBitmap32 Picture;
    std::vector<TRowBand> Bands;
    bool PastEnd = false;

private:
    int piece_;
    std::vector<std::vector<TColor32>> pieces_;
};

// Rows read in pieces of columns, each piece a band of its own: the pieces
// cover every column once, and together they are the picture, for every
// depth, piece width, path and number of bands of rows.
TEST(BmpDecoderPaths, RowsReadInPiecesOfColumnsMakeTheWholePicture)
{
    std::mt19937 random(17);
    for (int kind = 0; kind < 7; ++kind)
        for (auto [width, height] : {std::pair{1000, 1}, std::pair{3001, 2}, std::pair{97, 5}})
            for (int piece : {32, 64, 96, 2048}) {
                // The widths are not multiples of 32, so the last piece of a row is narrower than
                // the others, and pieces of 2048 are wider than two of the three pictures.
                SCOPED_TRACE("kind " + std::to_string(kind) + ", " + std::to_string(width) + "x" +
                             std::to_string(height) + ", pieces of " + std::to_string(piece));
                const TMadePicture made = MakeRandomPicture(random, width, height, kind);
                for (TCodePath path : AvailablePaths())
                    for (int bands : {1, 2}) {
                        TPieceRecorder recorder(piece);
                        TMemorySource source(made.File.data(), made.File.size());
                        DecodeBmpRows(source, recorder, {path, bands});
                        // Rounded up: 97 columns in pieces of 32 make 4 pieces, the last with a
                        // single column.
                        const int pieces = (width + piece - 1) / piece;
                        // A picture of one row cannot be split into two bands of rows, hence the
                        // smaller of bands and height.
                        ASSERT_EQ(static_cast<std::size_t>(pieces * std::min(bands, height)), recorder.Bands.size());
                        // A band ends one piece after its start or at the picture's edge: of 97
                        // columns in pieces of 32, the last band goes from 96 to 97.
                        for (const TRowBand& band : recorder.Bands)
                            ASSERT_EQ(std::min(width, band.Left + piece), band.Right);
                        EXPECT_FALSE(recorder.PastEnd);
                        ASSERT_TRUE(std::equal(made.Expected.begin(), made.Expected.end(), recorder.Picture.Pixels()))
                            << PathName(path) << ", " << bands << " bands";
                    }
            }
}

// A run's length is one byte in the file, so it reaches 255 pixels at most. The widths 255, 256
// and 600 lie at that limit and beyond it, where a row needs more than one code.
TEST(BmpDecoderTest, RleEncodedPicturesReadBackExactly)
{
    std::mt19937 random(8);
    for (bool rle4 : {false, true})
        for (int width : {1, 2, 3, 4, 17, 255, 256, 600}) {
            SCOPED_TRACE(std::string(rle4 ? "RLE4" : "RLE8") + " width " + std::to_string(width));
            const int height = 5;
            // Receives the palette indices the codes were made from, row by row, as the truth to
            // compare with.
            std::vector<std::vector<std::uint8_t>> indices;
            const TBmpLayout layout = RandomRleLayout(random, width, height, rle4, &indices);
            const std::vector<std::uint8_t> file = MakeBmp(layout);
            const TBitmap32 bitmap = DecodeBmp(file.data(), file.size());
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    ASSERT_EQ(kOpaqueBlack32 |
                                  layout.Palette[indices[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]],
                              bitmap.Pixel(x, y))
                        << x << "," << y;
        }
}

TEST(BmpDecoderTest, PixelsThatRleCodesSkipAreOpaqueBlackAndRunsAreClippedToTheRow)
{
    // 4 x 3, bottom row first: a run of 6 (clipped to 4), end of line; a delta
    // of (1, 1) from (0, 1) to (1, 2); one pixel; end of picture.
    TBmpLayout layout;
    layout.Width = 4;
    layout.Height = 3;
    layout.BitCount = 8;
    layout.Compression = 1;
    layout.Palette = {0x102030, 0x405060};
    // In order: 6 1 is the run in colour 1, 0 0 ends the line, 0 2 1 1 is the delta, 1 0 is one
    // pixel of colour 0, and 0 1 ends the picture.
    layout.Pixels = {6, 1, 0, 0, 0, 2, 1, 1, 1, 0, 0, 1};
    const std::vector<std::uint8_t> file = MakeBmp(layout);
    const TBitmap32 bitmap = DecodeBmp(file.data(), file.size());
    // a and b are the palette's two colours made opaque; k is what the skipped pixels must show.
    const TColor32 k = kOpaqueBlack32, a = 0xFF102030, b = 0xFF405060;
    const std::vector<TColor32> expected = {k, a, k, k,  // top row: the pixel after the delta
                                            k, k, k, k,  // skipped
                                            b, b, b, b};
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bitmap.Pixels()));
}

TEST(BmpDecoderTest, TopDownAndHeaderVariantsGiveTheSamePicture)
{
    std::mt19937 random(3);
    const std::vector<std::uint32_t> palette = RandomPalette(random, 256);
    const int width = 13, height = 6;
    std::vector<std::uint8_t> indices(width * height);
    // Keeps the low byte of each random number, which is a valid index since the palette has 256
    // colours.
    for (auto& i : indices)
        i = static_cast<std::uint8_t>(random());
    auto index = [&](int x, int y) { return indices[static_cast<std::size_t>(y * width + x)]; };
    TBmpLayout layout;
    layout.Width = width;
    layout.Height = height;
    layout.BitCount = 8;
    layout.Palette = palette;
    layout.Pixels = PackRows(width, height, 8, index);
    const std::vector<std::uint8_t> reference = MakeBmp(layout);
    // The plain file's own reading is the measure here; the variants must agree with it.
    const TBitmap32 expected = DecodeBmp(reference.data(), reference.size());

    std::vector<TBmpLayout> variants;
    // These differ from the plain file in the header's size alone.
    for (std::uint32_t size : {12u, 16u, 52u, 56u, 64u, 108u, 124u}) {
        TBmpLayout variant = layout;
        variant.HeaderSize = size;
        variants.push_back(variant);
    }
    TBmpLayout topDown = layout;
    // A negative height says that the file's first row is the top one. The rows are packed in the
    // opposite order to match, so the picture stays the same.
    topDown.Height = -height;
    topDown.Pixels = PackRows(width, height, 8, [&](int x, int y) { return index(x, height - 1 - y); });
    variants.push_back(topDown);
    TBmpLayout gap = layout;  // unused bytes between the palette and the pixels
    // 14 bytes of file header, 40 of bitmap header, 256 palette entries of 4 bytes and a gap of
    // 100: the pixels start at byte 1178, and the decoder must go by this offset and not by where
    // the palette ends.
    gap.PixelOffset = 14 + 40 + 1024 + 100;
    variants.push_back(gap);

    for (const TBmpLayout& variant : variants) {
        SCOPED_TRACE("header " + std::to_string(variant.HeaderSize) + " height " + std::to_string(variant.Height));
        const std::vector<std::uint8_t> file = MakeBmp(variant);
        const TBitmap32 bitmap = DecodeBmp(file.data(), file.size());
        ASSERT_EQ(width, bitmap.Width());
        ASSERT_EQ(height, bitmap.Height());
        EXPECT_TRUE(std::equal(expected.Pixels(), expected.Pixels() + expected.PixelCount(), bitmap.Pixels()));
    }
}

TEST(BmpDecoderTest, PicturesLargerThanTheReadBufferStreamThroughIt)
{
    std::mt19937 random(11);
    // Many rows per buffer fill, and rows longer than the buffer itself.
    for (auto [width, height] : {std::pair{701, 500}, std::pair{100003, 2}}) {
        SCOPED_TRACE(width);
        const TMadePicture made = MakeRandomPicture(random, width, height, 0);
        TTempFolder folder;
        WriteWholeFile(folder / "big.bmp", made.File);
        const TBitmap32 bitmap = LoadBmpFile(folder / "big.bmp");
        ASSERT_EQ(width, bitmap.Width());
        EXPECT_TRUE(std::equal(made.Expected.begin(), made.Expected.end(), bitmap.Pixels()));
    }
}

TEST(BmpDecoderTest, AFileWithoutTheLastRowsPaddingIsRead)
{
    std::mt19937 random(2);
    TMadePicture made = MakeRandomPicture(random, 5, 3, 0);  // rows of 15 bytes padded to 16
    // The removed byte is the sixteenth of the last stored row, which is padding: 47 bytes remain
    // of 48, and no pixel is lost.
    made.File.pop_back();
    const TBitmap32 bitmap = DecodeBmp(made.File.data(), made.File.size());
    EXPECT_TRUE(std::equal(made.Expected.begin(), made.Expected.end(), bitmap.Pixels()));
}

// ---------------------------------------------------------------------------
// Hostile headers: each refused with the one message, before anything large
// is allocated (the largest would need gigabytes).

struct TRowRecorder : TBitmapRowObserver {
    // Borrowed from the caller of the decoder: Start sets it and RowDone reads rows through it, so
    // the bitmap must outlive the read.
    const TBitmap32* Bitmap = nullptr;
    bool BottomUp = false;
    bool Finished = false;
    std::vector<TRowBand> Bands;
    // The row numbers in the order they were reported; Rows keeps the matching pixels at the same
    // positions.
    std::vector<std::vector<int>> Order;  // per band
    std::vector<std::vector<std::vector<TColor32>>> Rows;
    std::vector<std::thread::id> Threads;
    std::mutex Lock;
    void Start(const TBitmap32& bitmap, bool bottomUp, const std::vector<TRowBand>& bands) override
    {
        Bitmap = &bitmap;
        BottomUp = bottomUp;
        Bands = bands;
        // One entry for each band in each of the lists, set up before rows arrive, since RowDone
        // uses the band's number as an index without adding entries.
        Order.assign(bands.size(), {});
        Rows.assign(bands.size(), {});
        Threads.assign(bands.size(), {});
    }
    void RowDone(int band, int y) override
    {
        // Bands may report from several threads at once, and they share this recorder.
        std::lock_guard<std::mutex> guard(Lock);
        const auto b = static_cast<std::size_t>(band);
        // The band's first row fixes its thread; later rows of that band must come from the same
        // one.
        if (Order[b].empty())
            Threads[b] = std::this_thread::get_id();
        EXPECT_EQ(Threads[b], std::this_thread::get_id()) << "band " << band;
        Order[b].push_back(y);
        // Copies the pixels at the moment the row is reported. If the decoder changed the row
        // later, the copy would differ from the finished bitmap.
        Rows[b].emplace_back(Bitmap->Row(y), Bitmap->Row(y) + Bitmap->Width());
    }
    void Finish() override { Finished = true; }
};

TEST(BmpDecoderTest, TheObserverHearsOfEachRowOnceInTheFilesOrderWhenItIsFinal)
{
    std::mt19937 random(4);
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
    files.push_back({"24 bits", MakeRandomPicture(random, 9, 7, 0).File});
    TBmpLayout topDown = Plain24(5, 6);
    // The sign turns the six rows into a top-down picture, the one file here whose BottomUp must
    // be false.
    topDown.Height = -6;
    files.push_back({"top-down", MakeBmp(topDown)});
    files.push_back({"RLE8 with a delta", ReadWholeFile(CorpusPath("q/pal8rletrns.bmp"))});
    files.push_back({"RLE4 cut short", ReadWholeFile(CorpusPath("q/pal4rlecut.bmp"))});
    files.push_back({"RLE8", ReadWholeFile(CorpusPath("g/pal8rle.bmp"))});
    for (const auto& [name, file] : files)
        for (int threads : {1, 2, 3, 7, 1000}) {
            SCOPED_TRACE(name + ", " + std::to_string(threads) + " threads");
            TMemorySource source(file.data(), file.size());
            TBitmap32 bitmap;
            TRowRecorder recorder;
            DecodeBmp(source, bitmap, {TCodePath::Fastest, threads}, &recorder);
            EXPECT_TRUE(recorder.Finished);
            EXPECT_EQ(name != "top-down", recorder.BottomUp);
            ASSERT_FALSE(recorder.Bands.empty());
            // An upper bound, as the decoder may use fewer bands than it was offered threads.
            EXPECT_LE(recorder.Bands.size(), static_cast<std::size_t>(threads));
            // Uncompressed rows have a fixed size and can be split down to single rows, so the
            // made pictures must give 7 and 6 bands. The run-length files are not held to that.
            if (threads == 1000 && name.find("RLE") == std::string::npos) {
                EXPECT_EQ(static_cast<std::size_t>(bitmap.Height()), recorder.Bands.size()) << "bands of one row";
            }
            // The bands follow each other in the file's order and cover the picture.
            int next = recorder.BottomUp ? bitmap.Height() : 0;
            // next is the edge where the following band must join. With 7 rows from the bottom in
            // bands of one row it goes 7, 6, 5 and so on to 0; a gap or an overlap breaks the
            // chain.
            for (std::size_t b = 0; b < recorder.Bands.size(); ++b) {
                const TRowBand band = recorder.Bands[b];
                ASSERT_LT(band.First, band.Last);
                EXPECT_EQ(next, recorder.BottomUp ? band.Last : band.First);
                next = recorder.BottomUp ? band.First : band.Last;
                const std::vector<int>& order = recorder.Order[b];
                // The count and the row numbers below together show that no row of the band is
                // missing or reported twice.
                ASSERT_EQ(static_cast<std::size_t>(band.Last - band.First), order.size());
                for (std::size_t i = 0; i < order.size(); ++i) {
                    const int y = order[i];
                    // A bottom-up band of rows 4 to 6 has First 4 and Last 7, and must report 6,
                    // 5, 4; a top-down one would report 4, 5, 6.
                    EXPECT_EQ(
                        recorder.BottomUp ? band.Last - 1 - static_cast<int>(i) : band.First + static_cast<int>(i), y);
                    EXPECT_TRUE(std::equal(bitmap.Row(y), bitmap.Row(y) + bitmap.Width(), recorder.Rows[b][i].begin()));
                }
            }
            // The last band must end at the far edge, or rows would be left over.
            EXPECT_EQ(recorder.BottomUp ? 0 : bitmap.Height(), next);
        }
}

// ---------------------------------------------------------------------------

TEST(BmpFileTest, AFileThatCannotBeOpenedGivesItsPathAndTheSystemsReason)
{
    TTempFolder folder;
    const std::string missing = folder / "missing.bmp";
#ifdef _WIN32
    const unsigned long notFound = 2;  // ERROR_FILE_NOT_FOUND
#else
    const unsigned long notFound = ENOENT;
#endif
    // The whole message is compared, with the reason taken from the system for the error number of
    // a missing file.
    EXPECT_EQ("Cannot open file \"" + missing + "\". " + SystemErrorMessage(notFound),
              ErrorOf([&] { LoadBmpFile(missing); }));

    const std::string prefix = "Cannot open file \"" + folder.Path() + "\". ";
    const std::string folderError = ErrorOf([&] { LoadBmpFile(folder.Path()); });
    // Which reason a system gives for a folder is left open: the start of the message must match,
    // and more than three characters must follow it.
    EXPECT_EQ(prefix, folderError.substr(0, prefix.size()));
    EXPECT_GT(folderError.size(), prefix.size() + 3);
}

TEST(BmpFileTest, AFileReadsLikeTheSameBytesInMemoryWhateverTheBandsReadingItAtOnce)
{
    std::mt19937 random(5);
    TTempFolder folder;
    WriteWholeFile(folder / "made.bmp", MakeRandomPicture(random, 701, 500, 0).File);
    // A run-length file, whose rows differ in stored length, and an uncompressed one with rows of
    // equal length.
    for (const std::string& path : {CorpusPath("g/pal8rle.bmp"), folder / "made.bmp"}) {
        const std::vector<std::uint8_t> bytes = ReadWholeFile(path);
        // 500 is the made picture's height, and so asks for one band per row, all reading from the
        // same file.
        for (int threads : {1, 3, 16, 500}) {
            SCOPED_TRACE(path + ", " + std::to_string(threads) + " bands");
            const TPixelOptions options{TCodePath::Fastest, threads};
            const TBitmap32 fromFile = LoadBmpFile(path, options);
            const TBitmap32 fromMemory = DecodeBmp(bytes.data(), bytes.size(), options);
            // Equal pixel counts are asserted first, since the comparison below has no end for the
            // second picture.
            ASSERT_EQ(fromFile.PixelCount(), fromMemory.PixelCount());
            EXPECT_TRUE(std::equal(fromFile.Pixels(), fromFile.Pixels() + fromFile.PixelCount(), fromMemory.Pixels()));
        }
    }
}

}  // namespace
