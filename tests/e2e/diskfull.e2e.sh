#!/usr/bin/env bash
# A full disk: the start directory on a tiny file system of its own, filled up
# before Apply. The save fails: the user is told why, the old settings file is
# whole and no temporary file is left; once there is room again, the next
# Apply saves, and the program ends as usual.
. "$(dirname "$0")/lib.sh"

small=$WORK/small
mkdir -p "$small" "$WORK/pictures"
# Four pages: the settings file, the filler, and no room for another file's data.
if ! mount -t tmpfs -o size=16k,mode=0777 velmora-full "$small" 2>"$WORK/mount.err"; then
  echo "diskfull: SKIPPED: a small tmpfs cannot be mounted here: $(cat "$WORK/mount.err")"
  exit 77
fi
unmount() { umount "$small" 2>/dev/null || umount -l "$small" 2>/dev/null || true; }
trap 'cleanup_and_unmount' EXIT
cleanup_and_unmount() { cleanup_velmora_only; unmount; cleanup; }
cleanup_velmora_only() {
  if [ -n "$VELMORA_PID" ] && kill -0 "$VELMORA_PID" 2>/dev/null; then
    probe send "$VELMORA_WINDOW" 0x0016 1 0 >/dev/null 2>&1 || true
    wait_until 5 velmora_ended || true
  fi
}

for name in autumn beach; do solid_bmp "$WORK/pictures/$name.bmp" 32 24 10 80 200; done
pictures=$(winpath "$WORK/pictures")
settings_file "$small/Velmora.cfg" "$pictures" "$pictures\\autumn.bmp" 0
cp "$small/Velmora.cfg" "$WORK/before.cfg"
dd if=/dev/zero of="$small/filler" bs=1024 2>/dev/null || true   # until the disk is full
[ "$(df --output=avail "$small" | tail -n 1 | tr -d ' ')" = 0 ] || fail "the small disk is not full"

start_velmora "$small"
open_window
keep_open
xdotool key Down   # beach.bmp
sleep 0.3
click_control Btn_Apply
wait_until 10 error_box_shown || fail "a save on a full disk told the user nothing"
text=$(error_box_text)
note "box: $text"
[[ $text == "Cannot save the settings to \"$(winpath "$small")\\Velmora.cfg\". "?* ]] ||
  fail "the box says \"$text\""
# The system's words: "There is not enough space on the disk." (Windows), "Disk full." (Wine).
[[ $text == *space* || $text == *[Ff]ull* ]] || fail "the box does not give the disk's reason: \"$text\""
dismiss_error_box
wait_until 5 eval '! error_box_shown' || fail "the box stayed after OK"
expect_same_file "$WORK/before.cfg" "$small/Velmora.cfg"
[ "$(cd "$small" && ls -A | sort | tr '\n' ' ')" = "Velmora.cfg filler " ] ||
  fail "left on the full disk: $(ls -A "$small")"

# Room again: the program goes on and the next Apply saves.
rm "$small/filler"
click_control Btn_Apply
sleep 0.5
error_box_shown && fail "a save with room failed: $(error_box_text)"
settings_file "$WORK/expected.cfg" "$pictures" "$pictures\\beach.bmp" 0
expect_same_file "$WORK/expected.cfg" "$small/Velmora.cfg"

tray_menu 2
wait_for_end 10
[ "$(ls -A "$small")" = Velmora.cfg ] || fail "left in the start directory: $(ls -A "$small")"
echo "diskfull: passed"
