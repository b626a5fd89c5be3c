// The library's classes, declared in the class registry. Each component file
// offers one Register...Class function; add a line for each to
// RegisterStandardClasses.

#include "CheckBox.h"
#include "ClassRegistry.h"
#include "FileListBox.h"
#include "Form.h"
#include "Image32.h"
#include "Label.h"
#include "Menus.h"
#include "Panel.h"
#include "SpeedButton.h"
#include "StatusBar.h"
#include "Timer.h"
#include "TrayIcon.h"

void RegisterStandardClasses(TClassRegistry& registry)
{
    RegisterBaseClasses(registry);
    RegisterLabelClass(registry);
    RegisterPanelClass(registry);
    RegisterSpeedButtonClass(registry);
    RegisterCheckBoxClass(registry);
    RegisterStatusBarClass(registry);
    RegisterFileListBoxClass(registry);
    RegisterTrayIconClass(registry);
    RegisterPopupMenuClass(registry);
    RegisterMenuItemClass(registry);
    RegisterTimerClass(registry);
    RegisterImage32Class(registry);
}
