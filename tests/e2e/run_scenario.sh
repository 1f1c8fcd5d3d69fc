#!/usr/bin/env bash
# Runs one scenario file against the real game with a preference file of its own.
#   run_scenario.sh GAME FILE.scn WORKDIR
# Header lines in the scenario file may say:
#   # before: OTHER.scn   run OTHER.scn first with the same preferences (a second run of the game)
#   # display             needs a window: run under xvfb-run when there is no display
#   # options: ARGS       more options for the game; {here} stands for the scenario's folder
set -euo pipefail
game=$1 scn=$2 work=$3
name=$(basename "$scn" .scn)
dir=$(dirname "$scn")
mkdir -p "$work"
prefs="$work/$name.db"
rm -f "$prefs" "$prefs"-wal "$prefs"-shm

mode=(--headless)
wrap=()
if grep -q '^# display' "$scn"; then
  mode=()
  if [ -z "${DISPLAY:-}" ]; then wrap=(xvfb-run -a -s "-screen 0 1280x720x24"); fi
fi

here=$(cd "$dir" && pwd)
extra=()
for o in $(sed -n 's/^# options: *//p' "$scn"); do extra+=("${o//\{here\}/$here}"); done

cd "$work"
for before in $(sed -n 's/^# before: *//p' "$scn"); do
  "${wrap[@]}" "$game" "${mode[@]}" --prefs "$prefs" --script "$here/$before"
done
exec "${wrap[@]}" "$game" "${mode[@]}" "${extra[@]}" --prefs "$prefs" --script "$scn"
