#!/usr/bin/env bash
# A clean install of the package on a fresh Debian 12: a minimal bookworm made by debootstrap
# (kept as a pristine base in $TEVRANO_CHROOT, default /var/tmp/tevrano-bookworm, and copied
# for every run), `apt install ./tevrano_*.deb` in it, then as an ordinary user:
# tevrano-convert converts DECK, the wizard starts offscreen, and the menu entry is the
# desktop's choice for .ppt files. Needs root and Debian's mirror; takes minutes.
#   clean-debian.sh PACKAGES_FOLDER DECK
set -euo pipefail
packages=$1
deck=$2
base=${TEVRANO_CHROOT:-/var/tmp/tevrano-bookworm}
work=$base.run
deb=$(ls "$packages"/tevrano_*.deb)

if [ ! -x "$base/bin/sh" ]; then
  debootstrap --variant=minbase bookworm "$base" http://deb.debian.org/debian
fi
cleanup() {
  for m in proc dev/pts dev; do umount "$work/$m" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
cleanup
cp -a "$base" "$work"
mount -t proc proc "$work/proc"
mount --bind /dev "$work/dev"
mount --bind /dev/pts "$work/dev/pts"
cp /etc/resolv.conf "$work/etc/resolv.conf"
cp "$deb" "$deck" "$work/tmp/"

in_root() { chroot "$work" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"; }
in_root apt-get update -qq
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "/tmp/$(basename "$deb")" \
  desktop-file-utils shared-mime-info
in_root useradd -m alice
as_alice() {
  chroot --userspec=alice:alice "$work" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/home/alice \
    LANG=C.UTF-8 XDG_RUNTIME_DIR=/tmp/alice-runtime "$@"
}
in_root install -d -m 0700 -o alice -g alice /tmp/alice-runtime

echo "== the converter"
as_alice mkdir -p /home/alice/out
as_alice tevrano-convert "/tmp/$(basename "$deck")" /home/alice/out
as_alice ls -l /home/alice/out
head -c 3 "$work/home/alice/out/output.swf" | grep -q '^[CF]WS'

echo "== the wizard, offscreen"
as_alice tevrano --version
as_alice env QT_QPA_PLATFORM=offscreen tevrano "/tmp/$(basename "$deck")" &
wizard=$!
for _ in $(seq 50); do [ -S "$work/tmp/alice-runtime/tevrano.socket" ] && break; sleep 0.2; done
[ -S "$work/tmp/alice-runtime/tevrano.socket" ]
# A second copy hands its file over and ends at once.
as_alice tevrano "/tmp/$(basename "$deck")"
kill "$wizard"; wait "$wizard" || true

echo "== the desktop"
for type in application/vnd.ms-powerpoint \
    application/vnd.openxmlformats-officedocument.presentationml.presentation \
    application/vnd.oasis.opendocument.presentation; do
  grep -q "^$type=.*tevrano.desktop" "$work/usr/share/applications/mimeinfo.cache"
done
ls "$work/usr/share/icons/hicolor/48x48/apps/tevrano.png" "$work/usr/share/man/man1/tevrano-convert.1.gz"
if in_root sh -c 'command -v xdg-mime' >/dev/null; then
  echo "xdg-mime default for .ppt: $(as_alice xdg-mime query default application/vnd.ms-powerpoint)"
fi
echo "clean install: ok"
