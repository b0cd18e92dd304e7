#!/usr/bin/env bash
# Loopback load test of valkenrise-server with wrk, side by side with a reference: Debian's nginx
# answering `return 200` with a body of the same size as the board answer, on the same cores.
# Fills a throwaway database with players, starts both servers on free 127.0.0.1 ports and, for
# each connection count, runs wrk (bounded in time) against nginx, getRankingList id 0 and signed
# getRankingList for real ids; then updatedata (signed, every upload writes).
#
#   server/bench/wrk-bench.sh [sqlite|postgres|both]        (default both)
#
# Environment: VK_BUILD_DIR (default build), PLAYERS (1000000), DURATION (10s), LEVELS
# ("8 64 256" connections), UPLOAD_CONNECTIONS (64), WRK_THREADS (4), SERVER_CPUS (0-3: the cores
# of both servers), WRK_CPUS (4-7), IO_THREADS (4, also nginx's workers), RANKING_IDS (100000),
# UPLOADS (600000), SERVER_ARGS (extra valkenrise-server flags), SERVER_HUGEPAGES (1: the server's
# heap on transparent huge pages, as in production, see docs/server.md; 0: plain pages).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${VK_BUILD_DIR:-$root/build}"
which_backends="${1:-both}"
players="${PLAYERS:-1000000}"
duration="${DURATION:-10s}"
levels="${LEVELS:-8 64 256}"
upload_connections="${UPLOAD_CONNECTIONS:-64}"
wrk_threads="${WRK_THREADS:-4}"
server_cpus="${SERVER_CPUS:-0-3}"
wrk_cpus="${WRK_CPUS:-4-7}"
io_threads="${IO_THREADS:-4}"

server_bin="$build/server/valkenrise-server"
prep_bin="$build/server/bench/server_wrk_prep"
for b in "$server_bin" "$prep_bin"; do
  [ -x "$b" ] || { echo "missing $b: cmake --build $build --target valkenrise-server server_wrk_prep" >&2; exit 1; }
done
for tool in wrk nginx taskset curl; do
  command -v "$tool" >/dev/null || [ -x "/usr/sbin/$tool" ] ||
    { echo "$tool not found (see deps/bench.txt)" >&2; exit 1; }
done
nginx_bin="$(command -v nginx || echo /usr/sbin/nginx)"

work="$(mktemp -d "${TMPDIR:-/tmp}/vk-wrk.XXXXXX")"
chmod 755 "$work"
server_pid=""
nginx_pid=""
pg_state=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  if [ -n "$nginx_pid" ]; then kill "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true; fi
  if [ -n "$pg_state" ]; then "$root/server/scripts/pg-test-server.sh" stop "$pg_state" >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

od -An -N32 -tx1 /dev/urandom | tr -d ' \n' > "$work/master.key"
echo >> "$work/master.key"
chmod 600 "$work/master.key"

free_port() {
  local port
  for _ in $(seq 1 50); do
    port=$((20000 + RANDOM % 30000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then echo "$port"; return 0; fi
  done
  return 1
}

# The reference: nginx with as many workers as the server has event loops, on the same cores,
# answering every request with `bytes` bytes.
start_nginx() {
  local bytes="$1" dir="$work/nginx" port
  port="$(free_port)"
  mkdir -p "$dir/logs"
  # A configuration token holds at most 4 KiB: the body is put together from pieces. It starts
  # like an answer, so the client script counts it the same way.
  local head='{"result":1,"pad":"' tail='"}'
  local sets="      set \$h '$head';"$'\n'"      set \$t '$tail';"$'\n' refs="\$h" left=$((bytes - ${#head} - ${#tail})) n=0 piece
  while [ "$left" -gt 0 ]; do
    piece=$((left > 4000 ? 4000 : left))
    sets+="      set \$p$n '$(head -c "$piece" /dev/zero | tr '\0' 'x')';"$'\n'
    refs+="\$p$n"
    left=$((left - piece))
    n=$((n + 1))
  done
  cat > "$dir/nginx.conf" <<CONF
worker_processes $io_threads;
daemon off;
master_process on;
pid $dir/nginx.pid;
error_log $dir/logs/error.log warn;
events { worker_connections 4096; }
http {
  access_log off;
  keepalive_requests 1000;
  keepalive_timeout 5s;
  client_body_temp_path $dir/body;
  proxy_temp_path $dir/proxy;
  fastcgi_temp_path $dir/fastcgi;
  uwsgi_temp_path $dir/uwsgi;
  scgi_temp_path $dir/scgi;
  server {
    listen 127.0.0.1:$port;
    location / {
      default_type "application/json; charset=utf-8";
$sets      return 200 "$refs\$t";
    }
  }
}
CONF
  taskset -c "$server_cpus" "$nginx_bin" -p "$dir" -c "$dir/nginx.conf" > "$dir/logs/stdout" 2>&1 &
  nginx_pid=$!
  for _ in $(seq 1 100); do
    curl -sf "http://127.0.0.1:$port/" -o /dev/null && { nginx_port="$port"; return 0; }
    sleep 0.05
  done
  echo "nginx did not start" >&2
  cat "$dir/logs/error.log" "$dir/logs/stdout" >&2 || true
  exit 1
}

# Runs wrk over one list of targets (or one URL) against the processes `pids` and records a
# summary line with their CPU time per request.
run_wrk() {
  local title="$1" target="$2" port="$3" conns="$4" pids="$5"
  local -a script=()
  local url="http://127.0.0.1:$port"
  if [ -f "$target" ]; then
    script=(-s "$here/wrk-targets.lua")
    echo "--- $title ($(wc -l < "$target") targets, $conns connections, $duration)"
  else
    url="$url$target"
    echo "--- $title ($conns connections, $duration)"
  fi
  local -a args=()
  [ -f "$target" ] && args=(-- "$target" "$wrk_threads")
  local before after
  # shellcheck disable=SC2086
  before="$(cpu_ticks $pids)"
  taskset -c "$wrk_cpus" wrk -t"$wrk_threads" -c"$conns" -d"$duration" --timeout 5s --latency \
    "${script[@]}" "$url" "${args[@]}" | tee "$work/wrk.out"
  # shellcheck disable=SC2086
  after="$(cpu_ticks $pids)"
  local requests cpu
  requests="$(awk '/requests in/ {print $1}' "$work/wrk.out")"
  cpu="$(awk -v t=$((after - before)) -v hz="$ticks_per_second" -v n="$requests" \
    'BEGIN { if (n > 0) printf "%.1f", t * 1e6 / hz / n; else print "n/a" }')"
  local rps p50 p99 ok errors
  rps="$(awk '/^Requests\/sec:/ {print $2}' "$work/wrk.out")"
  ok="$(sed -n 's/^answers with result 1: \([0-9]*\), other answers: \([0-9]*\)/\1 result 1, \2 other/p' "$work/wrk.out")"
  errors="$(sed -n 's/^ *Socket errors: *//p; s/^ *Non-2xx or 3xx responses: */non-2xx /p' "$work/wrk.out" | tr '\n' ' ')"
  p50="$(awk '$1 == "50%" {print $2}' "$work/wrk.out")"
  p99="$(awk '$1 == "99%" {print $2}' "$work/wrk.out")"
  printf '%-9s %4s conns  %-34s %10s req/s  p50 %-9s p99 %-9s cpu %5s us/req  %s %s\n' "$backend" "$conns" \
    "$title" "$rps" "$p50" "$p99" "$cpu" "${ok:-}" "${errors:-no errors}" >> "$work/summary"
  echo "$rps" > "$work/last.rps"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }

# CPU time (user and system, clock ticks) used so far by processes and all their threads: the
# servers' cost per request, which the machine's other load does not change much.
cpu_ticks() {
  local total=0 f fields
  for p in "$@"; do
    for f in /proc/"$p"/task/*/stat; do
      [ -r "$f" ] || continue
      read -r -a fields < <(sed 's/.*) //' "$f")
      total=$((total + fields[11] + fields[12]))
    done
  done
  echo "$total"
}
ticks_per_second="$(getconf CLK_TCK)"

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

  # Port 0: the server picks a free one and logs it. The caps are lifted for wrk's many
  # connections from one address.
  # shellcheck disable=SC2086
  local tunables="${GLIBC_TUNABLES:-}"
  [ "${SERVER_HUGEPAGES:-1}" = 1 ] && tunables="${tunables:+$tunables:}glibc.malloc.hugetlb=1"
  GLIBC_TUNABLES="$tunables" taskset -c "$server_cpus" "$server_bin" --listen 127.0.0.1 --port 0 --master-key-file "$work/master.key" \
    "${storage_args[@]}" --io-threads "$io_threads" --max-connections-per-address 4096 ${SERVER_ARGS:-} \
    > "$data/server.log" 2>&1 &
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

  # The reference answers with as many bytes as a signed board answer.
  local sample bytes
  sample="$(head -1 "$data/ranking-signed.txt")"
  bytes="$(curl -s "http://127.0.0.1:$port$sample" | wc -c)"
  echo "board answer: $bytes bytes"
  start_nginx "$bytes"

  # A short unmeasured run first: the process has just loaded a million rows and its first
  # seconds are not representative.
  taskset -c "$wrk_cpus" wrk -t"$wrk_threads" -c64 -d"${WARMUP:-3s}" -s "$here/wrk-targets.lua" \
    "http://127.0.0.1:$port" -- "$data/ranking-signed.txt" "$wrk_threads" > /dev/null
  local nginx_pids
  nginx_pids="$nginx_pid $(pgrep -P "$nginx_pid" | tr '\n' ' ')"
  for conns in $levels; do
    # The reference twice: a plain wrk run on one URL, and the same client work as the
    # server's runs (the script, the signed targets, the answer check), which is the ratio's base.
    run_wrk "nginx return 200 ($bytes B), plain" "/" "$nginx_port" "$conns" "$nginx_pids"
    run_wrk "nginx return 200, same client" "$data/ranking-signed.txt" "$nginx_port" "$conns" "$nginx_pids"
    local ref
    ref="$(cat "$work/last.rps")"
    run_wrk "getRankingList id=0" "$data/ranking-anon.txt" "$port" "$conns" "$server_pid"
    echo "          ratio to nginx: $(ratio "$(cat "$work/last.rps")" "$ref")" >> "$work/summary"
    run_wrk "getRankingList signed ids" "$data/ranking-signed.txt" "$port" "$conns" "$server_pid"
    echo "          ratio to nginx: $(ratio "$(cat "$work/last.rps")" "$ref")" >> "$work/summary"
  done
  run_wrk "updatedata signed (writes)" "$data/updatedata.txt" "$port" "$upload_connections" "$server_pid"
  grep -E "implausible" "$data/server.log" | tail -1 || true

  kill "$nginx_pid" "$server_pid"
  wait "$nginx_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  server_pid=""
  nginx_pid=""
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
echo "== summary ($players players, wrk $duration each on cores $wrk_cpus, servers on cores $server_cpus, 127.0.0.1," \
  "load average $(cut -d' ' -f1-3 /proc/loadavg) at the end)"
cat "$work/summary"
