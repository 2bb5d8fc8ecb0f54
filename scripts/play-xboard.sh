#!/bin/bash
# Plays the engine against fairymax under xboard on a virtual display and
# checks the games: no illegal move, no protocol error, no loss on time.
# Not part of CI. Needs: xboard, xvfb, fairymax
#   (apt-get install -y xboard xvfb fairymax)
# Usage: scripts/play-xboard.sh [program] [games] [minutes per game, or m:ss]
set -u
export PATH="$PATH:/usr/games"

program=${1:-build/x64/zorvax64}
games=${2:-4}
minutes=${3:-1}

for tool in xboard xvfb-run; do
    command -v "$tool" > /dev/null || { echo "missing: $tool" >&2; exit 2; }
done
fairymax=$(command -v fairymax || echo /usr/games/fairymax)
[ -x "$fairymax" ] || { echo "missing: fairymax" >&2; exit 2; }
[ -x "$program" ] || { echo "no program at $program" >&2; exit 2; }

work=$(mktemp -d /tmp/zorva-xboard.XXXXXX)
cp "$program" "$work/zorva"
printf 'learning 0\n' > "$work/zorva.ini"
echo "working in $work"

# "-tc $minutes -inc 0" sends "level 0 $minutes 0"; 0:30 is half a minute.
case "$minutes" in
    *:*) seconds=$(( 10#${minutes%%:*} * 60 + 10#${minutes#*:} )) ;;
    *) seconds=$(( minutes * 60 )) ;;
esac
timeout $(( games * seconds * 2 + 300 )) xvfb-run -a xboard \
    -fcp ./zorva -fd "$work" -fn Zorva \
    -scp "$fairymax" -sd "$work" \
    -tc "$minutes" -inc 0 -mg "$games" \
    -sgf "$work/games.pgn" -debug -nameOfDebugFile "$work/xboard.debug" \
    -popupExitMessage false -popupMoveErrors false -autoCallFlag true \
    > "$work/xboard.out" 2>&1
status=$?

problems=0
report() { echo "PROBLEM: $*"; problems=$((problems + 1)); }

[ -s "$work/games.pgn" ] || report "no games saved (xboard exit $status)"
played=$(grep -c '^\[Result ' "$work/games.pgn" 2> /dev/null || echo 0)
echo "games played: $played of $games"
[ "$played" -eq "$games" ] || report "only $played games finished"

# Lines the engine sent to xboard carry the engine's number in the debug file.
if grep -E '^[0-9]+ <(first|Zorva)[^:]*: *(Illegal move|Error)' "$work/xboard.debug" > "$work/errors.txt" 2> /dev/null &&
    [ -s "$work/errors.txt" ]; then
    report "error lines from the engine:"; cat "$work/errors.txt"
fi
# A game lost on time or by an illegal move is the engine's fault only when
# the side named as the loser is the engine's.
awk '/^\[White /{white=$0} /^\[Black /{black=$0}
     /(White|Black) wins on time|illegal move|false illegal|protocol|forfeit/ {
         if ((/White wins/ && black ~ /Zorva/) || (/Black wins/ && white ~ /Zorva/) ||
             (!/wins on time/ && tolower($0) ~ /zorva/))
             print white " " black ": " $0
     }' "$work/games.pgn" > "$work/bad_results.txt"
if [ -s "$work/bad_results.txt" ]; then
    report "games the engine lost on time or by a fault:"; cat "$work/bad_results.txt"
fi
# How low the engine's clock ran, as the interface sent it.
low=$(grep -E '^[0-9]+ >(first|Zorva)[^:]*: *time ' "$work/xboard.debug" | awk '{print $NF}' | sort -n | head -1)
[ -n "$low" ] && echo "lowest clock sent to the engine: $(( low * 10 )) ms"

echo "results:"
grep -E '^\[(White|Black|Result) ' "$work/games.pgn" | paste - - - | sed 's/^/  /'
grep -E '^\{|\} [0-1*]' "$work/games.pgn" | sed 's/^/  /' | head -20
if [ "$problems" -eq 0 ]; then
    echo "OK: $played games, no illegal move, no protocol error, no loss on time"
    exit 0
fi
echo "$problems problem(s); files kept in $work"
exit 1
