# Which folders of this machine the real-kernel guest cannot show at their own path (sourced by
# guest.sh and scripts/test-all.sh). The guest mounts this machine's root and makes /tmp, /run,
# /dev, /proc and /sys its own; a folder below /tmp, /run or /dev is shown again as this machine
# has it, but not one of those folders themselves (nor the guest's helpers in /run/kstage), and
# nothing of /proc and /sys.

# kstage_unshowable FOLDER...: says for each folder the guest cannot show why, and returns 1
# when there was one.
kstage_unshowable() {
  local folder real status=0
  for folder in "$@"; do
    real=$(realpath -m -- "$folder")
    case $real in
      *$'\n'*) echo "kstage: the guest cannot show \"$folder\": a line break in its path" >&2 ;;
      /proc | /proc/* | /sys | /sys/*)
        echo "kstage: the guest cannot show $folder: it has a /proc and a /sys of its own" >&2 ;;
      /tmp | /run | /dev | /dev/shm | /dev/pts | /dev/pts/*)
        echo "kstage: the guest cannot show $folder: the guest has a $real of its own; use a folder below it or elsewhere" >&2 ;;
      /run/kstage | /run/kstage/*)
        echo "kstage: the guest cannot show $folder: the guest keeps its helpers in /run/kstage" >&2 ;;
      *) continue ;;
    esac
    status=1
  done
  return "$status"
}
