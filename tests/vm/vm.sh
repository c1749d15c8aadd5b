#!/usr/bin/env bash
# Runs a command as root in a small virtual machine on the distribution's own kernel, for disks
# whose drivers the host kernel lacks (vfat, exfat, ntfs3). The machine sees the host's root
# read-only (9p) and one folder of the host's read-write at its own path; the command runs in a
# chroot of that root with fresh /tmp and /run, and its output and exit code come back through
# the shared folder.
#
#   vm.sh prepare             fetch the kernel package and make the initramfs, once
#   vm.sh check               exits 0 when the machine can run here, else says why
#   vm.sh run DIR CMD [ARG]   run CMD with DIR shared; prints its output, exits with its code
#                             (125: the machine gave no result)
#
# The kernel and initramfs are kept in $QV_VM_CACHE (default /var/cache/qvviewer-test-vm). Several
# machines may run at once, each with a folder of its own. QV_VM_TIMEOUT (seconds), QV_VM_MEMORY
# (MiB) and QV_VM_CPUS size a run.
set -euo pipefail

cache=${QV_VM_CACHE:-/var/cache/qvviewer-test-vm}
tree=$(realpath "$(dirname "${BASH_SOURCE[0]}")/../..")
modules=(netfs 9pnet 9pnet_virtio 9p loop fat vfat exfat ntfs3 nls_ascii nls_cp437 nls_utf8 nls_iso8859-1)

kernel_package() {
    # The newest kernel the distribution offers for this release, from its backports (ntfs3 came
    # with 6.2).
    apt-cache depends -t bookworm-backports linux-image-amd64 2>/dev/null |
        sed -n 's/^ *Depends: \(linux-image-[0-9].*-amd64\)$/\1/p' | head -n1
}

backports_source=/etc/apt/sources.list.d/qvviewer-test-backports.sources

# The release's backports, for its newer kernel, where apt has no such source yet.
ensure_backports() {
    if ! grep -rqs --include='*.list' --include='*.sources' bookworm-backports /etc/apt/sources.list /etc/apt/sources.list.d; then
        [ "$(id -u)" -eq 0 ] || { echo "vm.sh: bookworm-backports is not an apt source, and only root may add it" >&2; return 1; }
        cat >"$backports_source" <<'SOURCE'
Types: deb
URIs: http://deb.debian.org/debian
Suites: bookworm-backports
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCE
    fi
    [ -n "$(kernel_package)" ] || apt-get update -qq >/dev/null 2>&1 || true
}

# What the initramfs is made of: a machine made from another init is made again.
stamp() { echo "init $(sha256sum <"$(dirname "${BASH_SOURCE[0]}")/init" | cut -c1-16) ${modules[*]}"; }
prepared() { [ -e "$cache/ready" ] && [ "$(sed -n 2p "$cache/ready")" = "$(stamp)" ]; }

prepare() {
    prepared && return 0
    mkdir -p "$cache"
    # One preparation at a time; the others wait for it and find it done.
    exec 8>"$cache/.lock"
    flock 8
    prepared && return 0
    ensure_backports || return 1
    local package work version
    package=$(kernel_package)
    [ -n "$package" ] || { echo "vm.sh: no kernel package found in bookworm-backports" >&2; return 1; }
    work=$(mktemp -d "$cache/.work.XXXXXX")
    # The package is kept: a machine made from another init needs no download.
    if [ ! -e "$cache/$package.deb" ]; then
        rm -f "$cache"/*.deb
        (cd "$work" && apt-get download -q "$package" >/dev/null 2>&1 && mv ./*.deb "$cache/$package.deb") ||
            { echo "vm.sh: cannot download $package" >&2; rm -rf "$work"; return 1; }
    fi
    dpkg-deb -x "$cache/$package.deb" "$work/k"
    version=$(ls "$work/k/lib/modules")
    mkdir -p "$work/root/bin" "$work/root/lib/modules" "$work/root/proc" "$work/root/sys" "$work/root/dev" "$work/root/host"
    cp /bin/busybox "$work/root/bin/busybox"
    local m file
    for m in "${modules[@]}"; do
        file=$(find "$work/k/lib/modules/$version" -name "$m.ko*" | head -n1)
        [ -n "$file" ] || { echo "vm.sh: $package has no module $m" >&2; rm -rf "$work"; return 1; }
        case "$file" in
        *.xz) xz -dc "$file" >"$work/root/lib/modules/$m.ko" ;;
        *.zst) zstd -qdc "$file" >"$work/root/lib/modules/$m.ko" ;;
        *) cp "$file" "$work/root/lib/modules/$m.ko" ;;
        esac
    done
    cp "$(dirname "${BASH_SOURCE[0]}")/init" "$work/root/init"
    chmod 0755 "$work/root/init"
    (cd "$work/root" && find . | cpio -o -H newc --quiet | gzip -1) >"$work/initrd.gz"
    mv "$work/k/boot/vmlinuz-$version" "$cache/vmlinuz"
    mv "$work/initrd.gz" "$cache/initrd.gz"
    printf '%s\n%s\n' "$package" "$(stamp)" >"$cache/ready"
    rm -rf "$work"
}

check() {
    [ "$(id -u)" -eq 0 ] || { echo "the machine shares the host's files as they are: only root may start it"; return 1; }
    command -v qemu-system-x86_64 >/dev/null || { echo "qemu-system-x86_64 is missing (qemu-system-x86)"; return 1; }
    [ -e "$cache/ready" ] || { echo "no kernel for the machine in $cache: run tests/vm/vm.sh prepare"; return 1; }
}

run() {
    local dir=$1
    shift
    prepare
    dir=$(realpath "$dir")
    local job="$dir/.vm-job"
    mkdir -p "$job"
    rm -f "$job/rc" "$job/out"
    {
        printf 'cd %q\n' "$PWD"
        # The environment, but what would mislead a process in the machine.
        env -0 | while IFS= read -r -d '' kv; do
            case "${kv%%=*}" in
            ''|*[!A-Za-z0-9_]*|PWD|OLDPWD|SHLVL|_|BASH_FUNC_*) ;;
            *) printf 'export %q\n' "$kv" ;;
            esac
        done
        printf 'export QV_IN_VM=1\n'
        printf '%q ' "$@"
        printf '\n'
    } >"$job/command"
    # The folders the job needs (where it starts, its program's, this tree's) that lie where the
    # machine makes fresh ones (a clone under /tmp): the machine keeps them as the host has them.
    local keep=() k p
    while IFS= read -r k; do
        case "$k" in *[[:space:]]*) continue ;; /tmp/*|/var/tmp/*|/run/*|/dev/shm/*) ;; *) continue ;; esac
        for p in "${keep[@]}"; do [[ $k == "$p" || $k == "$p"/* ]] && continue 2; done
        keep+=("$k")
    done < <(printf '%s\n' "$PWD" "$(dirname "$(realpath "$1")")" "$tree" | sort -u)
    local kept
    kept=$(IFS=:; echo "${keep[*]}")
    local status=0
    # KVM where it works: under some nested hypervisors it stops the machine at its first
    # instructions ("KVM internal error"), and qemu then waits for ever. Such a host is noted for
    # this boot of it, and its machines run under TCG.
    local broken
    broken="$cache/kvm-broken-$(cat /proc/sys/kernel/random/boot_id 2>/dev/null || echo unknown)"
    if [ -w /dev/kvm ] && [ ! -e "$broken" ]; then
        boot kvm:tcg "$dir" "$kept" || status=$?
        if [ "$status" -eq 126 ]; then
            : >"$broken"
            status=0
            boot tcg "$dir" "$kept" || status=$?
        fi
    else
        boot tcg "$dir" "$kept" || status=$?
    fi
    [ -e "$job/out" ] && cat "$job/out"
    if [ ! -e "$job/rc" ]; then
        if [ "$status" -eq 124 ]; then
            echo "vm.sh: the machine was stopped after ${QV_VM_TIMEOUT:-1500} s; its console:" >&2
        else
            echo "vm.sh: the machine ended without a result; its console:" >&2
        fi
        tail -n 40 "$job/console" >&2
        return 125
    fi
    return "$(cat "$job/rc")"
}

# Boots the machine with the accelerator given, for the job in DIR (its folders to keep, KEPT);
# its console goes to DIR/.vm-job/console. qemu's status, 124 when it was stopped after the time
# allowed, or 126 when KVM stopped the machine.
boot() {
    local accel=$1 dir=$2 kept=$3 console="$2/.vm-job/console" pid status=0
    timeout "${QV_VM_TIMEOUT:-1500}" qemu-system-x86_64 -machine q35,accel="$accel" -cpu max -smp "${QV_VM_CPUS:-2}" \
        -m "${QV_VM_MEMORY:-2048}" -nographic -no-reboot -nodefaults -serial stdio \
        -kernel "$cache/vmlinuz" -initrd "$cache/initrd.gz" \
        -append "console=ttyS0 quiet panic=-1 qv.job=$dir${kept:+ qv.keep=$kept}" \
        -fsdev local,id=root,path=/,security_model=passthrough,readonly=on,multidevs=remap \
        -device virtio-9p-pci,fsdev=root,mount_tag=hostroot \
        -fsdev local,id=job,path="$dir",security_model=passthrough \
        -device virtio-9p-pci,fsdev=job,mount_tag=job >"$console" 2>&1 </dev/null &
    pid=$!
    if [ "$accel" != tcg ]; then
        while kill -0 "$pid" 2>/dev/null; do
            if grep -qs "KVM internal error" "$console"; then
                kill "$pid" 2>/dev/null
                wait "$pid" 2>/dev/null
                return 126
            fi
            sleep 0.2
        done
    fi
    wait "$pid" || status=$?
    return "$status"
}

case "${1:-}" in
prepare) prepare ;;
check) check ;;
run) shift; run "$@" ;;
*) echo "usage: vm.sh prepare | vm.sh check | vm.sh run DIR CMD [ARG...]" >&2; exit 2 ;;
esac
