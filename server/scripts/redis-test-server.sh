#!/usr/bin/env bash
# Throwaway Redis server for the tests, on a free loopback port, with a random password.
#   redis-test-server.sh start [STATE_DIR]   prints the URL and writes it to STATE_DIR/url
#   redis-test-server.sh stop  [STATE_DIR]
# Without redis-server, "start" writes STATE_DIR/skip with the reason and succeeds.
set -euo pipefail
cmd="${1:-}"
state="${2:-${TMPDIR:-/tmp}/valkenrise-redis-test}"

free_port() {
  local port
  for _ in $(seq 1 50); do
    port=$((20000 + RANDOM % 30000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then echo "$port"; return 0; fi
  done
  return 1
}

case "$cmd" in
  start)
    mkdir -p "$state"
    rm -f "$state/url" "$state/skip"
    if ! command -v redis-server >/dev/null 2>&1; then
      echo "redis-server not found (install the redis-server package)" | tee "$state/skip"
      exit 0
    fi
    "$0" stop "$state" >/dev/null 2>&1 || true
    tmp="$(mktemp -d "${TMPDIR:-/tmp}/vk-redis.XXXXXX")"
    chmod 700 "$tmp"
    password="$(head -c 18 /dev/urandom | base64 | tr -d '/+=')"
    # A port found free can be taken before the server binds it (other test runs on the same
    # machine), so a server that does not come up is retried on another port.
    up=""
    for _attempt in 1 2 3 4 5; do
      port="$(free_port)"
      # The password goes in through a config file, not the process list.
      cat > "$tmp/redis.conf" <<CONF
bind 127.0.0.1
port $port
requirepass $password
save ""
appendonly no
daemonize yes
pidfile $tmp/redis.pid
logfile $tmp/redis.log
dir $tmp
CONF
      chmod 600 "$tmp/redis.conf"
      rm -f "$tmp/redis.pid"
      redis-server "$tmp/redis.conf" || true
      for _ in $(seq 1 400); do
        if [ -s "$tmp/redis.pid" ] && kill -0 "$(cat "$tmp/redis.pid")" 2>/dev/null &&
           (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
          up=1
          break
        fi
        sleep 0.05
      done
      [ -n "$up" ] && break
      [ -s "$tmp/redis.pid" ] && kill "$(cat "$tmp/redis.pid")" 2>/dev/null || true
    done
    if [ -z "$up" ]; then
      echo "redis-server did not start:" >&2
      cat "$tmp/redis.log" >&2 || true
      rm -rf "$tmp"
      exit 1
    fi
    echo "$tmp" > "$state/dir"
    url="redis://:$password@127.0.0.1:$port/0"
    echo "$url" > "$state/url"
    chmod 600 "$state/url"
    echo "$url"
    ;;
  stop)
    [ -f "$state/dir" ] || exit 0
    tmp="$(cat "$state/dir")"
    if [ -s "$tmp/redis.pid" ]; then
      pid="$(cat "$tmp/redis.pid")"
      kill "$pid" 2>/dev/null || true
      for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    fi
    rm -rf "$tmp"
    rm -f "$state/dir" "$state/url"
    ;;
  *)
    echo "usage: $0 start|stop [STATE_DIR]" >&2
    exit 2
    ;;
esac
