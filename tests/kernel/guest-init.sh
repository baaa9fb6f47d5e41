#!/bin/busybox sh
# The guest's first process. It mounts the host's root read-only (9p tag "hostroot") and the
# run's results folder writable (tag "results") at the same path the host gives it, loads the
# SCSI stack and scsi_debug with the run's parameters, runs the run's script in a chroot of the
# host's root, records its exit status and the kernel log in the results folder, and powers off.
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev

arg() { sed -n "s/.*\\bkstage\\.$1=\\([^ ]*\\).*/\\1/p" /proc/cmdline; }
results=$(arg results)
limit=$(arg limit)
kver=$(uname -r)
modules=/lib/modules/$kver

# Loads modules in the order given, each by its path, so no module tool of the host is needed.
load() { for m in "$@"; do insmod "$modules/$m" || echo "kstage: insmod $m failed" >&2; done; }
. /kstage/modules.sh
load $BOOT_MODULES

mkdir -p /host
mount -t 9p -o trans=virtio,version=9p2000.L,msize=524288,cache=loose,ro hostroot /host || poweroff -f
mount -t tmpfs tmpfs /host/tmp
mount -t tmpfs tmpfs /host/run
mkdir -p "/host$results"
mount -t 9p -o trans=virtio,version=9p2000.L,msize=524288 results "/host$results" || poweroff -f
mount -t devtmpfs dev /host/dev
mount -t proc proc /host/proc
mount -t sysfs sys /host/sys
mkdir -p /host/dev/pts /host/dev/shm
mount -t devpts devpts /host/dev/pts
mount -t tmpfs tmpfs /host/dev/shm
# What a script in the chroot needs from this side: the static busybox, the modules and the
# helpers in /run/kstage.
mkdir -p /host/run/kstage
cp -a /kstage/. /host/run/kstage/
cp /bin/busybox /host/run/kstage/busybox
mkdir -p /host/run/kstage/modules
mount --bind "$modules" /host/run/kstage/modules

load $SCSI_MODULES
if [ -s "/host$results/kstage-sdebug.params" ]; then
  insmod "$modules/${NEEDS_scsi_debug##* }" "$(cat "/host$results/kstage-sdebug.params")" ||
    echo "kstage: scsi_debug did not load" >&2
fi

cd "/host$results"
timeout -s KILL "${limit:-600}" chroot /host /bin/sh -c \
  "cd '$results' && export KSTAGE_RESULTS='$results' && . /run/kstage/lib.sh && . ./kstage-script.sh" \
  >"/host$results/kstage-script.log" 2>&1
echo $? >"/host$results/kstage-script.rc"
dmesg >"/host$results/kstage-dmesg.txt"
sync
poweroff -f
