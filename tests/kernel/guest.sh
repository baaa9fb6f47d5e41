#!/usr/bin/env bash
# Boots Debian's own kernel under QEMU with scsi_debug as the device and runs a script in a
# chroot of this machine's root, read-only, in the guest.
#
#   bash tests/kernel/guest.sh [--limit SECONDS] [--share FOLDER]... [--qemu ARG]... RESULTS SCRIPT [PARAM]...
#
# RESULTS: a folder on this machine, made if missing, writable in the guest at the same path;
# the script runs there (as root, with /run/kstage/lib.sh sourced) and leaves its files there.
# PARAM: scsi_debug's module parameters, in shell quoting (inq_product='DVDRW XY        ');
# none loads no scsi_debug. --share names a folder the script reads (the checkout, a program's
# folder): the guest has a /tmp, /run and /dev of its own, and shows such a folder below them as
# this machine has it (folders.sh says which it cannot show). --qemu adds an argument to QEMU's
# command line (a second disk, say).
# The guest also leaves there kstage-script.log (the script's output), kstage-script.rc (its exit
# status), kstage-dmesg.txt (the kernel log at the end) and kstage-console.log. Exit status: the
# script's, or 124 when the guest did not finish within the limit.
#
# Sourced (". tests/kernel/guest.sh"), it defines kstage_prepare and kstage_boot for other
# scripts. The kernel package is fetched with apt-get download and unpacked into a cache
# (ROMLIFT_KERNEL_CACHE, else ~/.cache/romlift-kernel); nothing is installed on this machine.
set -euo pipefail

kstage_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$kstage_here/folders.sh"
kstage_cache=${ROMLIFT_KERNEL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/romlift-kernel}

# Modules the guest loads at boot, in order: the 9p shares over virtio, then the SCSI stack.
kstage_boot_modules=(virtio virtio_ring virtio_pci_modern_dev virtio_pci_legacy_dev virtio_pci
  netfs fscache 9pnet 9pnet_virtio 9p)
kstage_scsi_modules=(scsi_common scsi_mod cdrom sr_mod sg crct10dif_common crct10dif_generic
  crc-t10dif crc64 crc64_rocksoft_generic crc64-rocksoft t10-pi sd_mod)
# Modules a script loads when it needs them (scsi_debug with the run's parameters).
kstage_more_modules=(scsi_debug virtio_scsi)

kstage_log() { echo "kstage: $*" >&2; }

# The kernel package linux-image-amd64 depends on, unpacked into the cache; sets kstage_kver and
# kstage_kroot.
kstage_kernel() {
  local package
  package=$(apt-cache depends linux-image-amd64 2>/dev/null | sed -n 's/^ *Depends: \(linux-image-[0-9].*-amd64\)$/\1/p' | head -n1)
  if [ -z "$package" ]; then
    # Without package lists, a kernel fetched before still serves.
    package=$(cd "$kstage_cache" 2>/dev/null && ls -d linux-image-*-amd64 2>/dev/null | sort -V | tail -n1 || true)
    [ -n "$package" ] || { kstage_log "apt-cache does not know linux-image-amd64; run apt-get update"; return 1; }
  fi
  kstage_kver=${package#linux-image-}
  kstage_kroot=$kstage_cache/$package
  if [ ! -f "$kstage_kroot/.unpacked" ]; then
    mkdir -p "$kstage_cache/debs"
    kstage_log "fetching $package"
    (cd "$kstage_cache/debs" && apt-get download -q "$package" 2>&1 | grep -v '^W: Download is performed unsandboxed' >&2 || true)
    local deb
    deb=$(ls "$kstage_cache/debs/${package}"_*.deb 2>/dev/null | sort -V | tail -n1)
    [ -n "$deb" ] || { kstage_log "apt-get download $package failed"; return 1; }
    rm -rf "$kstage_kroot"
    mkdir -p "$kstage_kroot"
    dpkg-deb -x "$deb" "$kstage_kroot"
    rm -f "$deb"
    touch "$kstage_kroot/.unpacked"
  fi
}

# Adds a module to the initramfs tree after the modules it depends on (from its own .modinfo),
# and each path not listed yet to kstage_order: the order to load them in.
kstage_add_module() {
  local name=$1 tree=$2 path dep
  path=$(kstage_module_path "$name")
  [ -n "$path" ] || { kstage_log "module $name not in the kernel package"; return 1; }
  case " ${kstage_order[*]} " in *" $path "*) return 0 ;; esac
  if [ ! -f "$tree/lib/modules/$kstage_kver/$path" ]; then
    mkdir -p "$tree/lib/modules/$kstage_kver/$(dirname "$path")"
    cp "$kstage_kroot/lib/modules/$kstage_kver/$path" "$tree/lib/modules/$kstage_kver/$path"
  fi
  for dep in $(tr '\0' '\n' <"$tree/lib/modules/$kstage_kver/$path" | sed -n 's/^depends=//p' | tr ',' ' '); do
    kstage_add_module "$dep" "$tree"
  done
  kstage_order+=("$path")
}

kstage_module_path() {
  grep -m1 -E "/${1//[-_]/[-_]}\.ko\$" "$kstage_cache/$kstage_kver.modlist" || true
}

# The initramfs: static busybox, the guest's init and helpers, the modules. Rebuilt when one of
# its sources changes; sets kstage_initrd.
kstage_initramfs() {
  local key tree m boot scsi
  key=$( (cat "$kstage_here"/guest-init.sh "$kstage_here"/guest-lib.sh "${BASH_SOURCE[0]}"; echo "$kstage_kver") | sha256sum | cut -c1-16)
  kstage_initrd=$kstage_cache/initramfs-$kstage_kver-$key.cpio.gz
  [ -f "$kstage_initrd" ] && return 0
  dpkg-query -W -f='${Status}' busybox-static 2>/dev/null | grep -q "ok installed" ||
    { kstage_log "a static busybox is needed (busybox-static)"; return 1; }
  (cd "$kstage_kroot/lib/modules/$kstage_kver" && find kernel -name '*.ko') >"$kstage_cache/$kstage_kver.modlist"
  tree=$(mktemp -d)
  mkdir -p "$tree"/{bin,proc,sys,dev,kstage,lib/modules}
  cp /bin/busybox "$tree/bin/busybox"
  cp "$kstage_here/guest-init.sh" "$tree/init"
  chmod 755 "$tree/init"
  cp "$kstage_here/guest-lib.sh" "$tree/kstage/lib.sh"
  kstage_order=()
  for m in "${kstage_boot_modules[@]}"; do kstage_add_module "$m" "$tree"; done
  boot=("${kstage_order[@]}")
  kstage_order=()
  for m in "${kstage_scsi_modules[@]}"; do kstage_add_module "$m" "$tree"; done
  scsi=("${kstage_order[@]}")
  {
    echo "BOOT_MODULES='${boot[*]}'"
    echo "SCSI_MODULES='${scsi[*]}'"
    # Each module a script may load, with what it needs first: NEEDS_name='path...'.
    for m in "${kstage_scsi_modules[@]}" "${kstage_more_modules[@]}"; do
      kstage_order=()
      kstage_add_module "$m" "$tree"
      echo "NEEDS_${m//-/_}='${kstage_order[*]}'"
    done
  } >"$tree/kstage/modules.sh"
  (cd "$tree" && find . | cpio -o -H newc --quiet | gzip -1) >"$kstage_initrd.tmp"
  mv "$kstage_initrd.tmp" "$kstage_initrd"
  rm -rf "$tree"
}

kstage_prepare() {
  mkdir -p "$kstage_cache"
  kstage_kernel && kstage_initramfs
}

# QEMU's accelerator: KVM where the processor offers virtualization and /dev/kvm opens, else
# TCG (SMAP off: Wine in the guest faults with it on).
kstage_accel() {
  if grep -qwE 'vmx|svm' /proc/cpuinfo && [ -w /dev/kvm ]; then
    echo "-accel kvm -cpu host"
  else
    echo "-accel tcg -cpu max,-smap"
  fi
}

# kstage_boot [--limit S] [--share FOLDER]... [--qemu ARG]... RESULTS SCRIPT [PARAM]...: see the
# top of this file.
kstage_boot() {
  local limit=600 qemu_extra=() shares=()
  while [ $# -gt 0 ]; do
    case $1 in
      --limit) limit=$2; shift 2 ;;
      --share) shares+=("$(realpath -- "$2")"); shift 2 ;;
      --qemu) qemu_extra+=("$2"); shift 2 ;;
      *) break ;;
    esac
  done
  local results=$1 script=$2
  shift 2
  mkdir -p "$results"
  results=$(cd "$results" && pwd -P)
  kstage_unshowable "$results" "${shares[@]}" || return 2
  rm -f "$results"/kstage-script.rc "$results"/kstage-dmesg.txt "$results"/kstage-script.log
  cp "$script" "$results/kstage-script.sh"
  printf '%s\n' "$*" >"$results/kstage-sdebug.params"
  # The guest reads the paths here, not from its command line, which the kernel splits at blanks.
  printf '%s\n' "$results" "${shares[@]}" >"$results/kstage-folders"
  local status=0
  # shellcheck disable=SC2046
  timeout --foreground --kill-after=10 $((limit + 90)) qemu-system-x86_64 $(kstage_accel) \
    -m 1024 -smp 2 -nodefaults -no-user-config -display none -no-reboot \
    -serial "file:$results/kstage-console.log" \
    -kernel "$kstage_kroot/boot/vmlinuz-$kstage_kver" -initrd "$kstage_initrd" \
    -append "console=ttyS0 loglevel=4 panic=-1 log_buf_len=16M kstage.limit=$limit" \
    -virtfs local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap \
    -virtfs "local,path=${results//,/,,},mount_tag=results,security_model=none,multidevs=remap" \
    "${qemu_extra[@]}" || status=$?
  if [ ! -f "$results/kstage-script.rc" ]; then
    kstage_log "the guest did not finish (QEMU status $status); its console: $results/kstage-console.log"
    return 124
  fi
  return "$(cat "$results/kstage-script.rc")"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  kstage_prepare
  kstage_boot "$@"
fi
