#!/usr/bin/env bash
# The auto-exit switch: left on, Velmora ends by itself 30 seconds after it
# started; cleared, it keeps running; set again at a moment t, it ends at t
# plus 30 seconds. After a restore that failed at start, with the window shown,
# it still ends 30 seconds after start-up finished. The settings file is never
# touched.
. "$(dirname "$0")/lib.sh"

mkdir -p "$WORK/start"
settings_file "$WORK/start/Velmora.cfg" "" "" 0
cp "$WORK/start/Velmora.cfg" "$WORK/before.cfg"

# Left on: about 30 s after start.
start_velmora "$WORK/start"
wait_for_end 45
took=$(seconds_since_start)
note "ended by itself after $took s"
awk -v t="$took" 'BEGIN { exit !(t >= 29 && t <= 36) }' || fail "auto-exit after $took s, not about 30 s"
expect_same_file "$WORK/before.cfg" "$WORK/start/Velmora.cfg"

# Cleared at once, set again at t = 40 s: the end comes at about t + 30 s.
rm -f "$WORK/velmora.exit"
start_velmora "$WORK/start"
open_window
click_control Check_AutoClose box
until awk -v t="$(seconds_since_start)" 'BEGIN { exit !(t >= 40) }'; do sleep 0.5; done
velmora_ended && fail "the program ended although the switch was cleared"
click_control Check_AutoClose box
set_again=$(seconds_since_start)
wait_for_end 45
took=$(seconds_since_start)
note "set again at $set_again s, ended at $took s"
awk -v t="$took" -v s="$set_again" 'BEGIN { d = t - s; exit !(d >= 29 && d <= 36) }' ||
  fail "ended $took s after start, not about 30 s after the switch was set again at $set_again s"
expect_same_file "$WORK/before.cfg" "$WORK/start/Velmora.cfg"

# The stored folder is gone: the box at start holds start-up until it is
# dismissed, and the count begins when start-up has finished. The window is
# shown when the time is up.
rm -f "$WORK/velmora.exit"
settings_file "$WORK/start/Velmora.cfg" "$(winpath "$WORK/gone")" "" 0
cp "$WORK/start/Velmora.cfg" "$WORK/before.cfg"
launch_velmora "$WORK/start"
wait_until 20 error_box_shown || fail "no box for the stored folder that is gone"
note "box at start: $(error_box_text)"
sleep 5   # the count must not have begun before the box goes
dismiss_error_box
dismissed=$(seconds_since_start)
wait_until 5 eval '! error_box_shown' || fail "the box stayed after OK"
open_window
sleep 20
window_visible || fail "the window did not stay open"
wait_for_end 30
took=$(seconds_since_start)
note "box dismissed at $dismissed s, ended at $took s with the window shown"
awk -v t="$took" -v s="$dismissed" 'BEGIN { d = t - s; exit !(d >= 29 && d <= 36) }' ||
  fail "ended $took s after start, not about 30 s after start-up finished at $dismissed s"
crash_dialog_shown && fail "a crash dialog"
expect_same_file "$WORK/before.cfg" "$WORK/start/Velmora.cfg"
echo "autoexit: passed"
