// From an arrow key in the file list to the new preview painted, in the real
// main window: a folder of 24-bit bitmaps (1920 x 1080 unless told), the Down
// key sent to the list, and the preview's paint forced, timed over the whole
// folder. Each key is split into the list's own handling of the key (all of
// the key's messages but the change handler that runs inside them), the
// change handler (FileList_BGChange, bound to the list's OnChange: from the
// list's change notification to the new picture ready to paint) and the
// paint.
//
//   bench_PreviewBench [--hold] [PICTURES] [WIDTHxHEIGHT] [FOLDER]
//
// --hold: the key is held down, as the keyboard repeats it (every key after
// the first carries the repeat flag), and each key's time is printed as a
// median and a worst. FOLDER: the pictures are written there and kept, so
// that the same files can be timed natively; otherwise in a temporary folder
// that is removed at the end. The last line gives the figures as
// "result name=value ..." for script/bench.
#include "AppTitle.h"
#include "Form_Main.h"
#include "ProgramClasses.h"
#include "application/Application.h"
#include "forms/ClassRegistry.h"

#include "BenchPictures.h"
#include "BenchTiming.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string PictureName(int i)
{
    char name[32];
    std::snprintf(name, sizeof name, "\\picture%02d.bmp", i);
    return name;
}

// FNV-1a over the picture the view shows, to see that a change leaves the
// pixels as they were.
std::uint64_t Checksum(const TBitmap32& picture, std::uint64_t hash)
{
    for (std::size_t i = 0; i < picture.PixelCount(); ++i) {
        hash ^= picture.Pixels()[i];
        hash *= 0x100000001B3ull;
    }
    return hash;
}

double Worst(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

int Usage(const char* program)
{
    std::fprintf(stderr, "usage: %s [--hold] [PICTURES] [WIDTHxHEIGHT] [FOLDER]\n", program);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    bool hold = false;
    std::vector<std::string> given;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--hold") == 0)
            hold = true;
        else
            given.push_back(argv[i]);
    }
    if (given.size() > 3)
        return Usage(argv[0]);
    const int pictures = given.size() > 0 ? std::atoi(given[0].c_str()) : 21;
    int width = 1920, height = 1080;
    if (given.size() > 1 && (std::sscanf(given[1].c_str(), "%dx%d", &width, &height) != 2 || width < 1 || height < 1))
        return Usage(argv[0]);
    std::string folder = given.size() > 2 ? given[2] : "";
    if (pictures < 2) {
        std::fprintf(stderr, "at least two pictures are needed\n");
        return 2;
    }
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    const bool keep = !folder.empty();
    if (!keep)
        folder = std::string(temp) + "velmora-preview-bench";
    CreateDirectoryA(folder.c_str(), nullptr);
    for (int i = 0; i < pictures; ++i)
        if (!WritePicture(folder + PictureName(i), width, height, i)) {
            std::fprintf(stderr, "cannot write %s%s\n", folder.c_str(), PictureName(i).c_str());
            return 1;
        }
    SetCurrentDirectoryA(folder.c_str());

    TApplication application;
    Application->Initialize();
    Application->SetTitle(kApplicationTitle);
    Application->CreateForm(Win_Main);
    Win_Main->Timer_Close->SetEnabled(false);
    Win_Main->Show();
    Win_Main->FileList_BG->SetFileName("picture00.bmp");
    HWND list = Win_Main->FileList_BG->Handle();
    HWND view = Win_Main->Image_View->Handle();
    SetFocus(list);
    Application->ProcessMessages();

    // The list's change handler timed from outside, to split the whole into
    // the list's own work, the handler (reading the picture) and the paint.
    static double handlerStart = 0, handlerEnd = 0;
    {
        TNotifyEvent handler = Win_Main->FileList_BG->OnChange;
        Win_Main->FileList_BG->OnChange = [handler](TComponent* sender) {
            handlerStart = NowMs();
            handler(sender);
            handlerEnd = NowMs();
        };
    }

    std::uint64_t pixels = 0xCBF29CE484222325ull;
    std::vector<double> times, listTimes, inHandler, toReady, paint;
    for (int i = 1; i < pictures; ++i) {
        // Bit 30 of a key message: the key was down already (the keyboard's repeat).
        const LPARAM keyDown = hold && i > 1 ? 0x40000001 : 1;
        handlerStart = handlerEnd = -1;
        const double start = NowMs();
        SendMessageA(list, WM_KEYDOWN, VK_DOWN, keyDown);
        if (!hold)
            SendMessageA(list, WM_KEYUP, VK_DOWN, 0xC0000001);
        // A read that takes longer than the view waits goes on beside the
        // window: the key ends when its picture is there.
        while (Win_Main->Image_View->Bitmap().Loading()) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
            Application->ProcessMessages();
        }
        const double painting = NowMs();
        UpdateWindow(view);  // the preview's paint, now
        const double end = NowMs();
        pixels = Checksum(Win_Main->Image_View->Bitmap().Stretched(Win_Main->Image_View->ClientWidth(),
                                                                   Win_Main->Image_View->ClientHeight()),
                          pixels);
        if (handlerStart < 0 || handlerEnd < 0) {
            std::fprintf(stderr, "key %d reached no change handler\n", i);
            return 1;
        }
        times.push_back(end - start);
        // The list's own work on the key: all of the key's messages but the handler inside them.
        listTimes.push_back((painting - start) - (handlerEnd - handlerStart));
        inHandler.push_back(handlerEnd - handlerStart);
        toReady.push_back(handlerEnd - start);
        paint.push_back(end - painting);
        Application->ProcessMessages();
    }
    if (hold)
        SendMessageA(list, WM_KEYUP, VK_DOWN, 0xC0000001);
    const bool followed = Win_Main->FileList_BG->ItemIndex() == pictures - 1;
    delete Win_Main;
    Win_Main = nullptr;
    if (!keep) {
        for (int i = 0; i < pictures; ++i)
            DeleteFileA((folder + PictureName(i)).c_str());
        SetCurrentDirectoryA(temp);
        RemoveDirectoryA(folder.c_str());
    } else {
        SetCurrentDirectoryA(temp);
    }
    if (!followed) {
        std::fprintf(stderr, "the list did not follow the arrow key\n");
        return 1;
    }
    const std::size_t keys = times.size();
    if (hold) {
        std::printf("holding Down through %d pictures of %d x %d 24-bit, %zu keys:\n", pictures, width, height, keys);
        std::printf("  key to preview ready (the handler's end): median %.2f ms, worst %.2f ms\n", Median(toReady),
                    Worst(toReady));
        std::printf("  key to preview painted: median %.2f ms, worst %.2f ms\n", Median(times), Worst(times));
    } else {
        std::printf("arrow key to preview painted, %d x %d 24-bit, median of %zu: %.2f ms\n", width, height, keys,
                    Median(times));
    }
    std::printf("  of which (medians): the list's own handling of the key %.2f ms, the change handler %.2f ms "
                "(worst %.2f), the paint %.2f ms\n",
                Median(listTimes), Median(inHandler), Worst(inHandler), Median(paint));
    std::printf("  the pictures shown: checksum %016llx\n", static_cast<unsigned long long>(pixels));
    std::printf("result keys=%zu key_ms=%.3f handler_ms=%.3f handler_worst_ms=%.3f paint_ms=%.3f total_ms=%.3f "
                "ready_ms=%.3f ready_worst_ms=%.3f total_worst_ms=%.3f\n",
                keys, Median(listTimes), Median(inHandler), Worst(inHandler), Median(paint), Median(times),
                Median(toReady), Worst(toReady), Worst(times));
    return 0;
}
