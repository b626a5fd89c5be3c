/*
 * Builds the style bits from the arguments alone and keeps no state, so equal settings give equal
 * styles.
 */
#include "forms/FormStyles.h"

DWORD FormWindowStyle(TBorderStyle borderStyle, TBorderIcons borderIcons)
{
    DWORD style = WS_CLIPCHILDREN;
    switch (borderStyle) {
    // Returns before the icons are looked at, so a form without a border gets no system menu or
    // boxes.
    case bsNone: return style | WS_POPUP;
    case bsSingle:
    case bsToolWindow: style |= WS_CAPTION; break;
    case bsSizeable:
    case bsSizeToolWin: style |= WS_CAPTION | WS_THICKFRAME; break;
    case bsDialog: style |= WS_CAPTION | WS_POPUP | DS_MODALFRAME; break;
    }
    // With bsSingle, biSystemMenu and biMinimize together (3) give the menu and the minimise box,
    // while biMinimize alone (2) gives neither.
    if (borderIcons & biSystemMenu) {
        style |= WS_SYSMENU;
        if (borderStyle != bsDialog && borderStyle != bsToolWindow && borderStyle != bsSizeToolWin) {
            if (borderIcons & biMinimize)
                style |= WS_MINIMIZEBOX;
            if (borderIcons & biMaximize)
                style |= WS_MAXIMIZEBOX;
        }
    }
    return style;
}

DWORD FormWindowExStyle(TBorderStyle borderStyle, TBorderIcons borderIcons, TFormStyle formStyle)
{
    DWORD exStyle = WS_EX_CONTROLPARENT;
    if (formStyle == fsStayOnTop)
        exStyle |= WS_EX_TOPMOST;
    if (borderStyle == bsDialog)
        exStyle |= WS_EX_DLGMODALFRAME;
    if (borderStyle == bsToolWindow || borderStyle == bsSizeToolWin)
        exStyle |= WS_EX_TOOLWINDOW;
    if ((borderIcons & biHelp) && borderStyle == bsDialog)
        exStyle |= WS_EX_CONTEXTHELP;
    return exStyle;
}
