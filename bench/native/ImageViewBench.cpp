// The preview's hot path: read a bitmap file, decode it and stretch it to the
// view's 305 x 273, for full-HD, 4K and 8K pictures in 24 and 32 bits, 8 bits
// and RLE8, on every core and on one; beside it the floor that no reader can beat (reading the file into a
// reused buffer and one pass over width x height x 4 bytes) and stb_image
// with its resizer. The files are made at start in VELMORA_BENCH_DIR (kept,
// so that bench/native/run-image-bench can hand them to Pillow too) or else
// in a temporary folder that is removed at the end. They stay in the page
// cache: the times are of reading from memory, not from the disk.

#include "BmpDecoder.h"
#include "CodePath.h"
#include "LinearResampler.h"
#include "ViewPicture.h"
#include "WorkerPool.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#include <stb/stb_image.h>
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize.h>
#pragma GCC diagnostic pop

namespace fs = std::filesystem;

namespace {

constexpr int kViewWidth = 305;
constexpr int kViewHeight = 273;

struct TPicture {
    const char* Format;  // "24", "32", "8", "rle8"
    int Width;
    int Height;
    std::string Path;
};

void Put16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

std::vector<std::uint8_t> Headers(int width, int height, int bits, std::uint32_t compression,
                                  const std::vector<std::uint32_t>& palette, std::size_t dataSize)
{
    std::vector<std::uint8_t> out;
    const auto offset = static_cast<std::uint32_t>(14 + 40 + palette.size() * 4);
    out.push_back('B');
    out.push_back('M');
    Put32(out, static_cast<std::uint32_t>(offset + dataSize));
    Put32(out, 0);
    Put32(out, offset);
    Put32(out, 40);
    Put32(out, static_cast<std::uint32_t>(width));
    Put32(out, static_cast<std::uint32_t>(height));
    Put16(out, 1);
    Put16(out, static_cast<std::uint32_t>(bits));
    Put32(out, compression);
    Put32(out, static_cast<std::uint32_t>(dataSize));
    Put32(out, 2835);
    Put32(out, 2835);
    Put32(out, static_cast<std::uint32_t>(palette.size()));
    Put32(out, 0);
    for (std::uint32_t c : palette)
        Put32(out, c);
    return out;
}

// A photograph-like picture: smooth light and colour over the frame, a few
// soft shapes and sensor noise.
std::uint32_t PhotoPixel(int x, int y, int width, int height, std::mt19937& random)
{
    const double u = static_cast<double>(x) / width, v = static_cast<double>(y) / height;
    const double shape = std::sin(u * 9.0 + std::cos(v * 5.0)) * std::cos(v * 7.0 - u * 3.0);
    const int noise = static_cast<int>(random() % 9) - 4;
    auto channel = [&](double base) {
        return static_cast<std::uint32_t>(std::clamp(static_cast<int>(base) + noise, 0, 255));
    };
    return channel(128 + 90 * shape * u) << 16 | channel(60 + 150 * v + 30 * shape) << 8 |
           channel(200 - 120 * u + 20 * shape);
}

// Palette indices of a drawing or a poster: flat areas whose edges wander
// from row to row, with a little dithering in places; runs average a few
// dozen pixels, as in real RLE8 pictures.
std::uint8_t PosterIndex(int x, int y, int width, int height, std::mt19937& random)
{
    const double u = static_cast<double>(x) / width, v = static_cast<double>(y) / height;
    const double field = std::sin(u * 11.0 + v * 3.0) + std::cos(v * 13.0 - u * 4.0) + 2.0 * u * v;
    int index = static_cast<int>((field + 2.5) * 40.0) % 256;
    if (index < 0)
        index += 256;
    if (((x / 64) + (y / 32)) % 9 == 0 && random() % 3 == 0)  // dithered patches
        index = (index + static_cast<int>(random() % 4)) % 256;
    return static_cast<std::uint8_t>(index);
}

std::vector<std::uint32_t> PosterPalette()
{
    std::vector<std::uint32_t> palette;
    for (int i = 0; i < 256; ++i)
        palette.push_back(static_cast<std::uint32_t>((i * 7 % 256) << 16 | (255 - i) << 8 | (i * 3 % 256)));
    return palette;
}

std::vector<std::uint8_t> EncodeRle8Row(const std::vector<std::uint8_t>& row)
{
    std::vector<std::uint8_t> out;
    std::size_t x = 0;
    auto triple = [&](std::size_t at) {
        return at + 2 < row.size() && row[at] == row[at + 1] && row[at] == row[at + 2];
    };
    while (x < row.size()) {
        std::size_t literal = 0;
        while (x + literal < row.size() && literal < 255 && !triple(x + literal))
            ++literal;
        if (literal >= 3) {
            out.push_back(0);
            out.push_back(static_cast<std::uint8_t>(literal));
            out.insert(out.end(), row.begin() + static_cast<long>(x), row.begin() + static_cast<long>(x + literal));
            if (literal % 2)
                out.push_back(0);
            x += literal;
            continue;
        }
        std::size_t run = 1;
        while (x + run < row.size() && run < 255 && row[x + run] == row[x])
            ++run;
        out.push_back(static_cast<std::uint8_t>(run));
        out.push_back(row[x]);
        x += run;
    }
    out.push_back(0);
    out.push_back(0);
    return out;
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& head, const std::vector<std::uint8_t>& data)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::fwrite(head.data(), 1, head.size(), file);
    std::fwrite(data.data(), 1, data.size(), file);
    std::fclose(file);
}

void MakePicture(const TPicture& picture)
{
    const int w = picture.Width, h = picture.Height;
    std::mt19937 random(static_cast<unsigned>(w + h));
    const std::string format = picture.Format;
    std::vector<std::uint8_t> data;
    if (format == "24" || format == "32") {
        const int bytes = format == "24" ? 3 : 4;
        const std::size_t stride = (static_cast<std::size_t>(w) * static_cast<std::size_t>(bytes) + 3) / 4 * 4;
        data.assign(stride * static_cast<std::size_t>(h), 0);
        for (int row = 0; row < h; ++row)
            for (int x = 0; x < w; ++x) {
                const std::uint32_t p = PhotoPixel(x, h - 1 - row, w, h, random);
                std::uint8_t* out = &data[static_cast<std::size_t>(row) * stride + static_cast<std::size_t>(x * bytes)];
                out[0] = static_cast<std::uint8_t>(p);
                out[1] = static_cast<std::uint8_t>(p >> 8);
                out[2] = static_cast<std::uint8_t>(p >> 16);
                if (bytes == 4)
                    out[3] = 0;
            }
        WriteFile(picture.Path, Headers(w, h, bytes * 8, 0, {}, data.size()), data);
        return;
    }
    const std::vector<std::uint32_t> palette = PosterPalette();
    if (format == "8") {
        const std::size_t stride = (static_cast<std::size_t>(w) + 3) / 4 * 4;
        data.assign(stride * static_cast<std::size_t>(h), 0);
        for (int row = 0; row < h; ++row)
            for (int x = 0; x < w; ++x) {
                // A photograph reduced to 256 colours: error-diffused, few runs.
                const std::uint32_t p = PhotoPixel(x, h - 1 - row, w, h, random);
                data[static_cast<std::size_t>(row) * stride + static_cast<std::size_t>(x)] =
                    static_cast<std::uint8_t>((p >> 16) ^ (p >> 5) ^ (random() & 3));
            }
        WriteFile(picture.Path, Headers(w, h, 8, 0, palette, data.size()), data);
        return;
    }
    std::vector<std::uint8_t> row(static_cast<std::size_t>(w));
    for (int r = 0; r < h; ++r) {
        for (int x = 0; x < w; ++x)
            row[static_cast<std::size_t>(x)] = PosterIndex(x, h - 1 - r, w, h, random);
        const std::vector<std::uint8_t> encoded = EncodeRle8Row(row);
        data.insert(data.end(), encoded.begin(), encoded.end());
    }
    data.back() = 1;  // the last end of line becomes the end of the picture
    WriteFile(picture.Path, Headers(w, h, 8, 1, palette, data.size()), data);
}

struct TFolder {
    std::string Path;
    bool Keep = false;
    ~TFolder()
    {
        if (!Keep && !Path.empty())
            fs::remove_all(Path);
    }
};

TFolder folder;
std::vector<TPicture> pictures;

void MakePictures()
{
    if (const char* dir = std::getenv("VELMORA_BENCH_DIR")) {
        folder.Path = dir;
        folder.Keep = true;
    } else {
        folder.Path = (fs::temp_directory_path() / ("velmora-bench-" + std::to_string(getpid()))).string();
    }
    fs::create_directories(folder.Path);
    for (auto [w, h] : {std::pair{1920, 1080}, std::pair{3840, 2160}, std::pair{7680, 4320}})
        for (const char* format : {"24", "32", "8", "rle8"}) {
            TPicture picture{format, w, h,
                             folder.Path + "/" + std::to_string(w) + "x" + std::to_string(h) + "-" + format + ".bmp"};
            MakePicture(picture);
            pictures.push_back(picture);
        }
}

// ---------------------------------------------------------------------------

// As the image view loads a picture: read straight into the view's size,
// band by band, with the last load's weights; no bitmap of the picture's
// size is made.
void HotPath(benchmark::State& state, const TPicture* picture)
{
    TViewPicture view;
    for (auto _ : state) {
        view.Load(picture->Path, kViewWidth, kViewHeight);
        benchmark::DoNotOptimize(view.Shown().Pixels());
    }
}

// The same on one thread.
void HotPathOneThread(benchmark::State& state, const TPicture* picture)
{
    TViewPicture view;
    for (auto _ : state) {
        view.Load(picture->Path, kViewWidth, kViewHeight, {TCodePath::Fastest, 1});
        benchmark::DoNotOptimize(view.Shown().Pixels());
    }
}

// The same by a new view each time: the weights are worked out again.
void HotPathFreshMemory(benchmark::State& state, const TPicture* picture)
{
    for (auto _ : state) {
        TViewPicture view;
        view.Load(picture->Path, kViewWidth, kViewHeight);
        benchmark::DoNotOptimize(view.Shown().Pixels());
    }
}

// Decoding first and stretching afterwards, reading the picture back.
void DecodeThenStretch(benchmark::State& state, const TPicture* picture)
{
    TBitmap32 decoded, view(kViewWidth, kViewHeight);
    for (auto _ : state) {
        LoadBmpFile(picture->Path, decoded);
        TLinearResampler::Stretch(decoded, view);
        benchmark::DoNotOptimize(view.Pixels());
    }
}

// The two halves of the hot path apart: reading and decoding alone, into
// reused memory, and the stretch alone of a picture already decoded.
void DecodeOnly(benchmark::State& state, const TPicture* picture)
{
    TBitmap32 decoded;
    for (auto _ : state) {
        LoadBmpFile(picture->Path, decoded);
        benchmark::DoNotOptimize(decoded.Pixels());
    }
}

void StretchOnly(benchmark::State& state, const TPicture* picture)
{
    TBitmap32 decoded, view(kViewWidth, kViewHeight);
    LoadBmpFile(picture->Path, decoded);
    for (auto _ : state) {
        TLinearResampler::Stretch(decoded, view);
        benchmark::DoNotOptimize(view.Pixels());
    }
}

void Floor(benchmark::State& state, const TPicture* picture)
{
    const auto size = static_cast<std::size_t>(fs::file_size(picture->Path));
    std::vector<std::uint8_t> file(size);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(picture->Width) *
                                     static_cast<std::size_t>(picture->Height) * 4);
    for (auto _ : state) {
        const int fd = ::open(picture->Path.c_str(), O_RDONLY);
        std::size_t done = 0;
        while (done < size) {
            const ssize_t got = ::read(fd, file.data() + done, size - done);
            if (got <= 0)
                break;
            done += static_cast<std::size_t>(got);
        }
        ::close(fd);
        std::memset(pixels.data(), file[done / 2], pixels.size());
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
}

void Stb(benchmark::State& state, const TPicture* picture)
{
    std::vector<unsigned char> view(kViewWidth * kViewHeight * 4);
    for (auto _ : state) {
        int w = 0, h = 0, n = 0;
        unsigned char* decoded = stbi_load(picture->Path.c_str(), &w, &h, &n, 4);
        if (!decoded) {
            state.SkipWithError(stbi_failure_reason());
            break;
        }
        stbir_resize_uint8(decoded, w, h, 0, view.data(), kViewWidth, kViewHeight, 0, 4);
        stbi_image_free(decoded);
        benchmark::DoNotOptimize(view.data());
    }
}

}  // namespace

int main(int argc, char** argv)
{
    MakePictures();
    for (const TPicture& picture : pictures) {
        const std::string name =
            std::to_string(picture.Width) + "x" + std::to_string(picture.Height) + "-" + picture.Format;
        for (auto [kind, run] :
             {std::pair{"HotPath", &HotPath}, std::pair{"HotPathOneThread", &HotPathOneThread},
              std::pair{"HotPathFreshMemory", &HotPathFreshMemory}, std::pair{"DecodeThenStretch", &DecodeThenStretch},
              std::pair{"DecodeOnly", &DecodeOnly}, std::pair{"StretchOnly", &StretchOnly}, std::pair{"Floor", &Floor},
              std::pair{"Stb", &Stb}})
            benchmark::RegisterBenchmark((std::string(kind) + "/" + name).c_str(), run, &picture)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
    }
    benchmark::AddCustomContext("velmora_threads", std::to_string(MachineThreads()));
    benchmark::AddCustomContext("velmora_path", PathName(TCodePath::Fastest));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
