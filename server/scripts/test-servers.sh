#!/usr/bin/env bash
# Starts or stops both throwaway test servers (PostgreSQL and Redis) under STATE_DIR/pg and
# STATE_DIR/redis; used as the CTest fixture of the server tests.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cmd="${1:-}"
state="${2:?usage: $0 start|stop STATE_DIR}"
case "$cmd" in
  start)
    "$here/pg-test-server.sh" start "$state/pg" | sed 's#://\([^:]*\):[^@]*@#://\1:***@#'
    "$here/redis-test-server.sh" start "$state/redis" | sed 's#://:[^@]*@#://:***@#'
    ;;
  stop)
    "$here/pg-test-server.sh" stop "$state/pg"
    "$here/redis-test-server.sh" stop "$state/redis"
    ;;
  *) echo "usage: $0 start|stop STATE_DIR" >&2; exit 2 ;;
esac
