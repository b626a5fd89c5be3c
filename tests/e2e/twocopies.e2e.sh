#!/usr/bin/env bash
# Velmora started from two directories keeps one settings file in each: a
# copy saves to the directory it was started from, and the other directory's
# file is left as it was.
. "$(dirname "$0")/lib.sh"

mkdir -p "$WORK/first" "$WORK/second"
solid_bmp "$WORK/first/a.bmp" 16 16 255 0 0
solid_bmp "$WORK/second/b.bmp" 16 16 0 255 0
solid_bmp "$WORK/second/c.bmp" 16 16 0 0 255

# run_copy FOLDER KEYS: a copy started from FOLDER selects an entry with KEYS and applies it.
run_copy() {
  rm -f "$WORK/velmora.exit"
  start_velmora "$1"
  open_window
  keep_open
  wait_until 5 list_has_focus || fail "the list did not get the keyboard focus"
  # shellcheck disable=SC2086
  xdotool key $2
  sleep 0.3
  click_control Btn_Apply
  sleep 0.5
  error_box_shown && fail "Apply in $1: $(error_box_text)"
  tray_menu 2
  wait_for_end 10
}

first=$(winpath "$WORK/first")
second=$(winpath "$WORK/second")
run_copy "$WORK/first" Home
settings_file "$WORK/first.cfg" "$first" "$first\\a.bmp" 1
expect_same_file "$WORK/first.cfg" "$WORK/first/Velmora.cfg"
[ -e "$WORK/second/Velmora.cfg" ] && fail "the first copy wrote into the second directory"

run_copy "$WORK/second" "Home End"
settings_file "$WORK/second.cfg" "$second" "$second\\c.bmp" 1
expect_same_file "$WORK/second.cfg" "$WORK/second/Velmora.cfg"
expect_same_file "$WORK/first.cfg" "$WORK/first/Velmora.cfg"
echo "twocopies: passed"
