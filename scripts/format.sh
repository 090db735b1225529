#!/usr/bin/env bash
# Formats the C++ sources (src/, tests/, bench/, fuzz/, tools/*.cpp) with the repository's
# .clang-format.
#
#   bash scripts/format.sh            rewrite every file in place
#   bash scripts/format.sh --check    only list the files that are not formatted; exit 1 if any
#   bash scripts/format.sh FILE...    the same, for the named files only (either mode)
#
# Only files git knows are touched, so build trees and scratch files stay as they are.
# Needs clang-format (Debian: apt-get install clang-format).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

check=0
if [ "${1:-}" = "--check" ]; then
    check=1
    shift
fi
case "${1:-}" in
    -h|--help)
        sed -n '2,10p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
        exit 0
        ;;
    -*)
        echo "format: unknown option $1 (try --help)" >&2
        exit 2
        ;;
esac

clang_format="${CLANG_FORMAT:-clang-format}"
if ! command -v "$clang_format" >/dev/null; then
    echo "format: $clang_format not found; install it with: apt-get install clang-format" >&2
    exit 2
fi

files=()
if [ $# -gt 0 ]; then
    files=("$@")
else
    while IFS= read -r -d '' f; do files+=("$f"); done < <(
        git ls-files -z -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' \
            'fuzz/*.cpp' 'fuzz/*.h' 'tools/*.cpp')
fi
[ ${#files[@]} -eq 0 ] && exit 0

if [ "$check" -eq 0 ]; then
    printf '%s\0' "${files[@]}" | xargs -0 -n 32 -P "$(nproc 2>/dev/null || echo 2)" "$clang_format" -i --style=file
    exit 0
fi

# --dry-run prints one warning per misplaced token; a file is listed once, whatever its count.
unformatted=()
for f in "${files[@]}"; do
    if ! "$clang_format" --style=file --dry-run -Werror "$f" >/dev/null 2>&1; then
        unformatted+=("$f")
    fi
done
if [ ${#unformatted[@]} -gt 0 ]; then
    printf '%s\n' "${unformatted[@]}"
    echo "format: ${#unformatted[@]} of ${#files[@]} files are not formatted (bash scripts/format.sh formats them)" >&2
    exit 1
fi
echo "format: all ${#files[@]} files are formatted"
