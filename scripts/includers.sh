#!/usr/bin/env bash
# Which units of a build read a header, directly or through others: what touching that
# header rebuilds. Reads the dependency files the compiler wrote, so build first.
#
#   bash scripts/includers.sh build platform/engine.h          the count
#   bash scripts/includers.sh build gridpuzzle/block.h --list  and the units
set -euo pipefail
dir=${1:?usage: includers.sh BUILD_DIR HEADER [--list]}
header=${2:?usage: includers.sh BUILD_DIR HEADER [--list]}
[ -f "$dir/compile_commands.json" ] || { echo "no $dir/compile_commands.json: configure and build first" >&2; exit 2; }
# Every unit the build compiles now, by its object file; a dependency file left by a unit
# that is no longer in the build does not count.
units=$(grep -o '"output": *"[^"]*"' "$dir/compile_commands.json" | sed 's/.*"output": *"//; s/"$//' | grep -v '\.gch$' || true)
if [ -z "$units" ]; then
    # Older CMake writes no "output": take the object from the command line.
    units=$(grep -o ' -o [^ ]*\.o ' "$dir/compile_commands.json" | sed 's/^ -o //; s/ $//' || true)
fi
found=()
total=0
while read -r obj; do
    [ -n "$obj" ] || continue
    total=$((total + 1))
    dep="$dir/$obj.d"
    if [ ! -f "$dep" ]; then echo "no dependency file for $obj: build first" >&2; exit 2; fi
    if grep -q "/$header\b" "$dep"; then found+=("$obj"); fi
done <<<"$units"
echo "$header: ${#found[@]} of $total units"
if [ "${3:-}" = "--list" ]; then
    for o in "${found[@]}"; do echo "  $o"; done | sed 's|^  CMakeFiles/[^/]*\.dir/|  |; s|\.o$||' | sort
fi
