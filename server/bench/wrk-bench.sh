#!/usr/bin/env bash
# Loopback load test of valkenrise-server with wrk: fills a throwaway database with players,
# starts the server on a free 127.0.0.1 port and runs wrk (bounded in time) for
# getRankingList (id 0, and signed for real ids) and updatedata (signed, every upload writes).
#
#   server/bench/wrk-bench.sh [sqlite|postgres|both]        (default both)
#
# Environment: VK_BUILD_DIR (default build), PLAYERS (1000000), DURATION (10s),
# CONNECTIONS (8), WRK_THREADS (4), RANKING_IDS (100000), UPLOADS (600000),
# SERVER_ARGS (extra valkenrise-server flags, e.g. "--record-cache 0").
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${VK_BUILD_DIR:-$root/build}"
which_backends="${1:-both}"
players="${PLAYERS:-1000000}"
duration="${DURATION:-10s}"
connections="${CONNECTIONS:-8}"
wrk_threads="${WRK_THREADS:-4}"

server_bin="$build/server/valkenrise-server"
prep_bin="$build/server/bench/server_wrk_prep"
for b in "$server_bin" "$prep_bin"; do
  [ -x "$b" ] || { echo "missing $b: cmake --build $build --target valkenrise-server server_wrk_prep" >&2; exit 1; }
done
command -v wrk >/dev/null || { echo "wrk not found (install the wrk package)" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/vk-wrk.XXXXXX")"
chmod 700 "$work"
server_pid=""
pg_state=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  if [ -n "$pg_state" ]; then "$root/server/scripts/pg-test-server.sh" stop "$pg_state" >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

od -An -N32 -tx1 /dev/urandom | tr -d ' \n' > "$work/master.key"
echo >> "$work/master.key"
chmod 600 "$work/master.key"

# Runs wrk over one list of targets and prints its report.
run_wrk() {
  local title="$1" list="$2" port="$3"
  echo "--- $title ($(wc -l < "$list") targets, $connections connections, $duration)"
  wrk -t"$wrk_threads" -c"$connections" -d"$duration" --timeout 5s --latency \
    -s "$here/wrk-targets.lua" "http://127.0.0.1:$port" -- "$list" "$wrk_threads" | tee "$work/wrk.out"
  local rps p50 p99 ok
  rps="$(awk '/^Requests\/sec:/ {print $2}' "$work/wrk.out")"
  ok="$(sed -n 's/^answers with result 1: \([0-9]*\), other answers: \([0-9]*\)/\1 ok, \2 other/p' "$work/wrk.out")"
  p50="$(awk '$1 == "50%" {print $2}' "$work/wrk.out")"
  p99="$(awk '$1 == "99%" {print $2}' "$work/wrk.out")"
  printf '%-9s %-36s %10s req/s  p50 %-9s p99 %-9s (%s)\n' "$backend" "$title" "$rps" "$p50" "$p99" "$ok" \
    >> "$work/summary"
}

bench_one() {
  backend="$1"
  local data="$work/$backend"
  mkdir -p "$data"
  local -a storage_args=()
  unset VALKENRISE_PG_URL
  if [ "$backend" = postgres ]; then
    pg_state="$work/pg"
    VALKENRISE_PG_URL="$("$root/server/scripts/pg-test-server.sh" start "$pg_state" | tail -1)"
    export VALKENRISE_PG_URL
  else
    storage_args=(--db "$data/bench.db")
  fi
  echo "== $backend: loading $players players"
  "$prep_bin" --out "$data" --master-key-file "$work/master.key" "${storage_args[@]}" --players "$players" \
    --ranking-ids "${RANKING_IDS:-100000}" --uploads "${UPLOADS:-600000}"

  # Port 0: the server picks a free one and logs it.
  # shellcheck disable=SC2086
  "$server_bin" --listen 127.0.0.1 --port 0 --master-key-file "$work/master.key" "${storage_args[@]}" \
    ${SERVER_ARGS:-} > "$data/server.log" 2>&1 &
  server_pid=$!
  local port=""
  for _ in $(seq 1 1200); do
    port="$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$data/server.log" | head -1)"
    [ -n "$port" ] && break
    kill -0 "$server_pid" 2>/dev/null || { cat "$data/server.log" >&2; exit 1; }
    sleep 0.1
  done
  [ -n "$port" ] || { echo "the server did not start in time" >&2; cat "$data/server.log" >&2; exit 1; }
  grep -E "rank index loaded" "$data/server.log" || true

  # A short unmeasured run first: the process has just loaded a million rows and its first
  # seconds are not representative.
  wrk -t"$wrk_threads" -c"$connections" -d"${WARMUP:-3s}" "http://127.0.0.1:$port$(cat "$data/ranking-anon.txt")" \
    > /dev/null
  run_wrk "getRankingList id=0" "$data/ranking-anon.txt" "$port"
  run_wrk "getRankingList signed ids" "$data/ranking-signed.txt" "$port"
  run_wrk "updatedata signed (writes)" "$data/updatedata.txt" "$port"

  kill "$server_pid"
  wait "$server_pid" 2>/dev/null || true
  server_pid=""
  if [ -n "$pg_state" ]; then
    "$root/server/scripts/pg-test-server.sh" stop "$pg_state"
    pg_state=""
  fi
}

case "$which_backends" in
  sqlite) bench_one sqlite ;;
  postgres) bench_one postgres ;;
  both) bench_one sqlite; bench_one postgres ;;
  *) echo "usage: $0 [sqlite|postgres|both]" >&2; exit 2 ;;
esac
echo
echo "== summary ($players players, $connections keep-alive connections, wrk $duration each, 127.0.0.1)"
cat "$work/summary"
