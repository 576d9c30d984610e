#!/bin/sh
# The idle budgets, measured over 5 seconds of process CPU time: a click wait on a still screen
# uses under 0.5 % of one core, a frame-end loop that draws nothing under 5 %.
. "$2/tests/window/lib/xharness.sh" "$1"

tick=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$engine_pid/stat"; }

measure() {  # WHAT GAME BUDGET (hundredths of a percent of one core)
    ENGINE_DIALOGS= start "$2"
    sleep 1
    t0=$(cpu_ticks)
    sleep 5
    t1=$(cpu_ticks)
    kill "$engine_pid"
    stop
    # Hundredths of a percent of one core over the 5 seconds.
    use=$(( (t1 - t0) * 10000 / (5 * tick) ))
    echo "idle CPU, $1: $((use / 100)).$(printf '%02d' $((use % 100))) % of one core"
    checks=$((checks + 1))
    [ "$use" -lt "$3" ] || fail "$1: $use/100 % of a core, budget $3/100"
}

g=$(new_game click)
script "$g" initial.ksb <<'SRC'
    wait_click
    end
SRC
measure "click wait" "$g" 50

g=$(new_game loop)
script "$g" initial.ksb <<'SRC'
    set_frame_end 1
top:
    eval _is[1] += 1
    jump top
SRC
measure "frame-end loop" "$g" 500

finish
