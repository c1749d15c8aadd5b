#!/usr/bin/env bash
# The long run of the one-instance test, on the sanitizer build under a private X display: two
# viewers (each with its own picture) and two browsers started at the same moment, ROUNDS times
# (default 20), the survivors killed with SIGKILL before the next round. Prints the summary line.
# Usage: bench/instances.sh [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
ROUNDS=${1:-20}
. scripts/setup.sh
qv_ensure_packages "${QV_BUILD_PACKAGES[@]}" "${QV_TEST_PACKAGES[@]}"
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_SANITIZE=ON -DQV_WERROR=ON >/dev/null
cmake --build build-test -j 4 --target test_faults >/dev/null
export QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0

start=$(date +%s)
QV_INSTANCE_ROUNDS=$ROUNDS build-test/bin/test_faults --gtest_filter='Instances.TwoOfEach*' |
    grep -E 'rounds|OK|FAILED|Failure|Which is|round '
echo "instance rounds: $ROUNDS in $(( $(date +%s) - start )) s"
