#!/usr/bin/env bash
# The game's command line: bad flags and bad scenario files end with status 2 and one clear line;
# a failed expectation ends with 1.
set -u
game=$1 work=$2
mkdir -p "$work"
fails=0
check() {  # check EXPECTED_STATUS PATTERN ARGS...
  local want=$1 pattern=$2; shift 2
  local out rc
  out=$("$game" "$@" 2>&1); rc=$?
  if [ "$rc" != "$want" ] || ! grep -qF -- "$pattern" <<<"$out"; then
    echo "FAIL: drivetown $* -> status $rc (wanted $want), output: $out"
    fails=$((fails + 1))
  fi
}
printf 'frames 1\nfly away\n' > "$work/bad_verb.scn"
printf 'expect scene 1\n' > "$work/wrong_scene.scn"
check 2 "unknown option '--bogus'" --bogus
check 2 "--frames needs a positive whole number, got 'ten'" --headless --frames ten
check 2 "--prefs needs a value" --headless --prefs
check 2 "--scene 77: no such scene" --headless --scene 77 --frames 1
check 2 "cannot be read" --headless --script "$work/missing.scn"
check 2 "bad_verb.scn:2: unknown verb 'fly'" --headless --script "$work/bad_verb.scn"
check 1 "seen:     scene 0" --headless --prefs "$work/cli.db" --script "$work/wrong_scene.scn"
check 2 "--render-scale needs a number from 0.25 to 1, got '0.1'" --headless --render-scale 0.1 --frames 1
check 2 "--render-scale needs a number from 0.25 to 1, got 'nan'" --headless --render-scale nan --frames 1
check 2 "--level needs a value" --headless --level
# A level that cannot be read is refused and the game goes on at the main menu.
check 0 "Level levels/no_such_level.json refused." --headless --prefs "$work/cli.db" --level no_such_level --frames 3
check 0 "usage: drivetown" --help
# What cannot be a scenario is a usage error, never a pass from nothing or a run that never ends.
mkdir -p "$work/folder.scn"
rm -f "$work/fifo.scn" && mkfifo "$work/fifo.scn"
check 2 "folder.scn: cannot be read: not a regular file" --headless --script "$work/folder.scn"
check 2 "fifo.scn: cannot be read: not a regular file" --headless --script "$work/fifo.scn"
check 2 "/dev/zero: cannot be read: not a regular file" --headless --script /dev/zero
printf 'frames 3000000000\n' > "$work/big_frames.scn"
check 2 "big_frames.scn:1: the frame count must be from 0 to 1000000000" --headless --script "$work/big_frames.scn"
# Limits past what a run can count are refused; a very short one still runs a frame and ends.
check 2 "--seconds must be at most 1e9, got '1e300'" --headless --seconds 1e300
check 2 "--frames needs a positive whole number, got '100000000000000000000000'" --headless --frames 100000000000000000000000
check 2 "--scene 4294967296: no such scene" --headless --scene 4294967296 --frames 1
check 2 "--scene -1: no such scene" --headless --scene -1 --frames 1
timeout 20 "$game" --headless --prefs "$work/cli.db" --seconds 0.001 >/dev/null 2>&1; rc=$?
if [ "$rc" != 0 ]; then echo "FAIL: --seconds 0.001 -> status $rc (wanted 0 after one frame)"; fails=$((fails + 1)); fi
if [ "$fails" -eq 0 ]; then echo "cli: all checks passed"; fi
exit "$fails"
