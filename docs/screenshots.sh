#!/usr/bin/env bash
# Remakes the README's screenshots (docs/qvview.png, docs/qvbrowse.png) from the Release build:
# each program on a private Xvfb display with openbox, showing mate-backgrounds photographs,
# with hermetic settings so that nothing of the user's shows.
# Usage: docs/screenshots.sh            (BUILD=build-dev docs/screenshots.sh takes that build as it is)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
. scripts/setup.sh
qv_ensure_packages "${QV_BUILD_PACKAGES[@]}" xvfb openbox xdotool imagemagick mate-backgrounds
if [[ $BUILD == build ]]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF >/dev/null
    cmake --build build -j 4 >/dev/null
fi

W=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$W"; }
trap cleanup EXIT
export HOME=$W/home XDG_CONFIG_HOME=$W/config XDG_DATA_HOME=$W/data XDG_STATE_HOME=$W/state \
       XDG_CACHE_HOME=$W/cache XDG_RUNTIME_DIR=$W/runtime TMPDIR=$W/tmp QT_QPA_PLATFORM=xcb
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" "$TMPDIR"
chmod 700 "$XDG_RUNTIME_DIR"

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$W/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [[ -s $W/display ]] && break; sleep 0.1; done
export DISPLAY=:$(cat "$W/display")
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done

# Waits for a visible window whose title matches, then for its picture to settle.
window() {
    local id=""
    for _ in $(seq 300); do id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1) && [[ -n $id ]] && break; sleep 0.1; done
    [[ -n $id ]] || { echo "no window '$1'" >&2; exit 1; }
    xdotool windowsize --sync "$id" 900 640 windowmove --sync "$id" 40 40 2>/dev/null || true
    local last="" now
    for _ in $(seq 50); do
        sleep 0.3
        now=$(import -window "$id" rgb:- 2>/dev/null | md5sum)
        [[ $now == "$last" ]] && break
        last=$now
    done
    echo "$id"
}

# The settings store: the viewer's first start would offer file associations in a box of its own.
REG=$XDG_CONFIG_HOME/qvviewer/registry
mkdir -p "$REG"
printf '[HKEY_CURRENT_USER\\SOFTWARE\\Morlane\\QvZip]\n"ShowAssocDialog"="1"\n' >"$REG/HKEY_CURRENT_USER.reg"

PHOTOS=/usr/share/backgrounds/mate/nature
# The photograph made smaller by ImageMagick, so that it shows whole at 1:1 in a new window.
mkdir -p "$HOME/Pictures"
/usr/bin/convert "$PHOTOS/LadyBird.jpg" -resize 440x250 "$HOME/Pictures/LadyBird.jpg"
# The child's caption is the file's full path: the hermetic home is shown as /home/alice in a
# private mount namespace, so that the caption reads as a user's own folder would.
SHOT_HOME=/home/alice
if unshare --user --map-root-user --mount true 2>/dev/null; then
    unshare --user --map-root-user --mount sh -c '
        mount -t tmpfs none /home && mkdir -p "$2" && mount --bind "$HOME" "$2" &&
        HOME=$2 exec "$1" "$2/Pictures/LadyBird.jpg"' sh "$(realpath "$BUILD/bin/qvview")" "$SHOT_HOME" >/dev/null 2>&1 &
else
    echo "no user namespaces here: the caption shows the temporary home" >&2
    "$BUILD/bin/qvview" "$HOME/Pictures/LadyBird.jpg" >/dev/null 2>&1 &
fi
pids+=($!)
import -window "$(window '^QvViewer')" docs/qvview.png
kill "${pids[-1]}"

if [[ -x $BUILD/bin/qvbrowse ]]; then
    mkdir -p "$HOME/Pictures"
    for f in "$PHOTOS"/*.jpg; do /usr/bin/convert "$f" -resize 640x400 "$HOME/Pictures/$(basename "$f")"; done
    # The browser opens the folder it showed last.
    printf '[HKEY_LOCAL_MACHINE\\SOFTWARE\\QvViewer\\QvBrowser]\n"LastDir"="%s"\n' "$HOME/Pictures" \
        >"$REG/HKEY_LOCAL_MACHINE.reg"
    "$BUILD/bin/qvbrowse" >/dev/null 2>&1 &
    pids+=($!)
    id=$(window '^QvBrowser')
    # A click on the first file gives the list the keys; the arrow keys show a preview.
    xdotool windowactivate --sync "$id" mousemove --window "$id" 220 105 click 1 key Down key Down >/dev/null 2>&1 || true
    import -window "$(window '^QvBrowser')" docs/qvbrowse.png
fi
echo "written: $(ls docs/*.png | tr '\n' ' ')"
