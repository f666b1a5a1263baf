#!/usr/bin/env bash
# The soak: N downloads back to back through tabsend-cli against dexio-sim, each with what its
# seed asks for, then the outcomes against what each seed should give and the open file
# descriptors and resident memory of the long-running dexio-sim at the start and the end.
#
#   scripts/soak.sh BUILD_DIR [N] [FIRST_SEED] [W]  (default 200 downloads from seed 1)
#
# With W > 0, one Tabsend window (a scripted run: TABSEND_AUTOMATE) then downloads slots 1 and
# 2 W times in a row to the long-running simulator; its descriptors and memory are taken after
# the first and after the last download.
#
# Seed i picks the slots (slot 1 English, slots 2 and 3 German or French) and one of:
#   - most seeds: the long-running simulator, which loses, damages, splits and delays a few
#     replies (rare enough that six tries always get through; its two erase tries too):
#     expected "Download complete!" (exit 0) and the read-back showing every due slot in
#     operation;
#   - i mod 10 = 0: a fresh simulator that stops answering after 2..21 requests: expected
#     "Communication timeout!" (exit 6);
#   - i mod 10 = 3: a fresh simulator whose two replies to the first erase are damaged:
#     expected "Communication Data conflict!" (exit 7);
#   - i mod 10 = 6: a fresh simulator that refuses the erase: expected "Illegal Language
#     operation or DEXIO is in wrong state!" (exit 8).
# Fails when any outcome differs, or when the long-running simulator's descriptors grew or its
# resident memory grew by more than 1 MB from the end of the first download to the end.
set -euo pipefail

build="$(cd "${1:?usage: soak.sh BUILD_DIR [N] [FIRST_SEED] [W]}" && pwd)"
count="${2:-200}"
first="${3:-1}"
window_runs="${4:-0}"
here="$(cd "$(dirname "$0")/.." && pwd)"
cli="$build/tools/cli/tabsend-cli"
sim="$build/tools/dexio-sim/dexio-sim"
examples="$here/examples"
for p in "$cli" "$sim"; do
    [ -x "$p" ] || { echo "soak: $p is not built" >&2; exit 2; }
done

work="$(mktemp -d)"
soak_pid=""
fresh_pid=""
window_pid=""
cleanup() {
    for p in $window_pid $fresh_pid $soak_pid; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# start_sim NAME ARGS...: starts dexio-sim, sets sim_pid and sim_port.
start_sim() {
    local name="$1"; shift
    "$sim" --settings 9600,e,8,1 --erase-ms 50 "$@" >"$work/$name.out" 2>"$work/$name.err" &
    sim_pid=$!
    sim_port=""
    for _ in $(seq 1 100); do
        sim_port="$(head -1 "$work/$name.out" 2>/dev/null || true)"
        [ -n "$sim_port" ] && return 0
        sleep 0.05
    done
    echo "soak: dexio-sim did not start" >&2
    cat "$work/$name.err" >&2
    exit 2
}

fds() { ls "/proc/$1/fd" | wc -l; }
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }

start_sim soak --seed "$first" --drop 0.002 --corrupt 0.002 --split 0.002 --wrong-echo 0.002 \
    --late 0.002 --late-ms 150
soak_pid=$sim_pid
soak_port=$sim_port
fds_start=$(fds "$soak_pid")
rss_start=$(rss_kb "$soak_pid")
fds_warm=""
rss_warm=""

declare -A expected_runs got_runs
mismatches=()
started=$SECONDS
for ((k = 0; k < count; k++)); do
    i=$((first + k))
    h=$(( (i * 2654435761 + 12345) % 4294967296 ))
    mask=$(( 1 + h % 7 ))
    files=()
    due=()
    if (( mask & 1 )); then files+=(--slot1 "$examples/english.ini"); due+=(1); fi
    if (( mask & 2 )); then
        if (( (h >> 4) & 1 )); then files+=(--slot2 "$examples/german.ini"); else files+=(--slot2 "$examples/french.ini"); fi
        due+=(2)
    fi
    if (( mask & 4 )); then
        if (( (h >> 5) & 1 )); then files+=(--slot3 "$examples/french.ini"); else files+=(--slot3 "$examples/german.ini"); fi
        due+=(3)
    fi

    port="$soak_port"
    want=0
    case $((i % 10)) in
        0) start_sim "fresh$i" --stop-after $((2 + (h >> 8) % 20)); want=6 ;;
        3) start_sim "fresh$i" --corrupt-nth 3,4; want=7 ;;
        6) start_sim "fresh$i" --refuse erase; want=8 ;;
        *) sim_pid="" ;;
    esac
    if [ -n "$sim_pid" ]; then fresh_pid=$sim_pid; port=$sim_port; fi

    rc=0
    timeout 300 "$cli" download --port "$port" --table "$work/LanTable.ini" "${files[@]}" \
        >"$work/run.out" 2>"$work/run.err" || rc=$?
    why=""
    if [ "$rc" -ne "$want" ]; then
        why="exit $rc, expected $want: $(tail -1 "$work/run.err" 2>/dev/null)"
    elif [ "$want" -eq 0 ]; then
        grep -q "^Download complete!" "$work/run.out" || why="no \"Download complete!\""
        for s in "${due[@]}"; do
            grep -Eq "^$s +in operation" "$work/run.out" || why="slot $s not in operation after the download"
        done
    fi
    expected_runs[$want]=$(( ${expected_runs[$want]:-0} + 1 ))
    got_runs[$rc]=$(( ${got_runs[$rc]:-0} + 1 ))
    [ -z "$why" ] || mismatches+=("seed $i (slots ${due[*]}): $why")

    if [ -n "$fresh_pid" ]; then
        kill "$fresh_pid" 2>/dev/null || true
        wait "$fresh_pid" 2>/dev/null || true
        fresh_pid=""
    fi
    if [ "$want" -eq 0 ] && [ -z "$fds_warm" ]; then
        fds_warm=$(fds "$soak_pid")
        rss_warm=$(rss_kb "$soak_pid")
    fi
done
seconds=$((SECONDS - started))
fds_end=$(fds "$soak_pid")
rss_end=$(rss_kb "$soak_pid")
: "${fds_warm:=$fds_start}" "${rss_warm:=$rss_start}"

echo "Soak: $count downloads (seeds $first..$((first + count - 1))) in ${seconds} s"
printf '  %-28s %8s %8s\n' "outcome" "expected" "got"
for code in 0 5 6 7 8; do
    case $code in
        0) name="Download complete! (0)" ;;
        5) name="no connection (5)" ;;
        6) name="Communication timeout! (6)" ;;
        7) name="Data conflict! (7)" ;;
        8) name="Illegal operation (8)" ;;
    esac
    printf '  %-28s %8s %8s\n' "$name" "${expected_runs[$code]:-0}" "${got_runs[$code]:-0}"
done
for code in "${!got_runs[@]}"; do
    case $code in 0|5|6|7|8) ;; *) printf '  %-28s %8s %8s\n' "exit $code" 0 "${got_runs[$code]}" ;; esac
done
echo "  wrong outcomes: ${#mismatches[@]}"
for m in "${mismatches[@]}"; do echo "    $m"; done
echo "dexio-sim, the long-running one (start: before the first download, warm: after it):"
printf '  %-26s %8s %8s %8s\n' "" "start" "warm" "end"
printf '  %-26s %8s %8s %8s\n' "open file descriptors" "$fds_start" "$fds_warm" "$fds_end"
printf '  %-26s %8s %8s %8s\n' "resident memory (kB)" "$rss_start" "$rss_warm" "$rss_end"

failed=0
if [ "$window_runs" -gt 0 ]; then
    # A copy of the Normal build, so that its compile writes a table of its own.
    app="$work/app"
    mkdir -p "$app"
    cp -r "$build/Normal" "$app/Normal"
    cp "$build/LanTable.ini" "$app/LanTable.ini"
    steps="Command1;Select1=$examples/english.ini;Select2=$examples/german.ini;Setbtn;PortOpenbtn"
    for ((w = 0; w < window_runs; w++)); do steps="$steps;Downloadbtn"; done
    window_started=$SECONDS
    (cd "$app" && TABSEND_COM1="$soak_port" TABSEND_AUTOMATE="$steps" \
        QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" exec Normal/Tabsend) \
        >"$work/window.out" 2>"$work/window.err" &
    window_pid=$!
    done_count() { grep -c "^message: Download complete!" "$work/window.err" || true; }
    w_fds_first="" w_rss_first="" w_fds_end="" w_rss_end=""
    while kill -0 "$window_pid" 2>/dev/null; do
        n=$(done_count)
        if [ -z "$w_fds_first" ] && [ "$n" -ge 1 ]; then
            w_fds_first=$(fds "$window_pid"); w_rss_first=$(rss_kb "$window_pid")
        fi
        if [ "$n" -ge "$window_runs" ]; then
            w_fds_end=$(fds "$window_pid"); w_rss_end=$(rss_kb "$window_pid")
            break
        fi
        [ $((SECONDS - window_started)) -lt $((60 + 20 * window_runs)) ] || break
        sleep 0.2
    done
    kill "$window_pid" 2>/dev/null || true
    wait "$window_pid" 2>/dev/null || true
    window_pid=""
    # Besides the outcomes, only the compile's "Set complete!" may show.
    others=$(grep "^message: " "$work/window.err" | grep -v "^message: Download complete!$" |
        grep -vc "^message: *Set complete!$" || true)
    echo "Tabsend window: $(done_count) of $window_runs downloads complete, $others other messages," \
        "$((SECONDS - window_started)) s"
    printf '  %-26s %8s %8s\n' "" "first" "last"
    printf '  %-26s %8s %8s\n' "open file descriptors" "${w_fds_first:-?}" "${w_fds_end:-?}"
    printf '  %-26s %8s %8s\n' "resident memory (kB)" "${w_rss_first:-?}" "${w_rss_end:-?}"
    if [ "$(done_count)" -ne "$window_runs" ] || [ "$others" -ne 0 ]; then
        echo "soak: the window's outcomes differ"; grep "^message: \|automation" "$work/window.err" | sort | uniq -c
        failed=1
    elif [ "$w_fds_end" -gt "$w_fds_first" ] || [ $((w_rss_end - w_rss_first)) -gt 4096 ]; then
        echo "soak: the window's descriptors or memory grew"; failed=1
    fi
fi
[ "${#mismatches[@]}" -eq 0 ] || failed=1
if [ "$fds_end" -gt "$fds_warm" ]; then echo "soak: dexio-sim's descriptors grew"; failed=1; fi
if [ $((rss_end - rss_warm)) -gt 1024 ]; then echo "soak: dexio-sim's memory grew"; failed=1; fi
exit "$failed"
