// Where a preview's time goes under Wine, step by step, on 24-bit pictures
// of one size (1920 x 1080 unless told): the file's open, its bytes read
// alone (in 64 KiB blocks as the reader reads them: from one thread, and in
// bands from as many threads as a load uses; and through a file mapping),
// the whole load into the view's 305 x 273 (the view's path: read, decode
// and stretch, with the bands a load takes and with fewer), and beside them
// the system's own way of previewing: LoadImage, then StretchBlt in HALFTONE
// mode into 305 x 273. Each step runs over the same files in turn, round
// after round, and its median is printed.
//
//   bench_LoadStepsBench [WIDTHxHEIGHT] [ROUNDS]
//
// The last line gives the medians as "result name=value ..." for script/bench.
#include "BmpFile.h"
#include "ViewPicture.h"
#include "WorkerPool.h"

#include "BenchPictures.h"
#include "BenchTiming.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kViewWidth = 305;
constexpr int kViewHeight = 273;
constexpr std::size_t kBlock = 64 * 1024;
constexpr int kFiles = 4;

void ReadInBands(const std::string& path, int bands)
{
    TBmpFile file(path);
    const std::uint64_t size = file.Size();
    RunInBands(bands, [&](int band) {
        std::vector<unsigned char> block(kBlock);
        const std::uint64_t begin = size * static_cast<std::uint64_t>(band) / static_cast<std::uint64_t>(bands);
        const std::uint64_t end = size * static_cast<std::uint64_t>(band + 1) / static_cast<std::uint64_t>(bands);
        for (std::uint64_t at = begin; at < end; at += kBlock)
            file.ReadAt(at, block.data(), static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, end - at)));
    });
}

// The file mapped whole, each band's bytes copied out of it in blocks.
void ReadMapped(const std::string& path, int bands)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    LARGE_INTEGER size{};
    GetFileSizeEx(file, &size);
    HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    const auto* bytes = static_cast<const unsigned char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
    const auto total = static_cast<std::uint64_t>(size.QuadPart);
    RunInBands(bands, [&](int band) {
        std::vector<unsigned char> block(kBlock);
        const std::uint64_t begin = total * static_cast<std::uint64_t>(band) / static_cast<std::uint64_t>(bands);
        const std::uint64_t end = total * static_cast<std::uint64_t>(band + 1) / static_cast<std::uint64_t>(bands);
        for (std::uint64_t at = begin; at < end; at += kBlock)
            std::memcpy(block.data(), bytes + at, static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, end - at)));
    });
    UnmapViewOfFile(bytes);
    CloseHandle(mapping);
    CloseHandle(file);
}

void LoadIntoView(const std::string& path, int threads)
{
    static TViewPicture picture;
    picture.Load(path, kViewWidth, kViewHeight, TPixelOptions(TCodePath::Fastest, threads));
}

// The way a plain Win32 program previews a bitmap.
void SystemPreview(const std::string& path)
{
    HBITMAP picture = static_cast<HBITMAP>(
        LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
    if (!picture) {
        std::fprintf(stderr, "LoadImage failed on %s\n", path.c_str());
        std::exit(1);
    }
    BITMAP info{};
    GetObjectA(picture, sizeof info, &info);
    HDC screen = GetDC(nullptr);
    HDC from = CreateCompatibleDC(screen);
    HDC to = CreateCompatibleDC(screen);
    BITMAPINFO targetInfo{};
    targetInfo.bmiHeader.biSize = sizeof(targetInfo.bmiHeader);
    targetInfo.bmiHeader.biWidth = kViewWidth;
    targetInfo.bmiHeader.biHeight = -kViewHeight;
    targetInfo.bmiHeader.biPlanes = 1;
    targetInfo.bmiHeader.biBitCount = 32;
    targetInfo.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP target = CreateDIBSection(screen, &targetInfo, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ oldFrom = SelectObject(from, picture);
    HGDIOBJ oldTo = SelectObject(to, target);
    SetStretchBltMode(to, HALFTONE);
    SetBrushOrgEx(to, 0, 0, nullptr);
    StretchBlt(to, 0, 0, kViewWidth, kViewHeight, from, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
    GdiFlush();
    SelectObject(from, oldFrom);
    SelectObject(to, oldTo);
    DeleteObject(target);
    DeleteDC(to);
    DeleteDC(from);
    ReleaseDC(nullptr, screen);
    DeleteObject(picture);
}

}  // namespace

int main(int argc, char** argv)
{
    int width = 1920, height = 1080;
    if (argc > 1 && (std::sscanf(argv[1], "%dx%d", &width, &height) != 2 || width < 1 || height < 1)) {
        std::fprintf(stderr, "usage: %s [WIDTHxHEIGHT] [ROUNDS]\n", argv[0]);
        return 2;
    }
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    std::vector<std::string> files;
    for (int i = 0; i < kFiles; ++i) {
        files.push_back(std::string(temp) + "velmora-steps-" + std::to_string(i) + ".bmp");
        if (!WritePicture(files.back(), width, height, i)) {
            std::fprintf(stderr, "cannot write %s\n", files.back().c_str());
            return 1;
        }
    }
    const int bands = MachineThreads();
    struct TStep {
        std::string Name;
        std::string Label;
        std::function<void(const std::string&)> Run;
    };
    const std::vector<TStep> steps = {
        {"open", "open and close the file", [](const std::string& p) { TBmpFile file(p); }},
        {"read1", "read it whole, 64 KiB blocks, one thread", [](const std::string& p) { ReadInBands(p, 1); }},
        {"readn", "read it whole, 64 KiB blocks, " + std::to_string(bands) + " threads (as a load)",
         [bands](const std::string& p) { ReadInBands(p, bands); }},
        {"mapped1", "copy it out of a file mapping, one thread", [](const std::string& p) { ReadMapped(p, 1); }},
        {"mappedn", "copy it out of a file mapping, " + std::to_string(bands) + " threads",
         [bands](const std::string& p) { ReadMapped(p, bands); }},
        {"load", "the view's load (read, decode, stretch), bands as chosen",
         [](const std::string& p) { LoadIntoView(p, 0); }},
        {"load1", "the view's load, one band", [](const std::string& p) { LoadIntoView(p, 1); }},
        {"load2", "the view's load, two bands", [](const std::string& p) { LoadIntoView(p, 2); }},
        {"load4", "the view's load, four bands", [](const std::string& p) { LoadIntoView(p, 4); }},
        {"system", "LoadImage + StretchBlt HALFTONE into 305 x 273", SystemPreview},
    };
    std::map<std::string, std::vector<double>> times;
    for (const TStep& step : steps)
        step.Run(files[0]);  // warm: the files in the cache, the weights made
    for (int round = 0; round < rounds; ++round)
        for (const TStep& step : steps)
            for (const std::string& file : files) {
                const double start = NowMs();
                step.Run(file);
                times[step.Name].push_back(NowMs() - start);
            }
    for (const std::string& file : files)
        DeleteFileA(file.c_str());

    std::printf("%d x %d 24-bit, %d files, %d rounds (medians):\n", width, height, kFiles, rounds);
    std::string result = "result";
    for (const TStep& step : steps) {
        const double median = Median(times[step.Name]);
        std::printf("  %-62s %8.2f ms\n", step.Label.c_str(), median);
        char field[64];
        std::snprintf(field, sizeof field, " %s_ms=%.3f", step.Name.c_str(), median);
        result += field;
    }
    std::printf("%s\n", result.c_str());
    return 0;
}
