#pragma once
// A plain top-level window to put controls in, for tests that need a
// control's window without a whole form.

#include "window/WinControl.h"

class TTestParent : public TWinControl {
public:
    // A window at (left, top) with the given client size, hidden unless
    // visible is set (other test programs may take pictures of the screen).
    TTestParent(int left = 100, int top = 100, int clientWidth = 400, int clientHeight = 300, bool visible = false);

protected:
    void CreateParams(TCreateParams& params) override;
};
