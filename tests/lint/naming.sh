#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Every name of the program's sources against the naming rule of .clang-tidy: clang-tidy reads
# each translation unit of the build's compile_commands.json; a name against the rule fails
# the test and is listed. First the rule itself is shown to be in force: each name of
# misnamed.cpp must be reported, and the names given there as kept must not.
# usage: naming.sh SOURCE_DIR BUILD_DIR
set -eu
src=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
tidy=$(command -v clang-tidy || true)
run=$(command -v run-clang-tidy || true)
if [ -z "$tidy" ] || [ -z "$run" ]; then
    echo "SKIP: clang-tidy is not installed (./build.sh test installs it)"
    exit 77
fi
plain() { sed 's/\x1b\[[0-9;]*m//g'; }

fixture=$(cd "$src/tests/lint" && "$tidy" --quiet misnamed.cpp -- -std=c++20 2>&1 | plain || true)
failed=0
for name in BadSpace bad_type BadFunction badConstant member Method BadParameter; do
    if ! printf '%s\n' "$fixture" | grep -q "invalid case style for [a-z ]* '$name'"; then
        echo "the naming rule lets '$name' of misnamed.cpp through"
        failed=1
    fi
done
for name in MoveFirst cmdSearch_Click kShown m_shown; do
    if printf '%s\n' "$fixture" | grep -q "invalid case style for [a-z ]* '$name'"; then
        echo "the naming rule refuses '$name' of misnamed.cpp, which it keeps"
        failed=1
    fi
done

# The translation units of the program, its tests, benchmarks and fuzzers (not the files the
# build generates, and not C sources).
units=$(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$build/compile_commands.json" \
        | grep "^$src/" | grep -v "^$build/" | grep -v '_autogen/' | grep '\.cpp$' | sort -u)
report="$build/lint-naming.txt"
"$run" -p "$build" -j "$(nproc)" -quiet $units >"$report" 2>&1 || true
found=$(plain <"$report" | grep "warning: invalid case style" | grep "^$src/" | grep -v "^$build/" \
        | grep -v '_autogen/' | sed "s|^$src/||" | sort -u || true)
if [ -n "$found" ]; then
    printf '%s\n' "$found"
    echo "$(printf '%s\n' "$found" | wc -l) names against the naming rule (see the README's \"For developers\")"
    failed=1
fi
if ! grep -q "clang-tidy" "$report" && [ -n "$units" ]; then
    echo "clang-tidy did not run (see $report)"
    failed=1
fi
exit $failed
