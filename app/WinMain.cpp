// Velmora's entry point: the application with its title, the main window
// (which starts hidden, with only its tray icon), and the message loop.
//
// The application object lives in this function: when the loop has ended
// (or start-up failed), its destructor destroys the main window with all its
// components (the icon leaves the notification area, the timer stops) and
// then uninitialises COM, before WinMain returns and before any of the
// program's static objects go; Win_Main then names no window.
#include "AppTitle.h"
#include "Form_Main.h"
#include "application/Application.h"
#include "base/SystemLibraries.h"

#include <windows.h>

#include <exception>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    // Before anything loads a library: a DLL named like a system one in the
    // program's folder or the start folder is never taken for it.
    SearchSystemFolderForLibraries();
    {
        TApplication application;
        try {
            application.Initialize();
            application.SetTitle(kApplicationTitle);
            application.CreateForm(Win_Main);
            application.Run();
        } catch (...) {
            application.ShowException(std::current_exception());
        }
    }  // the end: the main window and all it owns, then COM
    Win_Main = nullptr;
    return 0;
}
