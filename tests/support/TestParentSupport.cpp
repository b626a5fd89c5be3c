/*
 * Turns a wanted client size into outer bounds at construction, and passes those bounds on when
 * the window is created.
 */
#include "TestParentSupport.h"

TTestParent::TTestParent(int left, int top, int clientWidth, int clientHeight, bool visible) : TWinControl(nullptr)
{
    SetVisible(visible);
    RECT bounds = {0, 0, clientWidth, clientHeight};
    // Left and top become negative here, so only the differences give the outer size.
    AdjustWindowRectEx(&bounds, WS_OVERLAPPEDWINDOW, FALSE, 0);
    SetBounds(left, top, bounds.right - bounds.left, bounds.bottom - bounds.top);
}

void TTestParent::CreateParams(TCreateParams& params)
{
    params.ClassName = L"VelmoraTestParent";
    params.OwnClass = true;
    params.Style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | (Visible() ? WS_VISIBLE : 0);
    params.X = Left();
    params.Y = Top();
    params.Width = Width();
    params.Height = Height();
    params.Caption = L"Velmora test";
}
