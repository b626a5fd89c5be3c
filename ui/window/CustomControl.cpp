#include "window/CustomControl.h"

#include "base/Handles.h"

bool TCustomControl::HandleMessage(TMessage& message)
{
    switch (message.Msg) {
    case WM_ERASEBKGND:
        message.Result = 1;  // painted whole in WM_PAINT
        return true;
    case WM_PAINT: {
        const TPaintDC dc(Handle());  // validates the window also when Paint throws: a failure shows once
        Paint(dc.Get());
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
