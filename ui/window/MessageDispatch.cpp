#include "window/MessageDispatch.h"

#include "window/WinControl.h"

void DispatchQueuedMessage(MSG& message)
{
    // A form's window is one of our controls' and holds controls to move
    // between (WS_EX_CONTROLPARENT); the dialog manager does the moving.
    if (message.hwnd) {
        HWND top = GetAncestor(message.hwnd, GA_ROOT);
        if (top && TWinControl::FromHandle(top) && (GetWindowLongPtrW(top, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) &&
            IsDialogMessageW(top, &message))
            return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

bool DispatchPendingMessages()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam));
            return false;
        }
        DispatchQueuedMessage(message);
    }
    return true;
}
