#!/usr/bin/env bash
# Time to first paint and peak memory of our viewer beside the Linux image viewers, in one run:
# each viewer opens each photograph under firstpaint.sh (a private Xvfb, a fresh profile per
# run); the table gives medians and ratio = peer / ours (above 1: we are faster or smaller).
# Usage: bench/peers.sh [-n RUNS] [-w WARMUP] [-q PCT] [-o DIR] [VIEWER...]
#   -q PCT  before each run wait until the machine is below PCT% busy (default 25; "off" = no wait)
#   -o DIR  keep the raw firstpaint logs there (default: a temporary folder, printed)
#   VIEWER  limit the run to these (qvview feh qimgv geeqie gthumb ristretto eog gwenview)
# QVVIEW=path uses that binary instead of building build/bin/qvview (Release, as run.sh does).
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=5 WARM=1 QUIET=25 OUT=
while getopts "n:w:q:o:" o; do
  case $o in
  n) RUNS=$OPTARG ;; w) WARM=$OPTARG ;; q) QUIET=$OPTARG ;; o) OUT=$OPTARG ;;
  *) sed -n '2,9p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
# The shared tools lie beside the repository (a work tree may sit one level deeper).
for f in "${FIRSTPAINT:-}" ../shared/tools/firstpaint.sh ../../shared/tools/firstpaint.sh; do
  [[ -n $f && -x $f ]] && { FIRSTPAINT=$(realpath "$f"); break; }
done
[[ -n ${FIRSTPAINT:-} ]] || { echo "peers: firstpaint.sh not found (set FIRSTPAINT)" >&2; exit 2; }

. scripts/setup.sh
PEER_PACKAGES=(feh qimgv geeqie gthumb ristretto tumbler eog)
# gwenview is in Debian 12; still taken only where the archive has it.
if apt-cache show gwenview >/dev/null 2>&1; then PEER_PACKAGES+=(gwenview); fi
qv_ensure_packages "${QV_BUILD_PACKAGES[@]}" "${PEER_PACKAGES[@]}" mate-backgrounds libjpeg-turbo-progs xvfb \
  dbus python3 time

if [[ -z ${QVVIEW:-} ]]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF >/dev/null
  cmake --build build -j 4 --target qvview >/dev/null
  QVVIEW=build/bin/qvview
fi
QVVIEW=$(realpath "$QVVIEW")

BIG=/usr/share/backgrounds/mate/abstract/Elephants_5640x3172.jpg # 17.9 MP, progressive
SMALL=/usr/share/backgrounds/mate/nature/Aqua.jpg                 # 4.1 MP, baseline

# Name and command of each viewer ({} is the photograph). Ours starts as a returning user's, past
# its first start's question about file associations (the peers ask nothing). feh shrinks a picture larger than the
# screen to fit (--scale-down), as the others do by default.
declare -A CMD=(
  [qvview]="$(realpath bench/returning-user.sh) $QVVIEW {}"
  [feh]="feh --scale-down {}"
  [qimgv]="qimgv {}"
  [geeqie]="geeqie {}"
  [gthumb]="gthumb {}"
  [ristretto]="ristretto {}"
  [eog]="eog {}"
  [gwenview]="gwenview {}"
)
ORDER=(qvview feh qimgv geeqie gthumb ristretto eog gwenview)
(($#)) && ORDER=("$@")

if [[ -z $OUT ]]; then OUT=$(mktemp -d /tmp/qv-peers.XXXXXX); fi
mkdir -p "$OUT"
echo "raw logs: $OUT"
echo "machine: $(nproc) cores, load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"

QOPT=()
[[ $QUIET != off ]] && QOPT=(-q "$QUIET")

# Decoding alone, for reference: the best of five runs of djpeg.
decode_s() {
  local best=999 t i
  for i in 1 2 3 4 5; do
    t=$( { /usr/bin/time -f '%e' djpeg -outfile /dev/null "$1"; } 2>&1 | tail -1)
    best=$(awk -v a="$best" -v b="$t" 'BEGIN { print (b < a) ? b : a }')
  done
  echo "$best"
}

summary() { # log key -> median
  awk -v k="$2" '$1 == k { print $3 }' "$1"
}

for img in "$BIG" "$SMALL"; do
  tag=$(basename "$img" .jpg)
  echo
  echo "== $tag ($(identify -format '%wx%h %[interlace]' "$img" 2>/dev/null || echo '?')); djpeg alone $(decode_s "$img") s"
  for v in "${ORDER[@]}"; do
    read -r -a argv <<<"${CMD[$v]}"
    if ! command -v "${argv[0]}" >/dev/null; then
      echo "$v: not installed" | tee "$OUT/$tag-$v.log"
      continue
    fi
    "$FIRSTPAINT" -n "$RUNS" -w "$WARM" "${QOPT[@]}" "$img" -- "${argv[@]}" >"$OUT/$tag-$v.log" 2>&1 || true
  done
  # The table: medians, then ratios against our viewer.
  ours_fp=$(summary "$OUT/$tag-qvview.log" first_paint_ms) || ours_fp=
  ours_rss=$(summary "$OUT/$tag-qvview.log" peak_rss_mib) || ours_rss=
  printf '%-10s %9s %9s %9s %9s %8s %8s %8s\n' viewer first_ms min_ms final_ms rss_mib bg_cores fp_ratio rss_ratio
  for v in "${ORDER[@]}"; do
    log="$OUT/$tag-$v.log"
    fp=$(summary "$log" first_paint_ms); mn=$(awk '$1 == "first_paint_ms" { print $5 }' "$log")
    fin=$(summary "$log" final_ms); rss=$(summary "$log" peak_rss_mib); bg=$(summary "$log" bg_cores)
    painted=$(sed -n 's/^summary: runs=\([0-9]*\) painted=\([0-9]*\)/\2\/\1/p' "$log")
    r1=$(awk -v p="$fp" -v o="$ours_fp" 'BEGIN { if (p != "" && o > 0) printf "%.2f", p / o; else print "-" }')
    r2=$(awk -v p="$rss" -v o="$ours_rss" 'BEGIN { if (p != "" && o > 0) printf "%.2f", p / o; else print "-" }')
    printf '%-10s %9s %9s %9s %9s %8s %8s %8s %s\n' "$v" "${fp:--}" "${mn:--}" "${fin:--}" "${rss:--}" "${bg:--}" \
      "$r1" "$r2" "${painted:+painted $painted}"
  done
done
echo
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
