#pragma once
// A form's border and form styles, and the window styles they stand for: a
// pure mapping, the same for the window being made and for a change of style
// while it exists.

#include <windows.h>

enum TBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };

using TBorderIcons = unsigned;
enum TBorderIcon : unsigned { biSystemMenu = 1, biMinimize = 2, biMaximize = 4, biHelp = 8 };

enum TFormStyle { fsNormal, fsStayOnTop };

// WS_* of a form's window. The minimise and maximise boxes need the system
// menu, and dialogs and tool windows have neither.
DWORD FormWindowStyle(TBorderStyle borderStyle, TBorderIcons borderIcons);
// WS_EX_* of a form's window; the help button only on a dialog.
DWORD FormWindowExStyle(TBorderStyle borderStyle, TBorderIcons borderIcons, TFormStyle formStyle);
