# A person at the test bench's virtual desktop: shell functions that find the
# program's windows and use its tray icon and menu with the mouse (xdotool),
# and a probe from a second Windows process (winmsg). Source it after setting
#   WINE_DIR   the session's folder (its session.env is read here)
#   PROBE_EXE  testbench_winmsg.exe

# shellcheck source=/dev/null
. "$WINE_DIR/session.env"
export DISPLAY
_desktop_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# velmora.py: the settings record, test bitmaps, Windows paths and the
# program's texts. The titles of the main window (its form's caption) and of
# the tray window, and the application title, which the program gives itself:
velmora_py() { /usr/bin/python3 "$_desktop_here/../tests/e2e/velmora.py" "$@"; }
VELMORA_WINDOW="VelmoraForm:$(velmora_py caption Win_Main)"
APP_TITLE=$(velmora_py title)
TRAY_TITLE="Wine System Tray"

# probe ARGS...: the second-process window probe.
probe() { "$_desktop_here/wine-run" "$WINE_DIR" "$PROBE_EXE" "$@" | tr -d '\r'; }

# wait_until SECONDS COMMAND...: runs COMMAND every 0.1 s until it succeeds.
wait_until() {
  local limit=$1; shift
  local end=$(( $(date +%s%N) + limit * 1000000000 ))
  until "$@"; do
    [ "$(date +%s%N)" -lt "$end" ] || return 1
    sleep 0.1
  done
}

# The X window of the visible tray (Wine's own, without a task bar), or nothing.
tray_window() { xdotool search --onlyvisible --name "^$TRAY_TITLE\$" 2>/dev/null | head -n 1; }
# An icon is shown when the tray window is there with an icon in it: for a
# moment after one program's icon went and before the next one's comes, the
# window can still be there with none.
tray_shown() { [ -n "$(tray_window)" ] && [ -n "$(tray_icon_place)" ]; }

# The tray's icons are child windows of the tray window, each as large as
# the small icons of the session's resolution.
TRAY_ICON_CLASS=__winex11_tray_icon

# tray_icon_place: "x y width height" of the first icon on the screen, or nothing.
tray_icon_place() { probe children "$TRAY_TITLE" "$TRAY_ICON_CLASS" 2>/dev/null | head -n 1; }

# point_at_tray_icon: the mouse to the middle of the first icon.
point_at_tray_icon() {
  local x y w h
  read -r x y w h < <(tray_icon_place) || { echo "desktop: no icon in the tray" >&2; return 1; }
  xdotool mousemove $(( x + w / 2 )) $(( y + h / 2 ))
}

tray_double_click() { point_at_tray_icon && xdotool click --repeat 2 --delay 80 1; }
tray_right_click() { point_at_tray_icon && xdotool click 3; }

# menu_place: "x y width height" of the popup menu shown on the screen, or nothing.
menu_place() { probe menu 2>/dev/null; }

# tray_menu ITEM: opens the icon's menu with the right button and clicks
# item number ITEM (1 "Open", 2 "Close").
tray_menu() {
  local item=$1 count mx my mw mh
  count=$(velmora_py items Popup_Tray | wc -l)
  [ "$item" -ge 1 ] && [ "$item" -le "$count" ] || { echo "desktop: the menu has no item $item" >&2; return 1; }
  tray_right_click || return 1
  _menu_shown() { read -r mx my mw mh < <(menu_place); }
  wait_until 5 _menu_shown || return 1
  # Its items are rows of one height (text only) between thin margins: aim at
  # the middle of the item's share of the height. The menu takes clicks once
  # it tracks the mouse: point, let it highlight, then click.
  sleep 0.3
  xdotool mousemove $(( mx + mw / 2 )) $(( my + (2 * item - 1) * mh / (2 * count) ))
  sleep 0.3
  xdotool mousedown 1
  sleep 0.1
  xdotool mouseup 1
}

# window_state: "visible iconic x y width height" of the main window, or nothing.
window_state() { probe find "$VELMORA_WINDOW" 2>/dev/null; }
window_visible() { [ "$(window_state | cut -d' ' -f1)" = 1 ]; }
window_hidden() { [ "$(window_state | cut -d' ' -f1)" = 0 ]; }

# screenshot_window FILE: the main window's pixels as PNG.
screenshot_window() {
  local _v _i x y w h
  read -r _v _i x y w h < <(window_state)
  import -window root -crop "${w}x${h}+${x}+${y}" +repage "$1"
}

# The program's error box (the standard error display): a dialog titled
# with the application title.
ERROR_BOX="#32770:$APP_TITLE"
error_box_shown() { [ "$(probe find "$ERROR_BOX" 2>/dev/null | cut -d' ' -f1)" = 1 ]; }
error_box_text() { probe text "$ERROR_BOX"; }
# Its one button, OK, pressed as a person would: Return in the box, which has
# the keyboard focus. (A WM_COMMAND with IDOK from a second process ends the
# box too, but under Wine the owner then gets its activation back without
# its keyboard focus, so that the next arrow key goes nowhere.)
dismiss_error_box() { xdotool key Return; }

# The window class of the main window's control with the keyboard focus.
focus_class() { probe focus "$VELMORA_WINDOW" 2>/dev/null; }
list_has_focus() { [ "$(focus_class)" = ListBox ]; }

# Wine's dialog for a program that crashed.
crash_dialog_shown() { [ -n "$(xdotool search --onlyvisible --name '^Program Error' 2>/dev/null | head -n 1)" ]; }
