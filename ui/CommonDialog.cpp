#include "CommonDialog.h"

#include "Exception.h"

bool TCommonDialog::Execute()
{
    return Execute(GetActiveWindow());
}

bool TCommonDialog::Execute(HWND)
{
    throw Exception("Abstract error");
}
