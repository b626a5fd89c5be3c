#!/usr/bin/env bash
# The settings file held open by another program while Apply saves, once for
# each sharing that program may grant. Sharing reading and writing: the save
# writes the file in place, without a word. Sharing only reading, or nothing:
# the save reports the system's reason, the file keeps its content and no
# temporary file is left; once the other program lets go, the next Apply saves.
. "$(dirname "$0")/lib.sh"

mkdir -p "$WORK/start" "$WORK/pictures"
# Names of one length, so that a field holds no remnant of a longer one.
for name in a1 a2 a3; do solid_bmp "$WORK/pictures/$name.bmp" 24 24 0 0 255; done
pictures=$(winpath "$WORK/pictures")
settings_file "$WORK/start/Velmora.cfg" "$pictures" "$pictures\\a1.bmp" 0  # a1.bmp selected
settings_path="$(winpath "$WORK/start")\\Velmora.cfg"

start_velmora "$WORK/start"
open_window
keep_open
wait_until 5 list_has_focus || fail "the list did not get the keyboard focus"
error_box_shown && fail "an error box at start: $(error_box_text)"

# hold SHARING: another program opens the file for 6 s.
hold() {
  # Straight to the file (the probe function's pipe would hold "held" back
  # until the end); the last holder's word goes first.
  rm -f "$WORK/hold.out"
  "$VELMORA_SOURCE_DIR/testbench/wine-run" "$WINE_DIR" "$PROBE_EXE" hold "$settings_path" 6 "$1" >"$WORK/hold.out" 2>&1 &
  holder=$!
  wait_until 10 grep -q held "$WORK/hold.out" || fail "the other program could not open the file: $(cat "$WORK/hold.out")"
}
let_go() { wait "$holder" || fail "the other program failed: $(cat "$WORK/hold.out")"; }
apply() { click_control Btn_Apply; }
only_the_settings_file() {
  [ "$(ls -A "$WORK/start")" = Velmora.cfg ] || fail "left in the start directory: $(ls -A "$WORK/start")"
}

for sharing in none read; do
  note "held, sharing $sharing"
  cp "$WORK/start/Velmora.cfg" "$WORK/before.cfg"
  hold "$sharing"
  xdotool key Down
  sleep 0.3
  apply
  wait_until 10 error_box_shown || fail "a save over a file held with sharing $sharing told the user nothing"
  text=$(error_box_text)
  note "box: $text"
  [[ $text == "Cannot save the settings to \"$settings_path\". "?* ]] || fail "the box says \"$text\""
  dismiss_error_box
  wait_until 5 eval '! error_box_shown' || fail "the box stayed after OK"
  wait_until 5 list_has_focus || fail "the list did not get the keyboard focus back"
  expect_same_file "$WORK/before.cfg" "$WORK/start/Velmora.cfg"
  only_the_settings_file
  let_go
done

# Let go: the next Apply saves (two Downs from a1.bmp: a3.bmp).
apply
sleep 0.5
error_box_shown && fail "the save after the file was let go failed: $(error_box_text)"
settings_file "$WORK/expected.cfg" "$pictures" "$pictures\\a3.bmp" 0
expect_same_file "$WORK/expected.cfg" "$WORK/start/Velmora.cfg"

# Shared for reading and writing: saved in place while the other program holds it.
note "held, sharing readwrite"
hold readwrite
xdotool key Home   # a1.bmp
sleep 0.3
apply
sleep 0.5
error_box_shown && fail "a save over a file shared for writing was refused: $(error_box_text)"
settings_file "$WORK/expected.cfg" "$pictures" "$pictures\\a1.bmp" 0
expect_same_file "$WORK/expected.cfg" "$WORK/start/Velmora.cfg"
only_the_settings_file
let_go
expect_same_file "$WORK/expected.cfg" "$WORK/start/Velmora.cfg"

tray_menu 2
wait_for_end 10
echo "locked: passed"
