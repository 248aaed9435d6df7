#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Set-up for a Debian 12 machine: installs what the build needs, builds, then runs the program
# or the tests. The program makes its empty catalogue in the user's data folder
# (~/.local/share/tuneVAULT32/) on its first start; nothing is written into the build folder.
#   ./build.sh run     build and start tuneVAULT32
#   ./build.sh test    build and run the whole test suite
#   ./build.sh package build, make the Debian packages in build/packages/, check them with lintian
set -eu
cd "$(dirname "$0")"

PACKAGES="build-essential cmake pkg-config qt6-base-dev qt6-qpa-plugins libsqlite3-dev \
libicu-dev libfluidsynth-dev timgm6mb-soundfont xdg-utils appstream desktop-file-utils python3-fusepy libfuse3-dev e2fsprogs \
libblkid-dev libjack-jackd2-dev jackd2 dosfstools exfatprogs exfat-fuse ntfs-3g xfsprogs btrfs-progs genisoimage udftools libxlsxwriter-dev python3-openpyxl"
# What makes and checks the Debian packages (cpack, dpkg-shlibdeps, lintian).
PACKAGES="$PACKAGES dpkg-dev lintian file"
# What checks the code's names and layout (the suite's lint tests).
PACKAGES="$PACKAGES clang-tidy clang-format"

missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  echo "Installing:$missing"
  if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $missing
fi

BUILD_DIR=${TV_BUILD_DIR:-build}
JOBS=$(nproc 2>/dev/null || echo 2)
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo
# Starting the program needs only the two programs; the tests build everything.
case "${1:-run}" in
  run) cmake --build "$BUILD_DIR" -j "$JOBS" --target tunevault32 tunevault-cli ;;
  *) cmake --build "$BUILD_DIR" -j "$JOBS" ;;
esac

case "${1:-run}" in
  run)
    exec "$BUILD_DIR/tunevault32"
    ;;
  test)
    cd "$BUILD_DIR"
    exec ctest --output-on-failure -j "$JOBS"
    ;;
  package)
    cd "$BUILD_DIR"
    rm -f packages/*.deb
    cpack -G DEB
    exec lintian --fail-on error packages/*.deb
    ;;
  *)
    echo "usage: $0 run|test|package" >&2
    exit 2
    ;;
esac
