/*
 * Ties raw object pointers to windows through window properties; nothing here frees the objects.
 */
#include "window/WindowObject.h"

void SetWindowObject(HWND window, const wchar_t* kind, void* object)
{
    SetPropW(window, kind, object);
}

void* WindowObject(HWND window, const wchar_t* kind)
{
    return window ? GetPropW(window, kind) : nullptr;
}

void RemoveWindowObject(HWND window, const wchar_t* kind)
{
    RemovePropW(window, kind);
}

void* CreationObject(LPARAM ncCreateLParam)
{
    // The cast is unchecked, so the argument must really point to a CREATESTRUCTW.
    return reinterpret_cast<const CREATESTRUCTW*>(ncCreateLParam)->lpCreateParams;
}
