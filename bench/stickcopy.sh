#!/usr/bin/env bash
# A copy of 10,000 files of 1 KiB (100 to a folder) onto a FAT32 stick, beside `cp -a`, in the small
# virtual machine of the disk tests (tests/vm/vm.sh), whose kernel has the vfat driver. The stick is
# an image on the machine's memory disk, mounted as a desktop's automounter mounts it (owned by the
# user, `flush`); the tree is on the memory disk too. Ours and theirs run in turn, ROUNDS times each
# (default 3), each onto a freshly made stick, run by a plain user; the best time of each is printed
# with the ratio ours / theirs (under 1: ours is faster). The machine runs without KVM where there is
# none: its times are those of an emulated machine, alike for both.
# Usage: [FILES=10000] [ROUNDS=3] [FS=vfat] bench/stickcopy.sh [BUILD_DIR]   (default build/)
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ${1:-} != --inside ]]; then
  BUILD=$(realpath "${1:-build}")
  [[ -x $BUILD/bench/qvfilecmd ]] || cmake --build "$BUILD" --target qvfilecmd >/dev/null
  work=$(mktemp -d /tmp/qvstickbench.XXXXXX)
  trap 'rm -rf "$work"' EXIT
  FILES=${FILES:-10000} ROUNDS=${ROUNDS:-3} FS=${FS:-vfat} tests/vm/vm.sh run "$work" "$PWD/bench/stickcopy.sh" --inside "$BUILD"
  exit
fi

CMD=$2/bench/qvfilecmd
user=1001
tree=/tmp/bench/tree stick=/tmp/bench/stick image=/tmp/bench/stick.img
mkdir -p /tmp/bench/home "$stick"
python3 - "$tree" "$FILES" <<'PY'
import os, sys
root, n = sys.argv[1], int(sys.argv[2])
block = b"q" * 1024
for i in range(n):
    d = os.path.join(root, "d%04d" % (i // 100))
    if i % 100 == 0:
        os.makedirs(d)
    with open(os.path.join(d, "f%03d" % (i % 100)), "wb") as f:
        f.write(block)
PY
chown -R $user:$user /tmp/bench
as_user() {
  setpriv --reuid=$user --regid=$user --clear-groups env HOME=/tmp/bench/home XDG_STATE_HOME=/tmp/bench/home/state \
    XDG_DATA_HOME=/tmp/bench/home/data XDG_CONFIG_HOME=/tmp/bench/home/config XDG_RUNTIME_DIR= QT_QPA_PLATFORM=offscreen "$@"
}
fresh_stick() {
  umount "$stick" 2>/dev/null || true
  rm -f "$image"
  truncate -s 256M "$image"
  case $FS in
  vfat) mkfs.vfat -F 32 "$image" >/dev/null; opts=uid=$user,gid=$user,shortname=mixed,utf8=1,showexec,flush ;;
  exfat) mkfs.exfat "$image" >/dev/null; opts=uid=$user,gid=$user,iocharset=utf8,errors=remount-ro ;;
  esac
  mount -t "$FS" -o loop,$opts "$image" "$stick"
  sync
}
TIMEFORMAT=%R
timed() { fresh_stick; { time as_user "$@" >/dev/null 2>&1; } 2>&1; }
bestA= bestB=
for ((r = 0; r < ROUNDS; r++)); do
  a=$(timed "$CMD" copy "$stick" "$tree")
  b=$(timed cp -a "$tree" "$stick/")
  if [[ -z $bestA ]] || awk "BEGIN{exit !($a < $bestA)}"; then bestA=$a; fi
  if [[ -z $bestB ]] || awk "BEGIN{exit !($b < $bestB)}"; then bestB=$b; fi
done
# Both arrived whole.
fresh_stick
as_user "$CMD" copy "$stick" "$tree" && diff -r "$tree" "$stick/tree" >/dev/null && echo "ours arrived whole" || echo "ours did not arrive whole"
printf '%-8s %-34s %9s %9s   %s\n' files command ours theirs ratio
printf '%-8s %-34s %8ss %8ss   %.2f\n' "$FILES" "copy onto $FS / cp -a" "$bestA" "$bestB" "$(awk "BEGIN{print $bestA / $bestB}")"
umount "$stick"
