#!/usr/bin/env bash
# The start folder takes no new files while the settings file in it is
# writable (the folder mounted read-only over itself, the file mounted
# writable over itself). Apply and the random switch write the file in place
# without a word: the exact record, nothing else in the folder. A read-only
# settings file there is still refused, once, with the system's reason.
. "$(dirname "$0")/lib.sh"

start=$WORK/start
mkdir -p "$start" "$WORK/pictures"
for name in a1 a2 a3; do solid_bmp "$WORK/pictures/$name.bmp" 24 24 200 30 30; done
pictures=$(winpath "$WORK/pictures")
settings_file "$start/Velmora.cfg" "$pictures" "$pictures\\a1.bmp" 0

unmount() {
  while mountpoint -q "$start/Velmora.cfg"; do umount "$start/Velmora.cfg" 2>/dev/null || umount -l "$start/Velmora.cfg" || break; done
  while mountpoint -q "$start"; do umount "$start" 2>/dev/null || umount -l "$start" || break; done
}
cleanup_velmora_only() {
  if [ -n "$VELMORA_PID" ] && kill -0 "$VELMORA_PID" 2>/dev/null; then
    probe send "$VELMORA_WINDOW" 0x0016 1 0 >/dev/null 2>&1 || true
    wait_until 5 velmora_ended || true
  fi
}
trap 'cleanup_velmora_only; unmount; cleanup' EXIT
if ! { mount --bind "$start" "$start" && mount --bind "$start/Velmora.cfg" "$start/Velmora.cfg" &&
       mount -o remount,bind,ro "$start"; } 2>"$WORK/mount.err"; then
  unmount
  echo "readonlyfolder: SKIPPED: a read-only bind mount cannot be made here: $(cat "$WORK/mount.err")"
  exit 77
fi
touch "$start/probe" 2>/dev/null && fail "the folder still takes new files"

start_velmora "$start"
open_window
keep_open
wait_until 5 list_has_focus || fail "the list did not get the keyboard focus"
xdotool key Down   # a2.bmp
sleep 0.3
click_control Btn_Apply
sleep 0.5
error_box_shown && fail "Apply in a folder that takes no new files failed: $(error_box_text)"
settings_file "$WORK/expected.cfg" "$pictures" "$pictures\\a2.bmp" 0
expect_same_file "$WORK/expected.cfg" "$start/Velmora.cfg"
click_control Check_Random box
sleep 0.5
error_box_shown && fail "the switch's save failed: $(error_box_text)"
settings_file "$WORK/expected.cfg" "$pictures" "$pictures\\a2.bmp" 1
expect_same_file "$WORK/expected.cfg" "$start/Velmora.cfg"
[ "$(ls -A "$start")" = Velmora.cfg ] || fail "left in the start folder: $(ls -A "$start")"

note "a read-only settings file in that folder"
chmod a-w "$start/Velmora.cfg"
xdotool key Down   # a3.bmp
sleep 0.3
click_control Btn_Apply
wait_until 10 error_box_shown || fail "a save over a read-only file told the user nothing"
text=$(error_box_text)
note "box: $text"
[[ $text == "Cannot save the settings to \"$(winpath "$start")\\Velmora.cfg\". "?* ]] || fail "the box says \"$text\""
dismiss_error_box
wait_until 5 eval '! error_box_shown' || fail "the box stayed after OK"
expect_same_file "$WORK/expected.cfg" "$start/Velmora.cfg"
chmod u+w "$start/Velmora.cfg"

tray_menu 2
wait_for_end 10
[ "$(ls -A "$start")" = Velmora.cfg ] || fail "left in the start folder: $(ls -A "$start")"
echo "readonlyfolder: passed"
