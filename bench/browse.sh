#!/usr/bin/env bash
# The browser's speed: stepping through 200 photographs by key repeat and one key at a time, a
# folder of 10,000 files, and 1,000 broken images, all in the real main form (bench/browse/).
# The test folders are made once under $BENCHDATA (default /work/.benchdata) and reused.
# Usage: bench/browse.sh [-r ROUNDS] [-p] [-d] [-o DIR] [KEY_RATE_HZ]
#   -r ROUNDS  run the harness that many times (default 3); each run prints its figures and load
#   -p         also time the fastest peer viewers on a sample of the photographs (firstpaint.sh)
#              and print our key-to-preview time beside theirs, with ratios
#   -d         only make the data
#   -o DIR     keep the per-file times and the peers' logs there (default: a temporary folder)
# Everything runs at nice -10 where we may (root), so that the other users of a shared machine
# delay the GUI thread less; the peers get the same.
set -euo pipefail
cd "$(dirname "$0")/.."
ROUNDS=3 DATA_ONLY=0 PEERS=0 OUT=
while getopts "r:pdo:" o; do
  case $o in
  r) ROUNDS=$OPTARG ;; p) PEERS=1 ;; d) DATA_ONLY=1 ;; o) OUT=$OPTARG ;;
  *) sed -n '2,14p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
DATA=${BENCHDATA:-/work/.benchdata}/browse
MATE=/usr/share/backgrounds/mate
IM=/usr/bin/convert; [[ -x $IM ]] || IM=convert

. scripts/setup.sh
qv_ensure_packages mate-backgrounds imagemagick xvfb python3

# 200 JPEG photographs of 2 to 18 MP, evenly spread: each a mate-backgrounds photograph resized to
# its pixel count (the large ones from the largest photographs), every third one progressive, plus
# the two photographs the viewer is measured on, unchanged.
make_photos() {
  local dir=$DATA/photos i
  [[ -f $dir/.made ]] && return
  rm -rf "$dir"; mkdir -p "$dir"
  mapfile -t small < <(find "$MATE" -name '*.jpg' -size +100k | sort)
  local big=("$MATE/abstract/Elephants_5640x3172.jpg" "$MATE/abstract/Elephants_3840x2160.jpg" \
    "$MATE/nature/Wood.jpg" "$MATE/nature/Aqua.jpg" "$MATE/nature/LadyBird.jpg")
  cp "$MATE/abstract/Elephants_5640x3172.jpg" "$dir/p000_Elephants_5640x3172.jpg"
  cp "$MATE/nature/Aqua.jpg" "$dir/p001_Aqua.jpg"
  for ((i = 2; i < 200; i++)); do
    local px=$(( (2000000 + 16000000 * (i - 2) / 197) )) src interlace=None
    if ((px > 6000000)); then src=${big[i % ${#big[@]}]}; else src=${small[i % ${#small[@]}]}; fi
    ((i % 3 == 0)) && interlace=JPEG
    printf '%s %s %s %s\n' "$src" "$px" "$interlace" "$(printf '%s/p%03d_%s' "$dir" "$i" "$(basename "$src")")"
  done | xargs -P 4 -L 1 sh -c "'$IM' \"\$0\" -resize \"\$1@\" -quality 90 -interlace \"\$2\" \"\$3\""
  touch "$dir/.made"
}

# 10,000 files named like photographs, of sparse sizes, over eight extensions.
make_many() {
  local dir=$DATA/many
  [[ -f $dir/.made ]] && return
  rm -rf "$dir"; mkdir -p "$dir"
  python3 - "$dir" <<'PY'
import os, sys
d = sys.argv[1]
ext = [".jpg", ".png", ".bmp", ".tif", ".txt", ".pcx", ".tga", ".dat"]
for i in range(10000):
    with open(os.path.join(d, "IMG_%05d%s" % (i, ext[i % 8])), "wb") as f:
        f.truncate(1 + (i * 7919) % 65536)
PY
  touch "$dir/.made"
}

# 1,000 broken images: JPEG, PNG, GIF and BMP cut at many lengths, garbage under image names, and
# empty files.
make_broken() {
  local dir=$DATA/broken src=$DATA/broken-src
  [[ -f $dir/.made ]] && return
  rm -rf "$dir" "$src"; mkdir -p "$dir" "$src"
  "$IM" "$MATE/nature/Aqua.jpg" -resize 1600x1000 -quality 90 "$src/a.jpg"
  "$IM" "$MATE/nature/Aqua.jpg" -resize 1600x1000 -quality 90 -interlace JPEG "$src/b.jpg"
  "$IM" "$MATE/nature/LadyBird.jpg" -resize 1600x1000 "$src/a.png"
  "$IM" "$MATE/nature/LadyBird.jpg" -resize 800x500 "$src/a.gif"
  "$IM" "$MATE/nature/Wood.jpg" -resize 1600x1200 BMP3:"$src/a.bmp"
  python3 - "$src" "$dir" <<'PY'
import os, random, sys
src, d = sys.argv[1:3]
rnd = random.Random(25)
kinds = [("a.jpg", ".jpg"), ("b.jpg", ".jpg"), ("a.png", ".png"), ("a.gif", ".gif"), ("a.bmp", ".bmp")]
blobs = [(open(os.path.join(src, f), "rb").read(), e) for f, e in kinds]
for i in range(1000):
    name = os.path.join(d, "bad_%04d" % i)
    k = i % 8
    if k < 5:  # a real image cut short: headers only, a few rows, nearly whole
        data, ext = blobs[k]
        cut = rnd.choice([rnd.randint(1, 64), rnd.randint(64, 4096), rnd.randint(4096, len(data) - 1)])
        open(name + ext, "wb").write(data[:cut])
    elif k == 5:  # a real header, then garbage
        data, ext = blobs[rnd.randrange(5)]
        head = rnd.randint(8, 200)
        open(name + ext, "wb").write(data[:head] + rnd.randbytes(rnd.randint(1, 200000)))
    elif k == 6:  # garbage under an image name
        open(name + rnd.choice([".jpg", ".png", ".gif", ".bmp", ".tif", ".pcx", ".tga"]), "wb").write(rnd.randbytes(rnd.randint(1, 100000)))
    else:  # empty
        open(name + rnd.choice([".jpg", ".png", ".gif", ".bmp"]), "wb").close()
PY
  rm -rf "$src"
  touch "$dir/.made"
}

# The peers' start-up: a 128 x 80 photograph, shown as soon as the window is.
make_tiny() {
  [[ -f $DATA/tiny.jpg ]] || "$IM" "$MATE/nature/Aqua.jpg" -resize 128x128 -quality 90 "$DATA/tiny.jpg"
}

make_photos
make_many
make_broken
make_tiny
((DATA_ONLY)) && exit 0

NICE=()
if [[ $(id -u) -eq 0 ]]; then NICE=(nice -n -10); fi
if [[ -z $OUT ]]; then OUT=$(mktemp -d /tmp/qv-browse.XXXXXX); fi
mkdir -p "$OUT"
echo "per-file times and logs: $OUT"
echo "machine: $(nproc) cores; ${NICE[*]:-nice 0}"

cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF >/dev/null
cmake --build build-rel -j 4 --target qvbrowsebench >/dev/null
for ((r = 1; r <= ROUNDS; r++)); do
  echo "== run $r, load average $(cut -d' ' -f1-3 /proc/loadavg)"
  mkdir -p "$OUT/run$r"
  "${NICE[@]}" xvfb-run -a -s '-screen 0 1920x1080x24' build-rel/bench/qvbrowsebench "$DATA" "${1:-25}" "$OUT/run$r"
done
((PEERS)) || exit 0

# The peers on a sample across the sizes: baseline 2.0, 4.1, 10 and 18 MP, progressive 14 and 17.9 MP.
for f in "${FIRSTPAINT:-}" ../shared/tools/firstpaint.sh ../../shared/tools/firstpaint.sh; do
  [[ -n $f && -x $f ]] && { FIRSTPAINT=$(realpath "$f"); break; }
done
SAMPLE=(p002 p001 p100 p199 p150 p000)
declare -A CMD=([feh]="feh --scale-down" [qimgv]="qimgv")
FPNICE=(); ((${#NICE[@]})) && FPNICE=(-N -10)
for v in feh qimgv; do
  command -v "$v" >/dev/null || { echo "$v: not installed (bench/peers.sh installs it)"; continue; }
  for s in tiny "${SAMPLE[@]}"; do
    if [[ $s == tiny ]]; then img=$DATA/tiny.jpg; else img=$(ls "$DATA"/photos/"$s"_*.jpg); fi
    read -r -a argv <<<"${CMD[$v]}"
    # A viewer that centres the tiny photograph in a big window never counts as painted: its
    # start-up is then the time its window appeared (-t keeps those runs short).
    limit=30; [[ $s == tiny ]] && limit=5
    "$FIRSTPAINT" -n 5 -w 1 -t "$limit" "${FPNICE[@]}" "$img" -- "${argv[@]}" {} >"$OUT/$v-$s.log" 2>&1 || true
  done
done
echo
echo "== key to preview against the peers, load average $(cut -d' ' -f1-3 /proc/loadavg)"
python3 - "$OUT" "$ROUNDS" "$DATA/photos" "${SAMPLE[@]}" <<'PY'
import glob, os, statistics, subprocess, sys
out, rounds, photos, sample = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4:]
def median(log, key):
    for line in open(log):
        f = line.split()
        if f and f[0] == key: return float(f[2])
    return None
def first_paint(log):
    return median(log, "first_paint_ms")
def start_up(log):  # the median first paint, else the median time the window appeared
    windows = [float(w.split("=")[1]) for line in open(log) if line.startswith("run")
               for w in line.split() if w.startswith("window_ms=") and w != "window_ms=-"]
    return first_paint(log) or (statistics.median(windows) if windows else None)
ours = {}
for r in range(1, rounds + 1):
    for line in open(os.path.join(out, "run%d" % r, "steps.tsv")):
        name, mp, ms = line.rstrip("\n").split("\t")
        if float(ms) >= 0: ours.setdefault(name, []).append(float(ms))
print("%-32s %5s %5s %8s | %-26s | %-26s" % ("photograph", "MP", "prog", "ours_ms", "feh first-start=show  r", "qimgv first-start=show  r"))
for s in sample:
    path = glob.glob(os.path.join(photos, s + "_*.jpg"))[0]
    name = os.path.basename(path)
    w, h, il = subprocess.run(["identify", "-format", "%w %h %[interlace]", path], capture_output=True, text=True).stdout.split()
    mine = statistics.median(ours[name]) if name in ours else None
    row = "%-32s %5.1f %5s %8s" % (name, int(w) * int(h) / 1e6, "yes" if il != "None" else "no", "%.0f" % mine if mine else "-")
    for v in ("feh", "qimgv"):
        logs = [os.path.join(out, "%s-%s.log" % (v, k)) for k in (s, "tiny")]
        fp, st = (f(l) if os.path.exists(l) else None for f, l in zip((first_paint, start_up), logs))
        if fp is None or st is None or not mine:
            row += " | %-26s" % "-"
        else:
            row += " | %5.0f-%4.0f=%5.0f %5.2f" % (fp, st, fp - st, (fp - st) / mine)
    print(row)
print("r = (the peer's first paint - its start-up) / our key to preview; start-up = its first paint of a 128 x 80")
print("photograph, or the time its window appeared where that small picture never counted as painted (qimgv)")
PY
