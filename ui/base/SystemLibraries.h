#pragma once
// Libraries come from the system's own folder, never from the program's
// folder or the current one. A portable exe is run from Downloads and
// similar folders, where a file named like a system DLL may lie beside it;
// the start folder is the current directory and holds the settings file.

#include <windows.h>

// Makes the system folder the only place that the process's later library
// loads search (its own and those the system's DLLs make for it). Called
// first thing in WinMain. Where the system lacks the call (Windows 7 without
// its update), at least the current directory leaves the search.
void SearchSystemFolderForLibraries();

// Loads a system library by its name from the system folder (or from the
// activation context, which names the version-6 common controls). Null,
// with the system's error, when it is not there.
HMODULE LoadSystemLibrary(const wchar_t* name);
