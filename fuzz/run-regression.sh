#!/usr/bin/env bash
# Regression run of the fuzz targets: each one replays its seed corpus (which holds every
# input that once crashed) and then tries a fixed number of fresh inputs. Any finding fails.
# The targets run side by side, QV_JOBS (default: the machine's cores) at a time.
# Usage: fuzz/run-regression.sh BUILD_DIR [RUNS]   (targets are BUILD_DIR/bin/fuzz_*)
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:?build folder}"
runs="${2:-${QV_FUZZ_RUNS:-4000}}"
jobs="${QV_JOBS:-$(nproc 2>/dev/null || echo 2)}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Runs one target; its report goes to $work/NAME/report, its verdict to $work/NAME/ok or failed.
run_one() {
    local bin="$1" name="${1##*/fuzz_}"
    local corpus="$here/corpus/$name" dict="$here/dict/${name%%_*}.dict"
    mkdir -p "$work/$name/new" "$work/$name/artifacts"
    local args=(-runs="$runs" -seed=1 -max_total_time=20 -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=512
                -max_len=65536 -print_final_stats=1 -artifact_prefix="$work/$name/artifacts/")
    [ -f "$dict" ] && args+=(-dict="$dict")
    # New inputs go to a scratch folder; the seed corpus is only read.
    local dirs=("$work/$name/new")
    [ -d "$corpus" ] && dirs+=("$corpus")
    if "$bin" "${args[@]}" "${dirs[@]}" >"$work/$name/log" 2>&1; then
        echo "fuzz_$name: ok $(grep -E '^(stat::number_of_executed_units|#[0-9]+.*DONE)' "$work/$name/log" | tr '\n' ' ')" \
            >"$work/$name/report"
        touch "$work/$name/ok"
    else
        {
            echo "fuzz_$name: FAILED"
            tail -n 60 "$work/$name/log"
            local a
            for a in "$work/$name"/artifacts/*; do
                [ -f "$a" ] && echo "input: $(basename "$a") ($(stat -c %s "$a") bytes) base64: $(base64 -w0 "$a" | head -c 4096)"
            done
        } >"$work/$name/report"
        touch "$work/$name/failed"
    fi
}

names=()
for bin in "$build"/bin/fuzz_*; do
    [ -x "$bin" ] || continue
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
    run_one "$bin" &
    names+=("${bin##*/fuzz_}")
done
wait

passed=0
failed=0
for name in "${names[@]}"; do
    if [ -e "$work/$name/ok" ]; then
        cat "$work/$name/report"
        passed=$((passed + 1))
    else
        cat "$work/$name/report" >&2 2>/dev/null || echo "fuzz_$name: FAILED (no report)" >&2
        failed=$((failed + 1))
    fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
