#pragma once
// The common controls library, loaded when the first control window is made
// rather than when the program starts. Loading it registers its window
// classes and sets up the visual styles, which takes tens of milliseconds
// under some systems; a program that starts hidden in the tray should not
// pay that before its icon shows. The manifest's activation context makes
// the load pick version 6; without it, the system folder's copy is taken,
// never one from the program's or the current folder.

// Loads the library once and registers the standard, bar and Windows 95
// control classes. Returns false if the library or its entry is missing, in
// which case the plain system controls are used.
bool LoadCommonControls();
