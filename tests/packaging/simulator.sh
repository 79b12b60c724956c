# Shell helpers of the packaging tests: a simulated instrument in a scratch folder.
#   start_simulator <korvex-sim> <work folder> [options]   sets sim_pid, publishes $2/instrument
#   stop_simulator                                          ends it; its --dump is then complete

start_simulator()
{
    sim_binary=$1
    sim_work=$2
    shift 2
    "$sim_binary" --pty "$sim_work/instrument" "$@" > "$sim_work/simulator.log" 2>&1 &
    sim_pid=$!
    for _ in $(seq 300); do
        grep -q '^ready' "$sim_work/simulator.log" 2>/dev/null && return 0
        kill -0 "$sim_pid" 2>/dev/null || break
        sleep 0.1
    done
    echo "the simulator did not start:"
    cat "$sim_work/simulator.log"
    return 1
}

stop_simulator()
{
    [ -n "${sim_pid:-}" ] || return 0
    kill -TERM "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
    sim_pid=""
}
