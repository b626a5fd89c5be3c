// The library's classes, declared in the class registry. Each component file
// offers one Register...Class function; add a line for each to
// RegisterStandardClasses.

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
#include "forms/Form.h"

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
