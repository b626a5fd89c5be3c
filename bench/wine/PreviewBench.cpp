// From an arrow key in the file list to the new preview painted, in the real
// main window: a folder of 24-bit bitmaps (1920 x 1080 unless told), the Down
// key sent to the list, and the preview's paint forced, timed over the whole
// folder.
//
//   bench_PreviewBench [PICTURES] [WIDTHxHEIGHT]
#include "Application.h"
#include "ClassRegistry.h"
#include "Form_Main.h"
#include "ProgramClasses.h"

#include "BenchTiming.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A 24-bit picture with smooth gradients, different for each seed.
void WritePicture(const std::string& path, int width, int height, int seed)
{
    const int stride = (width * 3 + 3) & ~3;
    std::vector<unsigned char> file(54 + static_cast<std::size_t>(stride) * height);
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
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &file[54 + static_cast<std::size_t>(y) * stride + x * 3];
            p[0] = static_cast<unsigned char>(x + seed * 40);
            p[1] = static_cast<unsigned char>(y + seed * 70);
            p[2] = static_cast<unsigned char>((x ^ y) + seed);
        }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                static_cast<std::streamsize>(file.size()));
}

} // namespace

int main(int argc, char** argv)
{
    const int pictures = argc > 1 ? std::atoi(argv[1]) : 21;
    int width = 1920, height = 1080;
    if (argc > 2 && (std::sscanf(argv[2], "%dx%d", &width, &height) != 2 || width < 1 || height < 1)) {
        std::fprintf(stderr, "usage: %s [PICTURES] [WIDTHxHEIGHT]\n", argv[0]);
        return 2;
    }
    if (pictures < 2) {
        std::fprintf(stderr, "at least two pictures are needed\n");
        return 2;
    }
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    const std::string folder = std::string(temp) + "velmora-preview-bench";
    CreateDirectoryA(folder.c_str(), nullptr);
    for (int i = 0; i < pictures; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "\\picture%02d.bmp", i);
        WritePicture(folder + name, width, height, i);
    }
    SetCurrentDirectoryA(folder.c_str());

    TApplication application;
    Application->Initialize();
    Application->SetTitle("Velmora Ver 1.0");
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

    std::vector<double> times, toHandler, inHandler, paint;
    for (int i = 1; i < pictures; ++i) {
        const double start = NowMs();
        SendMessageA(list, WM_KEYDOWN, VK_DOWN, 0);
        SendMessageA(list, WM_KEYUP, VK_DOWN, 0xC0000001);
        const double painting = NowMs();
        UpdateWindow(view);  // the preview's paint, now
        const double end = NowMs();
        times.push_back(end - start);
        toHandler.push_back(handlerStart - start);
        inHandler.push_back(handlerEnd - handlerStart);
        paint.push_back(end - painting);
        Application->ProcessMessages();
    }
    const bool followed = Win_Main->FileList_BG->ItemIndex() == pictures - 1;
    delete Win_Main;
    Win_Main = nullptr;
    for (int i = 0; i < pictures; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "\\picture%02d.bmp", i);
        DeleteFileA((folder + name).c_str());
    }
    SetCurrentDirectoryA(temp);
    RemoveDirectoryA(folder.c_str());
    if (!followed) {
        std::fprintf(stderr, "the list did not follow the arrow key\n");
        return 1;
    }
    std::printf("arrow key to preview painted, %d x %d 24-bit, median of %zu: %.2f ms\n", width, height,
                times.size(), Median(times));
    std::printf("of which: key to the change handler %.2f ms, the handler (reading the picture) %.2f ms, "
                "the paint %.2f ms\n",
                Median(toHandler), Median(inHandler), Median(paint));
    return 0;
}
