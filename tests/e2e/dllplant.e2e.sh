#!/usr/bin/env bash
# A DLL named like a system one lies beside Velmora.exe and in the start
# folder (as in a Downloads folder): the program never loads it. Wine
# prefers its own builtin DLLs; the override "n,b" makes it take a native
# file first, as Windows does, and a program that loads the library by its
# bare name is shown to take the plant from its folder. Velmora then starts,
# opens its window and ends, and no plant has announced itself.
. "$(dirname "$0")/lib.sh"

planted=(comctl32 uxtheme)
app=$WORK/app
start=$WORK/start
mkdir -p "$app" "$start" "$WORK/pictures"
cp "$VELMORA_EXE" "$VELMORA_BUILD_DIR/tests/e2e/plain_loader.exe" "$app/"
for name in "${planted[@]}"; do
  cp "$VELMORA_BUILD_DIR/tests/e2e/planted.dll" "$app/$name.dll"
  cp "$VELMORA_BUILD_DIR/tests/e2e/planted.dll" "$start/$name.dll"
done
solid_bmp "$WORK/pictures/a1.bmp" 24 24 0 0 255
pictures=$(winpath "$WORK/pictures")
settings_file "$start/Velmora.cfg" "$pictures" "$pictures\\a1.bmp" 0

# in_session_preferring_plants FOLDER PROGRAM ARGS...: runs PROGRAM in the
# session with FOLDER as its current directory, native DLLs before builtin ones.
in_session_preferring_plants() {
  local folder=$1; shift
  (
    # shellcheck source=/dev/null
    . "$WINE_DIR/session.env"
    export DISPLAY WINEPREFIX WINEARCH WINEDEBUG WINELOADER WINESERVER
    export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;$(IFS=,; echo "${planted[*]}")=n,b"
    cd "$folder"
    exec "$WINELOADER" "$@"
  )
}
announced() { ls "$app"/*.loaded "$start"/*.loaded 2>/dev/null | tr '\n' ' '; }

# The control: a bare-name load takes the plant beside the program.
in_session_preferring_plants "$start" "$app/plain_loader.exe" comctl32.dll </dev/null >/dev/null 2>&1 || true
if [ ! -f "$app/comctl32.dll.loaded" ]; then
  echo "dllplant: SKIPPED: this Wine loads no native DLL from a program's folder, so a plant cannot show here"
  exit 77
fi
rm -f "$app"/*.loaded

(
  code=0
  in_session_preferring_plants "$start" "$app/Velmora.exe" </dev/null >"$WORK/velmora.log" 2>&1 || code=$?
  echo "$code" >"$WORK/velmora.exit"
) &
VELMORA_PID=$!
wait_until 20 tray_shown || fail "the tray icon did not appear"
open_window
wait_until 5 list_has_focus || fail "the list did not get the keyboard focus"
error_box_shown && fail "an error box: $(error_box_text)"
[ -z "$(announced)" ] || fail "a planted DLL was loaded: $(announced)"
tray_menu 2
wait_for_end 10
[ -z "$(announced)" ] || fail "a planted DLL was loaded: $(announced)"
echo "dllplant: passed"
