// How long the file list box takes to list a folder of 10,000 bitmaps, from
// writing FileName to the list being filled, beside a bare FindFirstFileA /
// FindNextFileA loop over the same folder, measured in turns in one run.
//
//   FileListBench [files] [repetitions]

#include "controls/FileListBox.h"

#include "BenchTiming.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

class TBenchWindow : public TWinControl {
public:
    TBenchWindow() : TWinControl(nullptr) { SetBounds(50, 50, 320, 300); }

protected:
    void CreateParams(TCreateParams& params) override
    {
        params.ClassName = L"VelmoraBenchWindow";
        params.OwnClass = true;
        params.Style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE;
        params.X = Left();
        params.Y = Top();
        params.Width = Width();
        params.Height = Height();
    }
};

void MakeBitmaps(const std::string& folder, int count)
{
    // A 1 x 1, 24-bit bitmap.
    static const unsigned char bitmap[] = {'B', 'M', 58, 0, 0, 0, 0, 0, 0,    0,    54,   0,    0,    0,    40,
                                           0,   0,   0,  1, 0, 0, 0, 1, 0,    0,    0,    1,    0,    24,   0,
                                           0,   0,   0,  0, 4, 0, 0, 0, 0x13, 0x0B, 0,    0,    0x13, 0x0B, 0,
                                           0,   0,   0,  0, 0, 0, 0, 0, 0,    0x20, 0x40, 0x80, 0};
    for (int i = 0; i < count; ++i) {
        // Mixed letter case and a spread of first letters, so that the sort has work to do.
        char name[64];
        std::snprintf(name, sizeof name, "%c%s picture %05d.%s", 'A' + (i * 7919) % 26, i % 2 ? "" : "x",
                      (i * 7919) % count, i % 3 ? "bmp" : "BMP");
        const std::string path = folder + "\\" + name;
        HANDLE file =
            CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            std::fprintf(stderr, "cannot create %s\n", path.c_str());
            std::exit(1);
        }
        DWORD written = 0;
        WriteFile(file, bitmap, sizeof bitmap, &written, nullptr);
        CloseHandle(file);
    }
}

int BareSearch(const std::string& folder)
{
    int count = 0;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*.bmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    do
        ++count;
    while (FindNextFileA(search, &found));
    FindClose(search);
    return count;
}

}  // namespace

int main(int argc, char** argv)
{
    const int files = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int repetitions = argc > 2 ? std::atoi(argv[2]) : 15;

    namespace fs = std::filesystem;
    const fs::path root =
        fs::temp_directory_path() / ("velmora-filelist-bench-" + std::to_string(GetCurrentProcessId()));
    const std::string big = (root / "bitmaps").string();
    const std::string empty = (root / "empty").string();
    fs::create_directories(big);
    fs::create_directories(empty);
    std::printf("making %d bitmaps in %s\n", files, big.c_str());
    MakeBitmaps(big, files);
    SetCurrentDirectoryA(empty.c_str());

    TBenchWindow window;
    TFileListBox list(nullptr);
    list.SetParent(&window);
    list.SetBounds(10, 10, 290, 245);
    list.SetMask("*.bmp");
    list.Items();  // the window exists and has listed the empty folder

    // One turn of each before measuring, so that both meet a warm file system.
    list.SetFileName(big);
    list.SetFileName(empty);
    BareSearch(big);

    std::vector<double> listTimes, searchTimes;
    int listed = 0, found = 0;
    for (int i = 0; i < repetitions; ++i) {
        double start = NowMs();
        found = BareSearch(big);
        searchTimes.push_back(NowMs() - start);

        start = NowMs();
        list.SetFileName(big);
        listed = list.Items().Count();
        listTimes.push_back(NowMs() - start);
        list.SetFileName(empty);  // not timed: back for the next turn
    }

    const double listMedian = Median(listTimes);
    const double searchMedian = Median(searchTimes);
    std::printf("files found by the bare search: %d, entries listed: %d\n", found, listed);
    std::printf("repetitions: %d\n", repetitions);
    std::printf("bare FindFirstFileA/FindNextFileA loop: median %.2f ms\n", searchMedian);
    std::printf("TFileListBox, FileName written until filled: median %.2f ms\n", listMedian);
    std::printf("ratio list / bare search: %.2f (target <= 2)\n", listMedian / searchMedian);

    SetCurrentDirectoryA(root.string().c_str());
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return listed == found ? 0 : 1;
}
