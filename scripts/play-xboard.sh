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
grep -iE 'illegal move|false illegal|protocol|time forfeit|on time|loses on time|forfeits' "$work/games.pgn" \
    | grep -iv 'fairymax' > "$work/bad_results.txt"
if [ -s "$work/bad_results.txt" ]; then
    # A loss on time or an illegal move is the engine's only when it is the one named.
    grep -iE 'zorva.*(time|illegal)|(time|illegal).*zorva|White.*on time|Black.*on time' "$work/bad_results.txt" \
        > /dev/null && { report "suspicious result:"; cat "$work/bad_results.txt"; }
fi

echo "results:"
grep -E '^\[(White|Black|Result) ' "$work/games.pgn" | paste - - - | sed 's/^/  /'
grep -E '^\{|\} [0-1*]' "$work/games.pgn" | sed 's/^/  /' | head -20
if [ "$problems" -eq 0 ]; then
    echo "OK: $played games, no illegal move, no protocol error, no loss on time"
    exit 0
fi
echo "$problems problem(s); files kept in $work"
exit 1
