#!/bin/busybox sh
# The guest's first process. It mounts the host's root read-only (9p tag "hostroot") and the
# run's results folder writable (tag "results") at the same path the host gives it, loads the
# SCSI stack and scsi_debug with the run's parameters, runs the run's script in a chroot of the
# host's root, records its exit status and the kernel log in the results folder, and powers off.
# The chroot has its own /tmp, /run and /dev; the folders the host names in kstage-folders (the
# checkout, the program's folder) are shown there as the host has them even when they lie below
# one of those, so a checkout in /tmp works like one anywhere else.
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev

arg() { sed -n "s/.*\\bkstage\\.$1=\\([^ ]*\\).*/\\1/p" /proc/cmdline; }
limit=$(arg limit)
kver=$(uname -r)
modules=/lib/modules/$kver

# Loads modules in the order given, each by its path, so no module tool of the host is needed.
load() { for m in "$@"; do insmod "$modules/$m" || echo "kstage: insmod $m failed" >&2; done; }
. /kstage/modules.sh
load $BOOT_MODULES

mkdir -p /host /hostview /results
mount -t 9p -o trans=virtio,version=9p2000.L,msize=524288,cache=loose,ro hostroot /host || poweroff -f
# The host's root as it is, without the guest's own folders over it (a bind without submounts).
mount --bind /host /hostview
# The results share names its own path and the folders to show as the host has them, one a
# line, in kstage-folders; paths never pass through the kernel's command line, which splits them
# at blanks.
mount -t 9p -o trans=virtio,version=9p2000.L,msize=524288 results /results || poweroff -f
results=$(head -n1 /results/kstage-folders)
mount -t tmpfs tmpfs /host/tmp
mount -t tmpfs tmpfs /host/run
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

# Each folder the guest's own mounts hide (a checkout in /tmp) is bound again from the host's
# view, parents before children; the results share goes last, over whichever holds it. A folder
# that cannot be shown is said at the head of the script's log.
tail -n +2 /results/kstage-folders | sort | while IFS= read -r folder; do
  [ "$(stat -c %d:%i "/host$folder" 2>/dev/null)" = "$(stat -c %d:%i "/hostview$folder")" ] && continue
  { mkdir -p "/host$folder" && mount --bind "/hostview$folder" "/host$folder"; } ||
    echo "kstage: the guest cannot show $folder" >>/results/kstage-script.log
done
mkdir -p "/host$results"
mount --move /results "/host$results" || poweroff -f

load $SCSI_MODULES
if [ -s "/host$results/kstage-sdebug.params" ]; then
  insmod "$modules/${NEEDS_scsi_debug##* }" "$(cat "/host$results/kstage-sdebug.params")" ||
    echo "kstage: scsi_debug did not load" >&2
fi

cd "/host$results"
export KSTAGE_RESULTS="$results"
timeout -s KILL "${limit:-600}" chroot /host /bin/sh -c \
  'cd "$KSTAGE_RESULTS" && . /run/kstage/lib.sh && . ./kstage-script.sh' \
  >>"/host$results/kstage-script.log" 2>&1
echo $? >"/host$results/kstage-script.rc"
dmesg >"/host$results/kstage-dmesg.txt"
sync
poweroff -f
