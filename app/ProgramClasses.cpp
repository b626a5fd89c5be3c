/*
 * Fills a registry with the library's classes, then the folder dialog's, and keeps it as a shared
 * constant.
 */
#include "ProgramClasses.h"

#include "BrowseFoldersDialog.h"
#include "forms/ClassRegistry.h"

const TClassRegistry& ProgramClasses()
{
    static const TClassRegistry classes = [] {
        TClassRegistry registry;
        RegisterStandardClasses(registry);
        RegisterBrowseFoldersDialogClass(registry);
        return registry;
    }();
    return classes;
}
