#!/usr/bin/env bash
# The settings file held open by another program that shares it with nobody:
# Apply's save reports the system's reason, the file keeps its content and no
# temporary file is left; once the other program lets go, the next Apply saves.
. "$(dirname "$0")/lib.sh"

mkdir -p "$WORK/start" "$WORK/pictures"
for name in one two; do solid_bmp "$WORK/pictures/$name.bmp" 24 24 0 0 255; done
pictures=$(winpath "$WORK/pictures")
settings_file "$WORK/start/Velmora.cfg" "$pictures" "$pictures\\one.bmp" 1
cp "$WORK/start/Velmora.cfg" "$WORK/before.cfg"
settings_path="$(winpath "$WORK/start")\\Velmora.cfg"

start_velmora "$WORK/start"
open_window
sleep 0.3
error_box_shown && fail "an error box at start: $(error_box_text)"

# Straight to the file (the probe function's pipe would hold "held" back until the end).
"$VELMORA_SOURCE_DIR/testbench/wine-run" "$WINE_DIR" "$PROBE_EXE" hold "$settings_path" 8 >"$WORK/hold.out" 2>&1 &
holder=$!
wait_until 10 grep -q held "$WORK/hold.out" || fail "the other program could not open the file: $(cat "$WORK/hold.out")"

xdotool key End   # two.bmp
sleep 0.3
click_client 554 329   # Apply
wait_until 10 error_box_shown || fail "a save over a file held by another program told the user nothing"
text=$(error_box_text)
note "box: $text"
[[ $text == "Cannot save the settings to \"$settings_path\". "?* ]] || fail "the box says \"$text\""
dismiss_error_box
wait_until 5 eval '! error_box_shown' || fail "the box stayed after OK"
expect_same_file "$WORK/before.cfg" "$WORK/start/Velmora.cfg"
[ "$(ls -A "$WORK/start")" = Velmora.cfg ] || fail "left in the start directory: $(ls -A "$WORK/start")"

# Let go: the next Apply saves.
wait "$holder" || fail "the other program failed: $(cat "$WORK/hold.out")"
click_client 554 329
sleep 0.5
error_box_shown && fail "the save after the file was let go failed: $(error_box_text)"
settings_file "$WORK/expected.cfg" "$pictures" "$pictures\\two.bmp" 1
expect_same_file "$WORK/expected.cfg" "$WORK/start/Velmora.cfg"

tray_menu 2
wait_for_end 10
echo "locked: passed"
