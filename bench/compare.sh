#!/usr/bin/env bash
# Times whole-process runs of qvimg against the peer tools on the same jobs and files and prints
# one table: medians of wall time, CPU time (user + system) and peak memory; ratio = peer wall
# time / ours, above 1 means we are faster.
# Usage: bench/compare.sh [RUNS]   (default 5 rounds; each round runs ours, then every peer)
#        IMAGES="small" bench/compare.sh 1   (a quick check of the script on the smaller photograph)
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${1:-5}
. scripts/setup.sh
qv_ensure_packages "${QV_BUILD_PACKAGES[@]}" libjpeg-turbo-progs imagemagick libvips-tools netpbm libtiff-tools \
    gifsicle mate-backgrounds time

# Always rebuilt, so that the figures are those of the tree as it is.
if [[ -z ${QVIMG:-} ]]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build --target qvimg >/dev/null
  QVIMG=build/bench/qvimg
fi
Q=$(realpath "$QVIMG")

W=$(mktemp -d)
trap 'rm -rf "$W"' EXIT
BIG=/usr/share/backgrounds/mate/abstract/Elephants_5640x3172.jpg
SMALL=/usr/share/backgrounds/mate/nature/Aqua.jpg

# Inputs in every format from both photographs, prepared by the peers, not by us. BMP as the
# classic 40-byte header (BMP3), which every reader here takes. Decode jobs write BMP (vips: its
# raw format), encode jobs read BMP (vips: its raw format).
prepare() { # name source
  local n=$1 s=$2
  /usr/bin/convert "$s" -depth 8 -type TrueColor "BMP3:$W/$n.bmp"
  /usr/bin/convert "$W/$n.bmp" "$W/$n.ppm"
  /usr/bin/convert "$W/$n.bmp" "$W/$n.tga"
  /usr/bin/convert "$W/$n.bmp" -compress none "$W/$n.tif"
  /usr/bin/convert "$W/$n.bmp" "$W/$n.png"
  /usr/bin/convert "$W/$n.bmp" +dither -colors 256 "$W/$n.gif"
  cp "$s" "$W/$n.jpg"
  # vips reads BMP only through ImageMagick: its encode jobs start from its own raw format.
  vips copy "$W/$n.ppm" "$W/$n.v"
}
IMAGES=${IMAGES:-big small}
for n in $IMAGES; do
  if [[ $n == big ]]; then prepare big "$BIG"; else prepare small "$SMALL"; fi
done

# The 7 x 7 Gaussian of `qvimg op smooth 100 1.4` (weights round(16 exp(-(i^2 + j^2) / 2s^2)))
# as a vips integer mask, so that vips does exactly the same convolution.
awk 'BEGIN { s = 1.4; t = 0; for (j = -3; j <= 3; j++) for (i = -3; i <= 3; i++) { w[i, j] = int(16 * exp(-(i*i + j*j) / (2*s*s)) + 0.5); t += w[i, j] }
  print 7, 7, t, 0; for (j = -3; j <= 3; j++) { l = ""; for (i = -3; i <= 3; i++) l = l w[i, j] " "; print l } }' >"$W/gauss.mat"

# One run: wall seconds, CPU seconds and peak RSS (MB) of a shell command line.
measure() {
  if ! /usr/bin/time -f '%e %U %S %M' -o "$W/t" bash -c "$1" >/dev/null 2>"$W/err"; then
    echo "FAILED: $1" >&2
    head -c 300 "$W/err" >&2
    echo "nan nan nan"
    return
  fi
  awk '{printf "%s %.2f %.0f\n", $1, $2 + $3, $4 / 1024}' "$W/t"
}
median() { sort -g | awk '{a[NR] = $1} END {print (NR ? a[int((NR + 1) / 2)] : "nan")}'; }
cell() { printf '%ss %sc %sMB' "$1" "$2" "$3"; }

printf '%-22s %-22s %-22s %-10s %s\n' job "ours (wall cpu peak)" "peer (wall cpu peak)" "peer" ratio
# job NAME OURS [LABEL PEER]...: RUNS rounds of ours then each peer; one row per peer.
job() {
  local name=$1 ours=$2
  shift 2
  local -a labels=() cmds=()
  while (($#)); do labels+=("$1"); cmds+=("$2"); shift 2; done
  local -A t=() c=() m=()
  local i k
  for ((i = 0; i < RUNS; i++)); do
    read -r a b d < <(measure "$ours"); t[o]+="$a "; c[o]+="$b "; m[o]+="$d "
    for k in "${!cmds[@]}"; do
      read -r a b d < <(measure "${cmds[$k]}"); t[$k]+="$a "; c[$k]+="$b "; m[$k]+="$d "
    done
  done
  med() { tr ' ' '\n' <<<"$1" | grep . | median; }
  local ot oc om
  ot=$(med "${t[o]}"); oc=$(med "${c[o]}"); om=$(med "${m[o]}")
  for k in "${!cmds[@]}"; do
    local pt pc pm
    pt=$(med "${t[$k]}"); pc=$(med "${c[$k]}"); pm=$(med "${m[$k]}")
    printf '%-22s %-22s %-22s %-10s %s\n' "$name" "$(cell "$ot" "$oc" "$om")" "$(cell "$pt" "$pc" "$pm")" \
      "${labels[$k]}" "$(awk -v o="$ot" -v p="$pt" 'BEGIN {if (o > 0) printf "%.2f", p / o; else print "-"}')"
  done
}

for n in $IMAGES; do
  I=$W/$n
  H1600=$(/usr/bin/identify -format '%[fx:round(h*1600/w)]' "$I.bmp")
  SCALE=$(/usr/bin/identify -format '%[fx:1600/w]' "$I.bmp")
  # JPEG: the same library; our reader uses the slow integer DCT, our writer the float DCT at quality 80.
  job "$n jpg decode" "$Q convert $I.jpg $W/o.bmp" djpeg "djpeg -dct int -bmp -outfile $W/p.bmp $I.jpg" \
    convert "/usr/bin/convert $I.jpg BMP3:$W/p.bmp" vips "vips copy $I.jpg $W/p.v.v"
  job "$n jpg encode" "$Q convert $I.bmp $W/o.jpg" cjpeg "cjpeg -dct float -quality 80 -outfile $W/p.jpg $I.bmp" \
    convert "/usr/bin/convert $I.bmp -quality 80 $W/p.jpg" vips "vips copy $I.v $W/p.v.jpg[Q=80]"
  job "$n png decode" "$Q convert $I.png $W/o.bmp" convert "/usr/bin/convert $I.png BMP3:$W/p.bmp" \
    vips "vips copy $I.png $W/p.v.v" pngtopnm "pngtopnm $I.png > $W/p.ppm"
  job "$n png encode" "$Q convert $I.bmp $W/o.png" convert "/usr/bin/convert $I.bmp $W/p.png" \
    vips "vips copy $I.v $W/p.v.png" pnmtopng "pnmtopng $I.ppm > $W/p.png"
  job "$n bmp decode" "$Q convert $I.bmp $W/o.ppm" convert "/usr/bin/convert $I.bmp $W/p.ppm" \
    bmptopnm "bmptopnm $I.bmp > $W/p.ppm"
  job "$n bmp encode" "$Q convert $I.ppm $W/o.bmp" convert "/usr/bin/convert $I.ppm BMP3:$W/p.bmp" \
    ppmtobmp "ppmtobmp $I.ppm > $W/p.bmp"
  job "$n pnm decode" "$Q convert $I.ppm $W/o.bmp" convert "/usr/bin/convert $I.ppm BMP3:$W/p.bmp" \
    vips "vips copy $I.ppm $W/p.v.v" ppmtobmp "ppmtobmp $I.ppm > $W/p.bmp"
  job "$n pnm encode" "$Q convert $I.bmp $W/o.ppm" convert "/usr/bin/convert $I.bmp $W/p.ppm" \
    vips "vips copy $I.v $W/p.v.ppm" bmptopnm "bmptopnm $I.bmp > $W/p.ppm"
  job "$n tga decode" "$Q convert $I.tga $W/o.bmp" convert "/usr/bin/convert $I.tga BMP3:$W/p.bmp" \
    tgatoppm "tgatoppm $I.tga > $W/p.ppm"
  job "$n tga encode" "$Q convert $I.bmp $W/o.tga" convert "/usr/bin/convert $I.bmp $W/p.tga" \
    ppmtotga "ppmtotga -rgb $I.ppm > $W/p.tga"
  job "$n tif decode" "$Q convert $I.tif $W/o.bmp" convert "/usr/bin/convert $I.tif BMP3:$W/p.bmp" \
    vips "vips copy $I.tif $W/p.v.v" tiffcp "tiffcp $I.tif $W/p.tif"
  job "$n tif encode" "$Q convert $I.bmp $W/o.tif" convert "/usr/bin/convert $I.bmp -compress none $W/p.tif" \
    vips "vips copy $I.v $W/p.v.tif"
  job "$n gif decode" "$Q convert $I.gif $W/o.bmp" convert "/usr/bin/convert $I.gif BMP3:$W/p.bmp" \
    gifsicle "gifsicle $I.gif > $W/p.gif" vips "vips copy $I.gif $W/p.v.v"
  job "$n gif encode" "$Q convert $I.bmp $W/o.gif" convert "/usr/bin/convert $I.bmp $W/p.gif"
  # Operations from PPM to PPM, a format every tool reads and writes itself.
  job "$n rotate 90" "$Q op $I.ppm $W/o.ppm rotate 90" convert "/usr/bin/convert $I.ppm -rotate 90 $W/p.ppm" \
    vips "vips rot $I.ppm $W/p.v.ppm d90" pamflip "pamflip -cw $I.ppm > $W/p.ppm"
  job "$n resize 1600w" "$Q op $I.ppm $W/o.ppm stretch 1600 $H1600 precise" \
    convert "/usr/bin/convert $I.ppm -resize 1600x $W/p.ppm" vips "vips resize $I.ppm $W/p.v.ppm $SCALE" \
    pamscale "pamscale -width 1600 $I.ppm > $W/p.ppm"
  job "$n reduce 256 dith" "$Q op $I.ppm $W/o.bmp reduce 256 dither" \
    convert "/usr/bin/convert $I.ppm -dither FloydSteinberg -colors 256 $W/p.bmp"
  job "$n gauss 7x7" "$Q op $I.ppm $W/o.ppm smooth 100 1.4" \
    convert "/usr/bin/convert $I.ppm -morphology Convolve Gaussian:3x1.4 $W/p.ppm" \
    vips "vips conv $I.ppm $W/p.v.ppm $W/gauss.mat --precision integer"
done
