#!/usr/bin/env bash
# The settings file is not a plain file of its own: a symbolic link into a
# synced folder (through a folder link on the way), or one of two hard
# links. Apply and the random switch save it: the real file, seen through
# every name, holds the exact record, the links stay links, and neither
# folder keeps a temporary or backup file.
. "$(dirname "$0")/lib.sh"

mkdir -p "$WORK/pictures"
for name in a1 a2 a3; do solid_bmp "$WORK/pictures/$name.bmp" 24 24 0 120 40; done
pictures=$(winpath "$WORK/pictures")

only_in() {  # only_in FOLDER NAMES...: the folder holds exactly these names
  local folder=$1; shift
  [ "$(ls -A "$folder" | sort | tr '\n' ' ')" = "$* " ] || fail "left in $folder: $(ls -A "$folder" | tr '\n' ' ')"
}

# save_twice START: Down and Apply (a2.bmp), then the random switch on.
save_twice() {
  start_velmora "$1"
  open_window
  keep_open
  wait_until 5 list_has_focus || fail "the list did not get the keyboard focus"
  error_box_shown && fail "an error box at start: $(error_box_text)"
  xdotool key Down
  sleep 0.3
  click_control Btn_Apply
  sleep 0.5
  error_box_shown && fail "Apply failed: $(error_box_text)"
  settings_file "$WORK/expected.cfg" "$pictures" "$pictures\\a2.bmp" 0
  for name in "${names[@]}"; do expect_same_file "$WORK/expected.cfg" "$name"; done
  click_control Check_Random box
  sleep 0.5
  error_box_shown && fail "the switch's save failed: $(error_box_text)"
  settings_file "$WORK/expected.cfg" "$pictures" "$pictures\\a2.bmp" 1
  for name in "${names[@]}"; do expect_same_file "$WORK/expected.cfg" "$name"; done
  tray_menu 2
  wait_for_end 10
}

note "a symbolic link to a file in a synced folder, reached through a folder link"
mkdir -p "$WORK/link/start" "$WORK/cloud"
ln -s ../cloud "$WORK/link/sync"                                # the folder link on the way
ln -s ../sync/Velmora.cfg "$WORK/link/start/Velmora.cfg"        # the file's link
settings_file "$WORK/cloud/Velmora.cfg" "$pictures" "$pictures\\a1.bmp" 0
names=("$WORK/cloud/Velmora.cfg" "$WORK/link/start/Velmora.cfg")
save_twice "$WORK/link/start"
[ -L "$WORK/link/start/Velmora.cfg" ] || fail "the settings file's link is no longer a link"
[ -L "$WORK/link/sync" ] || fail "the folder link is no longer a link"
[ "$(stat -c %s "$WORK/cloud/Velmora.cfg")" = 2049 ] || fail "the real file is not 2049 bytes"
only_in "$WORK/link/start" Velmora.cfg
only_in "$WORK/cloud" Velmora.cfg

note "one of two hard links"
mkdir -p "$WORK/hard/start"
settings_file "$WORK/hard/start/Velmora.cfg" "$pictures" "$pictures\\a1.bmp" 0
ln "$WORK/hard/start/Velmora.cfg" "$WORK/hard/backup.cfg"
names=("$WORK/hard/start/Velmora.cfg" "$WORK/hard/backup.cfg")
save_twice "$WORK/hard/start"
[ "$(stat -c %h "$WORK/hard/start/Velmora.cfg")" = 2 ] || fail "the two names are no longer one file"
only_in "$WORK/hard/start" Velmora.cfg
only_in "$WORK/hard" backup.cfg start

echo "links: passed"
