#include "ProgramClasses.h"

#include "BrowseFoldersDialog.h"
#include "ClassRegistry.h"

void RegisterProgramClasses(TClassRegistry& registry)
{
    RegisterBrowseFoldersDialogClass(registry);
}
