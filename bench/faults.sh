#!/usr/bin/env bash
# The long runs of the fault tests, on the sanitizer build under a private X display:
# qvview killed at random moments while it saves a large image (KILLS times, default 50), every
# hostile input opened by qvview and previewed by qvbrowse, and qvbrowse stepping through a
# thousand broken pictures. Prints each run's summary line.
# Usage: bench/faults.sh [KILLS]
set -euo pipefail
cd "$(dirname "$0")/.."
KILLS=${1:-50}
. scripts/setup.sh
qv_ensure_packages "${QV_BUILD_PACKAGES[@]}" "${QV_TEST_PACKAGES[@]}"
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_SANITIZE=ON -DQV_WERROR=ON >/dev/null
cmake --build build-test -j 4 --target test_faults >/dev/null
T=build-test/bin/test_faults
export QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0

start=$(date +%s)
QV_FAULT_KILLS=$KILLS "$T" --gtest_filter='SaveFaults.Killed*' | grep -E 'killed saves|OK|FAILED|Failure|torn'
echo "kills: $KILLS in $(( $(date +%s) - start )) s"

start=$(date +%s)
QV_FAULT_SWEEP=all "$T" --gtest_filter='HostileInput.*' | grep -E 'hostile|OK|FAILED|Failure'
echo "hostile sweep in $(( $(date +%s) - start )) s"

start=$(date +%s)
QV_FAULT_SWEEP=all "$T" --gtest_filter='BrowserFaults.PreviewsOfHostileFilesStayEmpty:BrowserFaults.StepsThroughAThousandBrokenPictures' |
    grep -E 'hostile|OK|FAILED|Failure'
echo "browser sweep in $(( $(date +%s) - start )) s"
