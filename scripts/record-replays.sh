#!/usr/bin/env bash
# Records the committed replays of tests/replays/ again, from their recipes in
# tests/replays/recipes/<name>.txt (a script of docs/scripts.md whose "# args:" line gives the
# game's options), each from a new profile with --seed 1, then verifies every one.
#
# Run it when a change of the game rules (or of the content a battle reads) changes the committed
# replays on purpose, and say so in the commit message: "Replays recorded again: <why>".
#
# Usage: scripts/record-replays.sh [NAME ...]     (default: every recipe)
#        VK_BUILD_DIR=build-other scripts/record-replays.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VK_BUILD_DIR:-$root/build}"
game="$build/valkenrise"
assets="$build/assets"
recipes="$root/tests/replays/recipes"
export SDL_AUDIODRIVER=dummy

"$root/scripts/setup.sh" "$build" > /dev/null

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for f in "$recipes"/*.txt; do names+=("$(basename "$f" .txt)"); done
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
status=0
for name in "${names[@]}"; do
  recipe="$recipes/$name.txt"
  [ -f "$recipe" ] || { echo "no recipe $recipe" >&2; exit 2; }
  args="$(sed -n 's/^# args: //p' "$recipe" | head -1)"
  out="$root/tests/replays/$name.replay"
  mkdir -p "$work/$name"
  # shellcheck disable=SC2086
  if ! "$game" --assets "$assets" --data "$work/$name/record" --headless --seed 1 $args \
       --script "$recipe" --record-replay "$work/$name/$name.replay" > "$work/$name/record.log" 2>&1; then
    echo "$name: the recipe failed:" >&2
    grep -a "script failed" "$work/$name/record.log" >&2 || tail -20 "$work/$name/record.log" >&2
    status=1
    continue
  fi
  if ! "$game" --assets "$assets" --data "$work/$name/verify" --headless --verify-replay "$work/$name/$name.replay" \
       > "$work/$name/verify.log" 2>&1; then
    echo "$name: recorded, but it does not verify:" >&2
    cat "$work/$name/verify.log" >&2
    status=1
    continue
  fi
  cp "$work/$name/$name.replay" "$out"
  echo "$name: $(grep -a '^replay: verified' "$work/$name/verify.log")"
done
exit $status
