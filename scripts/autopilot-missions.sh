#!/usr/bin/env bash
# Flies every stage mission of the table with the automatic pilot and writes the results into
# docs/autopilot.md (between the "missions" markers), as a player's first pass would meet them: the
# heroine of a new profile at level = the mission's place in the table (1 for the first, clamped to
# her highest level), seed 1, headless.
#
#   scripts/autopilot-missions.sh [--build DIR] [--seed N] [--frames N] [--jobs N] [--print]
#
# --print writes the table to stdout instead of into docs/autopilot.md.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
seed=1
frames=20000
jobs="${VK_JOBS:-4}"
print=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --seed) seed="$2"; shift 2 ;;
    --frames) frames="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    --print) print=1; shift ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done
game="$build/valkenrise"
[ -x "$game" ] || { echo "no game at $game (build it first: scripts/setup.sh)" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# id, name, kind (missionType) and stage script of every mission, in table order.
grep -o '"missionId": *[0-9]*\|"name": *"[^"]*"\|"missionType": *[0-9]*\|"tmx": *"[^"]*"' "$root/content/json/mission.json" |
  sed 's/^"[a-zA-Z]*": *//; s/"//g' | paste - - - - > "$work/missions.txt"

fly() { # place id
  local place="$1" id="$2"
  local line
  line="$("$game" --assets "$build/assets" --data "$work/data-$id" --headless --battle "$id" --autopilot \
          --seed "$seed" --level "$place" --frames "$frames" 2>/dev/null | grep '^battle:' | tail -1 || true)"
  echo "$id ${line:-battle: none}" > "$work/result-$id.txt"
}
export -f fly
export game build seed frames work
awk '{print NR, $1}' "$work/missions.txt" | xargs -P "$jobs" -n 2 bash -c 'fly "$0" "$1"'

field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<< "$2"; }
{
  echo "| # | mission | name | kind | level | result | boss | frames | kills | stars |"
  echo "|---|---|---|---|---|---|---|---|---|---|"
  place=0; won=0; bosses=0; killed=0
  while IFS=$'\t' read -r id name kind tmx; do
    place=$((place + 1))
    line="$(cut -d' ' -f2- "$work/result-$id.txt")"
    # The segment kind is the "type" of the script's object group "enemy".
    segment="$(grep -A2 '<objectgroup [^>]*name="enemy"' "$root/content/tmx/$tmx" | sed -n 's/.*name="type"[^>]*value="\([0-9]\)".*/\1/p' | head -1)"
    case "$segment" in 2) what="meteor" ;; 3) what="obstacle" ;; *) what="normal" ;; esac
    [ "$kind" = 5 ] && what="chapter finale"
    result="$(field result "$line")"; boss="$(field boss "$line")"
    [ "$result" = victory ] && won=$((won + 1))
    [ "$boss" != none ] && [ -n "$boss" ] && bosses=$((bosses + 1))
    [ "$boss" = killed ] && killed=$((killed + 1))
    echo "| $place | $id | $name | $what | $place | ${result:-?} | ${boss:-?} | $(field frames "$line") | $(field kills "$line") | $(field stars "$line") |"
  done < "$work/missions.txt"
  echo
  echo "Won $won of $place; killed $killed of the $bosses bosses met (seed $seed, at most $frames frames each)."
} > "$work/table.md"

if [ -n "$print" ]; then
  cat "$work/table.md"
  exit 0
fi
doc="$root/docs/autopilot.md"
grep -q '<!-- missions:begin -->' "$doc" || printf '\n<!-- missions:begin -->\n<!-- missions:end -->\n' >> "$doc"
awk -v table="$work/table.md" '
  /<!-- missions:begin -->/ { print; while ((getline l < table) > 0) print l; skip = 1; next }
  /<!-- missions:end -->/ { skip = 0 }
  !skip { print }' "$doc" > "$work/doc.md"
cp "$work/doc.md" "$doc"
echo "wrote the table of $place missions into $doc"
