#!/usr/bin/env bash
# The file commands' speed beside the system's tools, on trees of 10,000 and 100,000 files of
# 1 KiB (100 to a folder, with a hard-linked pair in each folder): a copy beside `cp -a`, a move
# to another disk beside `mv`, deleting permanently and emptying the Trash beside `rm -rf`. Each
# is run three times on a fresh tree after a sync, and the best time of each is printed with the
# ratio ours / theirs (under 1: ours is faster).
# Usage: [SIZES="10000 100000"] bench/filecommands.sh [BUILD_DIR]   (default build/, the Release build ./run.sh makes)
# The trees are made under $BENCHDATA (default /work/.benchdata) on its disk; moves go to the
# memory disk /dev/shm and back.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
[[ -x $BUILD/bench/qvfilecmd ]] || cmake --build "$BUILD" --target qvfilecmd >/dev/null
CMD=$(realpath "$BUILD/bench/qvfilecmd")
DATA=${BENCHDATA:-/work/.benchdata}/filecommands
OTHER=/dev/shm/qvfilecmd-bench
mkdir -p "$DATA" "$OTHER"
trap 'rm -rf "$OTHER" "$DATA/work" "$DATA/home"' EXIT
export HOME=$DATA/home XDG_DATA_HOME=$DATA/home/data XDG_STATE_HOME=$DATA/home/state XDG_CONFIG_HOME=$DATA/home/config
TIMEFORMAT=%R

make_master() { # files
  local dir=$DATA/master-$1
  [[ -f $dir/.made ]] && return
  rm -rf "$dir"
  python3 - "$dir" "$1" <<'PY'
import os, sys
root, n = sys.argv[1], int(sys.argv[2])
block = b"q" * 1024
for i in range(n):
    d = os.path.join(root, "tree", "d%04d" % (i // 100))
    if i % 100 == 0:
        os.makedirs(d)
    p = os.path.join(d, "f%03d" % (i % 100))
    if i % 100 == 99:
        os.link(os.path.join(d, "f000"), p)
    else:
        with open(p, "wb") as f:
            f.write(block)
PY
  touch "$dir/.made"
}

# best FRESH COMMAND...: the best of three runs of COMMAND, each after FRESH made its tree.
best() {
  local fresh=$1 t best=
  shift
  for _ in 1 2 3; do
    rm -rf "$DATA/work" "$OTHER"/* "$HOME"
    mkdir -p "$DATA/work" "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_CONFIG_HOME"
    $fresh
    sync
    t=$( { time "$@" >/dev/null 2>&1; } 2>&1 )
    if [[ -z $best ]] || awk "BEGIN{exit !($t < $best)}"; then best=$t; fi
  done
  echo "$best"
}

for n in ${SIZES:-10000 100000}; do
  make_master $n
  fresh_here() { cp -a "$DATA/master-$n/tree" "$DATA/work/tree"; }
  fresh_there() { cp -a "$DATA/master-$n/tree" "$OTHER/tree"; }
  fresh_trashed() { fresh_here; "$CMD" trash "$DATA/work/tree"; }
  row() { printf '%-8s %-34s %8ss %8ss   %.2f\n' "$n" "$1" "$2" "$3" "$(awk "BEGIN{print $2 / $3}")"; }
  [[ $n == 10000 ]] && printf '%-8s %-34s %9s %9s   %s\n' files command ours theirs ratio
  row "copy / cp -a" "$(best fresh_here "$CMD" copy "$OTHER" "$DATA/work/tree")" "$(best fresh_here cp -a "$DATA/work/tree" "$OTHER/")"
  row "move to another disk / mv" "$(best fresh_here "$CMD" move "$OTHER" "$DATA/work/tree")" "$(best fresh_here mv "$DATA/work/tree" "$OTHER/")"
  row "move from another disk / mv" "$(best fresh_there "$CMD" move "$DATA/work" "$OTHER/tree")" "$(best fresh_there mv "$OTHER/tree" "$DATA/work/")"
  row "delete permanently / rm -rf" "$(best fresh_here "$CMD" delete "$DATA/work/tree")" "$(best fresh_here rm -rf "$DATA/work/tree")"
  row "Empty Trash / rm -rf" "$(best fresh_trashed "$CMD" empty)" "$(best fresh_here rm -rf "$DATA/work/tree")"
done
