#!/usr/bin/env bash
# Measures one program's speed against another's on a noisy machine: runs the
# "bench" command of both alternately, each in a scratch directory of its own,
# and prints the median nodes per second of each and the median of the
# per-round ratios (second over first). On a machine whose speed drifts
# (a shared virtual machine), the medians can differ by several per cent
# between two copies of one program; the fastest time of each bench position
# over all rounds is steadier, and is printed too. Both programs run on the
# same processor. Not part of CI.
# Usage: scripts/bench-compare.sh <first program> <second program> [rounds] [bench level]
#   rounds defaults to 7, the level to 1 ("bench 1").
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 <first program> <second program> [rounds] [bench level]" >&2
  exit 2
fi
first=$1
second=$2
rounds=${3:-7}
level=${4:-1}
for program in "$first" "$second"; do
  [ -x "$program" ] || { echo "no program at $program" >&2; exit 2; }
done
case "$rounds$level" in
  *[!0-9]*) echo "rounds and level are whole numbers" >&2; exit 2 ;;
esac
[ "$rounds" -ge 1 ] || { echo "at least one round" >&2; exit 2; }

# One processor for both, so that neither gains from a faster core.
pin=()
if command -v taskset > /dev/null; then
  cpus=$(taskset -cp $$ | sed 's/.*: //')
  pin=(taskset -c "${cpus##*[,-]}")
fi

work=$(mktemp -d /tmp/zorva-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
for which in 1 2; do
  mkdir "$work/$which"
  printf 'learning 0\n' > "$work/$which/zorva.ini"
done
cp "$first" "$work/1/zorva"
cp "$second" "$work/2/zorva"

# Runs the bench in directory $1 and prints "<nodes> <milliseconds>
# <positions>": the node total of the summary, the sum of the per-position
# search times (finer than the summary's rounded time) and how many positions
# reported one. A program may print its prompt before a position's figure, so
# "Time:" is looked for anywhere on the line. Input stays open until the
# summary is out, as the end of input means "quit".
run_bench() {
  local dir=$1
  (
    cd "$dir"
    rm -f out.txt
    {
      echo "bench $level"
      until grep -q 'REP: ETC:' out.txt 2>/dev/null; do
        sleep 0.2
      done
      echo quit
    } | timeout 900 "${pin[@]}" ./zorva > out.txt
    sed -n 's/.*Time: \([0-9][0-9]*\) ms$/\1/p' out.txt | paste -sd' ' >> times.txt
  )
  sed -n 's/.*Time: \([0-9][0-9]*\) ms$/\1/p; s/.*Total nodes=\([0-9][0-9]*\).*/N \1/p' "$dir/out.txt" |
    awk '$1 == "N" { nodes = $2; next }
         { ms += $1; positions++ }
         END { if (nodes == "" || ms == 0) exit 1; print nodes, ms, positions }'
}

# Nodes per second from the fastest time of each position over all rounds.
fastest_nps() {
  awk -v nodes="$2" '{ for (i = 1; i <= NF; i++) if (NR == 1 || $i < best[i]) best[i] = $i; n = NF }
       END { for (i = 1; i <= n; i++) ms += best[i]; if (ms > 0) printf "%.0f", nodes * 1000 / ms }' "$1/times.txt"
}

median() {
  sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

nps1=() nps2=() ratios=()
nodes1="" nodes2=""
for round in $(seq "$rounds"); do
  # Alternate which program goes first, so a drift in the machine's load
  # does not always favour the same one.
  order="1 2"
  [ $((round % 2)) -eq 0 ] && order="2 1"
  declare -A nps=()
  for which in $order; do
    if ! result=$(run_bench "$work/$which"); then
      echo "no bench summary from program $which in round $round" >&2
      exit 1
    fi
    read -r nodes ms positions <<< "$result"
    # A ratio means something only when both programs did the same work.
    if [ -z "${positions_seen:-}" ]; then
      positions_seen=$positions
    elif [ "$positions" != "$positions_seen" ]; then
      echo "program $which reported $positions positions in round $round, not $positions_seen: no ratio" >&2
      exit 1
    fi
    nps[$which]=$(awk -v n="$nodes" -v t="$ms" 'BEGIN { printf "%.0f", n * 1000 / t }')
    if [ "$which" = 1 ]; then nodes1=$nodes; else nodes2=$nodes; fi
  done
  if [ "$nodes1" != "$nodes2" ]; then
    echo "the two programs searched different node totals ($nodes1 and $nodes2): no ratio" >&2
    exit 1
  fi
  ratio=$(awk -v a="${nps[1]}" -v b="${nps[2]}" 'BEGIN { printf "%.3f", b / a }')
  nps1+=("${nps[1]}")
  nps2+=("${nps[2]}")
  ratios+=("$ratio")
  printf 'round %d: %s nps, %s nps, ratio %s\n' "$round" "${nps[1]}" "${nps[2]}" "$ratio"
  unset nps
done

echo "first:  $first, $nodes1 nodes, median $(printf '%s\n' "${nps1[@]}" | median) nps"
echo "second: $second, $nodes2 nodes, median $(printf '%s\n' "${nps2[@]}" | median) nps"
echo "median ratio (second / first): $(printf '%s\n' "${ratios[@]}" | median)"
fast1=$(fastest_nps "$work/1" "$nodes1")
fast2=$(fastest_nps "$work/2" "$nodes2")
echo "fastest time of each position: $fast1 nps, $fast2 nps, ratio $(awk -v a="$fast1" -v b="$fast2" 'BEGIN { printf "%.3f", b / a }')"
exit 0
