/*
 * Gives window tests prepared input files and control over two system settings. Wallpaper calls
 * made through the replaced call table end in a string that tests read and preset, while the work
 * area is really changed and put back by an object's lifetime. Bitmap and settings files are
 * composed byte by byte in memory.
 */
#include "MainWindowSupport.h"

#include "AppTitle.h"
#include "Form_Main.h"
#include "application/Application.h"

#include <cstdint>
#include <cstring>
#include <fstream>

namespace {

// Appends the low bytes of value, lowest first, as bitmap headers store numbers: 54 in 4 bytes
// becomes 36 00 00 00 in hexadecimal.
void Put(std::vector<unsigned char>& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// The wallpaper as the program set it last. The stand-in takes the program's
// calls for the whole test program, so that no test changes the desktop's
// real setting.
std::string standInWallpaper;

BOOL WINAPI StandInSystemParametersInfo(UINT action, UINT, PVOID value, UINT)
{
    // Any other action fails with an error code, so an unexpected call shows up instead of seeming
    // to succeed.
    if (action != SPI_SETDESKWALLPAPER) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    standInWallpaper = static_cast<const char*>(value);
    return TRUE;
}

TDesktopWallpaperCalls StandInWallpaperCalls()
{
    TDesktopWallpaperCalls calls;
    calls.SystemParametersInfoA = StandInSystemParametersInfo;
    return calls;
}

const TReplacedCalls<TDesktopWallpaperCalls> wallpaperStandIn(StandInWallpaperCalls());

}  // namespace

void WriteSolidBitmap(const std::string& path, int width, int height, unsigned rgb)
{
    // Bitmap rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and gets 16.
    const std::uint32_t stride = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
    const std::uint32_t imageSize = stride * static_cast<std::uint32_t>(height);
    std::vector<unsigned char> file;
    file.push_back('B');
    file.push_back('M');
    // The pixels follow a 14-byte file header and a 40-byte info header, hence 54.
    Put(file, 54 + imageSize, 4);
    Put(file, 0, 4);
    Put(file, 54, 4);
    Put(file, 40, 4);
    Put(file, static_cast<std::uint32_t>(width), 4);
    Put(file, static_cast<std::uint32_t>(height), 4);
    Put(file, 1, 2);
    Put(file, 24, 2);
    Put(file, 0, 4);
    Put(file, imageSize, 4);
    Put(file, 2835, 4);
    Put(file, 2835, 4);
    Put(file, 0, 4);
    Put(file, 0, 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Pixels are stored blue, green, red, so the lowest byte of 0xRRGGBB goes first.
            file.push_back(static_cast<unsigned char>(rgb));
            file.push_back(static_cast<unsigned char>(rgb >> 8));
            file.push_back(static_cast<unsigned char>(rgb >> 16));
        }
        file.resize(file.size() + stride - static_cast<std::uint32_t>(width) * 3, 0);
    }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
}

std::vector<unsigned char> SettingsBytes(const std::string& imageDir, const std::string& selectedFile,
                                         unsigned char randomAtStart)
{
    // Two text fields of 1024 bytes and one flag byte. Each text must be shorter than its field to
    // keep a zero byte after it.
    std::vector<unsigned char> bytes(2049, 0);
    std::memcpy(bytes.data(), imageDir.data(), imageDir.size());
    std::memcpy(bytes.data() + 1024, selectedFile.data(), selectedFile.size());
    bytes[2048] = randomAtStart;
    return bytes;
}

std::string Wallpaper()
{
    return standInWallpaper;
}

void SetWallpaperForTest(const std::string& path)
{
    standInWallpaper = path;
}

std::string DesktopWallpaperSetting()
{
    char path[MAX_PATH * 4] = {};
    // Called directly and not through the replaced table, so this reads the real setting.
    SystemParametersInfoA(SPI_GETDESKWALLPAPER, sizeof path, path, 0);
    return path;
}

void InitializeApplicationAsWinMain()
{
    Application->Initialize();
    Application->SetTitle(kApplicationTitle);
}

std::string CanonicalFolder(const std::string& folder)
{
    // The current directory belongs to the whole process, so it is put back before returning.
    const std::string previous = CurrentDirectory();
    SetCurrentDirectoryA(folder.c_str());
    const std::string spelt = CurrentDirectory();
    SetCurrentDirectoryA(previous.c_str());
    return spelt;
}

TWorkAreaForTest::TWorkAreaForTest(const RECT& area)
{
    // The old area must be read before the new one is set, or the destructor would have nothing to
    // restore.
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &previous_, 0);
    RECT copy = area;
    SystemParametersInfoA(SPI_SETWORKAREA, 0, &copy, 0);
}

TWorkAreaForTest::~TWorkAreaForTest()
{
    SystemParametersInfoA(SPI_SETWORKAREA, 0, &previous_, 0);
}

void ClickButton(HWND button)
{
    SendMessageA(button, BM_CLICK, 0, 0);
}
