#!/bin/sh
# Installs the serflash library (library, header, pkg-config file) into a scratch prefix,
# builds a C program against it with pkg-config alone, and writes an image into the
# simulator with it.
#   c_program_test.sh <build folder> <C compiler> [compiler flags ...]
set -eu
build=$1
cc=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/simulator.sh"
work=$(mktemp -d /tmp/korvex-c-program.XXXXXX)
trap 'stop_simulator; rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" --component serflash > /dev/null
pc=$(find "$work/prefix" -name serflash.pc)
[ -n "$pc" ] || { echo "serflash.pc was not installed"; exit 1; }
export PKG_CONFIG_PATH="${pc%/*}"
libdir=$(pkg-config --variable=libdir serflash)
# shellcheck disable=SC2046
"$cc" "$@" -std=c99 -Wall -Wextra -Werror -pedantic -o "$work/program_flash" \
    "$here/program_flash.c" $(pkg-config --cflags --libs serflash) -Wl,-rpath,"$libdir"
readelf -d "$work/program_flash" | grep -q 'NEEDED.*\[libserflash\.so\.1\]' ||
    { echo "the program does not need libserflash.so.1"; exit 1; }

"$build/bin/korvex-sim" --make-hex "$work/image.hex" --fw-version 7.65 --size 8192
start_simulator "$build/bin/korvex-sim" "$work" --mode boot --dump "$work/flash.bin"
"$work/program_flash" "$work/instrument" "$work/image.hex"
stop_simulator
grep -q 'KVXFW:7\.65' "$work/flash.bin" || { echo "the image is not in the flash"; exit 1; }
echo "C program built against $pc wrote the image"
