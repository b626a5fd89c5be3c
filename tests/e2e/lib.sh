# Shared by the end-to-end checks: the real Velmora.exe started under Wine in
# a folder of its own, used through the desktop as a person would.
# ctest sets VELMORA_WINE_DIR, VELMORA_BUILD_DIR and VELMORA_SOURCE_DIR.
set -euo pipefail

WINE_DIR=$VELMORA_WINE_DIR
PROBE_EXE=$VELMORA_BUILD_DIR/testbench/testbench_winmsg.exe
VELMORA_EXE=$VELMORA_BUILD_DIR/app/Velmora.exe
# shellcheck source=../../testbench/desktop.sh
. "$VELMORA_SOURCE_DIR/testbench/desktop.sh"

WORK=$(mktemp -d /tmp/velmora-e2e.XXXXXX)
VELMORA_PID=
VELMORA_STARTED=

fail() { echo "FAILED: $*" >&2; exit 1; }
note() { echo "e2e: $*" >&2; }

cleanup() {
  if [ -n "$VELMORA_PID" ] && kill -0 "$VELMORA_PID" 2>/dev/null; then
    probe send "$VELMORA_WINDOW" 0x0016 1 0 >/dev/null 2>&1 || true   # WM_ENDSESSION: a clean end
    wait_until 5 velmora_ended || kill "$VELMORA_PID" 2>/dev/null || true
  fi
  # VELMORA_E2E_KEEP=1 keeps the files of a failed check for a look.
  if [ "${VELMORA_E2E_KEEP:-}" = 1 ]; then note "files kept in $WORK"; else rm -rf "$WORK"; fi
}
trap cleanup EXIT

# winpath PATH: a windows path for a folder under $WORK (Wine maps / to Z:).
winpath() { velmora_py winpath "$1"; }

# solid_bmp FILE WIDTH HEIGHT B G R: a 24-bit bitmap of one colour.
solid_bmp() { velmora_py bmp "$@"; }

# settings_file FILE IMAGEDIR SELECTEDFILE RANDOM: 2049 bytes as the program stores them.
settings_file() { velmora_py settings "$@"; }

# start_velmora FOLDER: starts the program with FOLDER as its current directory.
start_velmora() {
  launch_velmora "$1"
  wait_until 20 tray_shown || fail "the tray icon did not appear"
}

# launch_velmora FOLDER: the same, without waiting for the icon.
launch_velmora() {
  local folder=$1
  (
    cd "$folder"
    code=0
    "$VELMORA_SOURCE_DIR/testbench/wine-run" "$WINE_DIR" "$VELMORA_EXE" </dev/null >"$WORK/velmora.log" 2>&1 || code=$?
    echo "$code" >"$WORK/velmora.exit"
  ) &
  VELMORA_PID=$!
  VELMORA_STARTED=$(date +%s%N)
}

velmora_ended() { [ -f "$WORK/velmora.exit" ]; }
velmora_exit_code() { cat "$WORK/velmora.exit"; }
# Seconds since start_velmora, with one decimal.
seconds_since_start() { echo "scale=1; ($(date +%s%N) - $VELMORA_STARTED) / 1000000000" | bc; }

# What the program is doing at this moment, for a failure's message.
program_state() {
  if velmora_ended; then
    local ended
    ended=$(echo "scale=1; ($(date -r "$WORK/velmora.exit" +%s%N) - $VELMORA_STARTED) / 1000000000" | bc)
    echo "the program had ended, with exit code $(velmora_exit_code), $ended s after its start"
  else
    echo "the program runs, $(seconds_since_start) s after its start; its window: $(window_state || true)"
  fi
}

# wait_for_end SECONDS: waits for the program to end and checks that it ended
# with exit code 0 and took its icon with it.
wait_for_end() {
  wait_until "$1" velmora_ended || fail "the program did not end within $1 s"
  [ "$(velmora_exit_code)" = 0 ] || fail "exit code $(velmora_exit_code)"
  wait_until 5 eval '! tray_shown' || fail "the tray icon stayed after the end"
}

# click_control NAME [box]: a left click in the middle of the main window's
# control NAME (as the form names it), found by its caption in the real
# window; "box" aims at a check box's square at the control's left instead.
click_control() { try_click_control "$@" || fail "the window shows no control $1 ($(program_state))"; }

# try_click_control NAME [box]: the same, returning 1 when the window shows no such control.
try_click_control() {
  local caption place x y w h
  caption=$(velmora_py caption "$1") || fail "no control $1"
  place=$(probe rect "$VELMORA_WINDOW" "$caption") && [ -n "$place" ] || return 1
  read -r x y w h <<<"$place"
  if [ "${2:-}" = box ]; then
    xdotool mousemove $(( x + h / 2 )) $(( y + h / 2 )) click 1
  else
    xdotool mousemove $(( x + w / 2 )) $(( y + h / 2 )) click 1
  fi
}

# checked_state NAME: 1 when the main window's check box NAME is checked, 0 when not.
checked_state() {
  local caption
  caption=$(velmora_py caption "$1") || fail "no control $1"
  probe checked "$VELMORA_WINDOW" "$caption"
}

# open_window: double-clicks the tray icon and waits for the window.
open_window() {
  tray_double_click
  wait_until 10 window_visible || fail "the window did not open"
}

# keep_open: switches the auto-exit off in the open window, and sees it off,
# for a check that uses one start for longer than the 30 seconds after which
# the program otherwise ends itself (a check takes that long on a busy
# machine); then Tab gives the keyboard focus back to the list (the switch is
# the last control in the tab order).
keep_open() {
  click_control Check_AutoClose box
  wait_until 5 eval '[ "$(checked_state Check_AutoClose)" = 0 ]' ||
    fail "the auto-exit switch is not off after a click on it ($(program_state))"
  xdotool key Tab
  wait_until 10 list_has_focus || fail "Tab from the auto-exit switch gave the focus to \"$(focus_class)\", not the list"
}

# The window's placement must be flush with the work area's bottom-right corner.
expect_bottom_right() {
  local _v _i x y w h l t r b
  read -r _v _i x y w h < <(window_state)
  read -r l t r b < <(probe workarea)
  [ $(( x + w )) -eq "$r" ] && [ $(( y + h )) -eq "$b" ] ||
    fail "window at $x,$y size ${w}x$h is not at the bottom-right of the work area $l $t $r $b"
}

expect_same_file() {
  cmp -s "$1" "$2" || fail "$2 changed"
}
