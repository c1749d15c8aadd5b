#!/usr/bin/env bash
# Start of both programs over a settings store of 50 MB beside one holding only their own settings:
# the time from the start of the process until its main window is mapped, under a private Xvfb with
# openbox. Each program is first started once and closed, so that its store holds what a returning
# user's does (the first-start question answered, the browser in an empty folder); every measured
# run starts from a copy of that store, with 50 MB of other programs' keys added for "50mb".
# Usage: bench/store-start.sh [-n RUNS] [-b BUILD_DIR]   (defaults: 5 runs, build/)
set -eu
runs=5
build=build
while getopts n:b: opt; do
    case $opt in
    n) runs=$OPTARG ;;
    b) build=$OPTARG ;;
    *) exit 2 ;;
    esac
done
bin=$(cd "$build/bin" && pwd)
work=$(mktemp -d /tmp/qvstore.XXXXXX)
trap 'kill $wm $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT

# The bulk of the big store: 50 MB of other programs' keys, ten values each.
python3 - "$work/bulk.reg" <<'EOF'
import sys
value = "v" * 90
with open(sys.argv[1], "w") as out:
    size, key = 0, 0
    while size < 50 << 20:
        block = "\n[HKEY_CURRENT_USER\\Software\\Bulk\\Key%d]\n" % key
        block += "".join('"Value%d"="%s"\n' % (n, value) for n in range(10))
        out.write(block)
        size += len(block)
        key += 1
EOF

Xvfb -displayfd 4 -screen 0 1280x1024x24 -nolisten tcp 4>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done

now_ms() { date +%s%3N; }

# A fresh profile in $work/run whose store is copied from $1 (a folder of .reg files).
fresh_profile() {
    home=$work/run
    rm -rf "$home"
    mkdir -p "$home"/{home,config/qvviewer/registry,data,state,cache,runtime,tmp,empty}
    chmod 700 "$home/runtime"
    cp "$1"/*.reg "$home/config/qvviewer/registry/"
}

run_program() { # program
    HOME=$home/home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_STATE_HOME=$home/state \
        XDG_CACHE_HOME=$home/cache XDG_RUNTIME_DIR=$home/runtime TMPDIR=$home/tmp XDG_CURRENT_DESKTOP= \
        "$bin/$1" >/dev/null 2>&1 &
    pid=$!
}

# Waits for a window titled like $1 of the running program; prints its id.
wait_window() {
    local id
    until id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1) && [ -n "$id" ]; do
        kill -0 "$pid" 2>/dev/null || { echo "the program ended before its window" >&2; exit 1; }
        sleep 0.01
    done
    echo "$id"
}

# The store a returning user of program $1 (window title $2) has, in $work/$1-empty and, with the
# bulk added, in $work/$1-50mb.
make_stores() {
    local seed=$work/seed
    mkdir -p "$seed"
    printf '[HKEY_CURRENT_USER\\SOFTWARE\\Morlane\\QvZip]\n"ShowAssocDialog"="1"\n' >"$seed/HKEY_CURRENT_USER.reg"
    printf '[HKEY_LOCAL_MACHINE\\SOFTWARE\\QvViewer\\QvBrowser]\n"LastDir"="%s"\n' "$work/run/empty" >"$seed/HKEY_LOCAL_MACHINE.reg"
    fresh_profile "$seed"
    run_program "$1"
    wmctrl -i -c "$(wait_window "$2")"
    wait "$pid" 2>/dev/null || true
    mkdir -p "$work/$1-empty" "$work/$1-50mb"
    cp "$home"/config/qvviewer/registry/*.reg "$work/$1-empty/"
    cp "$home"/config/qvviewer/registry/*.reg "$work/$1-50mb/"
    cat "$work/bulk.reg" >>"$work/$1-50mb/HKEY_CURRENT_USER.reg"
}

# One start: prints the milliseconds until a window titled like $2 is mapped.
start_once() { # program title store
    fresh_profile "$work/$1-$3"
    local t0 t1
    t0=$(now_ms)
    run_program "$1"
    wait_window "$2" >/dev/null
    t1=$(now_ms)
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    echo $((t1 - t0))
}

median() { sort -n | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : int((a[NR / 2] + a[NR / 2 + 1]) / 2)}'; }

printf '%-9s %-6s %9s %9s %9s\n' program store median_ms min_ms max_ms
for program in qvview qvbrowse; do
    title=$([ $program = qvview ] && echo '^QvViewer' || echo '^QvBrowser')
    make_stores $program "$title"
    for store in empty 50mb; do
        start_once $program "$title" $store >/dev/null # warm-up
        times=$(for _ in $(seq "$runs"); do start_once $program "$title" $store; done)
        printf '%-9s %-6s %9s %9s %9s\n' $program $store "$(median <<<"$times")" \
            "$(sort -n <<<"$times" | head -1)" "$(sort -n <<<"$times" | tail -1)"
    done
done
