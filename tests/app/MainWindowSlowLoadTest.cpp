// The main window while a picture takes long to read: the window answers
// meanwhile, a newer selection wins, a failed load keeps the picture shown
// and its box comes in the order of the keys, and the window closes with a
// load still running. The pictures whose names begin with "held" are read
// through a stand-in whose reads wait until the test opens a gate.
#include "BmpTestFiles.h"
#include "FormTestSupport.h"
#include "Form_Main.h"
#include "MainWindowFixtureSupport.h"
#include "PumpSupport.h"
#include "TestFiles.h"
#include "application/Application.h"
#include "components/Timer.h"
#include "controls/PictureLoader.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

class TApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override { InitializeApplicationAsWinMain(); }
};
const auto* const applicationEnvironment = ::testing::AddGlobalTestEnvironment(new TApplicationEnvironment);

// The gate of the held reads: closed while the test holds them. A read
// waits at most kLongestHold, so that a test that fails ends.
constexpr DWORD kLongestHold = 8000;
HANDLE Gate()
{
    static HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return gate;
}
std::atomic<int> heldReads{0};

class THeldFile : public TByteSource {
public:
    explicit THeldFile(const std::string& path) : file_(OpenPictureFile(path)) {}
    std::uint64_t Size() const override { return file_->Size(); }
    std::size_t ReadAt(std::uint64_t offset, void* into, std::size_t count) override
    {
        ++heldReads;
        WaitForSingleObject(Gate(), kLongestHold);
        return file_->ReadAt(offset, into, count);
    }

private:
    std::unique_ptr<TByteSource> file_;
};

std::unique_ptr<TByteSource> OpenHeldOrPlain(const std::string& path)
{
    if (LastPathPart(path).rfind("held", 0) == 0)
        return std::make_unique<THeldFile>(path);
    return OpenPictureFile(path);
}

TPictureFileCalls HeldCalls()
{
    TPictureFileCalls calls;
    calls.Open = OpenHeldOrPlain;
    return calls;
}

// Each error box, with the width of the picture that the view showed when
// it came up.
struct TBox {
    std::string Text;
    int ShownWidth;
};
std::vector<TBox> boxes;

int WINAPI RecordingMessageBox(HWND, LPCSTR text, LPCSTR, UINT)
{
    boxes.push_back({text, Win_Main->Image_View->Bitmap().Width()});
    return IDOK;
}

TErrorDisplayCalls RecordingCalls()
{
    TErrorDisplayCalls calls;
    calls.MessageBoxA = RecordingMessageBox;
    return calls;
}

// A picture told apart by its width.
Bytes PictureOfWidth(int width)
{
    TBmpLayout layout;
    layout.Width = width;
    layout.Height = 12;
    layout.Pixels = PackRows(width, 12, 24, [width](int, int) { return static_cast<std::uint32_t>(width) * 977u; });
    return MakeBmp(layout);
}

class SlowLoad : public MainWindow {
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        ResetEvent(Gate());
        heldReads = 0;
        boxes.clear();
    }

    void TearDown() override
    {
        SetEvent(Gate());
        MainWindow::TearDown();
    }

    // Starts the window on the folder, shown, with the list's first entry selected.
    void StartIn(const std::vector<std::pair<std::string, Bytes>>& files)
    {
        for (const auto& [name, bytes] : files)
            WriteWholeFile(pictures_ / name, bytes);
        Start();
        Win_Main->Timer_Close->SetEnabled(false);
        Win_Main->FileList_BG->SetFileName(pictures_.Path());
        Win_Main->Show();
        Win_Main->FileList_BG->SetFileName(files.front().first);
        SetFocus(Win_Main->FileList_BG->Handle());
    }

    // The user's Down key in the list.
    static void PressDown()
    {
        HWND list = Win_Main->FileList_BG->Handle();
        SendMessageW(list, WM_KEYDOWN, VK_DOWN, 1);
        SendMessageW(list, WM_KEYUP, VK_DOWN, 0xC0000001);
    }

    static int ShownWidth() { return Win_Main->Image_View->Bitmap().Width(); }

    static bool Settled()
    {
        return PumpMessagesUntil([] { return !Win_Main->Image_View->Bitmap().Loading(); }, 10000);
    }

    TReplacedCalls<TPictureFileCalls> held_{HeldCalls()};
    TReplacedCalls<TErrorDisplayCalls> recorded_{RecordingCalls()};
};

TEST_F(SlowLoad, TheWindowAnswersWhileAPictureIsRead)
{
    StartIn({{"a.bmp", PictureOfWidth(31)}, {"held.bmp", PictureOfWidth(47)}});
    ASSERT_EQ(31, ShownWidth());

    // Another thread asks the window while the held picture loads, then
    // lets the reads go on.
    std::atomic<bool> answered{false};
    HWND window = Win_Main->Handle();
    std::thread asking([&] {
        while (heldReads == 0)
            Sleep(5);
        DWORD_PTR result = 0;
        answered = SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 1000, &result) != 0;
        SetEvent(Gate());
    });
    PressDown();
    EXPECT_EQ(31, ShownWidth());  // the picture before stays until the new one is read
    PumpMessagesUntil([&] { return answered.load(); }, 3000);
    asking.join();
    EXPECT_TRUE(answered);

    ASSERT_TRUE(Settled());
    EXPECT_EQ(47, ShownWidth());
    EXPECT_EQ(47, Win_Main->Image_View->Bitmap().Width());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(SlowLoad, ANewerSelectionWinsOverALoadStillRunning)
{
    StartIn({{"a.bmp", PictureOfWidth(31)}, {"held.bmp", PictureOfWidth(47)}, {"late.bmp", PictureOfWidth(53)}});
    // The list's order: a.bmp, held.bmp, late.bmp.
    PressDown();  // the held picture, still being read
    PressDown();  // late.bmp, selected while it is
    SetEvent(Gate());
    ASSERT_TRUE(Settled());
    PumpMessagesFor(100);
    EXPECT_EQ(53, ShownWidth());
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(LastPathPart(Win_Main->FileList_BG->FileName()), "late.bmp");
}

TEST_F(SlowLoad, AFailedLoadKeepsThePictureAndItsBoxComesInTheOrderOfTheKeys)
{
    Bytes cut = PictureOfWidth(61);
    cut.resize(cut.size() / 2);
    StartIn({{"a.bmp", PictureOfWidth(31)},
             {"held-broken.bmp", cut},
             {"held-good.bmp", PictureOfWidth(47)},
             {"quick-broken.bmp", Bytes(100, 'x')},
             {"z.bmp", PictureOfWidth(53)}});

    // A held file that is no bitmap: once read, its box comes up with the
    // picture before it still shown, and that picture stays.
    PressDown();
    SetEvent(Gate());
    ASSERT_TRUE(Settled());
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Bitmap image is not valid.", boxes[0].Text);
    EXPECT_EQ(31, boxes[0].ShownWidth);
    EXPECT_EQ(31, ShownWidth());

    // A held picture read to its end but not yet shown when the next key
    // finds a bad file: the picture comes first, then the next key's box.
    ResetEvent(Gate());
    PressDown();  // held-good.bmp
    PumpMessagesFor(50);
    GetQueueStatus(QS_POSTMESSAGE);
    SetEvent(Gate());
    // Its end (the loader posts its message), waited for without handling
    // the message that would show it.
    for (int i = 0; i < 1000 && !(HIWORD(GetQueueStatus(QS_POSTMESSAGE)) & QS_POSTMESSAGE); ++i)
        Sleep(5);
    EXPECT_EQ(31, ShownWidth());
    PressDown();  // quick-broken.bmp
    ASSERT_TRUE(Settled());
    ASSERT_EQ(2u, boxes.size());
    EXPECT_EQ("Bitmap image is not valid.", boxes[1].Text);
    EXPECT_EQ(47, boxes[1].ShownWidth);
    EXPECT_EQ(47, ShownWidth());

    PressDown();  // z.bmp
    ASSERT_TRUE(Settled());
    EXPECT_EQ(53, ShownWidth());
    EXPECT_EQ(2u, boxes.size());
}

TEST_F(SlowLoad, TheWindowGoesWhileALoadRuns)
{
    StartIn({{"a.bmp", PictureOfWidth(31)}, {"held.bmp", PictureOfWidth(47)}});
    PressDown();
    ASSERT_TRUE(Win_Main->Image_View->Bitmap().Loading());
    // The held read ends a moment later; the load sees it was cancelled.
    std::thread opening([] {
        Sleep(200);
        SetEvent(Gate());
    });
    delete Win_Main;
    Win_Main = nullptr;
    opening.join();
    EXPECT_TRUE(boxes.empty());
}

}  // namespace
