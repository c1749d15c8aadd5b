#!/usr/bin/env bash
# Builds QvViewer (Release, in build/) and starts the viewer with the given files.
set -euo pipefail
# File names on the command line are taken from the folder the script was started in.
caller=$PWD
cd "$(dirname "$0")"
. scripts/setup.sh
qv_ensure_packages "${QV_BUILD_PACKAGES[@]}"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF >/dev/null
cmake --build build -j "$(qv_jobs)"
if [ -x build/bin/qvview ]; then
    root=$PWD
    cd "$caller"
    exec "$root/build/bin/qvview" "$@"
fi
echo "Everything is built, but the viewer (qvview) is not built yet."
