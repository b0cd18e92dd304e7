#!/usr/bin/env bash
# Throwaway PostgreSQL cluster for the tests, on a free loopback port.
#   pg-test-server.sh start [STATE_DIR]   prints the connection URL and writes it to STATE_DIR/url
#   pg-test-server.sh stop  [STATE_DIR]   stops the cluster and removes its files
# Without PostgreSQL binaries, "start" writes STATE_DIR/skip with the reason and succeeds, so
# the tests that need the server report themselves as skipped.
set -euo pipefail
cmd="${1:-}"
state="${2:-${TMPDIR:-/tmp}/valkenrise-pg-test}"

find_bin() {
  local dir
  for dir in /usr/lib/postgresql/*/bin; do
    [ -x "$dir/initdb" ] && { echo "$dir"; return 0; }
  done
  command -v initdb >/dev/null 2>&1 && { dirname "$(command -v initdb)"; return 0; }
  return 1
}

free_port() {
  local port
  for _ in $(seq 1 50); do
    port=$((20000 + RANDOM % 30000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then echo "$port"; return 0; fi
  done
  return 1
}

# initdb and postgres refuse to run as root: use the postgres account then.
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

case "$cmd" in
  start)
    mkdir -p "$state"
    rm -f "$state/url" "$state/skip"
    if ! bin="$(find_bin)"; then
      echo "PostgreSQL binaries not found (install the postgresql package)" | tee "$state/skip"
      exit 0
    fi
    if [ "$(id -u)" -eq 0 ] && ! id postgres >/dev/null 2>&1; then
      echo "running as root and there is no postgres user to own the cluster" | tee "$state/skip"
      exit 0
    fi
    "$0" stop "$state" >/dev/null 2>&1 || true
    mkdir -p "$state"
    tmp="$(mktemp -d "${TMPDIR:-/tmp}/vk-pg.XXXXXX")"
    chmod 700 "$tmp"
    [ "$(id -u)" -eq 0 ] && chown postgres "$tmp"
    password="$(head -c 18 /dev/urandom | base64 | tr -d '/+=')"
    printf '%s\n' "$password" > "$tmp/pwfile"
    [ "$(id -u)" -eq 0 ] && chown postgres "$tmp/pwfile"
    as_owner "$bin/initdb" -D "$tmp/data" -U vk --pwfile="$tmp/pwfile" -A scram-sha-256 -E UTF8 \
      --no-locale >"$tmp/initdb.log" 2>&1 || { cat "$tmp/initdb.log" >&2; exit 1; }
    rm -f "$tmp/pwfile"
    # A port found free can be taken before the server binds it (other test runs on the same
    # machine), so a cluster that does not start is retried on another port.
    started=""
    for _attempt in 1 2 3; do
      port="$(free_port)"
      if as_owner "$bin/pg_ctl" -D "$tmp/data" -l "$tmp/server.log" -w -t 60 \
        -o "-c listen_addresses=127.0.0.1 -p $port -c unix_socket_directories=$tmp -c fsync=off -c max_connections=200" \
        start >/dev/null; then
        started=1
        break
      fi
      as_owner "$bin/pg_ctl" -D "$tmp/data" -m immediate -w stop >/dev/null 2>&1 || true
    done
    [ -n "$started" ] || { cat "$tmp/server.log" >&2; exit 1; }
    echo "$tmp" > "$state/dir"
    echo "$bin" > "$state/bin"
    url="postgresql://vk:$password@127.0.0.1:$port/postgres"
    echo "$url" > "$state/url"
    chmod 600 "$state/url"
    echo "$url"
    ;;
  stop)
    [ -f "$state/dir" ] || exit 0
    tmp="$(cat "$state/dir")"
    bin="$(cat "$state/bin")"
    as_owner "$bin/pg_ctl" -D "$tmp/data" -m immediate -w stop >/dev/null 2>&1 || true
    rm -rf "$tmp"
    rm -f "$state/dir" "$state/bin" "$state/url"
    ;;
  *)
    echo "usage: $0 start|stop [STATE_DIR]" >&2
    exit 2
    ;;
esac
