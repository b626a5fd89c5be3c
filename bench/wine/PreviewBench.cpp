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

#include "BenchTiming.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kRampLength = 768;

// A 24-bit picture with smooth ramps, different for each seed: row y is a
// window into one long ramp, moved along by y, so that the rows differ and
// the file is written quickly even at 8K.
bool WritePicture(const std::string& path, int width, int height, int seed)
{
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
    std::vector<unsigned char> ramp(stride + kRampLength);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<unsigned char>(i * 5 + static_cast<std::size_t>(seed) * 41);
    std::vector<unsigned char> file(54 + stride * static_cast<std::size_t>(height));
    auto put = [&](std::size_t at, unsigned value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            file[at + i] = static_cast<unsigned char>(value >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put(2, static_cast<unsigned>(file.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, static_cast<unsigned>(width), 4);
    put(22, static_cast<unsigned>(height), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    for (int y = 0; y < height; ++y)
        std::memcpy(&file[54 + static_cast<std::size_t>(y) * stride],
                    &ramp[(static_cast<std::size_t>(y) * 3 + static_cast<std::size_t>(seed) * 7) % kRampLength],
                    stride);
    HANDLE out = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok =
        WriteFile(out, file.data(), static_cast<DWORD>(file.size()), &written, nullptr) && written == file.size();
    return CloseHandle(out) && ok;
}

std::string PictureName(int i)
{
    char name[32];
    std::snprintf(name, sizeof name, "\\picture%02d.bmp", i);
    return name;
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

    std::vector<double> times, listTimes, inHandler, toReady, paint;
    for (int i = 1; i < pictures; ++i) {
        // Bit 30 of a key message: the key was down already (the keyboard's repeat).
        const LPARAM keyDown = hold && i > 1 ? 0x40000001 : 1;
        handlerStart = handlerEnd = -1;
        const double start = NowMs();
        SendMessageA(list, WM_KEYDOWN, VK_DOWN, keyDown);
        if (!hold)
            SendMessageA(list, WM_KEYUP, VK_DOWN, 0xC0000001);
        const double painting = NowMs();
        UpdateWindow(view);  // the preview's paint, now
        const double end = NowMs();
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
    std::printf("result keys=%zu key_ms=%.3f handler_ms=%.3f handler_worst_ms=%.3f paint_ms=%.3f total_ms=%.3f "
                "ready_ms=%.3f ready_worst_ms=%.3f total_worst_ms=%.3f\n",
                keys, Median(listTimes), Median(inHandler), Worst(inHandler), Median(paint), Median(times),
                Median(toReady), Worst(toReady), Worst(times));
    return 0;
}
