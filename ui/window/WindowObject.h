#pragma once
// Where a window of ours keeps the object it stands for: a window property,
// named after the object's kind (a control, a utility window), so that a
// window never hands out an object of another kind than the one asked for.
//
// A property and not GWLP_USERDATA: the controls subclass windows of the
// system's classes (BUTTON, LISTBOX, STATIC, the status bar), and a class's
// own code, or whoever subclassed the window before us, may use the user
// data itself; a property of our own name is ours alone.

#include <windows.h>

// Stores object for window under kind.
void SetWindowObject(HWND window, const wchar_t* kind, void* object);
// The object stored under kind, or nullptr.
void* WindowObject(HWND window, const wchar_t* kind);
// Forgets the object stored under kind (before the window is destroyed).
void RemoveWindowObject(HWND window, const wchar_t* kind);

// Of our own window classes, the object that the window was made for: the
// last argument of CreateWindowExW, as WM_NCCREATE carries it.
void* CreationObject(LPARAM ncCreateLParam);
