#!/usr/bin/env bash
# The file commands' speed beside the system's tools, on trees of 10,000 and 100,000 files of
# 1 KiB (100 to a folder, with a hard-linked pair in each folder): a copy beside `cp -a`, a move
# to another disk beside `mv`, deleting permanently and emptying the Trash beside `rm -rf`. Ours and
# theirs run in turn, ROUNDS times each (default 3), on a fresh tree after a sync, and the best time of
# each is printed with the ratio ours / theirs (under 1: ours is faster).
# Usage: [SIZES="10000 100000"] [ROUNDS=3] bench/filecommands.sh [BUILD_DIR]   (default build/, the
# Release build ./run.sh makes)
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

# timed FRESH COMMAND...: the time of COMMAND, run once FRESH has made its tree and the disks are
# synced.
timed() {
  local fresh=$1
  shift
  rm -rf "$DATA/work" "$OTHER"/* "$HOME"
  mkdir -p "$DATA/work" "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_CONFIG_HOME"
  $fresh
  sync
  { time "$@" >/dev/null 2>&1; } 2>&1
}

# row NAME FRESH "OURS" [FRESH_THEIRS] "THEIRS": ours and theirs in turn, ROUNDS times (so that what
# one run leaves the disk to do falls on both alike), and the best time of each with their ratio.
row() {
  local name=$1 fresh=$2 ours=$3 freshTheirs=$2 theirs a b bestA= bestB=
  if (($# == 5)); then freshTheirs=$4; theirs=$5; else theirs=$4; fi
  for ((r = 0; r < ROUNDS; r++)); do
    a=$(timed "$fresh" $ours)
    b=$(timed "$freshTheirs" $theirs)
    if [[ -z $bestA ]] || awk "BEGIN{exit !($a < $bestA)}"; then bestA=$a; fi
    if [[ -z $bestB ]] || awk "BEGIN{exit !($b < $bestB)}"; then bestB=$b; fi
  done
  printf '%-8s %-34s %8ss %8ss   %.2f\n' "$n" "$name" "$bestA" "$bestB" "$(awk "BEGIN{print $bestA / $bestB}")"
}

SIZES=${SIZES:-10000 100000} ROUNDS=${ROUNDS:-3}
for n in $SIZES; do
  make_master $n
  fresh_here() { cp -a "$DATA/master-$n/tree" "$DATA/work/tree"; }
  fresh_there() { cp -a "$DATA/master-$n/tree" "$OTHER/tree"; }
  fresh_trashed() { fresh_here; "$CMD" trash "$DATA/work/tree"; }
  [[ $n == ${SIZES%% *} ]] && printf '%-8s %-34s %9s %9s   %s\n' files command ours theirs ratio
  row "copy / cp -a" fresh_here "$CMD copy $OTHER $DATA/work/tree" "cp -a $DATA/work/tree $OTHER/"
  row "move to another disk / mv" fresh_here "$CMD move $OTHER $DATA/work/tree" "mv $DATA/work/tree $OTHER/"
  row "move from another disk / mv" fresh_there "$CMD move $DATA/work $OTHER/tree" "mv $OTHER/tree $DATA/work/"
  row "delete permanently / rm -rf" fresh_here "$CMD delete $DATA/work/tree" "rm -rf $DATA/work/tree"
  # Emptied, the trashed tree; removed, the same tree where it was.
  row "Empty Trash / rm -rf" fresh_trashed "$CMD empty" fresh_here "rm -rf $DATA/work/tree"
done
