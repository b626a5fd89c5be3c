#pragma once
// A plain top-level window to put controls in, for tests that need a
// control's window without a whole form.

#include "Control.h"

class TTestParent : public TWinControl {
public:
    // A visible window at (left, top) with the given client size.
    TTestParent(int left = 100, int top = 100, int clientWidth = 400, int clientHeight = 300);

protected:
    void CreateParams(TCreateParams& params) override;
};
