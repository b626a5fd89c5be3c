#include "ProgramClasses.h"

#include "BrowseFoldersDialog.h"
#include "application/Application.h"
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
#include "forms/ClassRegistry.h"

void RegisterProgramClasses(TClassRegistry& registry)
{
    RegisterBaseClasses(registry);
    RegisterLabelClass(registry);
    RegisterPanelClass(registry);
    RegisterSpeedButtonClass(registry);
    RegisterCheckBoxClass(registry);
    RegisterStatusBarClass(registry);
    RegisterFileListBoxClass(registry);
    RegisterImage32Class(registry);
    RegisterPopupMenuClass(registry);
    // The tray menu is tied to the application's window, which is made the
    // foreground window while the menu is open.
    registry.Add("TPopupMenu", "TComponent", [](const TCreateContext& context) -> TComponent* {
        auto* menu = new TPopupMenu(&context.Owner);
        if (Application)
            menu->SetWindow(Application->Handle());
        return menu;
    });
    RegisterMenuItemClass(registry);
    RegisterTimerClass(registry);
    RegisterTrayIconClass(registry);
    // The icon's tip is the application's title, there before the description
    // makes the icon visible.
    registry.Add("TTrayIcon", "TComponent", [](const TCreateContext& context) -> TComponent* {
        auto* icon = new TTrayIcon(&context.Owner);
        if (Application)
            icon->SetHint(Application->Title());
        return icon;
    });
    RegisterBrowseFoldersDialogClass(registry);
}

const TClassRegistry& ProgramClasses()
{
    static const TClassRegistry classes = [] {
        TClassRegistry registry;
        RegisterProgramClasses(registry);
        return registry;
    }();
    return classes;
}
