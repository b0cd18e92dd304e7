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
    redis-server "$tmp/redis.conf"
    for _ in $(seq 1 100); do
      [ -s "$tmp/redis.pid" ] && (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
      sleep 0.05
    done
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
