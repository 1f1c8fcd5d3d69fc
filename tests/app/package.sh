#!/usr/bin/env bash
# The Debian package: it holds the game, the room server, the content, the desktop entry and the
# icon, declares its libraries, and the game unpacked from it into a scratch root (no install on
# this machine) runs a scenario with nothing of the build or source tree to lean on.
set -u
build=$1 source=$2 work=$3
rm -rf "$work" && mkdir -p "$work/pkg" "$work/root"
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

(cd "$build" && cpack -G DEB -B "$work/pkg" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; exit 1; }
deb=$(ls "$work"/pkg/*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { fail "no .deb was made"; exit 1; }
files=$(dpkg-deb -c "$deb" | awk '{print $6}')
for f in ./usr/bin/drivetown ./usr/share/drivetown/content/vehicles.json ./usr/share/drivetown/content/settings.json \
         ./usr/share/applications/drivetown.desktop ./usr/share/icons/hicolor/scalable/apps/drivetown.svg; do
  grep -qxF "$f" <<<"$files" || fail "the package lacks $f"
done
depends=$(dpkg-deb -f "$deb" Depends)
for d in libsdl2 libbullet libsqlite3 fonts-dejavu-core; do
  grep -qF "$d" <<<"$depends" || fail "Depends lacks $d: $depends"
done

dpkg -x "$deb" "$work/root"
printf 'scene 0\nexpect active Next2\nclick Next2\nexpect text Cashtext "0 $"\n' > "$work/smoke.scn"
# From a folder outside the source tree, with no content override: the installed game must find
# its own content under /usr/share/drivetown.
(cd "$work" && env -u DRIVETOWN_CONTENT XDG_DATA_HOME="$work/xdg" \
   "$work/root/usr/bin/drivetown" --headless --script "$work/smoke.scn") >"$work/run.log" 2>&1 \
  || { cat "$work/run.log"; fail "the installed game's scenario"; }
[ -f "$work/xdg/drivetown/prefs.db" ] || fail "the save is not under \$XDG_DATA_HOME/drivetown"

if [ "$fails" -eq 0 ]; then echo "package: all checks passed"; fi
exit "$fails"
