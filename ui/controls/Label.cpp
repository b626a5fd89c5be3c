/*
 * Shows a line of text through a STATIC window and keeps the control's bounds fitted to it.
 * Changes of caption, font, scale or AutoSize, and the end of loading, lead to AdjustBounds, which
 * measures the text on the screen's device context and then calls SetBounds. The alignment acts
 * twice: as a style when the window is made, and as the choice of which edge stays put when the
 * width changes.
 */
#include "controls/Label.h"

#include "base/Handles.h"
#include "forms/ClassRegistry.h"

TLabel::TLabel(TComponent* owner) : TWinControl(owner)
{
    SetBounds(0, 0, 65, 17);
}

void TLabel::SetAlignment(TAlignment alignment)
{
    alignment_ = alignment;
    // The alignment is a style given in CreateParams, so a window already made is replaced;
    // without one, the next creation picks it up.
    if (HandleAllocated()) {
        DestroyHandle();
        Handle();
    }
}

void TLabel::SetAutoSize(bool autoSize)
{
    autoSize_ = autoSize;
    AdjustBounds();
}

void TLabel::Loaded()
{
    TWinControl::Loaded();
    AdjustBounds();
}

void TLabel::ScaleBy(int multiplier, int divider)
{
    TWinControl::ScaleBy(multiplier, divider);
    AdjustBounds();
}

void TLabel::CreateParams(TCreateParams& params)
{
    TWinControl::CreateParams(params);
    params.ClassName = L"STATIC";
    switch (alignment_) {
    case taLeftJustify: params.Style |= SS_LEFTNOWORDWRAP; break;
    case taRightJustify: params.Style |= SS_RIGHT; break;
    case taCenter: params.Style |= SS_CENTER; break;
    }
}

bool TLabel::HandleNotification(TMessage& message)
{
    if (message.Msg != WM_CTLCOLORSTATIC)
        return false;
    AnswerColorOnParentBackground(message);
    return true;
}

void TLabel::TextChanged()
{
    TWinControl::TextChanged();
    AdjustBounds();
}

void TLabel::FontChanged()
{
    TWinControl::FontChanged();
    AdjustBounds();
}

void TLabel::AdjustBounds()
{
    if (!autoSize_ || Loading())
        return;
    RECT rect = {0, 0, 0, 0};
    {
        const TScreenDC dc(GetDC(nullptr));
        if (!dc)
            return;
        HGDIOBJ previous = SelectObject(dc.Get(), Font().Handle());
        const std::wstring& text = WideCaption();
        // An empty caption is measured as one space, so the label keeps the height of a line.
        DrawTextW(dc.Get(), text.empty() ? L" " : text.c_str(), -1, &rect, DT_CALCRECT | DT_SINGLELINE | DT_NOCLIP);
        SelectObject(dc.Get(), previous);
    }  // the screen's context goes back before the label moves
    const int width = rect.right - rect.left;
    // The right edge or the centre stays where it was: with Width() 65 and a text 45 wide, left
    // grows by 20 or by 10.
    int left = Left();
    if (alignment_ == taRightJustify)
        left += Width() - width;
    else if (alignment_ == taCenter)
        left += (Width() - width) / 2;
    SetBounds(left, Top(), width, rect.bottom - rect.top);
}

void RegisterLabelClass(TClassRegistry& registry)
{
    registry.Add<TLabel>("TLabel", "TWinControl")
        .Enum("Alignment", &TLabel::SetAlignment,
              {{"taLeftJustify", taLeftJustify}, {"taRightJustify", taRightJustify}, {"taCenter", taCenter}})
        .Boolean("AutoSize", &TLabel::SetAutoSize);
}
