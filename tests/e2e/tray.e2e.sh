#!/usr/bin/env bash
# Velmora lives in the tray: closing its window only hides it, "Open" brings
# it back at the bottom-right of the work area (after the user moved it),
# "Open" on a shown window does not move it, and "Close" ends the program and
# removes the icon. The settings file is never touched.
. "$(dirname "$0")/lib.sh"

mkdir -p "$WORK/start"
solid_bmp "$WORK/start/one.bmp" 32 32 0 128 255
settings_file "$WORK/start/Velmora.cfg" "$(winpath "$WORK/start")" "$(winpath "$WORK/start")\\one.bmp" 0
cp "$WORK/start/Velmora.cfg" "$WORK/before.cfg"

start_velmora "$WORK/start"
# The icon may come before the window is made: wait for the window, hidden.
wait_until 5 window_hidden || fail "the window shows at start"
open_window
keep_open
expect_bottom_right

# The caption's close button (WM_CLOSE): hidden, still running, icon kept.
probe send "$VELMORA_WINDOW" 0x0010 0 0 >/dev/null
wait_until 5 window_hidden || fail "closing the window did not hide it"
velmora_ended && fail "closing the window ended the program"
tray_shown || fail "the icon went with the window"

# Moved away while shown, then hidden: "Open" places it anew.
tray_menu 1
wait_until 5 window_visible || fail "\"Open\" did not show the window"
expect_bottom_right
read -r _ _ x y _ _ < <(window_state)
# Dragged by its caption bar to another place.
xdotool mousemove $(( x + 150 )) $(( y + 10 )) mousedown 1
xdotool mousemove $(( x + 100 )) $(( y - 50 )) mousemove $(( x - 50 )) $(( y - 150 )) mouseup 1
sleep 0.5
read -r _ _ x2 y2 _ _ < <(window_state)
[ "$x2 $y2" != "$x $y" ] || fail "the window could not be dragged away"
tray_menu 1   # already shown: only brought to the front, not moved
sleep 0.5
read -r _ _ x3 y3 _ _ < <(window_state)
[ "$x3 $y3" = "$x2 $y2" ] || fail "\"Open\" on the shown window moved it from $x2,$y2 to $x3,$y3"
tray_double_click
sleep 0.5
read -r _ _ x3 y3 _ _ < <(window_state)
[ "$x3 $y3" = "$x2 $y2" ] || fail "a double-click on the shown window moved it from $x2,$y2 to $x3,$y3"

# Closed while moved away: the next show places it anew.

probe send "$VELMORA_WINDOW" 0x0010 0 0 >/dev/null
wait_until 5 window_hidden || fail "the second close did not hide the window"
tray_double_click
wait_until 5 window_visible || fail "a double-click did not show the window"
expect_bottom_right

tray_menu 2
wait_for_end 10
expect_same_file "$WORK/before.cfg" "$WORK/start/Velmora.cfg"
echo "tray: passed"
