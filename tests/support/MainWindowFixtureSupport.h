#pragma once
// The fixture of the main window's tests: the window as the program builds it
// from its resources, started in a fresh current directory with a settings
// file of the test's making, a folder of pictures beside it and the errors
// shown captured; the wallpaper reads from the stand-in (MainWindowSupport.h).

#include "FormTestSupport.h"
#include "Form_Main.h"
#include "MainWindowSupport.h"
#include "TestFiles.h"
#include "application/Application.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

inline std::string LastPathPart(const std::string& path)
{
    return path.substr(path.find_last_of('\\') + 1);
}

class MainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousDirectory_ = CurrentDirectory();
        ASSERT_TRUE(SetCurrentDirectoryA(start_.Path().c_str()));
        startDir_ = CurrentDirectory();
        SetWallpaperForTest(kUntouched);
    }

    void TearDown() override
    {
        delete Win_Main;
        Win_Main = nullptr;
        StartupPending = true;
        QuitRequested = false;
        SetCurrentDirectoryA(previousDirectory_.c_str());
    }

    void Start() { Application->CreateForm(Win_Main); }

    void WriteSettings(const std::string& imageDir, const std::string& selectedFile, unsigned char random)
    {
        WriteWholeFile(start_ / "Velmora.cfg", SettingsBytes(imageDir, selectedFile, random));
    }

    Bytes StoredSettings() const { return ReadWholeFile(start_ / "Velmora.cfg"); }

    std::vector<std::string> ListEntries() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < Win_Main->FileList_BG->Items().Count(); ++i)
            names.push_back(Win_Main->FileList_BG->Items()[i]);
        return names;
    }

    static constexpr const char* kUntouched = "C:\\untouched-by-the-test.bmp";

    TTempFolder start_;
    TTempFolder pictures_;
    std::string startDir_;
    TErrorCapture errors_;

private:
    std::string previousDirectory_;
};
