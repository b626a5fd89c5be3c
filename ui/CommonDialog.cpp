/*
 * Execute() hands the active window to Execute(HWND), which here only throws; the class is
 * registered without a factory.
 */
#include "CommonDialog.h"

#include "ClassRegistry.h"
#include "Exception.h"

bool TCommonDialog::Execute()
{
    return Execute(GetActiveWindow());
}

bool TCommonDialog::Execute(HWND)
{
    throw Exception("Abstract error");
}

void RegisterCommonDialogClass(TClassRegistry& registry)
{
    registry.Add("TCommonDialog", "TComponent", {});
}
