#!/usr/bin/env bash
# SIGTERM and SIGINT end a running game cleanly (exit 0, the profile saved after the signal),
# sent to the game itself or to ./play, which passes them on and stops its local server.
# Usage: quit_signals.sh GAME ASSETS ROOT BUILD WORK
set -uo pipefail
game="$1" assets="$2" root="$3" build="$4" work="$5"
rm -rf "$work"
mkdir -p "$work"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Waits (bounded) until the battle has saved the profile once: the game is up and running.
wait_for_battle() {
  local data="$1" pid="$2"
  for _ in $(seq 600); do
    grep -q "Game SaveData End" "$data/valkenrise.log" 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# Waits (bounded) for a process we started to end; kills it when it does not.
wait_for_end() {
  local pid="$1"
  for _ in $(seq 300); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null
  return 1
}

# After the signal's log line the profile was saved again.
check_saved_after_signal() {
  local data="$1" sig="$2" what="$3"
  if ! grep -q "Application: $sig received; ending" "$data/valkenrise.log"; then
    fail "$what: the game did not log $sig"
    return
  fi
  sed -n "/Application: $sig received; ending/,\$p" "$data/valkenrise.log" | grep -q "Game SaveData End" ||
    fail "$what: no save after $sig"
  [ -s "$data/LocalData.json" ] || fail "$what: no profile on disk"
}

for sig in TERM INT; do
  what="game SIG$sig"
  data="$work/game-$sig"
  env --default-signal=INT,TERM "$game" --assets "$assets" --data "$data" --headless --battle 11001 --autopilot \
    >"$work/game-$sig.out" 2>&1 &
  pid=$!
  if ! wait_for_battle "$data" "$pid"; then
    fail "$what: the battle did not start"
    kill -KILL "$pid" 2>/dev/null
    continue
  fi
  kill -"$sig" "$pid"
  wait_for_end "$pid" || fail "$what: still running after the signal"
  wait "$pid"
  rc=$?
  [ "$rc" -eq 0 ] || fail "$what: exit status $rc"
  check_saved_after_signal "$data" "SIG$sig" "$what"
done

for sig in TERM INT; do
  what="./play SIG$sig"
  data="$work/play-$sig"
  port=$((20000 + (RANDOM % 20000)))
  VK_NO_BUILD=1 VK_BUILD_DIR="$build" VK_SERVER_PORT="$port" env --default-signal=INT,TERM \
    "$root/play" --headless --data "$data" --battle 11001 --autopilot >"$work/play-$sig.out" 2>&1 &
  pid=$!
  if ! wait_for_battle "$data" "$pid"; then
    fail "$what: the battle did not start"
    pkill -KILL -P "$pid" 2>/dev/null
    kill -KILL "$pid" 2>/dev/null
    continue
  fi
  children="$(pgrep -P "$pid" | tr '\n' ' ')"
  [ -n "$children" ] || fail "$what: no game or server under ./play"
  kill -"$sig" "$pid"
  wait_for_end "$pid" || fail "$what: ./play still running after the signal"
  wait "$pid"
  rc=$?
  [ "$rc" -eq 0 ] || fail "$what: exit status $rc"
  for c in $children; do
    if kill -0 "$c" 2>/dev/null; then
      fail "$what: child $c ($(tr '\0' ' ' </proc/"$c"/cmdline 2>/dev/null)) left running"
      kill -KILL "$c" 2>/dev/null
    fi
  done
  check_saved_after_signal "$data" "SIG$sig" "$what"
done

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s); outputs in $work"
  exit 1
fi
echo "quit signals: the game and ./play end cleanly and save on SIGTERM and SIGINT"
