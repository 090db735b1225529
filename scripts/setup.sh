#!/usr/bin/env bash
# Set-up for a fresh Debian 12 machine: installs the Debian packages the game lacks,
# configures and builds, then either starts the game or runs the tests.
#
#   bash scripts/setup.sh play [alpaca options]   build and open the game window
#   bash scripts/setup.sh test                   build and pass the test suite
#   bash scripts/setup.sh test --sanitize        the same, built with ASan + UBSan
set -euo pipefail

mode="${1:-play}"
shift || true
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc 2>/dev/null || echo 2)"

build_packages=(build-essential cmake pkg-config libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev
                libsdl2-mixer-dev nlohmann-json3-dev libgtest-dev libbenchmark-dev fonts-comfortaa
                fonts-dejavu-core)
test_packages=(xvfb xdotool)
# Optional: ccache speeds up rebuilds when present (the build uses it by itself).

install_missing() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null; then sudo=(sudo); else
            echo "setup: missing packages ${missing[*]}; run as root or install sudo" >&2; exit 1
        fi
    fi
    echo "setup: running: ${sudo[*]} apt-get update && ${sudo[*]} apt-get install -y ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}"
}

case "$mode" in
    play)
        install_missing "${build_packages[@]}"
        cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=Release -DALPACA_TESTS=OFF -DALPACA_BENCH=OFF >/dev/null
        cmake --build "$here/build" -j "$jobs" --target alpaca
        exec "$here/build/alpaca" play "$@"
        ;;
    test)
        install_missing "${build_packages[@]}" "${test_packages[@]}"
        dir="$here/build"
        # Tests build with warnings as errors, as CI does.
        flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DALPACA_WERROR=ON)
        if [ "${1:-}" = "--sanitize" ]; then
            dir="$here/build-sanitize"
            flags=(-DCMAKE_BUILD_TYPE=Debug -DALPACA_SANITIZE=ON -DALPACA_BENCH=OFF -DALPACA_WERROR=ON)
            export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
        fi
        cmake -S "$here" -B "$dir" "${flags[@]}" >/dev/null
        cmake --build "$dir" -j "$jobs"
        export SDL_AUDIODRIVER=dummy
        (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 600)
        ;;
    *)
        echo "usage: bash scripts/setup.sh play|test [--sanitize]" >&2
        exit 2
        ;;
esac
