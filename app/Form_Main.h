#pragma once
// The main window: the image folder with its "..." button, the list of the
// folder's bitmaps, the preview, the Apply button, the two switches, the
// status bar, and the non-visual parts (the folder dialog, the tray icon with
// its menu, the auto-exit timer). Its layout is the form description
// TWIN_MAIN (Form_Main.form); this class holds the handlers.

#include "BrowseFoldersDialog.h"
#include "PlatformCalls.h"
#include "SettingsRecord.h"
#include "components/Menus.h"
#include "components/Timer.h"
#include "components/TrayIcon.h"
#include "controls/CheckBox.h"
#include "controls/FileListBox.h"
#include "controls/Image32.h"
#include "controls/Label.h"
#include "controls/Panel.h"
#include "controls/SpeedButton.h"
#include "controls/StatusBar.h"
#include "forms/Form.h"

#include <windows.h>

#include <string>

class TWin_Main : public TForm {
public:
    explicit TWin_Main(TComponent* Owner);

    TBrowseFoldersDialog* Browse_Image = nullptr;
    TSpeedButton* Btn_SelectDir = nullptr;
    TTrayIcon* TrayIcon = nullptr;
    TPopupMenu* Popup_Tray = nullptr;
    TMenuItem* Popup_Open = nullptr;
    TMenuItem* Popup_Close = nullptr;
    TFileListBox* FileList_BG = nullptr;
    TSpeedButton* Btn_Apply = nullptr;
    TImage32* Image_View = nullptr;
    TLabel* Label1 = nullptr;
    TCheckBox* Check_Random = nullptr;
    TPanel* Panel_ImageDir = nullptr;
    TLabel* Label2 = nullptr;
    TStatusBar* StatusBar1 = nullptr;
    TCheckBox* Check_AutoClose = nullptr;
    TTimer* Timer_Close = nullptr;

    // Start-up, placement and image selection.
    void FormCreate(TComponent* Sender);
    void FormShow(TComponent* Sender);
    void Btn_SelectDirClick(TComponent* Sender);
    void FileList_BGChange(TComponent* Sender);
    void Btn_ApplyClick(TComponent* Sender);
    void Check_RandomClick(TComponent* Sender);
    void Check_AutoCloseClick(TComponent* Sender);

    // Living in the tray and closing.
    void FormCloseQuery(TComponent* Sender, bool& CanClose);
    void TrayIconDblClick(TComponent* Sender);
    void Popup_OpenClick(TComponent* Sender);
    void Popup_CloseClick(TComponent* Sender);
    void Timer_CloseTimer(TComponent* Sender);
    void WMQueryEndSession(TMessage& Message);
    void WMEndSession(TMessage& Message);

private:
    void RestoreSettings();
    void PickRandomWallpaper();
    void Quit();
    std::string SettingsPath() const;
};

// The form class's table of handlers and component fields.
const TFormClassInfo& Win_MainClass();

// The process-wide state of the program.
extern TWin_Main* Win_Main;
extern TSettingsRecord SettingsRecord;  // the settings, as loaded from and saved to the settings file
extern char StartDir[1024];             // the current directory when the main window was made
extern bool StartDirExact;              // whether StartDir spells it exactly (else with '?': no settings file)
extern bool StartupPending;             // true until the end of FormCreate: the random pick happens only then
extern bool QuitRequested;              // once true, closing the main window ends the program

// Makes the bitmap at path the desktop wallpaper, stored in the user's
// profile and announced to every window. The path is passed as it is; the
// system's answer is not looked at.
void SetDesktopWallpaper(const std::string& path);

// The system call that sets the wallpaper, through PlatformCalls (tests take
// the path in place of the desktop's real setting).
struct TDesktopWallpaperCalls {
    BOOL(WINAPI* SystemParametersInfoA)(UINT action, UINT number, PVOID value, UINT update) = ::SystemParametersInfoA;
};
