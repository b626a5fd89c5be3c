#!/usr/bin/env bash
# Many starts of the real program, each with a settings file made for it:
# good ones and bad ones (see soak_case.py). Each start opens the window from
# the tray, walks the list with the keyboard, sometimes applies or toggles the
# random switch, and ends by the menu's "Close", the end of the session or the
# auto-exit. After each: exit code 0, no crash dialog, the icon gone, the
# settings file exactly as the run's saves make it (unchanged without any), no
# temporary file, and an error box exactly where a bad file calls for one.
#
#   VELMORA_SOAK_RUNS      number of starts (12)
#   VELMORA_SOAK_SEED      makes the runs again (1)
#   VELMORA_SOAK_AUTOEXIT  1: a few runs end by the 30-second auto-exit (0)
. "$(dirname "$0")/lib.sh"

RUNS=${VELMORA_SOAK_RUNS:-12}
SEED=${VELMORA_SOAK_SEED:-1}
AUTOEXIT=${VELMORA_SOAK_AUTOEXIT:-0}
CASE_TOOL="/usr/bin/python3 $(dirname "$0")/soak_case.py"

failures=0
boxes=0
early_exits=0
RUN_ERROR=

run_fail() { RUN_ERROR=$*; return 1; }

# Ends a run that went wrong, so that the next one starts clean.
end_stray_run() {
  local _
  for _ in 1 2 3; do error_box_shown && dismiss_error_box; done
  if ! velmora_ended; then
    probe send "$VELMORA_WINDOW" 0x0016 1 0 >/dev/null 2>&1 || true
    wait_until 10 velmora_ended || {
      local child
      for child in $(cat /proc/"$VELMORA_PID"/task/*/children 2>/dev/null); do kill "$child" 2>/dev/null || true; done
      wait_until 10 velmora_ended || true
    }
  fi
  wait_until 10 eval '! tray_shown' || true
}

# expect_box WHERE PATTERN: the box must show with a text that matches the
# pattern; it is dismissed and must go.
expect_box() {
  wait_until 10 error_box_shown || run_fail "no error box $1" || return 1
  local text
  text=$(error_box_text)
  note "  box $1: $text"
  # shellcheck disable=SC2053
  [[ $text == $2 ]] || run_fail "the error box $1 says \"$text\", not $2" || return 1
  boxes=$((boxes + 1))
  dismiss_error_box
  wait_until 5 eval '! error_box_shown' || run_fail "the error box $1 stayed after OK"
}

# The program ends by itself 30 seconds after its start while its auto-exit
# switch is on, as it is at every start; on a busy machine a run's steps take
# longer than that. A run that is to end another way switches it off first,
# as a person who wants more time does, and gives the keyboard focus back to
# the list with Tab (the switch is the last control in the tab order).
switch_off_auto_exit() {
  try_click_control Check_AutoClose box || run_fail "the window shows no auto-exit switch ($(program_state))" || return 1
  wait_until 5 eval '[ "$(checked_state Check_AutoClose)" = 0 ]' ||
    run_fail "the auto-exit switch is not off after a click on it ($(program_state))" || return 1
  xdotool key Tab
  wait_until 10 list_has_focus || run_fail "Tab from the auto-exit switch gave the focus to \"$(focus_class)\", not the list" || return 1
}

# Whether the program has ended by its auto-exit: by itself, with exit code
# 0, 29 s or more after its start.
ended_by_auto_exit() {
  velmora_ended && [ "$(velmora_exit_code)" = 0 ] &&
    [ $(( ($(date -r "$WORK/velmora.exit" +%s%N) - VELMORA_STARTED) / 1000000000 )) -ge 29 ]
}

# The start of a run, up to its window open with the list focused (and the
# auto-exit off, unless that is the run's way out): the icon, the error box
# or the random pick of the start, the window.
start_run() {
  local dir=$1
  wait_until 30 tray_shown || run_fail "the tray icon did not appear within 30 s: $(tail -c 300 "$WORK/velmora.log")" || return 1
  selected=$SELECTED
  if [ "$RANDOM_PICK" = 1 ]; then
    # A pick of the folder's one bad entry: its preview's box, and the error
    # ends start-up's restore before the wallpaper is set.
    sleep 0.3
    if [ -n "$BAD" ] && error_box_shown; then
      expect_box "at start (the pick took the bad entry)" "Bitmap image is not valid." || return 1
      selected=$BAD
      if $CASE_TOOL pick "$dir" "$(probe wallpaper)" >/dev/null 2>&1; then
        run_fail "the bad entry's pick set the wallpaper"; return 1
      fi
    else
      expect_no_box "at start" || return 1
      selected=$($CASE_TOOL pick "$dir" "$(probe wallpaper)") || run_fail "no random pick from the folder" || return 1
      ! is_bad "$selected" || run_fail "the bad entry was picked without an error box" || return 1
    fi
  elif [ "$START_BOX" = 1 ]; then expect_box "at start" "$START_BOX_TEXT" || return 1
  else expect_no_box "at start" || return 1; fi

  { tray_double_click && wait_until 10 window_visible; } || run_fail "the window did not open ($(program_state))" || return 1
  if [ "$ROUTE" != autoexit ]; then switch_off_auto_exit || return 1; fi
  # Keys go to the list only once it has the keyboard focus.
  wait_until 5 list_has_focus || run_fail "the list has no keyboard focus in the opened window (\"$(focus_class)\" has)" || return 1
}

# toggle_random: a click on the random switch, which must then show the other state.
toggle_random() {
  local before
  before=$(checked_state Check_Random) || run_fail "no random switch ($(program_state))" || return 1
  click_control Check_Random box
  wait_until 5 eval '[ "$(checked_state Check_Random)" = $(( 1 - before )) ]' ||
    run_fail "the random switch stayed $before after a click on it ($(program_state))" || return 1
}

# expect_no_box WHERE: after a moment, no box.
expect_no_box() {
  sleep 0.3
  if error_box_shown; then run_fail "an error box $1: $(error_box_text)"; fi
}

# The list index after a key: KEY INDEX COUNT.
index_after() {
  local key=$1 i=$2 n=$3
  if [ "$n" -eq 0 ]; then echo "$i"; return; fi
  case $key in
    Home) echo 0 ;;
    End) echo $((n - 1)) ;;
    Down) echo $(( i + 1 < n ? i + 1 : n - 1 )) ;;
    Up) echo $(( i > 0 ? i - 1 : 0 )) ;;
  esac
}

is_bad() { [[ " $BAD " == *" $1 "* ]]; }

run_one() {
  local run=$1 dir=$WORK/run$1
  mkdir -p "$dir"
  eval "$($CASE_TOOL make "$dir" "$run" "$SEED" "$AUTOEXIT")"
  note "run $run: $CASE, $ROUTE, steps: $STEPS"
  [ -f "$START_DIR/Velmora.cfg" ] && cp "$START_DIR/Velmora.cfg" "$dir/before.cfg"
  (cd "$START_DIR" && ls -A) >"$dir/files.before"
  : >"$dir/events"
  rm -f "$WORK/velmora.exit"

  if [ -n "$RUN_LOCALE" ]; then LC_ALL=$RUN_LOCALE launch_velmora "$START_DIR"; else launch_velmora "$START_DIR"; fi
  local started=$VELMORA_STARTED
  local selected
  if ! start_run "$dir"; then
    # On a machine so busy that the window opens only 30 s after the start,
    # the auto-exit comes first: then nothing was done in the window, and the
    # run is checked as one that ends by the auto-exit.
    ended_by_auto_exit || return 1
    note "  the auto-exit ended the program before the run could switch it off: $RUN_ERROR"
    RUN_ERROR=
    early_exits=$((early_exits + 1))
    ROUTE=autoexit STEPS=
  fi
  local step next
  for step in $STEPS; do
    case $step in
      apply)
        click_control Btn_Apply
        echo "apply $selected" >>"$dir/events"
        expect_no_box "after Apply" || return 1 ;;
      toggle)
        toggle_random || return 1
        echo "toggle" >>"$dir/events"
        expect_no_box "after the random switch" || return 1 ;;
      *)
        xdotool key "$step"
        next=$(index_after "$step" "$selected" "$COUNT")
        if [ "$next" != "$selected" ] && is_bad "$next"; then
          expect_box "after $step to entry $next" "Bitmap image is not valid." || return 1
          wait_until 5 list_has_focus || run_fail "the list did not get the keyboard focus back after the box" || return 1
        else
          expect_no_box "after $step" || return 1
        fi
        selected=$next ;;
    esac
  done

  local limit=10
  case $ROUTE in
    menu) tray_menu 2 || run_fail "the tray menu did not open" || return 1 ;;
    session)
      [ "$(probe send "$VELMORA_WINDOW" 0x0011 0 0)" = 1 ] || run_fail "the session-end query was not answered yes" || return 1
      probe send "$VELMORA_WINDOW" 0x0016 1 0 >/dev/null ;;
    autoexit) limit=50 ;;
  esac
  if ! wait_until "$limit" velmora_ended; then
    crash_dialog_shown && run_fail "a crash dialog"
    run_fail "the program did not end within $limit s ($ROUTE)"
    return 1
  fi
  note "  ended $(seconds_since_start) s after its start"
  if [ "$ROUTE" = autoexit ]; then
    local took=$(( ($(date -r "$WORK/velmora.exit" +%s%N) - started) / 1000000000 ))
    [ "$took" -ge 29 ] && [ "$took" -le 50 ] || run_fail "auto-exit after $took s" || return 1
  fi
  [ "$(velmora_exit_code)" = 0 ] || run_fail "exit code $(velmora_exit_code)" || return 1
  ! crash_dialog_shown || run_fail "a crash dialog" || return 1
  wait_until 5 eval '! tray_shown' || run_fail "the tray icon stayed" || return 1

  # The settings file: exactly what the saves make it, or as it was.
  local outcome
  outcome=$($CASE_TOOL expect "$dir" "$dir/events")
  note "  settings file: $outcome"
  if [ "$outcome" = saved ]; then
    cmp -s "$dir/expected.cfg" "$START_DIR/Velmora.cfg" ||
      run_fail "the settings file is not what the saves make it: $(cmp "$dir/expected.cfg" "$START_DIR/Velmora.cfg" 2>&1)" || return 1
    grep -qx Velmora.cfg "$dir/files.before" || echo Velmora.cfg >>"$dir/files.before"
  elif [ -f "$dir/before.cfg" ]; then
    cmp -s "$dir/before.cfg" "$START_DIR/Velmora.cfg" || run_fail "the settings file changed without a save" || return 1
  else
    [ ! -e "$START_DIR/Velmora.cfg" ] || run_fail "a settings file appeared without a save" || return 1
  fi
  # Nothing else left behind (a temporary file of the save above all).
  local left
  left=$(cd "$START_DIR" && ls -A | sort | comm -13 <(sort "$dir/files.before") -)
  [ -z "$left" ] || run_fail "left in the start directory: $left" || return 1
  return 0
}

begin=$(date +%s)
for run in $(seq 0 $((RUNS - 1))); do
  RUN_ERROR=
  if ! run_one "$run" || [ -n "$RUN_ERROR" ]; then
    failures=$((failures + 1))
    echo "soak: run $run ($CASE, seed $SEED) FAILED: ${RUN_ERROR:-see above}" >&2
    end_stray_run
  fi
  [ -n "$RUN_ERROR" ] || rm -rf "$WORK/run$run"
done
took=$(( $(date +%s) - begin ))
echo "soak: $RUNS runs, $failures failed, $boxes error boxes seen and dismissed, $early_exits ended by the auto-exit before their steps, $took s (seed $SEED)"
[ "$failures" = 0 ]
