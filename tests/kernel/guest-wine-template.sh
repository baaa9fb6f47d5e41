# Makes the Wine prefix's template in a guest whose kernel runs 32-bit code (POSIX sh, run by
# wine-template.sh in a guest of its own): made in tmpfs and left as wine-prefix.tar in the
# results folder, which the host unpacks into the template.
win=$(mktemp -d /tmp/kstage-prefix.XXXXXX)
mount -t tmpfs -o size=1500m tmpfs "$win"
export HOME="$win"
began=$(date +%s)
bash "$ROOT/tests/e2e/prepare_prefix.sh" "$win/prefix" win64 >wine-prefix.log 2>&1 || exit 1
echo "the prefix was made in $(($(date +%s) - began)) s"
[ -n "$(ls "$win/prefix/drive_c/windows/syswow64")" ] || { echo "the prefix has no 32-bit side"; exit 1; }
tar -cf wine-prefix.tar -C "$win/prefix" .
echo "and written out after $(($(date +%s) - began)) s"
