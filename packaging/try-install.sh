#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the two Debian packages with apt into a fresh Debian 12 system, made with
# debootstrap in a folder of this machine, and runs both programs there: the command-line
# package first and alone (it must bring in nothing of the window's libraries), then the
# window's. Needs root; downloads a base system from the registry this machine's apt uses, so
# it takes minutes and is no part of the test suite.
#   packaging/try-install.sh [PACKAGE_FOLDER [ROOT_FOLDER]]
# PACKAGE_FOLDER holds tunevault32_*.deb and tunevault-cli_*.deb (default build/packages,
# where `./build.sh package` leaves them). ROOT_FOLDER is where the system is made (default a
# new temporary folder, removed at the end); TV_MIRROR names another registry.
set -eu
cd "$(dirname "$0")/.."

started=$(date +%s)
packages=$(cd "${1:-build/packages}" && pwd)
window_deb=$(ls "$packages"/tunevault32_*.deb | tail -n 1)
cli_deb=$(ls "$packages"/tunevault-cli_*.deb | tail -n 1)

if [ "$(id -u)" -ne 0 ]; then
  echo "$0: needs root (debootstrap and chroot)" >&2
  exit 2
fi
if ! command -v debootstrap >/dev/null; then
  apt-get install -y --no-install-recommends debootstrap
fi

# The registry of Debian 12 that apt uses here: the first source whose suites include
# bookworm, from the one-line lists or the deb822 ones.
mirror=${TV_MIRROR:-}
if [ -z "$mirror" ]; then
  mirror=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
    awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i !~ /^\[/ && $i !~ /\]$/) break;
                       if ($(i + 1) == "bookworm") { print $i; exit } }')
fi
if [ -z "$mirror" ]; then
  mirror=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null |
    awk 'BEGIN { RS = ""; FS = "\n" }
         { uri = ""; suites = "";
           for (i = 1; i <= NF; i++) {
             if ($i ~ /^URIs:/) { uri = $i; sub(/^URIs:[ \t]*/, "", uri); sub(/[ \t].*/, "", uri) }
             if ($i ~ /^Suites:/) suites = " " $i " " }
           if (uri != "" && suites ~ /[ \t]bookworm[ \t]/) { print uri; exit } }')
fi
if [ -z "$mirror" ]; then
  echo "$0: no Debian 12 (bookworm) source in /etc/apt/sources.list*; set TV_MIRROR" >&2
  exit 2
fi

if [ -n "${2:-}" ]; then
  root=$2
  mkdir -p "$root"
  keep=1
else
  root=$(mktemp -d "${TMPDIR:-/var/tmp}/tunevault-debian12.XXXXXX")
  keep=0
fi
root=$(cd "$root" && pwd)

cleanup() {
  if mountpoint -q "$root/proc"; then umount "$root/proc" || true; fi
  # Never remove a folder that still has something mounted in it.
  if [ "$keep" -eq 0 ] && ! grep -q " $root/" /proc/mounts; then rm -rf "$root"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

echo "== debootstrap bookworm into $root"
debootstrap --variant=minbase bookworm "$root" "$mirror"
mount -t proc proc "$root/proc"
# Packages do not start services in the new system.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"
mkdir -p "$root/tmp/debs"
cp "$window_deb" "$cli_deb" "$root/tmp/debs/"

in_root() {
  chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/tmp LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive "$@"
}

in_root apt-get update
echo "== apt-get install ./$(basename "$cli_deb")"
in_root sh -c "cd /tmp/debs && apt-get install -y --no-install-recommends ./$(basename "$cli_deb")"
for lib in libqt6gui6 libqt6widgets6 libfluidsynth3; do
  if in_root dpkg-query -W -f='${Status}' "$lib" 2>/dev/null | grep -q "install ok installed"; then
    echo "$0: installing tunevault-cli brought in $lib" >&2
    exit 1
  fi
done
echo "== tunevault-cli --version"
in_root tunevault-cli --version

echo "== apt-get install ./$(basename "$window_deb")"
in_root sh -c "cd /tmp/debs && apt-get install -y ./$(basename "$window_deb")"
echo "== tunevault32 --version"
in_root env QT_QPA_PLATFORM=offscreen tunevault32 --version

echo "== both packages installed and ran on Debian 12 in $(($(date +%s) - started)) s"
