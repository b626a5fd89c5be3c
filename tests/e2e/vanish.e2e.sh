#!/usr/bin/env bash
# The image folder taken away while the window is open: a file deleted, then
# the whole folder removed, between two arrow keys. Each vanished file's
# preview gives "Cannot open file" with the system's reason; the list keeps
# the selection, Apply still hands its path on and saves, and the program
# ends as usual.
. "$(dirname "$0")/lib.sh"

mkdir -p "$WORK/start" "$WORK/pictures"
for name in a1 a2 a3 a4; do solid_bmp "$WORK/pictures/$name.bmp" 40 30 200 100 50; done
pictures=$(winpath "$WORK/pictures")
settings_file "$WORK/start/Velmora.cfg" "$pictures" "$pictures\\a1.bmp" 0

# expect_cannot_open NAME: the box for a vanished NAME, then OK.
expect_cannot_open() {
  wait_until 10 error_box_shown || fail "no error box for the vanished $1"
  local text
  text=$(error_box_text)
  note "box: $text"
  [[ $text == "Cannot open file \"$pictures\\$1\". "?* ]] || fail "the box for $1 says \"$text\""
  dismiss_error_box
  wait_until 5 eval '! error_box_shown' || fail "the box stayed after OK"
}

start_velmora "$WORK/start"
open_window
keep_open
sleep 0.3
error_box_shown && fail "an error box at start: $(error_box_text)"

rm "$WORK/pictures/a2.bmp"
xdotool key Down
expect_cannot_open a2.bmp
xdotool key Down   # a3 is still there
sleep 0.5
error_box_shown && fail "a box for a file that is there: $(error_box_text)"

rm -rf "$WORK/pictures"
xdotool key Down
expect_cannot_open a4.bmp

# The program goes on: Apply takes the selection as it stands.
click_control Btn_Apply
sleep 0.5
error_box_shown && fail "Apply failed: $(error_box_text)"
settings_file "$WORK/expected.cfg" "$pictures" "$pictures\\a4.bmp" 0
expect_same_file "$WORK/expected.cfg" "$WORK/start/Velmora.cfg"
[ "$(probe wallpaper)" = "$pictures\\a4.bmp" ] || fail "the wallpaper is \"$(probe wallpaper)\""

tray_menu 2
wait_for_end 10
[ "$(ls -A "$WORK/start")" = Velmora.cfg ] || fail "left in the start directory: $(ls -A "$WORK/start")"
echo "vanish: passed"
