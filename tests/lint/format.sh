#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Every C++ source file laid out as .clang-format says: clang-format would change nothing.
# usage: format.sh SOURCE_DIR
set -eu
src=$(cd "$1" && pwd)
format=$(command -v clang-format || true)
if [ -z "$format" ]; then
    echo "SKIP: clang-format is not installed (./build.sh test installs it)"
    exit 77
fi
cd "$src"
files=$(find src tests bench fuzz -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
if ! "$format" --dry-run --Werror $files; then
    echo "files not laid out as .clang-format says: run clang-format -i on them"
    exit 1
fi
