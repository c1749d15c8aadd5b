#!/usr/bin/env bash
# Runs a command as root in a small virtual machine on the distribution's own kernel, for disks
# whose drivers the host kernel lacks (vfat, exfat, ntfs3). The machine sees the host's root
# read-only (9p) and one folder of the host's read-write at its own path; the command runs in a
# chroot of that root with fresh /tmp and /run, and its output and exit code come back through
# the shared folder.
#
#   vm.sh prepare             fetch the kernel package and make the initramfs, once
#   vm.sh run DIR CMD [ARG]   run CMD with DIR shared; prints its output, exits with its code
#
# The kernel and initramfs are kept in $QV_VM_CACHE (default /var/cache/qvviewer-test-vm).
set -euo pipefail

cache=${QV_VM_CACHE:-/var/cache/qvviewer-test-vm}
modules=(netfs 9pnet 9pnet_virtio 9p loop fat vfat exfat ntfs3 nls_ascii nls_cp437 nls_utf8 nls_iso8859-1)

kernel_package() {
    # The newest kernel the distribution offers for this release, from its backports (ntfs3 came
    # with 6.2).
    apt-cache depends -t bookworm-backports linux-image-amd64 2>/dev/null |
        sed -n 's/^ *Depends: \(linux-image-[0-9].*-amd64\)$/\1/p' | head -n1
}

prepare() {
    [ -e "$cache/ready" ] && return 0
    local package work version
    package=$(kernel_package)
    [ -n "$package" ] || { echo "vm.sh: no kernel package found in bookworm-backports" >&2; return 1; }
    mkdir -p "$cache"
    work=$(mktemp -d "$cache/.work.XXXXXX")
    (cd "$work" && apt-get download -q "$package" >/dev/null 2>&1) ||
        { echo "vm.sh: cannot download $package" >&2; rm -rf "$work"; return 1; }
    dpkg-deb -x "$work"/*.deb "$work/k"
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
    echo "$package" >"$cache/ready"
    rm -rf "$work"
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
    local memory=${QV_VM_MEMORY:-2048}
    timeout "${QV_VM_TIMEOUT:-1500}" qemu-system-x86_64 -machine q35,accel=tcg -cpu max -smp "${QV_VM_CPUS:-2}" -m "$memory" \
        -nographic -no-reboot -nodefaults -serial stdio \
        -kernel "$cache/vmlinuz" -initrd "$cache/initrd.gz" \
        -append "console=ttyS0 quiet panic=-1 qv.job=$dir" \
        -fsdev local,id=root,path=/,security_model=passthrough,readonly=on,multidevs=remap \
        -device virtio-9p-pci,fsdev=root,mount_tag=hostroot \
        -fsdev local,id=job,path="$dir",security_model=passthrough \
        -device virtio-9p-pci,fsdev=job,mount_tag=job >"$job/console" 2>&1 || true
    [ -e "$job/out" ] && cat "$job/out"
    if [ ! -e "$job/rc" ]; then
        echo "vm.sh: the machine ended without a result; its console:" >&2
        tail -n 40 "$job/console" >&2
        return 125
    fi
    return "$(cat "$job/rc")"
}

case "${1:-}" in
prepare) prepare ;;
run) shift; run "$@" ;;
*) echo "usage: vm.sh prepare | vm.sh run DIR CMD [ARG...]" >&2; exit 2 ;;
esac
