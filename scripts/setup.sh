#!/usr/bin/env bash
# Set-up for a fresh Debian 12 machine: installs the Debian packages the game lacks,
# configures and builds, then either starts the game or runs the tests.
#
#   bash scripts/setup.sh play [alpaca options]   build and open the game window
#   bash scripts/setup.sh test                   build and pass the test suite
#   bash scripts/setup.sh test --sanitize        the same, built with ASan + UBSan
#   bash scripts/setup.sh fuzz [SECONDS]         each libFuzzer program for SECONDS (default 60)
#   bash scripts/setup.sh web [--no-serve] [PORT] build the browser page into build-web/ and serve it
#   bash scripts/setup.sh web-test               build the page and play it in headless Chromium
#   bash scripts/setup.sh web-ready              true when web-test can run without building its libraries
set -euo pipefail

mode="${1:-play}"
shift || true
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc 2>/dev/null || echo 2)"

build_packages=(build-essential cmake pkg-config libsdl2-dev librecast-dev libsdl2-image-dev libsdl2-ttf-dev
                libsdl2-mixer-dev nlohmann-json3-dev libgtest-dev libbenchmark-dev fonts-comfortaa
                fonts-dejavu-core lld libzstd-dev ninja-build)
test_packages=(xvfb xdotool)
fuzz_packages=(clang)
# The browser build: emscripten, and Debian's sources of the C libraries it links (see web_libs.sh).
web_packages=(emscripten nodejs cmake nlohmann-json3-dev fonts-comfortaa)
web_test_packages=(npm)

# What the sanitizer suite leaves to the plain suite (which runs every test): long searches
# whose code runs here on smaller boards, and checks that run no game code. ctest names,
# as regular expressions.
sanitize_skips=(
    # The solver's proofs of every shipped level (`alpaca levels --check` and its two
    # in-process twins): minutes each here. The solver runs here on the small boards of
    # the Solver* tests, and the recorded solutions are replayed (ShippedLevels).
    'levels_check'
    'ShippedLevelRules\.LevelsCheckPasses'
    'ShippedLevelRules\.EachIsSolvedWithinTheParRule.*'
    # Each shipped level solved, then its hints followed to the win: the same searches
    # again. The hints of small boards are followed here in the other Hint* tests.
    'ShippedLevelHints\..*'
    'ShippedLevelHintTable\..*'
    # The module graph's probes only run the compiler on a header.
    'ModuleGraph\..*'
    # Sweeps that repeat one path over all 26 levels: each level's recorded taps and keys
    # replayed, keys steered along each tap solution, the map walked stop by stop, every
    # title fitted into both banners. The same paths run here on a few levels each (the
    # undo, direct-mode, map level select, flow and window-shape tests).
    'ShippedLevels\.RecordedSolutionsWinWithTheBestRating'
    'DirectLevels\.EveryRecordedKeyScriptWinsItsLevel'
    'DirectLevels\.EveryShippedLevelWithoutAKeyScriptIsWonByKeysAlongItsTapSolution'
    'MapLevelSelect\.WalkingAllLevelsFacesTheWayOfEachStretch'
    'Banners/BannerTitle\..*'
    # Every intro slide drawn twice at six window shapes to read the art under its caption;
    # the captions' placing runs here in the other StorySlides tests.
    'StorySlides\.CaptionsClearOfTheArt'
)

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

# The generator for a new build folder: Ninja (it starts each compile as soon as its inputs are
# there, and its no-op builds are instant). A folder configured before keeps its own: CMake
# does not switch one.
generator_for() {
    [ -f "$1/CMakeCache.txt" ] || ! command -v ninja >/dev/null || echo "-GNinja"
}

# Source packages (apt-get source) need deb-src entries beside the deb ones.
enable_sources() {
    apt-cache showsrc libsdl2 2>/dev/null | grep -q '^Version:' && return 0
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    echo "setup: adding deb-src entries to the apt sources, then apt-get update"
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] && "${sudo[@]}" sed -i 's/^Types: deb$/Types: deb deb-src/' "$f"
    done
    if [ -f /etc/apt/sources.list ] && grep -q '^deb ' /etc/apt/sources.list; then
        grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' | "${sudo[@]}" tee /etc/apt/sources.list.d/alpaca-src.list >/dev/null
    fi
    "${sudo[@]}" apt-get update -qq
}

# Builds the page into build-web/ (the libraries once, into the cache outside the clone).
build_web() {
    install_missing "${web_packages[@]}"
    enable_sources
    export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
    local prefixes
    prefixes="$(ALPACA_WEB_JOBS="$jobs" bash "$here/scripts/web_libs.sh" | awk '{print $2}' | paste -sd';')"
    emcmake cmake -S "$here" -B "$here/build-web" -DCMAKE_BUILD_TYPE=Release -DALPACA_WEB_PREFIXES="$prefixes" >/dev/null
    cmake --build "$here/build-web" -j "$jobs" --target alpaca
}

# The sanitizer build: clang, ASan + UBSan, every unit instrumented for libFuzzer too, so the
# sanitizer suite and the fuzz programs come from one compile. The empty build type becomes the
# project's RelWithDebInfo, whose -O2 -g1 follow the flags given here, so the game code is built at
# -O2 and the tests at -O1 (their own flag); a build at -O1 throughout was measured no quicker in
# all (build plus suite on 2 cores). Line tables keep a crash's stack naming its lines. Unity batches: this
# build is made from scratch in CI, never rebuilt file by file. Builds TARGETS (default: all)
# and prints the folder.
sanitize_build() {
    local dir="$here/build-sanitize"
    cmake -S "$here" -B "$dir" $(generator_for "$dir") -DCMAKE_BUILD_TYPE= -DCMAKE_CXX_FLAGS="-O1 -gline-tables-only" \
        -DCMAKE_CXX_COMPILER=clang++ -DALPACA_SANITIZE=ON -DALPACA_FUZZ=ON -DALPACA_BENCH=OFF -DALPACA_WERROR=ON \
        -DALPACA_UNITY=ON >/dev/null
    local targets=()
    for t in "$@"; do targets+=(--target "$t"); done
    cmake --build "$dir" -j "$jobs" "${targets[@]}" >&2
    echo "$dir"
}

case "$mode" in
    web)
        jobs=$(( jobs < 6 ? jobs : 6 ))
        build_web
        [ "${1:-}" = "--no-serve" ] && exit 0
        exec node "$here/web/serve.js" "$here/build-web" "${1:-8080}"
        ;;
    web-ready)
        # Whether web-test can run here without fetching or building its libraries (CI asks).
        command -v emcmake >/dev/null && command -v node >/dev/null && [ -x /usr/bin/chromium ] &&
            bash "$here/scripts/web_libs.sh" --check >/dev/null 2>&1 &&
            { [ -d "$here/tests/web/node_modules/playwright-core" ] || command -v npm >/dev/null; }
        ;;
    web-test)
        jobs=$(( jobs < 6 ? jobs : 6 ))
        build_web
        install_missing chromium
        # The pinned driver, fetched (with npm) only when it is not there at its version already.
        if ! (cd "$here/tests/web" && node -e 'const want = require("./package-lock.json").packages["node_modules/playwright-core"].version;
                process.exit(require("./node_modules/playwright-core/package.json").version === want ? 0 : 1)' 2>/dev/null); then
            # A machine whose Node.js came with its own npm must not get Debian's npm on top.
            command -v npm >/dev/null || install_missing "${web_test_packages[@]}"
            (cd "$here/tests/web" && npm ci --no-audit --no-fund --loglevel=error)
        fi
        exec node "$here/tests/web/browser_test.js" "$here/build-web"
        ;;
    play)
        install_missing "${build_packages[@]}"
        cmake -S "$here" -B "$here/build" $(generator_for "$here/build") -DCMAKE_BUILD_TYPE=Release -DALPACA_TESTS=OFF -DALPACA_BENCH=OFF >/dev/null
        cmake --build "$here/build" -j "$jobs" --target alpaca
        exec "$here/build/alpaca" play "$@"
        ;;
    test)
        if [ "${1:-}" = "--sanitize" ]; then
            # One clang build serves the sanitizer suite and the fuzzers (see sanitize_build).
            install_missing "${build_packages[@]}" "${test_packages[@]}" "${fuzz_packages[@]}"
            dir="$(sanitize_build)"
            skip=(-E "^($(IFS='|'; echo "${sanitize_skips[*]}"))\$")
            export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
        else
            install_missing "${build_packages[@]}" "${test_packages[@]}"
            dir="$here/build"
            # Warnings are errors in the test builds, as in CI. CI builds once from a fresh
            # clone: unity batches there. A developer's build keeps one unit per file (quick
            # rebuilds, and each file compiled with its own includes only).
            unity=OFF
            [ -n "${CI:-}" ] && unity=ON
            cmake -S "$here" -B "$dir" $(generator_for "$dir") -DCMAKE_BUILD_TYPE=RelWithDebInfo -DALPACA_WERROR=ON -DALPACA_UNITY=$unity >/dev/null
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
        # The readers are fuzzed side by side, as many at once as there are cores: each still
        # runs for SECONDS on a core of its own.
        targets=(board script settings scene)
        at_once=$(( jobs < ${#targets[@]} ? jobs : ${#targets[@]} ))
        for ((i = 0; i < ${#targets[@]}; i += at_once)); do
            group=("${targets[@]:i:at_once}")
            pids=()
            for t in "${group[@]}"; do
                mkdir -p "$dir/corpus/$t"
                echo "fuzz: $t for ${seconds}s"
                (cd "$dir" && exec "./fuzz_$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
                    -max_len=65536 -print_final_stats=1 "corpus/$t" "$here/tests/fuzz/$t" 2>"fuzz_$t.log") &
                pids+=($!)
            done
            failed=0
            for k in "${!group[@]}"; do
                t="${group[$k]}"
                if wait "${pids[$k]}"; then
                    echo "fuzz: $t $(grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$dir/fuzz_$t.log" | tr -s ' \n' ' ')"
                else
                    tail -n 40 "$dir/fuzz_$t.log" >&2
                    echo "fuzz: $t failed; its input is in $dir (crash-*, timeout-*, oom-*)" >&2
                    failed=1
                fi
            done
            [ "$failed" -eq 0 ] || exit 1
        done
        ;;
    *)
        echo "usage: bash scripts/setup.sh play|test [--sanitize]|fuzz [SECONDS]|web [--no-serve] [PORT]|web-test|web-ready" >&2
        exit 2
        ;;
esac
