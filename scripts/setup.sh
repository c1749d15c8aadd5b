# Shared set-up for run.sh and test.sh: installs missing Debian packages.
# Sourced, not run.
#
# The package lists are in scripts/packages/: one file per area, NAME.build (needed to build and
# run) and NAME.test (needed only by the tests), one package per line, "#" starts a comment.

qv_package_list() { # kind: build or test
    local f
    for f in "$(dirname "${BASH_SOURCE[0]}")"/packages/*."$1"; do
        [ -e "$f" ] && sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$f"
    done | sort -u
}
mapfile -t QV_BUILD_PACKAGES < <(qv_package_list build)
mapfile -t QV_TEST_PACKAGES < <(qv_package_list test)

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

# QV_JOBS caps the build and test jobs when several builds share one machine.
qv_jobs() { echo "${QV_JOBS:-$(nproc 2>/dev/null || echo 2)}"; }
