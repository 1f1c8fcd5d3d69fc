#!/usr/bin/env bash
# Two headless games and a tandro-server, real processes on loopback, bounded in time: both games
# join "Room", each sees the other's car in its owner's paint; the server prints its status and stops cleanly on SIGTERM.
#   online_pair.sh GAME SERVER WORKDIR
set -euo pipefail
game=$1 server=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work"
cd "$work"
port=$(( 43000 + RANDOM % 2000 ))
"$server" --port "$port" --bind 127.0.0.1 --status-seconds 1 --seconds 90 > server.log 2>&1 &
spid=$!
trap 'kill $spid 2>/dev/null || true' EXIT
sleep 0.3
rm -f a.db b.db
timeout 60 "$game" --headless --prefs a.db --server "127.0.0.1:$port" --script "$here/online/pair_anna.scn" > a.log 2>&1 &
apid=$!
sleep 0.5
timeout 60 "$game" --headless --prefs b.db --server "127.0.0.1:$port" --script "$here/online/pair_bert.scn" > b.log 2>&1 &
bpid=$!
ok=0
wait $apid || { echo "game A failed:"; tail -5 a.log; ok=1; }
wait $bpid || { echo "game B failed:"; tail -5 b.log; ok=1; }
kill -TERM $spid
wait $spid || { echo "tandro-server did not exit cleanly"; ok=1; }
trap - EXIT
grep -q "status: rooms 1, peers 2" server.log || { echo "no status line with one room and two peers:"; cat server.log; ok=1; }
grep -q "stopping" server.log || { echo "tandro-server did not say it stopped"; ok=1; }
exit $ok
