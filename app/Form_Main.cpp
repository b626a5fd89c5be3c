#include "Form_Main.h"

#include "ProgramClasses.h"
#include "application/Application.h"
#include "base/PathText.h"
#include "forms/FormClass.h"

#include <windows.h>

#include <cstring>
#include <random>

TWin_Main* Win_Main = nullptr;
TSettingsRecord SettingsRecord = {};
char StartDir[1024] = {};
bool StartDirExact = true;
bool StartupPending = true;
bool QuitRequested = false;

namespace {

// The program's pseudo-random generator, seeded once when the window is made.
std::mt19937& RandomGenerator()
{
    static std::mt19937 generator;
    return generator;
}

unsigned ClockSeed()
{
    LARGE_INTEGER counter;
    if (QueryPerformanceCounter(&counter))
        return static_cast<unsigned>(counter.LowPart);
    return static_cast<unsigned>(GetTickCount());
}

// A uniformly drawn k with 0 <= k <= count - 1.
int RandomIndex(int count)
{
    return std::uniform_int_distribution<int>(0, count - 1)(RandomGenerator());
}

// Whether the path names a bitmap by its extension: ".BMP" anywhere in it,
// letter case aside.
bool LooksLikeBitmap(const std::string& path)
{
    return AnsiContainsUpper(path, ".BMP");
}

}  // namespace

void SetDesktopWallpaper(const std::string& path)
{
    PlatformCalls<TDesktopWallpaperCalls>().SystemParametersInfoA(
        SPI_SETDESKWALLPAPER, 0, const_cast<char*>(path.c_str()), SPIF_UPDATEINIFILE | SPIF_SENDCHANGE);
}

const TFormClassInfo& Win_MainClass()
{
    static const TFormClass<TWin_Main> formClass =
        TFormClass<TWin_Main>("TWin_Main")
            .Field("Browse_Image", &TWin_Main::Browse_Image)
            .Field("Btn_SelectDir", &TWin_Main::Btn_SelectDir)
            .Field("TrayIcon", &TWin_Main::TrayIcon)
            .Field("Popup_Tray", &TWin_Main::Popup_Tray)
            .Field("Popup_Open", &TWin_Main::Popup_Open)
            .Field("Popup_Close", &TWin_Main::Popup_Close)
            .Field("FileList_BG", &TWin_Main::FileList_BG)
            .Field("Btn_Apply", &TWin_Main::Btn_Apply)
            .Field("Image_View", &TWin_Main::Image_View)
            .Field("Label1", &TWin_Main::Label1)
            .Field("Check_Random", &TWin_Main::Check_Random)
            .Field("Panel_ImageDir", &TWin_Main::Panel_ImageDir)
            .Field("Label2", &TWin_Main::Label2)
            .Field("StatusBar1", &TWin_Main::StatusBar1)
            .Field("Check_AutoClose", &TWin_Main::Check_AutoClose)
            .Field("Timer_Close", &TWin_Main::Timer_Close)
            .Handler("FormCreate", &TWin_Main::FormCreate)
            .Handler("FormShow", &TWin_Main::FormShow)
            .Handler("FormCloseQuery", &TWin_Main::FormCloseQuery)
            .Handler("Btn_SelectDirClick", &TWin_Main::Btn_SelectDirClick)
            .Handler("FileList_BGChange", &TWin_Main::FileList_BGChange)
            .Handler("Btn_ApplyClick", &TWin_Main::Btn_ApplyClick)
            .Handler("Check_RandomClick", &TWin_Main::Check_RandomClick)
            .Handler("Check_AutoCloseClick", &TWin_Main::Check_AutoCloseClick)
            .Handler("TrayIconDblClick", &TWin_Main::TrayIconDblClick)
            .Handler("Popup_OpenClick", &TWin_Main::Popup_OpenClick)
            .Handler("Popup_CloseClick", &TWin_Main::Popup_CloseClick)
            .Handler("Timer_CloseTimer", &TWin_Main::Timer_CloseTimer);
    return formClass;
}

TWin_Main::TWin_Main(TComponent* Owner) : TForm(Owner)
{
    ReadDescription(Win_MainClass(), ProgramClasses());
    // The tray menu opens for the application's window, which is made the
    // foreground window while the menu is open.
    Popup_Tray->SetWindow(Application->Handle());
    // The message map: the two session-end messages never reach the default handling.
    MapMessage(WM_QUERYENDSESSION, &TWin_Main::WMQueryEndSession);
    MapMessage(WM_ENDSESSION, &TWin_Main::WMEndSession);

    std::memset(&SettingsRecord, 0, sizeof SettingsRecord);
    Application->SetShowMainForm(false);
    RandomGenerator().seed(ClockSeed());
    // A current directory longer than the buffer leaves StartDir empty; one
    // that the code page cannot spell exactly has no settings file.
    const TAnsiName current = CurrentDirectoryName();
    if (current.Text.size() < sizeof StartDir)
        std::memcpy(StartDir, current.Text.c_str(), current.Text.size() + 1);
    else
        StartDir[0] = '\0';
    StartDirExact = current.Exact;
}

// Any other spelling of the start directory would name another folder's
// settings file (or none at all).
std::string TWin_Main::SettingsPath() const
{
    if (!StartDirExact)
        throw Exception("Cannot save the settings to \"" + SettingsFilePath(StartDir) +
                        "\". The start folder's name has characters that this system's code page cannot spell; "
                        "Velmora keeps its settings only in the folder it was started in");
    return SettingsFilePath(StartDir);
}

void TWin_Main::FormCreate(TComponent*)
{
    if (StartDirExact && LoadSettingsRecord(SettingsRecord, SettingsPath())) {
        // A stored folder or image that is gone is reported; start-up goes on.
        try {
            RestoreSettings();
        } catch (...) {
            Application->ShowException(std::current_exception());
        }
    }
    StartupPending = false;
    Timer_Close->SetEnabled(Check_AutoClose->Checked());
}

void TWin_Main::RestoreSettings()
{
    Panel_ImageDir->SetCaption(FieldText(SettingsRecord.ImageDir));
    Check_Random->SetChecked(IsRandomAtStart(SettingsRecord));
    FileList_BG->SetFileName(Panel_ImageDir->Caption());
    if (StartupPending && Check_Random->Checked() && FileList_BG->Items().Count() > 0)
        PickRandomWallpaper();
    else
        FileList_BG->SetFileName(FieldText(SettingsRecord.SelectedFile));
}

// The pick is not recorded: the settings keep naming the image applied last.
void TWin_Main::PickRandomWallpaper()
{
    const int k = RandomIndex(FileList_BG->Items().Count());
    FileList_BG->SetFileName(FileList_BG->Items()[k]);
    SetDesktopWallpaper(FileList_BG->FileName());
}

void TWin_Main::FormShow(TComponent*)
{
    // Flush with the work area's bottom-right corner, wherever the task bar is docked.
    RECT workArea{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &workArea, 0);
    SetLeft(workArea.right - Width());
    SetTop(workArea.bottom - Height());
}

void TWin_Main::Btn_SelectDirClick(TComponent*)
{
    if (!Browse_Image->Execute())
        return;
    Panel_ImageDir->SetCaption(Browse_Image->Folder());
    FileList_BG->SetFileName(Browse_Image->Folder());
}

// The preview follows the selection; it is never cleared.
void TWin_Main::FileList_BGChange(TComponent*)
{
    if (LooksLikeBitmap(FileList_BG->FileName()))
        Image_View->Bitmap().LoadFromFile(FileList_BG->FileName());
}

void TWin_Main::Btn_ApplyClick(TComponent*)
{
    SetDesktopWallpaper(FileList_BG->FileName());
    SaveOnApply(SettingsRecord, SettingsPath(), FileList_BG->Directory(), FileList_BG->FileName(),
                Check_Random->Checked());
}

void TWin_Main::Check_RandomClick(TComponent*)
{
    SaveOnSwitchChange(SettingsRecord, SettingsPath(), Check_Random->Checked());
}

void TWin_Main::Check_AutoCloseClick(TComponent*)
{
    Timer_Close->SetEnabled(Check_AutoClose->Checked());
}

void TWin_Main::FormCloseQuery(TComponent*, bool& CanClose)
{
    if (QuitRequested)
        return;
    CanClose = false;
    Hide();
}

void TWin_Main::TrayIconDblClick(TComponent*)
{
    Show();
}

void TWin_Main::Popup_OpenClick(TComponent*)
{
    Show();
}

void TWin_Main::Popup_CloseClick(TComponent*)
{
    Quit();
}

void TWin_Main::Timer_CloseTimer(TComponent*)
{
    if (Timer_Close->Enabled())
        Quit();
}

void TWin_Main::WMQueryEndSession(TMessage& Message)
{
    Message.Result = 1;
}

void TWin_Main::WMEndSession(TMessage& Message)
{
    if (Message.WParam == 1)
        Quit();
    Message.Result = 0;
}

// The one way out: the close that follows is accepted and ends the program.
void TWin_Main::Quit()
{
    QuitRequested = true;
    Close();
}
