#!/usr/bin/env bash
# Set-up for a fresh Debian 12 machine: installs the Debian packages the game lacks,
# configures and builds, then either starts the game or runs the tests.
#
#   bash scripts/setup.sh play [alpaca options]   build and open the game window
#   bash scripts/setup.sh test                   build and pass the test suite
#   bash scripts/setup.sh test --sanitize        the same, built with ASan + UBSan
#   bash scripts/setup.sh fuzz [SECONDS]         each libFuzzer program for SECONDS (default 60)
set -euo pipefail

mode="${1:-play}"
shift || true
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc 2>/dev/null || echo 2)"

build_packages=(build-essential cmake pkg-config libsdl2-dev librecast-dev libsdl2-image-dev libsdl2-ttf-dev
                libsdl2-mixer-dev nlohmann-json3-dev libgtest-dev libbenchmark-dev fonts-comfortaa
                fonts-dejavu-core lld)
test_packages=(xvfb xdotool)
fuzz_packages=(clang)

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

# The sanitizer build: clang, ASan + UBSan, every unit instrumented for libFuzzer too, so the
# sanitizer suite and the fuzz programs come from one compile. -O1 with line tables: quick to
# build, fast enough to run, and a crash's stack still names its lines. Builds TARGETS (default:
# all) and prints the folder.
sanitize_build() {
    local dir="$here/build-sanitize"
    cmake -S "$here" -B "$dir" -DCMAKE_BUILD_TYPE= -DCMAKE_CXX_FLAGS="-O1 -gline-tables-only" \
        -DCMAKE_CXX_COMPILER=clang++ -DALPACA_SANITIZE=ON -DALPACA_FUZZ=ON -DALPACA_BENCH=OFF >/dev/null
    local targets=()
    for t in "$@"; do targets+=(--target "$t"); done
    cmake --build "$dir" -j "$jobs" "${targets[@]}" >&2
    echo "$dir"
}

case "$mode" in
    play)
        install_missing "${build_packages[@]}"
        cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=Release -DALPACA_TESTS=OFF -DALPACA_BENCH=OFF >/dev/null
        cmake --build "$here/build" -j "$jobs" --target alpaca
        exec "$here/build/alpaca" play "$@"
        ;;
    test)
        if [ "${1:-}" = "--sanitize" ]; then
            # One clang build serves the sanitizer suite and the fuzzers (see sanitize_build).
            install_missing "${build_packages[@]}" "${test_packages[@]}" "${fuzz_packages[@]}"
            dir="$(sanitize_build)"
            # The solver's proof of every shipped level runs here once, through `alpaca levels
            # --check`; its two in-process twins are left to the plain suite (minutes each here).
            skip=(-E '^ShippedLevelRules\.(LevelsCheckPasses|EachIsSolvedWithinTheParRule.*)$')
            export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
        else
            install_missing "${build_packages[@]}" "${test_packages[@]}"
            dir="$here/build"
            # Warnings are errors in the test builds, as in CI.
            cmake -S "$here" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DALPACA_WERROR=ON >/dev/null
            cmake --build "$dir" -j "$jobs"
            skip=()
        fi
        export SDL_AUDIODRIVER=dummy
        (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 600 "${skip[@]}")
        ;;
    fuzz)
        # The readers of boards, scripts, settings and scenes under libFuzzer, ASan and UBSan.
        # Each starts from its seeds in tests/fuzz/<name>/ and keeps what it finds in
        # build-sanitize/corpus/<name>/; a crash leaves its input in build-sanitize/ and fails.
        seconds="${1:-60}"
        install_missing "${build_packages[@]}" "${fuzz_packages[@]}"
        dir="$(sanitize_build fuzz_board fuzz_script fuzz_settings fuzz_scene)"
        export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy
        export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
        for t in board script settings scene; do
            mkdir -p "$dir/corpus/$t"
            echo "fuzz: $t for ${seconds}s"
            (cd "$dir" && "./fuzz_$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
                -max_len=65536 -print_final_stats=1 "corpus/$t" "$here/tests/fuzz/$t" 2>"fuzz_$t.log") || {
                tail -n 40 "$dir/fuzz_$t.log" >&2
                echo "fuzz: $t failed; its input is in $dir (crash-*, timeout-*, oom-*)" >&2
                exit 1
            }
            grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$dir/fuzz_$t.log" | tr '\n' ' '
            echo
        done
        ;;
    *)
        echo "usage: bash scripts/setup.sh play|test [--sanitize]|fuzz [SECONDS]" >&2
        exit 2
        ;;
esac
