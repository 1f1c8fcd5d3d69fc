#!/usr/bin/env bash
# --export-save and --import-save through the real game: a save written by one run is exported,
# imported into a fresh store and read back by a scenario; a damaged file is refused with status
# 2, naming the fault, and the store it would have replaced is unchanged.
set -u
game=$1 work=$2
rm -rf "$work" && mkdir -p "$work"
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

cat > "$work/write.scn" <<'SCN'
scene 0
pref int Cash 4321
pref int locked3 1
pref int vehicle3color 6
pref string LicensePlate "DT 26"
pref float Comet_FrontCamber 3.5
pref int coin7 1
pref string key.boost G
pref string pad.boost RightStick
pref int pad.rumble 0
SCN
cat > "$work/read.scn" <<'SCN'
scene 0
expect pref int Cash 4321
expect pref int locked3 1
expect pref int vehicle3color 6
expect pref string LicensePlate "DT 26"
expect pref float Comet_FrontCamber 3.5
expect pref int coin7 1
expect pref string key.boost G
expect pref string pad.boost RightStick
expect pref int pad.rumble 0
SCN
"$game" --headless --prefs "$work/a.db" --script "$work/write.scn" >/dev/null || fail "writing the save"
"$game" --prefs "$work/a.db" --export-save "$work/save.json" >/dev/null || fail "--export-save"
grep -q '"format": "drivetown-save"' "$work/save.json" || fail "the export has no format line"
"$game" --headless --prefs "$work/b.db" --script "$work/read.scn" >/dev/null 2>&1 && fail "b.db had the save before the import"
"$game" --prefs "$work/b.db" --import-save "$work/save.json" >/dev/null || fail "--import-save"
"$game" --headless --prefs "$work/b.db" --script "$work/read.scn" || fail "the imported save reads back"
ls "$work"/b.db.backup-* >/dev/null 2>&1 || fail "no backup of the replaced save"

# A damaged file: one bad entry among good ones refuses the whole file.
sed 's/"coin7": 1/"coin7": 2/' "$work/save.json" > "$work/bad.json"
printf 'scene 0\npref int Cash 99\n' > "$work/c.scn"
"$game" --headless --prefs "$work/c.db" --script "$work/c.scn" >/dev/null
out=$("$game" --prefs "$work/c.db" --import-save "$work/bad.json" 2>&1); rc=$?
[ "$rc" = 2 ] || fail "a bad file gave status $rc"
grep -qF '"coin7" must be from 0 to 1' <<<"$out" || fail "the fault is not named: $out"
printf 'scene 0\nexpect pref int Cash 99\nexpect pref int locked3 0\n' > "$work/c_read.scn"
"$game" --headless --prefs "$work/c.db" --script "$work/c_read.scn" >/dev/null || fail "a refused import changed the store"
out=$("$game" --prefs "$work/c.db" --import-save "$work" 2>&1); rc=$?
[ "$rc" = 2 ] && grep -qF "is not a regular file" <<<"$out" || fail "a folder as the file: $rc $out"
printf '{"format": "drivetown-save", "version": 1, "entries": {' > "$work/cut.json"
out=$("$game" --prefs "$work/c.db" --import-save "$work/cut.json" 2>&1); rc=$?
[ "$rc" = 2 ] && grep -qF "not valid JSON" <<<"$out" || fail "a cut file: $rc $out"

if [ "$fails" -eq 0 ]; then echo "save transfer: all checks passed"; fi
exit "$fails"
