// The main window's Korean captions render as Hangul, not as boxes, on any
// system code page: this program runs once under the test bench's Western
// code page and once under the Korean one (VELMORA_EXPECT_ACP=949).
//
// Each control's pixels are read back from its window and compared with two
// renderings of its caption in the control's own font: the real text, and the
// same text with every Hangul syllable drawn as the font's missing-glyph box.
// The window must match the first and not the second.

#include "FormTestSupport.h"
#include "PumpSupport.h"
#include "TestFiles.h"

#include "application/Application.h"
#include "base/TextConversion.h"
#include "controls/CheckBox.h"
#include "controls/Label.h"
#include "controls/Panel.h"
#include "controls/SpeedButton.h"
#include "controls/StatusBar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace {

// The program's main window as its description has it, with only the controls
// that show captions, without handlers (a plain form has none) and placed where
// the test bench's screen shows all of it.
std::string KoreanFormText()
{
    const std::set<std::string> shown = {"TSpeedButton", "TLabel", "TCheckBox", "TPanel", "TStatusBar"};
    std::istringstream in(MainFormText());
    std::string text;
    std::string line;
    int depth = 0;
    int leftOut = 0;  // the depth of the object being left out, 0 when none is
    while (std::getline(in, line)) {
        const std::string item = line.substr(std::min(line.find_first_not_of(' '), line.size()));
        if (item.rfind("object ", 0) == 0) {
            ++depth;
            const std::string className = item.substr(item.find(": ") + 2);
            if (!leftOut && depth == 2 && !shown.count(className))
                leftOut = depth;
        }
        if (!leftOut && item.rfind("On", 0) != 0) {
            if (depth == 1 && (item.rfind("Left =", 0) == 0 || item.rfind("Top =", 0) == 0))
                text += item.substr(0, item.find('=')) + "= 300\n";
            else
                text += line + "\n";
        }
        if (item == "end") {
            if (leftOut == depth)
                leftOut = 0;
            --depth;
        }
    }
    return text;
}

// Where a picture has ink: pixels far from its most common colour.
struct TInk {
    int Width = 0;
    int Height = 0;
    std::vector<unsigned char> Ink;
    int Count = 0;

    bool At(int x, int y) const { return x >= 0 && y >= 0 && x < Width && y < Height && Ink[y * Width + x]; }
};

int Luminance(std::uint32_t pixel)
{
    return (((pixel >> 16) & 0xFF) * 30 + ((pixel >> 8) & 0xFF) * 59 + (pixel & 0xFF) * 11) / 100;
}

// A 32-bit top-down DIB section that draws like the screen.
class TPicture {
public:
    TPicture(int width, int height) : width_(width), height_(height)
    {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
        previous_ = SelectObject(dc_, bitmap_);
    }
    ~TPicture()
    {
        SelectObject(dc_, previous_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;

    HDC DC() const { return dc_; }

    TInk Ink() const
    {
        GdiFlush();
        std::map<std::uint32_t, int> counts;
        for (int i = 0; i < width_ * height_; ++i)
            ++counts[bits_[i] & 0xFFFFFF];
        std::uint32_t background = 0;
        int most = -1;
        for (const auto& [color, count] : counts)
            if (count > most) {
                most = count;
                background = color;
            }
        TInk ink{width_, height_, std::vector<unsigned char>(static_cast<size_t>(width_ * height_)), 0};
        for (int i = 0; i < width_ * height_; ++i)
            if (std::abs(Luminance(bits_[i]) - Luminance(background)) > 96) {
                ink.Ink[static_cast<size_t>(i)] = 1;
                ++ink.Count;
            }
        return ink;
    }

    void SaveBmp(const char* path) const
    {
        GdiFlush();
        BITMAPFILEHEADER file = {};
        BITMAPINFOHEADER header = {};
        header.biSize = sizeof header;
        header.biWidth = width_;
        header.biHeight = -height_;
        header.biPlanes = 1;
        header.biBitCount = 32;
        const DWORD size = static_cast<DWORD>(width_ * height_ * 4);
        file.bfType = 0x4D42;
        file.bfOffBits = sizeof file + sizeof header;
        file.bfSize = file.bfOffBits + size;
        if (FILE* out = std::fopen(path, "wb")) {
            std::fwrite(&file, sizeof file, 1, out);
            std::fwrite(&header, sizeof header, 1, out);
            std::fwrite(bits_, size, 1, out);
            std::fclose(out);
        }
    }

private:
    int width_;
    int height_;
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ previous_;
    std::uint32_t* bits_ = nullptr;
};

// The control's client area as it stands on the screen.
TInk CaptureClient(HWND window)
{
    RECT client;
    GetClientRect(window, &client);
    TPicture picture(client.right, client.bottom);
    HDC source = GetDC(window);
    BitBlt(picture.DC(), 0, 0, client.right, client.bottom, source, 0, 0, SRCCOPY);
    ReleaseDC(window, source);
    return picture.Ink();
}

bool IsHangul(wchar_t c)
{
    return c >= 0xAC00 && c <= 0xD7A3;
}

// The text in the font; with boxes, every Hangul syllable is the missing glyph.
TInk Render(HFONT font, const std::wstring& text, bool boxes)
{
    HDC screen = GetDC(nullptr);
    HGDIOBJ old = SelectObject(screen, font);
    SIZE extent;
    GetTextExtentPoint32W(screen, text.c_str(), static_cast<int>(text.size()), &extent);
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);

    TPicture picture(extent.cx + 4, extent.cy + 2);
    RECT all = {0, 0, extent.cx + 4, extent.cy + 2};
    FillRect(picture.DC(), &all, GetSysColorBrush(COLOR_BTNFACE));
    SelectObject(picture.DC(), font);
    SetBkMode(picture.DC(), TRANSPARENT);
    SetTextColor(picture.DC(), GetSysColor(COLOR_BTNTEXT));
    if (!boxes) {
        TextOutW(picture.DC(), 1, 1, text.c_str(), static_cast<int>(text.size()));
    } else {
        std::vector<WORD> glyphs(text.size());
        GetGlyphIndicesW(picture.DC(), text.c_str(), static_cast<int>(text.size()), glyphs.data(), 0);
        for (size_t i = 0; i < text.size(); ++i)
            if (IsHangul(text[i]))
                glyphs[i] = 0;  // the font's missing-glyph box
        ExtTextOutW(picture.DC(), 1, 1, ETO_GLYPH_INDEX, nullptr, reinterpret_cast<LPCWSTR>(glyphs.data()),
                    static_cast<UINT>(glyphs.size()), nullptr);
    }
    return picture.Ink();
}

// The best overlap (intersection over union) of the rendering anywhere over
// the capture. Only the part of the rendering that falls inside the capture
// counts (a caption a little wider than its control is clipped there), and at
// least half of the rendering's ink must fall inside.
double BestOverlap(const TInk& capture, const TInk& rendering)
{
    double best = 0;
    for (int dy = -rendering.Height / 2; dy <= capture.Height - rendering.Height / 2; ++dy)
        for (int dx = -rendering.Width / 4; dx <= capture.Width - rendering.Width / 4; ++dx) {
            int both = 0;
            int captured = 0;
            int rendered = 0;
            for (int y = 0; y < rendering.Height; ++y)
                for (int x = 0; x < rendering.Width; ++x) {
                    if (x + dx < 0 || y + dy < 0 || x + dx >= capture.Width || y + dy >= capture.Height)
                        continue;
                    const bool c = capture.At(x + dx, y + dy);
                    const bool r = rendering.Ink[static_cast<size_t>(y * rendering.Width + x)] != 0;
                    captured += c;
                    rendered += r;
                    both += c && r;
                }
            const int either = rendered + captured - both;
            if (2 * rendered >= rendering.Count && either > 0)
                best = std::max(best, static_cast<double>(both) / either);
        }
    return best;
}

struct TCaption {
    const char* control;
    std::string text;  // UTF-8
};

void ExpectHangulRendered(HWND window, const std::string& utf8Text)
{
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr);
    const std::wstring text = Utf8ToWide(utf8Text);
    const TInk capture = CaptureClient(window);
    const TInk hangul = Render(font, text, false);
    const TInk boxes = Render(font, text, true);
    ASSERT_GT(hangul.Count, 0);
    const double asHangul = BestOverlap(capture, hangul);
    const double asBoxes = BestOverlap(capture, boxes);
    EXPECT_GE(asHangul, 0.7) << "the window does not show the text as the font draws it";
    EXPECT_LT(asBoxes, asHangul - 0.2) << "the window looks like missing-glyph boxes";
    std::printf("  %-40s hangul %.2f, boxes %.2f\n", utf8Text.c_str(), asHangul, asBoxes);
}

class KoreanCaptions : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = CreateFormFromText(KoreanFormText());
        form->Show();
        SetFocus(form->Handle());  // no control's focus rectangle in the pictures
        RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        PumpMessagesFor(50);
    }

    std::unique_ptr<TForm> form;
};

}  // namespace

TEST_F(KoreanCaptions, RunUnderTheExpectedCodePage)
{
    std::printf("  ANSI code page %u\n", GetACP());
    const char* expected = std::getenv("VELMORA_EXPECT_ACP");
    if (!expected)
        GTEST_SKIP() << "VELMORA_EXPECT_ACP names no code page to expect";
    EXPECT_EQ(GetACP(), static_cast<UINT>(std::atoi(expected)));
}

TEST_F(KoreanCaptions, EveryKoreanCaptionRendersAsHangul)
{
    char name[64];
    std::snprintf(name, sizeof name, "KoreanCaptions-%u.bmp", GetACP());
    {
        RECT rect;
        GetClientRect(form->Handle(), &rect);
        POINT origin = {0, 0};
        ClientToScreen(form->Handle(), &origin);
        TPicture shot(rect.right, rect.bottom);
        HDC source = GetDC(nullptr);  // the screen, as a person sees it
        BitBlt(shot.DC(), 0, 0, rect.right, rect.bottom, source, origin.x, origin.y, SRCCOPY);
        ReleaseDC(nullptr, source);
        shot.SaveBmp(name);  // for a person to look at
    }
    const TCaption captions[] = {
        {"Btn_Apply", "적용"},
        {"Label1", "미리보기"},
        {"Label2", "이미지 폴더"},
        {"Check_Random", "시작시 무작위로 이미지 선택"},
        {"Check_AutoClose", "실행 30초 후 자동 종료"},
    };
    for (const TCaption& caption : captions) {
        SCOPED_TRACE(caption.control);
        ExpectHangulRendered(ComponentOf<TWinControl>(*form, caption.control).Handle(), caption.text);
    }
    SCOPED_TRACE("StatusBar1");
    ExpectHangulRendered(ComponentOf<TStatusBar>(*form, "StatusBar1").Handle(), "폴더를 고르고");
}

TEST_F(KoreanCaptions, AnAnsiPathInTheKoreanCodePageShowsAsHangulAndReadsBackUnchanged)
{
    if (GetACP() != 949)
        GTEST_SKIP() << "needs the Korean code page";
    TPanel& panel = ComponentOf<TPanel>(*form, "Panel_ImageDir");
    const std::string path =
        "C:\\\xBB\xE7\xC1\xF8\\\xB9\xD9\xC5\xC1\xC8\xAD\xB8\xE9";  // C:\사진\바탕화면 in code page 949
    panel.SetCaption(path);
    EXPECT_EQ(panel.Caption(), path);
    EXPECT_EQ(WideToUtf8(panel.WideCaption()), "C:\\사진\\바탕화면");
    char text[64] = {};
    GetWindowTextA(panel.Handle(), text, sizeof text);
    EXPECT_EQ(std::string(text), path);
    UpdateWindow(panel.Handle());
    ExpectHangulRendered(panel.Handle(), "사진");
}
