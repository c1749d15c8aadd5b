#!/usr/bin/env bash
# Times whole-process runs of qvimg against the peer tools on the same jobs and files and prints
# one table (medians, ratio peer/ours: above 1 means we are faster; peak memory beside each time).
# Usage: bench/compare.sh [RUNS]   (default 5 runs per tool and job, alternating)
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${1:-5}
. scripts/setup.sh
qv_ensure_packages libjpeg-turbo-progs imagemagick libvips-tools netpbm libtiff-tools gifsicle mate-backgrounds time

QVIMG=${QVIMG:-build/bench/qvimg}
if [[ ! -x $QVIMG ]]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build --target qvimg
fi
QVIMG=$(realpath "$QVIMG")

W=$(mktemp -d)
trap 'rm -rf "$W"' EXIT
BG=/usr/share/backgrounds/mate/nature
BIG=/usr/share/backgrounds/mate/abstract/Elephants_5640x3172.jpg
SMALL=$(ls -S "$BG"/*.jpg | grep -v Elephants | tail -1)

# Inputs in every format from both photographs (prepared by ImageMagick, not by us).
prepare() { # name source
  local n=$1 s=$2
  /usr/bin/convert "$s" -depth 8 -type TrueColor "$W/$n.bmp"
  /usr/bin/convert "$W/$n.bmp" "$W/$n.ppm"
  /usr/bin/convert "$W/$n.bmp" "$W/$n.tga"
  /usr/bin/convert "$W/$n.bmp" -compress none "$W/$n.tif"
  /usr/bin/convert "$W/$n.bmp" "$W/$n.png"
  /usr/bin/convert "$W/$n.bmp" +dither -colors 256 "$W/$n.gif"
  cp "$s" "$W/$n.jpg"
}
prepare big "$BIG"
prepare small "$SMALL"

# One run: wall seconds and peak RSS (MB) of a shell command line.
measure() {
  /usr/bin/time -f '%e %M' -o "$W/t" bash -c "$1" >/dev/null 2>"$W/err" || { echo "FAILED: $1" >&2; cat "$W/err" >&2; echo "nan nan"; return; }
  awk '{printf "%s %.0f\n", $1, $2/1024}' "$W/t"
}
median() { sort -g | awk '{a[NR]=$1} END {print (NR ? a[int((NR+1)/2)] : "nan")}'; }

printf '%-28s %-16s %-22s %-22s %s\n' job ours peer "peer tool" ratio
# job name, our command, then pairs of (peer label, peer command); IN/OUT are substituted.
job() {
  local name=$1 ours=$2; shift 2
  while (($#)); do
    local label=$1 peer=$2; shift 2
    local ot=() om=() pt=() pm=()
    for ((i = 0; i < RUNS; i++)); do
      read -r t m < <(measure "$ours"); ot+=("$t"); om+=("$m")
      read -r t m < <(measure "$peer"); pt+=("$t"); pm+=("$m")
    done
    local o p omem pmem
    o=$(printf '%s\n' "${ot[@]}" | median); p=$(printf '%s\n' "${pt[@]}" | median)
    omem=$(printf '%s\n' "${om[@]}" | median); pmem=$(printf '%s\n' "${pm[@]}" | median)
    printf '%-28s %-16s %-22s %-22s %s\n' "$name" "${o}s ${omem}MB" "${p}s ${pmem}MB" "$label" \
      "$(awk -v o="$o" -v p="$p" 'BEGIN {if (o > 0) printf "%.2f", p / o; else print "-"}')"
  done
}

Q=$QVIMG
for n in big small; do
  I=$W/$n
  H1600=$(/usr/bin/identify -format '%[fx:round(h*1600/w)]' "$I.bmp")
  # JPEG: same library; our reader uses the slow integer DCT, our writer the float DCT at quality 80.
  job "$n jpg decode" "$Q convert $I.jpg $W/o.bmp" djpeg "djpeg -dct int -bmp -outfile $W/p.bmp $I.jpg" \
    convert "/usr/bin/convert $I.jpg $W/p.bmp" vips "vips copy $I.jpg $W/p.v.bmp"
  job "$n jpg encode" "$Q convert $I.bmp $W/o.jpg" cjpeg "cjpeg -dct float -quality 80 -outfile $W/p.jpg $I.bmp" \
    convert "/usr/bin/convert $I.bmp -quality 80 $W/p.jpg" vips "vips copy $I.bmp $W/p.v.jpg[Q=80]"
  job "$n png decode" "$Q convert $I.png $W/o.bmp" convert "/usr/bin/convert $I.png $W/p.bmp" \
    vips "vips copy $I.png $W/p.v.bmp" pngtopnm "pngtopnm $I.png > $W/p.ppm"
  job "$n png encode" "$Q convert $I.bmp $W/o.png" convert "/usr/bin/convert $I.bmp $W/p.png" \
    vips "vips copy $I.bmp $W/p.v.png" pnmtopng "bmptopnm $I.bmp | pnmtopng > $W/p.png"
  job "$n bmp decode" "$Q convert $I.bmp $W/o.ppm" convert "/usr/bin/convert $I.bmp $W/p.ppm" \
    bmptopnm "bmptopnm $I.bmp > $W/p.ppm"
  job "$n bmp encode" "$Q convert $I.ppm $W/o.bmp" convert "/usr/bin/convert $I.ppm $W/p.bmp" \
    ppmtobmp "ppmtobmp $I.ppm > $W/p.bmp"
  job "$n pnm decode" "$Q convert $I.ppm $W/o.bmp" convert "/usr/bin/convert $I.ppm $W/p.bmp" \
    vips "vips copy $I.ppm $W/p.v.bmp" ppmtobmp "ppmtobmp $I.ppm > $W/p.bmp"
  job "$n pnm encode" "$Q convert $I.bmp $W/o.ppm" convert "/usr/bin/convert $I.bmp $W/p.ppm" \
    vips "vips copy $I.bmp $W/p.v.ppm" bmptopnm "bmptopnm $I.bmp > $W/p.ppm"
  job "$n tga decode" "$Q convert $I.tga $W/o.bmp" convert "/usr/bin/convert $I.tga $W/p.bmp" \
    tgatoppm "tgatoppm $I.tga > $W/p.ppm"
  job "$n tga encode" "$Q convert $I.bmp $W/o.tga" convert "/usr/bin/convert $I.bmp $W/p.tga" \
    ppmtotga "bmptopnm $I.bmp | ppmtotga -rgb > $W/p.tga"
  job "$n tif decode" "$Q convert $I.tif $W/o.bmp" convert "/usr/bin/convert $I.tif $W/p.bmp" \
    vips "vips copy $I.tif $W/p.v.bmp" tiffcp "tiffcp $I.tif $W/p.tif"
  job "$n tif encode" "$Q convert $I.bmp $W/o.tif" convert "/usr/bin/convert $I.bmp -compress none $W/p.tif" \
    vips "vips copy $I.bmp $W/p.v.tif"
  job "$n gif decode" "$Q convert $I.gif $W/o.bmp" convert "/usr/bin/convert $I.gif $W/p.bmp" \
    gifsicle "gifsicle $I.gif > $W/p.gif" vips "vips copy $I.gif $W/p.v.bmp"
  job "$n gif encode" "$Q convert $I.bmp $W/o.gif" convert "/usr/bin/convert $I.bmp $W/p.gif"
  job "$n rotate 90" "$Q op $I.bmp $W/o.bmp rotate 90" convert "/usr/bin/convert $I.bmp -rotate 90 $W/p.bmp" \
    vips "vips rot $I.bmp $W/p.v.bmp d90"
  job "$n resize 1600w" "$Q op $I.bmp $W/o.bmp stretch 1600 $H1600 precise" \
    convert "/usr/bin/convert $I.bmp -resize 1600x $W/p.bmp" vips "vipsthumbnail $I.bmp -s 1600x100000 -o $W/p.v.bmp"
  job "$n reduce 256 dither" "$Q op $I.bmp $W/o.bmp reduce 256 dither" \
    convert "/usr/bin/convert $I.bmp -dither FloydSteinberg -colors 256 $W/p.bmp"
  job "$n gauss 7x7" "$Q op $I.bmp $W/o.bmp smooth 100 1.4" \
    convert "/usr/bin/convert $I.bmp -morphology Convolve Gaussian:3x1.4 $W/p.bmp" \
    vips "vips gaussblur $I.bmp $W/p.v.bmp 1.4 --precision integer"
done
