#!/usr/bin/env bash
# Builds QvViewer with sanitizers (in build-test/) and runs every test through CTest, then builds
# the fuzz targets with Clang (in build-fuzz/) and gives each a short regression run.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/setup.sh
qv_ensure_packages "${QV_BUILD_PACKAGES[@]}" "${QV_TEST_PACKAGES[@]}"
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_SANITIZE=ON -DQV_WERROR=ON >/dev/null
cmake --build build-test -j "$(qv_jobs)"
# The kernel of the machine the disk tests start where this kernel lacks a disk's driver; without
# it those tests skip, saying why.
tests/vm/vm.sh prepare || echo "test.sh: no virtual machine for the disk tests; they will skip" >&2
(cd build-test && ctest --output-on-failure -j "$(qv_jobs)" --timeout 900)
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQV_FUZZ=ON -DQV_GUI=OFF -DQV_TESTS=OFF -DQV_SANITIZE=ON >/dev/null
cmake --build build-fuzz -j "$(qv_jobs)"
fuzz/run-regression.sh build-fuzz
