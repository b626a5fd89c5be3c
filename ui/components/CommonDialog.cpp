/*
 * Forwards the plain call to the window-taking overload, which throws here until a derived dialog
 * overrides it.
 */
#include "components/CommonDialog.h"

#include "Exception.h"
#include "forms/ClassRegistry.h"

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
