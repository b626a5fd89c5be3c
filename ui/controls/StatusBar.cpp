/*
 * Keeps the bar's settings in fields and copies them to a status window when one exists. The
 * window may be absent or be replaced, so the setters work without one, and HandleCreated sends
 * the font, mode and text to each new window. The system font is made once, at first need, and
 * serves later windows too.
 */
#include "controls/StatusBar.h"

#include "base/TextConversion.h"
#include "forms/ClassRegistry.h"

#include <commctrl.h>

TStatusBar::TStatusBar(TComponent* owner) : TWinControl(owner)
{
    SetParentFont(false);
    SetBounds(0, 0, 100, 19);
    SetAlign(alBottom);
}

TStatusBar::~TStatusBar()
{
    // The members, the font among them, are destroyed before the base destructor runs, so the
    // window has to go here.
    DestroyHandle();
}

void TStatusBar::SetSimplePanel(bool simplePanel)
{
    simplePanel_ = simplePanel;
    if (HWND window = ExistingHandle())
        SendMessageW(window, SB_SIMPLE, simplePanel ? TRUE : FALSE, 0);
    // The mode decides which part shows the text, so the text is sent again to the part now in
    // use.
    ApplyText();
}

void TStatusBar::SetSimpleText(const std::string& ansiText)
{
    simpleText_ = AnsiToWide(ansiText);
    ApplyText();
}

void TStatusBar::SetSimpleTextUtf8(const std::string& utf8Text)
{
    simpleText_ = Utf8ToWide(utf8Text);
    ApplyText();
}

void TStatusBar::SetSizeGrip(bool sizeGrip)
{
    sizeGrip_ = sizeGrip;
    Recreate();
}

void TStatusBar::SetUseSystemFont(bool useSystemFont)
{
    useSystemFont_ = useSystemFont;
    Recreate();
}

void TStatusBar::Recreate()
{
    // A new window takes the changed setting through CreateParams and HandleCreated; with no
    // window, the field waits for its creation.
    if (HandleAllocated()) {
        DestroyHandle();
        Handle();
    }
}

void TStatusBar::CreateParams(TCreateParams& params)
{
    TWinControl::CreateParams(params);
    params.ClassName = STATUSCLASSNAMEW;
    // We place it ourselves (along the bottom, at its own height).
    params.Style |= CCS_NORESIZE | CCS_NOPARENTALIGN | CCS_NODIVIDER;
    if (sizeGrip_)
        params.Style |= SBARS_SIZEGRIP;
}

void TStatusBar::HandleCreated()
{
    HWND window = Handle();
    if (useSystemFont_) {
        if (!systemFont_) {
            NONCLIENTMETRICSW metrics = {};
            metrics.cbSize = sizeof metrics;
            if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
                systemFont_.Reset(CreateFontIndirectW(&metrics.lfStatusFont));
        }
        // If the font could not be made, none is sent here, and the next window created tries
        // again.
        if (systemFont_)
            SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(systemFont_.Get()), FALSE);
    }
    SendMessageW(window, SB_SIMPLE, simplePanel_ ? TRUE : FALSE, 0);
    ApplyText();
}

void TStatusBar::FontChanged()
{
    // While the system's font is in use, a change of the control's own font is not passed on.
    if (!useSystemFont_)
        TWinControl::FontChanged();
}

void TStatusBar::ApplyText()
{
    HWND window = ExistingHandle();
    if (!window)
        return;
    const WPARAM part = simplePanel_ ? SB_SIMPLEID : 0;
    SendMessageW(window, SB_SETTEXTW, part, reinterpret_cast<LPARAM>(simpleText_.c_str()));
}

void RegisterStatusBarClass(TClassRegistry& registry)
{
    registry.Add<TStatusBar>("TStatusBar", "TWinControl")
        .Boolean("SimplePanel", &TStatusBar::SetSimplePanel)
        .String("SimpleText", &TStatusBar::SetSimpleTextUtf8)
        .Boolean("SizeGrip", &TStatusBar::SetSizeGrip)
        .Boolean("UseSystemFont", &TStatusBar::SetUseSystemFont);
}
