// The image view as the preview uses it: a loaded picture painted stretched
// over the whole view, a new size stretched again, the background while
// empty, a failed load that keeps the picture and says why, and a picture of
// more pixels than any screen.

#include "FormTestSupport.h"
#include "PumpSupport.h"
#include "TestParentSupport.h"

#include "BmpDecoder.h"
#include "BmpTestFiles.h"
#include "LinearResampler.h"
#include "SystemError.h"
#include "TestFiles.h"
#include "controls/Image32.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Keeps red, green and blue and drops the top byte, which GDI drawing does not keep to any fixed
// value.
constexpr TColor32 kRgb = 0x00FFFFFF;

// What the view paints into its client area, read back from a 32-bit DIB.
TBitmap32 Painted(TImage32& view)
{
    // Read afresh at each call, so a picture taken after SetBounds has the new size.
    const int width = view.ClientWidth();
    const int height = view.ClientHeight();
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // A negative height puts the top row first in memory, the order in which the pixels are copied
    // below. A positive one would turn the picture upside down. At 32 bits a row needs no padding,
    // so one running index serves both bitmaps.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC memory = CreateCompatibleDC(nullptr);
    HBITMAP section = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(memory, section);
    // The view paints into the given device context on request, so this works while its window is
    // hidden.
    SendMessageW(view.Handle(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT);
    // GDI may hold drawing calls back in a batch; they must be carried out before the bits are
    // read directly.
    GdiFlush();
    TBitmap32 painted(width, height);
    const auto* pixels = static_cast<const TColor32*>(bits);
    for (std::size_t i = 0; i < painted.PixelCount(); ++i)
        painted.Pixels()[i] = pixels[i] & kRgb;
    // The section has to be out of the device context before it can be deleted. Its bits go with
    // it, so the copy above must be finished by now.
    SelectObject(memory, previous);
    DeleteObject(section);
    DeleteDC(memory);
    return painted;
}

bool SameColours(const TBitmap32& a, const TBitmap32& b)
{
    // The sizes come first because the loop counts by the pixels of a and would run past the end
    // of a smaller b.
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return false;
    for (std::size_t i = 0; i < a.PixelCount(); ++i)
        if ((a.Pixels()[i] & kRgb) != (b.Pixels()[i] & kRgb))
            return false;
    return true;
}

TColor32 FromColorRef(COLORREF color)
{
    // A COLORREF has red in its lowest byte, the view's pixels have blue there. RGB(255, 0, 0) is
    // 0x0000FF and comes out as 0xFF0000.
    return static_cast<TColor32>(GetRValue(color)) << 16 | static_cast<TColor32>(GetGValue(color)) << 8 |
           GetBValue(color);
}

// A 40 x 30 picture in four quarters: red, green / blue, white.
std::vector<std::uint8_t> Quarters()
{
    TBmpLayout layout;
    layout.Width = 40;
    layout.Height = 30;
    // Row 0 is the top of the picture, so red lands at the upper left, as the painted corners in
    // the tests expect.
    layout.Pixels = PackRows(40, 30, 24, [](int x, int y) -> std::uint32_t {
        if (y < 15)
            return x < 20 ? 0xFF0000 : 0x00FF00;
        return x < 20 ? 0x0000FF : 0xFFFFFF;
    });
    return MakeBmp(layout);
}

class Image32Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        parent.SetVisible(false);  // painted through WM_PRINTCLIENT, off the screen
        view.SetBounds(10, 10, 305, 273);
        view.SetParent(&parent);
        // Asking for the handle creates the window now, under the parent set just before.
        view.Handle();
        WriteWholeFile(folder / "quarters.bmp", Quarters());
    }

    // Members are destroyed in reverse order, so the view goes before the parent it points to.
    // Keep the parent declared first.
    TTestParent parent;
    TImage32 view{nullptr};
    TTempFolder folder;
};

TEST_F(Image32Test, AnEmptyViewShowsOnlyItsBackground)
{
    const TBitmap32 painted = Painted(view);
    // Stops the test on a wrong size; with no pixels at all the loop below would pass without
    // checking anything.
    ASSERT_EQ(305, painted.Width());
    const TColor32 face = FromColorRef(GetSysColor(COLOR_BTNFACE));
    for (std::size_t i = 0; i < painted.PixelCount(); ++i)
        ASSERT_EQ(face, painted.Pixels()[i]) << i;
}

TEST_F(Image32Test, ALoadedPictureIsPaintedStretchedOverTheWholeView)
{
    view.Bitmap().LoadFromFile(folder / "quarters.bmp");
    // Stretching belongs to the painting: the bitmap itself goes on reporting the size of the
    // file.
    EXPECT_EQ(40, view.Bitmap().Width());
    EXPECT_EQ(30, view.Bitmap().Height());

    const TBitmap32 painted = Painted(view);
    // The four points lie a few pixels from the corners. Colours blend where the quarters meet,
    // near x = 152 and y = 136, so these still have their pure values.
    EXPECT_EQ(0xFF0000u, painted.Pixel(5, 5));
    EXPECT_EQ(0x00FF00u, painted.Pixel(299, 5));
    EXPECT_EQ(0x0000FFu, painted.Pixel(5, 267));
    EXPECT_EQ(0xFFFFFFu, painted.Pixel(299, 267));
    // Every pixel as the linear resampler makes it at the view's size.
    const TBitmap32 expected = TLinearResampler::Stretch(LoadBmpFile(folder / "quarters.bmp"), 305, 273);
    EXPECT_TRUE(SameColours(expected, painted));
}

TEST_F(Image32Test, LoadingRepaintsTheViewOnTheScreen)
{
    // On the screen: only a shown window has anything to repaint.
    TTestParent shown(600, 420, 330, 300);
    shown.SetVisible(true);
    TImage32 onScreen(nullptr);
    onScreen.SetBounds(10, 10, 305, 273);
    onScreen.SetParent(&shown);
    UpdateWindow(onScreen.Handle());
    // Waits until nothing is left to paint, so that the update area found after the load can come
    // from the load alone.
    ASSERT_TRUE(PumpMessagesUntil([&] { return !GetUpdateRect(onScreen.Handle(), nullptr, FALSE); }));

    onScreen.Bitmap().LoadFromFile(folder / "quarters.bmp");
    // Looked at before any message is pumped: the load marks the window for repainting, and the
    // painting follows with the messages.
    EXPECT_TRUE(GetUpdateRect(onScreen.Handle(), nullptr, FALSE));
    ASSERT_TRUE(PumpMessagesUntil([&] { return !GetUpdateRect(onScreen.Handle(), nullptr, FALSE); }));
    HDC dc = GetDC(onScreen.Handle());
    EXPECT_EQ(RGB(255, 0, 0), GetPixel(dc, 5, 5));
    EXPECT_EQ(RGB(0, 255, 0), GetPixel(dc, 299, 5));
    EXPECT_EQ(RGB(0, 0, 255), GetPixel(dc, 5, 267));
    EXPECT_EQ(RGB(255, 255, 255), GetPixel(dc, 299, 267));
    ReleaseDC(onScreen.Handle(), dc);
}

TEST_F(Image32Test, ANewSizeIsStretchedAgain)
{
    view.Bitmap().LoadFromFile(folder / "quarters.bmp");
    // The result is dropped. Painting once at 305 x 273 makes sure that a stretched copy kept from
    // that size would show up in the next comparison.
    Painted(view);
    view.SetBounds(10, 10, 100, 50);
    const TBitmap32 expected = TLinearResampler::Stretch(LoadBmpFile(folder / "quarters.bmp"), 100, 50);
    // Expected straight from the file's 40 x 30 pixels; stretching the 305 x 273 picture down
    // would give other colours along the borders.
    EXPECT_TRUE(SameColours(expected, Painted(view)));
    EXPECT_EQ(40, view.Bitmap().Width());

    // With its file gone, the picture shown is stretched to the next size.
    DeleteFileA((folder / "quarters.bmp").c_str());
    view.SetBounds(10, 10, 60, 40);
    // The source is now the 100 x 50 picture last shown, not the original. The bitmap still
    // reports 40 x 30, so its reported size does not tell which pixels are in hand.
    EXPECT_TRUE(SameColours(TLinearResampler::Stretch(expected, 60, 40), Painted(view)));
    EXPECT_EQ(40, view.Bitmap().Width());
    EXPECT_EQ(30, view.Bitmap().Height());
}

TEST_F(Image32Test, TheExtensionIsMatchedInAnyLetterCase)
{
    WriteWholeFile(folder / "mixed.BmP", Quarters());
    view.Bitmap().LoadFromFile(folder / "mixed.BmP");
    EXPECT_EQ(40, view.Bitmap().Width());
}

TEST_F(Image32Test, AFailedLoadKeepsThePreviousPictureAndSaysWhy)
{
    view.Bitmap().LoadFromFile(folder / "quarters.bmp");
    const TBitmap32 before = Painted(view);
    WriteWholeFile(folder / "broken.bmp", std::vector<std::uint8_t>(100, 'x'));
    // A valid little bitmap, so the two files below can be refused for their names alone. A row of
    // 3 pixels takes 9 bytes, padded to 12, and two rows make the 24.
    TBmpLayout small;
    small.Width = 3;
    small.Height = 2;
    small.Pixels.assign(24, 0);
    WriteWholeFile(folder / "picture.png", MakeBmp(small));
    WriteWholeFile(folder / "noextension", MakeBmp(small));
    std::vector<std::uint8_t> cut = Quarters();
    // Half the bytes keep the headers whole and lose part of the rows, so the failure comes while
    // pixels are read and not at the start as with broken.bmp.
    cut.resize(cut.size() / 2);
    WriteWholeFile(folder / "cut.bmp", cut);
    const std::string missing = folder / "missing.bmp";

    const std::pair<std::string, std::string> cases[] = {
        {missing, "Cannot open file \"" + missing + "\". " + SystemErrorMessage(ERROR_FILE_NOT_FOUND)},
        {folder / "broken.bmp", kInvalidBitmapMessage},
        {folder / "cut.bmp", kInvalidBitmapMessage},
        {folder / "picture.png", "Unknown picture file extension (.png)"},
        {folder / "noextension", "Unknown picture file extension ()"},
    };
    // The cases share one view, so each failure must also leave it fit for the next load. The
    // message, the size and the painted pixels are checked every time.
    for (const auto& [path, message] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(message, ErrorOf([&] { view.Bitmap().LoadFromFile(path); }));
        EXPECT_EQ(40, view.Bitmap().Width());
        EXPECT_EQ(30, view.Bitmap().Height());
        EXPECT_TRUE(SameColours(before, Painted(view)));
    }
}

// 20000 x 20000 in RLE8, more pixels than the 2^28 the reader once took (a
// panorama over several screens is of this size): each row runs of the
// palette's one colour; about 3 MB of file for 1.5 GiB of pixels, which the
// view never holds.
constexpr int kSide = 20000;

std::vector<std::uint8_t> LargestPicture()
{
    std::vector<std::uint8_t> codes;
    codes.reserve(static_cast<std::size_t>(kSide) * (2 * 65 + 2));
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; x += 255) {
            // A run's count is one byte, so 20000 pixels take 79 runs: 78 of 255 make 19890, and
            // the last covers the remaining 110. The 0 pushed after it is the palette index.
            codes.push_back(static_cast<std::uint8_t>(std::min(255, kSide - x)));
            codes.push_back(0);
        }
        codes.push_back(0);
        // A pair 0, 0 ends a row and 0, 1 ends the whole bitmap, so just the last row gets the 1.
        codes.push_back(y + 1 < kSide ? 0 : 1);
    }
    TBmpLayout layout;
    layout.Width = kSide;
    layout.Height = kSide;
    layout.BitCount = 8;
    // 1 stands for RLE8, which goes with 8 bits a pixel.
    layout.Compression = 1;
    layout.Palette = {0x3366CC};
    layout.Pixels = std::move(codes);
    return MakeBmp(layout);
}

TEST_F(Image32Test, APictureOfMorePixelsThanAnyScreenIsPreviewed)
{
    WriteWholeFile(folder / "largest.bmp", LargestPicture());
    view.Bitmap().LoadFromFile(folder / "largest.bmp");
    // A read this long may go on beside the window.
    ASSERT_TRUE(PumpMessagesUntil([&] { return !view.Bitmap().Loading(); }, 30000));
    EXPECT_EQ(kSide, view.Bitmap().Width());
    EXPECT_EQ(kSide, view.Bitmap().Height());
    const TBitmap32 painted = Painted(view);
    // The whole picture has one colour, so a row or run that was skipped or misread shows wherever
    // it falls.
    for (std::size_t i = 0; i < painted.PixelCount(); ++i)
        ASSERT_EQ(0x3366CCu, painted.Pixels()[i]) << i;
}

TEST(Image32Description, TheFormDescriptionSetsTheViewsSettings)
{
    const char* const text = R"(object Form1: TForm1
  object Image_View: TImage32
    Left = 316
    Top = 24
    Width = 305
    Height = 273
    Bitmap.ResamplerClassName = 'TLinearResampler'
    BitmapAlign = baTopLeft
    Scale = 1
    ScaleMode = smStretch
    TabOrder = 1
  end
end
)";
    const std::unique_ptr<TForm> form = CreateFormFromText(text);
    TImage32& view = ComponentOf<TImage32>(*form, "Image_View");
    EXPECT_EQ(smStretch, view.ScaleMode());
    EXPECT_EQ(baTopLeft, view.BitmapAlign());
    EXPECT_EQ("TLinearResampler", view.Bitmap().ResamplerClassName());
    EXPECT_EQ(305, view.Width());
    // The settings name no picture, so the bitmap exists with its resampler but without pixels.
    EXPECT_TRUE(view.Bitmap().Empty());

    std::string wrong = text;
    // 16 is the length of the name replaced. If that name leaves the text above, find gives npos
    // and replace throws.
    wrong.replace(wrong.find("TLinearResampler"), 16, "TNearestResampler");
    // The error has to quote the refused value, so that a mistake can be found in a long
    // description.
    EXPECT_NE(std::string::npos, ErrorOf([&] { CreateFormFromText(wrong); }).find("TNearestResampler"));
    // The drawing mode's names are checked although nothing reads them.
    std::string otherMode = text;
    otherMode.replace(otherMode.find("smStretch"), 9, "smNormal");
    EXPECT_NE(std::string::npos, ErrorOf([&] { CreateFormFromText(otherMode); }).find("smNormal"));
}

}  // namespace
