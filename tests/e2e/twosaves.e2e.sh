#!/usr/bin/env bash
# Two copies of Velmora started in one folder share its settings file, and
# the last save wins. Each copy's random switch is clicked at the same
# instant, 50 times: no save fails (no error box), and after every pair the
# file is one whole record, either copy's. The copies loaded different
# records at their start, so each snapshot tells whose save landed last.
. "$(dirname "$0")/lib.sh"

PAIRS=${VELMORA_TWOSAVES_PAIRS:-50}
CLICK_TOGETHER=$VELMORA_BUILD_DIR/tests/e2e/click_together.exe

start=$WORK/start
mkdir -p "$start" "$WORK/one" "$WORK/two" "$WORK/snapshots"
solid_bmp "$WORK/one/a.bmp" 16 16 255 0 0
solid_bmp "$WORK/two/b.bmp" 16 16 0 255 0
one=$(winpath "$WORK/one")
two=$(winpath "$WORK/two")

# launch_copy N: a copy started in the start folder; its exit code goes to copyN.exit.
launch_copy() {
  (
    cd "$start"
    code=0
    "$VELMORA_SOURCE_DIR/testbench/wine-run" "$WINE_DIR" "$VELMORA_EXE" </dev/null >"$WORK/copy$1.log" 2>&1 || code=$?
    echo "$code" >"$WORK/copy$1.exit"
  ) &
}
icons_shown() { [ "$(tray_icon_count)" = "$1" ]; }
tray_icon_count() { probe children "$TRAY_TITLE" "$TRAY_ICON_CLASS" 2>/dev/null | wc -l; }
both_ended() { [ -f "$WORK/copy1.exit" ] && [ -f "$WORK/copy2.exit" ]; }
end_copies() {
  "$VELMORA_SOURCE_DIR/testbench/wine-run" "$WINE_DIR" "$CLICK_TOGETHER" end "$VELMORA_WINDOW" >/dev/null 2>&1 || true
}
trap 'end_copies; wait_until 10 both_ended || true; cleanup' EXIT

# Each copy loads its own record: the first one's, then the second one's.
settings_file "$start/Velmora.cfg" "$one" "$one\\a.bmp" 0
launch_copy 1
wait_until 20 icons_shown 1 || fail "the first copy's icon did not appear"
settings_file "$start/Velmora.cfg" "$two" "$two\\b.bmp" 0
launch_copy 2
wait_until 20 icons_shown 2 || fail "the second copy's icon did not appear"
# The pairs take half a minute and more: neither copy is to end by itself.
"$VELMORA_SOURCE_DIR/testbench/wine-run" "$WINE_DIR" "$CLICK_TOGETHER" once "$VELMORA_WINDOW" \
  "$(velmora_py caption Check_AutoClose)" >/dev/null 2>&1 || fail "the auto-exit switches could not be cleared"
for random in 0 1; do
  settings_file "$WORK/first-$random.cfg" "$one" "$one\\a.bmp" "$random"
  settings_file "$WORK/second-$random.cfg" "$two" "$two\\b.bmp" "$random"
done

caption=$(velmora_py caption Check_Random)
note "$PAIRS pairs of clicks on \"$caption\""
code=0
VELMORA_APP_TITLE=$APP_TITLE "$VELMORA_SOURCE_DIR/testbench/wine-run" "$WINE_DIR" "$CLICK_TOGETHER" \
  "$VELMORA_WINDOW" "$caption" "$PAIRS" "$(winpath "$start")\\Velmora.cfg" "$(winpath "$WORK/snapshots")" \
  >"$WORK/clicks.out" 2>&1 || code=$?
tr -d '\r' <"$WORK/clicks.out" >&2
[ "$code" = 0 ] || fail "a save failed beside the other copy (click_together exit $code)"

# Both switches went from off to on at the first pair, back off at the second, ...
firsts=0
for pair in $(seq 1 "$PAIRS"); do
  random=$(( pair % 2 ))
  snapshot=$WORK/snapshots/round-$pair.cfg
  [ -f "$snapshot" ] || fail "no settings file after pair $pair"
  if cmp -s "$snapshot" "$WORK/first-$random.cfg"; then
    firsts=$(( firsts + 1 ))
  elif ! cmp -s "$snapshot" "$WORK/second-$random.cfg"; then
    fail "after pair $pair the file is neither copy's record ($(stat -c %s "$snapshot") bytes)"
  fi
done
note "the first copy's save was the last of $firsts pairs, the second copy's of $(( PAIRS - firsts ))"
[ "$(ls -A "$start")" = Velmora.cfg ] || fail "left in the start folder: $(ls -A "$start")"

end_copies
wait_until 10 both_ended || fail "the copies did not end"
for n in 1 2; do
  [ "$(cat "$WORK/copy$n.exit")" = 0 ] || fail "copy $n ended with exit code $(cat "$WORK/copy$n.exit")"
done
wait_until 5 eval '! tray_shown' || fail "an icon stayed after the end"
echo "twosaves: passed"
