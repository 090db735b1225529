#!/usr/bin/env bash
# Builds the C libraries the browser build links (SDL2, SDL2_image, freetype, SDL2_ttf,
# SDL2_mixer) from Debian's own source packages with emscripten. Each lands in its own
# prefix under the cache, keyed by its Debian version, so a second build reuses it:
#   ${ALPACA_WEB_CACHE:-~/.cache/alpaca-web}/<name>-<version>/
# Prints one line per library: "<name> <prefix>".
# With --check it builds nothing and only says, by its exit status, whether all are built.
set -euo pipefail
check=0
[ "${1:-}" = "--check" ] && check=1

cache="${ALPACA_WEB_CACHE:-$HOME/.cache/alpaca-web}"
n="$(nproc 2>/dev/null || echo 2)"
jobs="${ALPACA_WEB_JOBS:-$(( n < 6 ? n : 6 ))}"
src="$cache/src"
[ "$check" = 1 ] || mkdir -p "$src"
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"

# The version of a source package apt would fetch (the candidate of its first binary package).
version_of() {
    apt-cache showsrc "$1" 2>/dev/null | awk '/^Version:/ {print $2; exit}'
}

# Unpacks the upstream tarball of source package $1 into $src; prints the folder.
unpack() {
    local pkg="$1" ver="$2" dir
    dir="$src/$pkg-$ver"
    if [ ! -f "$dir/.unpacked" ]; then
        rm -rf "$dir" && mkdir -p "$dir"
        (cd "$dir" && apt-get source --download-only -qq "$pkg=$ver" >&2)
        local tarball
        tarball="$(ls "$dir"/"${pkg}"_*.orig.tar.* | grep -v -- '-ft2\|\.asc$' | head -n1)"
        tar -xf "$tarball" -C "$dir"
        touch "$dir/.unpacked"
    fi
    # The one folder the tarball made.
    find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n1
}

# build NAME PKG CMAKE_ARGS...: configure, build and install once into the cache.
build() {
    local name="$1" pkg="$2"
    shift 2
    local ver prefix tree
    ver="$(version_of "$pkg")"
    [ -n "$ver" ] || { [ "$check" = 1 ] && exit 1; echo "web-libs: no source package $pkg (are the deb-src lines in the apt sources?)" >&2; exit 1; }
    prefix="$cache/$name-$ver"
    if [ "$check" = 1 ] && [ ! -f "$prefix/.built" ]; then exit 1; fi
    if [ ! -f "$prefix/.built" ]; then
        tree="$(unpack "$pkg" "$ver")"
        echo "web-libs: building $name $ver (once; kept in $prefix)" >&2
        rm -rf "$prefix" "$tree/build-web"
        emcmake cmake -S "$tree" -B "$tree/build-web" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
            -DBUILD_SHARED_LIBS=OFF -DCMAKE_FIND_ROOT_PATH="$cache" "$@" >"$tree/build-web.log" 2>&1 ||
            { tail -n 30 "$tree/build-web.log" >&2; exit 1; }
        cmake --build "$tree/build-web" -j "$jobs" >>"$tree/build-web.log" 2>&1 &&
            cmake --install "$tree/build-web" >>"$tree/build-web.log" 2>&1 ||
            { tail -n 30 "$tree/build-web.log" >&2; exit 1; }
        touch "$prefix/.built"
    fi
    echo "$name $prefix"
    eval "prefix_$name=\$prefix"
}

build sdl2 libsdl2 -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_TESTS=OFF
build freetype freetype -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
# PNG reading through stb_image, writing through miniz, SVG through nanosvg: all inside.
build sdl2_image libsdl2-image -DSDL2_DIR="$prefix_sdl2/lib/cmake/SDL2" -DSDL2IMAGE_VENDORED=OFF \
    -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_JPG_SAVE=OFF \
    -DSDL2IMAGE_GIF=OFF -DSDL2IMAGE_LBM=OFF -DSDL2IMAGE_PCX=OFF -DSDL2IMAGE_PNM=OFF -DSDL2IMAGE_QOI=OFF \
    -DSDL2IMAGE_TGA=OFF -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF -DSDL2IMAGE_XV=OFF
build sdl2_ttf libsdl2-ttf -DSDL2_DIR="$prefix_sdl2/lib/cmake/SDL2" -DSDL2TTF_VENDORED=OFF -DSDL2TTF_SAMPLES=OFF \
    -DSDL2TTF_HARFBUZZ=OFF -DFREETYPE_LIBRARY="$prefix_freetype/lib/libfreetype.a" \
    -DFREETYPE_INCLUDE_DIRS="$prefix_freetype/include/freetype2"
# The game's sounds are made as WAV in memory: no codec is needed.
build sdl2_mixer libsdl2-mixer -DSDL2_DIR="$prefix_sdl2/lib/cmake/SDL2" -DSDL2MIXER_VENDORED=OFF \
    -DSDL2MIXER_DEPS_SHARED=OFF -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF \
    -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MP3=OFF -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS=OFF
