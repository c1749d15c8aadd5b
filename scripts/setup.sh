# Shared set-up for run.sh and test.sh: installs missing Debian packages.
# Sourced, not run.

QV_BUILD_PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev
    libjpeg62-turbo-dev libpng-dev zlib1g-dev libbenchmark-dev fonts-dejavu-core)
QV_TEST_PACKAGES=(libgtest-dev libgmock-dev imagemagick netpbm libtiff-tools gifsicle libjpeg-turbo-progs
    python3-pil pngcheck xvfb xauth xdotool clang libclang-rt-14-dev mate-backgrounds)

qv_missing_packages() {
    local p
    for p in "$@"; do
        dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' || echo "$p"
    done
}

qv_ensure_packages() {
    local missing
    missing=$(qv_missing_packages "$@" | tr '\n' ' ')
    [ -z "${missing// /}" ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "These packages are missing. Install them with:" >&2
        echo "  sudo apt-get update && sudo apt-get install -y $missing" >&2
        exit 1
    fi
    echo "Installing: $missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    # shellcheck disable=SC2086
    apt-get install -y -qq --no-install-recommends $missing
}

qv_jobs() { nproc 2>/dev/null || echo 2; }
