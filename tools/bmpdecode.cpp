// bmpdecode: the bitmap reader's debugging aid and its interface for
// benchmarks.
//
//   bmpdecode [--stretch WxH] [--repeat N] [--path portable|sse2|avx2] [--threads N] IN.bmp [OUT.pam]
//
// Reads IN.bmp and writes its pixels to OUT.pam (PAM, TUPLTYPE RGB_ALPHA);
// with --stretch, the picture stretched to W x H by the linear resampler, read
// as the image view reads it: straight into that size, band by band, with no
// bitmap of the picture's own size. Without --stretch the whole picture is
// decoded. --repeat N does the whole read, decode and stretch N times (as the
// view loads picture after picture, keeping the last stretch's weights) and
// prints the time of each run and, as the last line, median_ms=<value>. --path runs the given pixel
// loops instead of the fastest that the processor has (--portable is
// --path portable); --threads N splits each picture into N bands of rows
// instead of one per core. Exit code 0 on success;
// otherwise the error's message goes to stderr and the exit code is 1.

#include "BmpDecoder.h"
#include "CodePath.h"
#include "Exception.h"
#include "ViewPicture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void WritePam(const TBitmap32& bitmap, const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        throw Exception("Cannot create file \"" + path + "\".");
    std::fprintf(file, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", bitmap.Width(),
                 bitmap.Height());
    std::vector<unsigned char> row(static_cast<std::size_t>(bitmap.Width()) * 4);
    bool ok = true;
    for (int y = 0; y < bitmap.Height() && ok; ++y) {
        const TColor32* in = bitmap.Row(y);
        for (int x = 0; x < bitmap.Width(); ++x) {
            unsigned char* out = &row[static_cast<std::size_t>(x) * 4];
            out[0] = static_cast<unsigned char>(in[x] >> 16);
            out[1] = static_cast<unsigned char>(in[x] >> 8);
            out[2] = static_cast<unsigned char>(in[x]);
            out[3] = static_cast<unsigned char>(in[x] >> 24);
        }
        ok = std::fwrite(row.data(), 1, row.size(), file) == row.size();
    }
    if (std::fclose(file) != 0 || !ok)
        throw Exception("Cannot write file \"" + path + "\".");
}

bool ParseSize(const char* text, int& width, int& height)
{
    char* end = nullptr;
    const long w = std::strtol(text, &end, 10);
    if (end == text || (*end != 'x' && *end != 'X'))
        return false;
    const char* second = end + 1;
    const long h = std::strtol(second, &end, 10);
    if (end == second || *end || w <= 0 || h <= 0 || w > 65536 || h > 65536)
        return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

int Usage()
{
    std::fprintf(stderr, "usage: bmpdecode [--stretch WxH] [--repeat N] [--path portable|sse2|avx2] [--threads N] "
                         "IN.bmp [OUT.pam]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    int width = 0, height = 0, repeat = 0;
    TCodePath path = TCodePath::Fastest;
    int threads = 0;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--stretch") && i + 1 < argc) {
            if (!ParseSize(argv[++i], width, height))
                return Usage();
        } else if (!std::strcmp(argv[i], "--repeat") && i + 1 < argc) {
            repeat = std::atoi(argv[++i]);
            if (repeat <= 0)
                return Usage();
        } else if (!std::strcmp(argv[i], "--portable")) {
            path = TCodePath::Portable;
        } else if (!std::strcmp(argv[i], "--path") && i + 1 < argc) {
            const std::string name = argv[++i];
            if (name == "portable")
                path = TCodePath::Portable;
            else if (name == "sse2")
                path = TCodePath::Sse2;
            else if (name == "avx2")
                path = TCodePath::Avx2;
            else
                return Usage();
        } else if (!std::strcmp(argv[i], "--threads") && i + 1 < argc) {
            threads = std::atoi(argv[++i]);
            if (threads <= 0)
                return Usage();
        } else if (argv[i][0] == '-' && argv[i][1]) {
            return Usage();
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.empty() || files.size() > 2 || (files.size() == 1 && !repeat))
        return Usage();

    try {
        TBitmap32 picture;
        TViewPicture view;
        auto run = [&] {
            if (width)
                view.Load(files[0], width, height, {path, threads});
            else
                LoadBmpFile(files[0], picture, {path, threads});
        };
        const TBitmap32& result = width ? view.Shown() : picture;
        if (repeat) {
            std::printf("path=%s\n", PathName(path));
            std::vector<double> times;
            for (int i = 0; i < repeat; ++i) {
                const auto start = std::chrono::steady_clock::now();
                run();
                const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
                times.push_back(took.count());
                std::printf("run %d: %.3f ms\n", i + 1, took.count());
            }
            std::sort(times.begin(), times.end());
            const std::size_t n = times.size();
            const double median = n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
            std::printf("median_ms=%.3f\n", median);
        } else {
            run();
        }
        if (files.size() == 2)
            WritePam(result, files[1]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
