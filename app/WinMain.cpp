// Velmora's entry point: the application with its title, the main window
// (which starts hidden, with only its tray icon), and the message loop.
#include "Application.h"
#include "Form_Main.h"

#include <windows.h>

#include <exception>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    try {
        Application->Initialize();
        Application->SetTitle("Velmora Ver 1.0");
        Application->CreateForm(Win_Main);
        Application->Run();
    } catch (...) {
        Application->ShowException(std::current_exception());
    }
    return 0;
}
