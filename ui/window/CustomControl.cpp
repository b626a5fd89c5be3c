#include "window/CustomControl.h"

bool TCustomControl::HandleMessage(TMessage& message)
{
    switch (message.Msg) {
    case WM_ERASEBKGND:
        message.Result = 1;  // painted whole in WM_PAINT
        return true;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(Handle(), &paint);
        try {
            Paint(dc);
        } catch (...) {
            EndPaint(Handle(), &paint);  // validated, so that a failure shows once
            throw;
        }
        EndPaint(Handle(), &paint);
        message.Result = 0;
        return true;
    }
    case WM_PRINTCLIENT:
        Paint(reinterpret_cast<HDC>(message.WParam));
        message.Result = 0;
        return true;
    default: return false;
    }
}
