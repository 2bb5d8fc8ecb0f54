#!/bin/bash
# Plays the engine against itself in sudden death, as an interface keeps the
# clocks: before each move it sends the mover's clock ("time") and the other
# one ("otim"), then "go", and charges the mover with the time it took. The
# clocks start low so that they run below the engine's 3-second reserve.
# Fails when a move takes longer than its side's clock held (a loss on time).
# Not part of CI: it measures real time.
# Usage: scripts/clock-game.sh [program] [seconds per side] [moves]
set -u

program=${1:-build/x64/zorvax64}
seconds=${2:-8}
moves=${3:-120}
[ -x "$program" ] || { echo "no program at $program" >&2; exit 2; }
program=$(realpath "$program")

work=$(mktemp -d /tmp/zorva-clock.XXXXXX)
printf 'learning 0\n' > "$work/zorva.ini"
cd "$work" || exit 2
coproc ENGINE { exec "$program" 2>&1; }
send() { printf '%s\n' "$1" >&"${ENGINE[1]}"; }
# Microseconds of bash's own clock: no process is started to read it.
now_us() { now=${EPOCHREALTIME/./}; }

send xboard
send "protover 2"
send new
send "level 0 $(( seconds / 60 )):$(printf '%02d' $(( seconds % 60 ))) 0"
send force

clock=($(( seconds * 1000 )) $(( seconds * 1000 )))   # ms, White then Black
mover=0
late=0
for (( n = 1; n <= moves; n++ )); do
    other=$(( 1 - mover ))
    send "time $(( clock[mover] / 10 ))"
    send "otim $(( clock[other] / 10 ))"
    now_us
    start=$now
    send go
    reply=""
    while IFS= read -r -t 120 line <&"${ENGINE[0]}"; do
        case "$line" in
            "move "*) reply=${line#move }; break ;;
            1-0*|0-1*|1/2-1/2*) reply="end: $line"; break ;;
        esac
    done
    now_us
    used=$(( (now - start) / 1000 ))
    [ -n "$reply" ] || { echo "no reply from the engine"; break; }
    case "$reply" in end:*) echo "$reply"; break ;; esac
    flag=""
    if [ "$used" -gt "${clock[mover]}" ]; then
        flag="  LOSS ON TIME"
        late=$(( late + 1 ))
    fi
    printf '%3d %-6s clock %6d ms  used %5d ms%s\n' "$n" "$reply" "${clock[mover]}" "$used" "$flag"
    clock[mover]=$(( clock[mover] - used ))
    send force
    mover=$other
done
send quit
wait "$ENGINE_PID" 2> /dev/null
rm -rf "$work"
if [ "$late" -gt 0 ]; then
    echo "$late move(s) took longer than the clock held"
    exit 1
fi
echo "OK: every move inside its clock"
