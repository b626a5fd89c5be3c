#!/usr/bin/env bash
# The end of the Windows session: the query is answered yes and changes
# nothing, a cancelled end leaves the program running, and the real end ends
# it and removes its icon. The settings file is never touched.
. "$(dirname "$0")/lib.sh"

mkdir -p "$WORK/start"
settings_file "$WORK/start/Velmora.cfg" "" "" 1
cp "$WORK/start/Velmora.cfg" "$WORK/before.cfg"
start_velmora "$WORK/start"

answer=$(probe send "$VELMORA_WINDOW" 0x0011 0 0)   # WM_QUERYENDSESSION
[ "$answer" = 1 ] || fail "the session-end query was answered $answer"
window_hidden || fail "the query showed the window"

answer=$(probe send "$VELMORA_WINDOW" 0x0016 0 0)   # WM_ENDSESSION, cancelled
[ "$answer" = 0 ] || fail "a cancelled session end was answered $answer"
sleep 1
velmora_ended && fail "a cancelled session end ended the program"
tray_shown || fail "a cancelled session end removed the icon"

answer=$(probe send "$VELMORA_WINDOW" 0x0016 1 0)   # WM_ENDSESSION, the session ends
[ "$answer" = 0 ] || fail "the session end was answered $answer"
wait_for_end 10
expect_same_file "$WORK/before.cfg" "$WORK/start/Velmora.cfg"
echo "session: passed"
