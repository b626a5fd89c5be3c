#!/usr/bin/env bash
# Names that the ANSI code page (1252 here) cannot spell exactly never stand
# for the look-alike that the system's best-fit spelling would give: started
# in a folder "Ωs" beside "Os", the program reads and writes nothing of
# "Os" (each save says why it cannot be made); a file "Ωmega.bmp" beside
# "Omega.bmp" is listed apart from it and is never previewed or applied as
# "Omega.bmp".
. "$(dirname "$0")/lib.sh"

# expect_box START PART WHAT: the one error box for WHAT, its text beginning
# with START and holding PART (both as they stand); then OK.
expect_box() {
  wait_until 10 error_box_shown || fail "no error box for $3"
  local text
  text=$(error_box_text)
  note "box: $text"
  [[ $text == "$1"* && $text == *"$2"* ]] || fail "the box for $3 says \"$text\""
  dismiss_error_box
  wait_until 5 eval '! error_box_shown' || fail "the box stayed after OK"
}

# 1. The start folder.
mkdir -p "$WORK/Ωs" "$WORK/Os"
solid_bmp "$WORK/Os/other.bmp" 40 30 10 20 30
solid_bmp "$WORK/Ωs/here.bmp" 40 30 30 20 10
others=$(winpath "$WORK/Os")
settings_file "$WORK/Os/Velmora.cfg" "$others" "$others\\other.bmp" 1
cp "$WORK/Os/Velmora.cfg" "$WORK/others.cfg"

start_velmora "$WORK/Ωs"
open_window
sleep 0.3
error_box_shown && fail "an error box at start: $(error_box_text)"
keep_open
[ "$(probe wallpaper)" != "$others\\other.bmp" ] || fail "the random pick read the settings of $others"
click_control Check_Random box
expect_box "Cannot save the settings to \"" "code page cannot spell" "the random switch"
click_control Btn_Apply
expect_box "Cannot save the settings to \"" "code page cannot spell" "Apply"
expect_same_file "$WORK/others.cfg" "$WORK/Os/Velmora.cfg"
[ ! -e "$WORK/Ωs/Velmora.cfg" ] || fail "a settings file appeared in the start folder"
tray_menu 2
wait_for_end 10

# 2. A file in the image folder.
mkdir -p "$WORK/start" "$WORK/pictures"
solid_bmp "$WORK/pictures/Omega.bmp" 40 30 255 0 0
solid_bmp "$WORK/pictures/Ωmega.bmp" 40 30 0 0 255
pictures=$(winpath "$WORK/pictures")
settings_file "$WORK/start/Velmora.cfg" "$pictures" "" 0
rm -f "$WORK/velmora.exit"
start_velmora "$WORK/start"
open_window
sleep 0.3
error_box_shown && fail "an error box at start: $(error_box_text)"
keep_open
xdotool key Down   # the first entry: "?mega.bmp", sorted before "Omega.bmp"
expect_box "Cannot open file \"$pictures\\?mega.bmp\". " "" "the preview of ?mega.bmp"
click_control Btn_Apply
sleep 0.5
error_box_shown && fail "Apply failed: $(error_box_text)"
[ "$(probe wallpaper)" != "$pictures\\Omega.bmp" ] || fail "Apply made Omega.bmp the wallpaper"
settings_file "$WORK/expected.cfg" "$pictures" "$pictures\\?mega.bmp" 0
expect_same_file "$WORK/expected.cfg" "$WORK/start/Velmora.cfg"
tray_menu 2
wait_for_end 10
echo "names: passed"
