#!/usr/bin/env bash
# Builds QvViewer with sanitizers (in build-test/) and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/setup.sh
qv_ensure_packages "${QV_BUILD_PACKAGES[@]}" "${QV_TEST_PACKAGES[@]}"
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_SANITIZE=ON -DQV_WERROR=ON >/dev/null
cmake --build build-test -j "$(qv_jobs)"
cd build-test
ctest --output-on-failure -j "$(qv_jobs)" --timeout 900
