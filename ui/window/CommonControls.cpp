/*
 * Loads comctl32.dll at run time, registers its control classes and keeps the outcome, so later
 * calls only return it.
 */
#include "window/CommonControls.h"
#include "base/SystemLibraries.h"

#include <windows.h>
#include <commctrl.h>

bool LoadCommonControls()
{
    // The initialiser runs once, even when several threads call; a failure is kept too and not
    // tried again.
    static const bool loaded = [] {
        HMODULE library = LoadSystemLibrary(L"comctl32.dll");
        if (!library)
            return false;
        using TInitFunction = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
        const auto init =
            reinterpret_cast<TInitFunction>(reinterpret_cast<void*>(GetProcAddress(library, "InitCommonControlsEx")));
        if (!init)
            return false;
        const INITCOMMONCONTROLSEX classes = {sizeof classes,
                                              ICC_STANDARD_CLASSES | ICC_BAR_CLASSES | ICC_WIN95_CLASSES};
        return init(&classes) != FALSE;
    }();
    return loaded;
}
