#pragma once
// Helpers for the tests of the program's windows: small bitmap files,
// settings files byte for byte, the wallpaper and work area settings, clicks.

#include "base/PathText.h"

#include <windows.h>

#include <string>
#include <vector>

// A width x height 24-bit bitmap of one colour (0xRRGGBB).
void WriteSolidBitmap(const std::string& path, int width, int height, unsigned rgb);

// The 2049 bytes of a settings file with these fields (zero bytes after each text).
std::vector<unsigned char> SettingsBytes(const std::string& imageDir, const std::string& selectedFile,
                                         unsigned char randomAtStart);

// The desktop wallpaper as the program set it last, read from a stand-in that
// takes the program's calls in every test program (the desktop's real
// setting is never changed).
std::string Wallpaper();
void SetWallpaperForTest(const std::string& path);
// The desktop's real wallpaper setting, which no test changes.
std::string DesktopWallpaperSetting();

// The application as WinMain sets it up: COM for the folder browser and the
// title.
void InitializeApplicationAsWinMain();

// A folder spelt as the system's current-directory query spells it.
std::string CanonicalFolder(const std::string& folder);

// Sets this process's work area while it lives (as a docked task bar would).
class TWorkAreaForTest {
public:
    explicit TWorkAreaForTest(const RECT& area);
    ~TWorkAreaForTest();
    TWorkAreaForTest(const TWorkAreaForTest&) = delete;
    TWorkAreaForTest& operator=(const TWorkAreaForTest&) = delete;

private:
    RECT previous_{};
};

// A click on a button or check box, as the user's (BM_CLICK).
void ClickButton(HWND button);
