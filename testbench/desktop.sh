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
tray_shown() { [ -n "$(tray_window)" ]; }

# The first icon in the tray sits below the tray window's caption.
TRAY_ICON_X=12
TRAY_ICON_Y=30

tray_double_click() {
  xdotool mousemove --window "$(tray_window)" $TRAY_ICON_X $TRAY_ICON_Y click --repeat 2 --delay 80 1
}

# tray_menu ITEM: opens the icon's menu with the right button and clicks
# item number ITEM (1 "Open", 2 "Close").
tray_menu() {
  local item=$1 menu=
  xdotool mousemove --window "$(tray_window)" $TRAY_ICON_X $TRAY_ICON_Y click 3
  # The menu opens with its top-left corner at the cursor (a tooltip may show too).
  local mx my
  eval "$(xdotool getmouselocation --shell | sed -n 's/^X=/mx=/p; s/^Y=/my=/p')"
  _menu_at_cursor() {
    local w
    for w in $(xdotool search --onlyvisible --name "" 2>/dev/null); do
      if xdotool getwindowgeometry "$w" 2>/dev/null | grep -q "Position: $mx,$my "; then
        menu=$w
        return 0
      fi
    done
    return 1
  }
  wait_until 5 _menu_at_cursor || return 1
  # Rows are about 19 pixels high; aim at the middle of the row. The menu
  # takes clicks once it tracks the mouse: point, let it highlight, then click.
  sleep 0.3
  xdotool mousemove $(( mx + 30 )) $(( my + (item - 1) * 19 + 10 ))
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
