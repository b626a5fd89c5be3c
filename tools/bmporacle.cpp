// bmporacle: which bitmaps the system's own reader reads, beside the view's.
// Windows only (run under Wine).
//
//   bmporacle [--large] [FOLDER]
//
// Writes a bitmap file of each shape below into FOLDER (a temporary folder
// unless given; each file is removed once read), reads it with the system's
// LoadImageA(IMAGE_BITMAP, LR_LOADFROMFILE | LR_CREATEDIBSECTION) and as the
// image view reads it (TViewPicture at 305 x 273), and prints one line per
// shape: what each reader made of it and whether that is the expected
// outcome. Most shapes must be read alike; a few are refused by the view on
// purpose, for a reason given in the table. --large adds the shapes whose
// files are hundreds of megabytes (written sparse where they are zeros) and
// those far wider than the view, whose cost the memory benchmark measures.
// Exit code 0 when every shape meets its expectation, 1 otherwise.

#include "BmpDecoder.h"
#include "ViewPicture.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

enum class TExpect {
    Same,         // both read it, or both refuse it
    ViewRefuses,  // the system reads it (or fails in its own way); the view refuses it on purpose
    ViewReads,    // the system refuses it; the view reads it on purpose
};

struct TShape {
    const char* Name;
    std::int64_t Width;
    std::int64_t Height;  // negative: top-down
    int Bits;
    int Compression;   // BI_RGB, BI_RLE8, BI_RLE4
    std::int64_t Cut;  // bytes left out at the end of the pixel data
    bool Large;
    TExpect Expect = TExpect::Same;
    const char* Why = "";
    bool EmptyRle = false;  // RLE data of only the end-of-picture code
};

constexpr const char* kShort = "pixel data past the file's end: the system reads past its own mapping of the file";
constexpr const char* kSide = "a side the system's reader under Wine refuses; the view's memory does not grow with it";

const TShape kShapes[] = {
    {"640 x 480 1-bit", 640, 480, 1, BI_RGB, 0, false},
    {"640 x 480 4-bit", 640, 480, 4, BI_RGB, 0, false},
    {"640 x 480 8-bit", 640, 480, 8, BI_RGB, 0, false},
    {"640 x 480 16-bit", 640, 480, 16, BI_RGB, 0, false},
    {"640 x 480 24-bit", 640, 480, 24, BI_RGB, 0, false},
    {"640 x 480 32-bit", 640, 480, 32, BI_RGB, 0, false},
    {"640 x 480 24-bit top-down", 640, -480, 24, BI_RGB, 0, false},
    {"640 x 480 RLE8", 640, 480, 8, BI_RLE8, 0, false},
    {"640 x 480 RLE4", 640, 480, 4, BI_RLE4, 0, false},
    {"641 x 480 24-bit without the last row's padding", 641, 480, 24, BI_RGB, 1, false},
    {"640 x 480 24-bit, one byte short", 640, 480, 24, BI_RGB, 1, false, TExpect::ViewRefuses, kShort},
    {"640 x 480 24-bit, one row short", 640, 480, 24, BI_RGB, 640 * 3, false, TExpect::ViewRefuses, kShort},
    {"640 x 480 24-bit, half its pixels", 640, 480, 24, BI_RGB, 640 * 3 * 240, false, TExpect::ViewRefuses, kShort},
    {"32767 x 1 24-bit", 32767, 1, 24, BI_RGB, 0, false},
    {"32768 x 1 24-bit", 32768, 1, 24, BI_RGB, 0, false},
    {"65535 x 1 24-bit", 65535, 1, 24, BI_RGB, 0, false},
    {"65536 x 1 24-bit", 65536, 1, 24, BI_RGB, 0, true, TExpect::ViewReads, kSide},
    {"1 x 32767 24-bit", 1, 32767, 24, BI_RGB, 0, false},
    {"1 x 32768 24-bit", 1, 32768, 24, BI_RGB, 0, false},
    {"1 x 65536 24-bit", 1, 65536, 24, BI_RGB, 0, false, TExpect::ViewReads, kSide},
    {"100,000 x 1 24-bit", 100000, 1, 24, BI_RGB, 0, true, TExpect::ViewReads, kSide},
    {"200,000 x 1 24-bit", 200000, 1, 24, BI_RGB, 0, true, TExpect::ViewReads, kSide},
    {"300,000 x 2 24-bit", 300000, 2, 24, BI_RGB, 0, true, TExpect::ViewReads, kSide},
    {"1,000,000 x 1 24-bit", 1000000, 1, 24, BI_RGB, 0, true, TExpect::ViewReads, kSide},
    {"1,000,000 x 1 1-bit", 1000000, 1, 1, BI_RGB, 0, true, TExpect::ViewReads, kSide},
    {"1 x 1,000,000 24-bit", 1, 1000000, 24, BI_RGB, 0, false, TExpect::ViewReads, kSide},
    {"1,048,576 x 1 32-bit, the widest", 1048576, 1, 32, BI_RGB, 0, true, TExpect::ViewReads, kSide},
    {"1,048,577 x 1 1-bit", 1048577, 1, 1, BI_RGB, 0, false},
    {"1 x 1,048,577 1-bit", 1, 1048577, 1, BI_RGB, 0, false},
    {"16384 x 16384 1-bit", 16384, 16384, 1, BI_RGB, 0, false},
    {"16385 x 16384 1-bit", 16385, 16384, 1, BI_RGB, 0, false},
    {"16385 x 16384 1-bit, one byte of pixels short", 16385, 16384, 1, BI_RGB, 4, false, TExpect::ViewRefuses, kShort},
    {"20000 x 20000 1-bit", 20000, 20000, 1, BI_RGB, 0, false},
    {"20000 x 20000 RLE8", 20000, 20000, 8, BI_RLE8, 0, false},
    {"16384 x 16384 RLE8 of the end code alone", 16384, 16384, 8, BI_RLE8, 0, false, TExpect::ViewRefuses,
     "RLE data far too short for its picture: a decompression bomb", true},
    {"30000 x 9000 8-bit", 30000, 9000, 8, BI_RGB, 0, true},
    {"30000 x 9000 8-bit, one byte short", 30000, 9000, 8, BI_RGB, 1, true, TExpect::ViewRefuses, kShort},
    {"32767 x 32767 8-bit", 32767, 32767, 8, BI_RGB, 0, true},
    {"16384 x 16384 24-bit", 16384, 16384, 24, BI_RGB, 0, true},
};

std::uint64_t Stride(const TShape& shape)
{
    return (static_cast<std::uint64_t>(shape.Width) * static_cast<std::uint64_t>(shape.Bits) + 31) / 32 * 4;
}

std::uint64_t Rows(const TShape& shape)
{
    return static_cast<std::uint64_t>(shape.Height < 0 ? -shape.Height : shape.Height);
}

// RLE codes: each row runs of 255 pixels of colour 1, an end of line; an end
// of picture last.
std::vector<std::uint8_t> RleCodes(const TShape& shape)
{
    std::vector<std::uint8_t> codes;
    if (!shape.EmptyRle) {
        const std::uint8_t colour = shape.Compression == BI_RLE8 ? 1 : 0x11;
        for (std::uint64_t y = 0; y < Rows(shape); ++y) {
            for (std::int64_t x = 0; x < shape.Width; x += 255) {
                codes.push_back(static_cast<std::uint8_t>(shape.Width - x < 255 ? shape.Width - x : 255));
                codes.push_back(colour);
            }
            codes.push_back(0);
            codes.push_back(0);
        }
    }
    codes.push_back(0);
    codes.push_back(1);
    return codes;
}

void Put(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The file of a shape: headers and palette written, the pixel data either
// written (RLE) or left to the file's extension, which reads as zeros.
bool WriteShape(const TShape& shape, const std::string& path)
{
    const bool rle = shape.Compression != BI_RGB;
    const std::vector<std::uint8_t> codes = rle ? RleCodes(shape) : std::vector<std::uint8_t>{};
    const int colours = shape.Bits <= 8 ? 1 << shape.Bits : 0;
    const std::uint64_t offset = 14 + 40 + 4 * static_cast<std::uint64_t>(colours);
    const std::uint64_t data =
        rle ? codes.size() - static_cast<std::size_t>(shape.Cut) : Stride(shape) * Rows(shape) - shape.Cut;
    std::vector<std::uint8_t> head;
    head.push_back('B');
    head.push_back('M');
    Put(head, offset + data, 4);
    Put(head, 0, 4);
    Put(head, offset, 4);
    Put(head, 40, 4);
    Put(head, static_cast<std::uint64_t>(shape.Width), 4);
    Put(head, static_cast<std::uint64_t>(shape.Height), 4);
    Put(head, 1, 2);
    Put(head, static_cast<std::uint64_t>(shape.Bits), 2);
    Put(head, static_cast<std::uint64_t>(shape.Compression), 4);
    Put(head, rle ? data : 0, 4);
    Put(head, 2835, 4);
    Put(head, 2835, 4);
    Put(head, 0, 4);
    Put(head, 0, 4);
    for (int i = 0; i < colours; ++i)
        Put(head, i == 0 ? 0x203040u : 0xFFFFFFu, 4);
    head.insert(head.end(), codes.begin(), codes.end() - static_cast<std::ptrdiff_t>(rle ? shape.Cut : 0));

    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool ok = true;
    for (std::size_t at = 0; ok && at < head.size();) {
        DWORD written = 0;
        const DWORD part = static_cast<DWORD>(head.size() - at < (1u << 30) ? head.size() - at : (1u << 30));
        ok = WriteFile(file, head.data() + at, part, &written, nullptr) && written == part;
        at += written;
    }
    if (ok && !rle) {
        LARGE_INTEGER end;
        end.QuadPart = static_cast<LONGLONG>(offset + data);
        ok = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    }
    return CloseHandle(file) && ok;
}

// The system's reader, in a process of its own: under Wine, LoadImageA of
// some short files never returns.
// A fault inside the system's reader ends this process with its own code
// instead of starting a debugger.
LONG WINAPI EndOnFault(EXCEPTION_POINTERS*)
{
    ExitProcess(3);
}

int LoadWithTheSystem(const char* path)
{
    SetUnhandledExceptionFilter(EndOnFault);
    HANDLE image = LoadImageA(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION);
    if (!image)
        return 1;
    DeleteObject(image);
    return 0;
}

// The system reads the largest pictures in seconds; on a machine loaded many
// times over, in more than 30. A reader that has not answered in two minutes hangs.
constexpr DWORD kSystemTimeoutMs = 120000;

std::string SystemReads(const std::string& path)
{
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    std::string command = std::string("\"") + self + "\" --system \"" + path + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return "not run (error " + std::to_string(GetLastError()) + ")";
    std::string result;
    if (WaitForSingleObject(process.hProcess, kSystemTimeoutMs) == WAIT_TIMEOUT) {
        TerminateProcess(process.hProcess, 2);
        WaitForSingleObject(process.hProcess, INFINITE);
        result = "hangs (no answer in 120 s)";
    } else {
        DWORD code = 2;
        GetExitCodeProcess(process.hProcess, &code);
        result = code == 0 ? "reads" : code == 3 ? "crashes" : "refused";
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return result;
}

std::string ViewReads(const std::string& path)
{
    try {
        TViewPicture view;
        view.Load(path, 305, 273);
        return "reads " + std::to_string(view.Width()) + " x " + std::to_string(view.Height());
    } catch (const std::exception& error) {
        return std::string("refused: ") + error.what();
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && !std::strcmp(argv[1], "--system"))
        return LoadWithTheSystem(argv[2]);
    bool large = false;
    std::string folder;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--large"))
            large = true;
        else if (folder.empty() && argv[i][0] != '-')
            folder = argv[i];
        else {
            std::fprintf(stderr, "usage: bmporacle [--large] [FOLDER]\n");
            return 2;
        }
    }
    if (folder.empty()) {
        char temp[MAX_PATH];
        GetTempPathA(sizeof temp, temp);
        folder = temp;
    }
    if (folder.back() != '\\' && folder.back() != '/')
        folder += '\\';

    int failed = 0;
    for (const TShape& shape : kShapes) {
        if (shape.Large && !large)
            continue;
        const std::string path = folder + "velmora-oracle.bmp";
        if (!WriteShape(shape, path)) {
            std::printf("%-52s cannot write %s\n", shape.Name, path.c_str());
            ++failed;
            continue;
        }
        const std::string system = SystemReads(path);
        const std::string view = ViewReads(path);
        DeleteFileA(path.c_str());
        const bool systemReads = system.rfind("reads", 0) == 0;
        const bool viewReads = view.rfind("reads", 0) == 0;
        const bool met = shape.Expect == TExpect::Same        ? systemReads == viewReads
                         : shape.Expect == TExpect::ViewReads ? !systemReads && viewReads
                                                              : !viewReads;
        if (!met)
            ++failed;
        std::printf("%-52s system %-26s view %-44s %s%s%s\n", shape.Name, system.c_str(), view.c_str(),
                    met ? "as expected" : "NOT as expected", *shape.Why ? ": " : "", shape.Why);
        std::fflush(stdout);
    }
    return failed ? 1 : 0;
}
