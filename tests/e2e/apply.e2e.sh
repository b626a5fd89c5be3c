#!/usr/bin/env bash
# A person opens Velmora from the tray, moves to the next picture with the
# keyboard, clicks Apply, and closes Velmora from the tray menu: the picture is
# the wallpaper and the settings file names it.
. "$(dirname "$0")/lib.sh"

mkdir -p "$WORK/start" "$WORK/pictures"
for name in autumn beach city; do solid_bmp "$WORK/pictures/$name.bmp" 64 48 40 90 160; done
pictures=$(winpath "$WORK/pictures")
settings_file "$WORK/start/Velmora.cfg" "$pictures" "$pictures\\beach.bmp" 0

start_velmora "$WORK/start"
open_window
keep_open
expect_bottom_right

# The list has the stored image selected and the keyboard focus: one step down.
xdotool key Down
sleep 0.3
click_control Btn_Apply
wait_until 5 eval '[ "$(probe wallpaper)" = "$pictures\\city.bmp" ]' ||
  fail "the wallpaper is \"$(probe wallpaper)\", not city.bmp"

settings_file "$WORK/expected.cfg" "$pictures" "$pictures\\city.bmp" 0
expect_same_file "$WORK/expected.cfg" "$WORK/start/Velmora.cfg"

tray_menu 2
wait_for_end 10
expect_same_file "$WORK/expected.cfg" "$WORK/start/Velmora.cfg"
echo "apply: passed"
