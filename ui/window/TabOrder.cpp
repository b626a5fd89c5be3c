#include "window/WinControl.h"

#include <algorithm>
#include <climits>

// Tab order: the windowed children with a tab stop are visited in increasing
// TabOrder, and the dialog navigation follows the order of the windows, so
// the windows are kept in that order.

void TWinControl::SetTabOrder(int tabOrder)
{
    tabOrder_ = tabOrder < 0 ? -1 : tabOrder;
    if (Parent() && Parent()->HandleAllocated())
        Parent()->ArrangeTabOrder();
}

void TWinControl::SetTabStop(bool tabStop)
{
    tabStop_ = tabStop;
    if (handle_) {
        LONG_PTR style = GetWindowLongPtrW(handle_, GWL_STYLE);
        style = tabStop ? (style | WS_TABSTOP) : (style & ~static_cast<LONG_PTR>(WS_TABSTOP));
        SetWindowLongPtrW(handle_, GWL_STYLE, style);
    }
}

std::vector<TWinControl*> TWinControl::ChildrenInTabOrder() const
{
    std::vector<TWinControl*> children;
    for (TControl* control : controls_)
        if (auto* child = dynamic_cast<TWinControl*>(control))
            children.push_back(child);
    // Those without a tab order (-1) come last, in the order they were added.
    std::stable_sort(children.begin(), children.end(), [](const TWinControl* a, const TWinControl* b) {
        return (a->tabOrder_ < 0 ? INT_MAX : a->tabOrder_) < (b->tabOrder_ < 0 ? INT_MAX : b->tabOrder_);
    });
    return children;
}

void TWinControl::ArrangeTabOrder()
{
    // The dialog navigation follows the window order: put the windows in tab order.
    HWND previous = HWND_TOP;
    for (TWinControl* child : ChildrenInTabOrder()) {
        if (!child->handle_)
            continue;
        SetWindowPos(child->handle_, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        previous = child->handle_;
    }
}
