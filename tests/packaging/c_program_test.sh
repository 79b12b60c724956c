#!/bin/sh
# Installs the serflash and bootprog libraries (library, header, pkg-config file) into a
# scratch prefix, builds C programs against them with pkg-config alone, and writes an image
# into the simulator with the serflash one.
#   c_program_test.sh <build folder> <C compiler> [compiler flags ...]
set -eu
build=$1
cc=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/simulator.sh"
work=$(mktemp -d /tmp/korvex-c-program.XXXXXX)
trap 'stop_simulator; rm -rf "$work"' EXIT

for component in serflash bootprog; do
    cmake --install "$build" --prefix "$work/prefix" --component $component > /dev/null
done
pc=$(find "$work/prefix" -name serflash.pc)
[ -n "$pc" ] || { echo "serflash.pc was not installed"; exit 1; }
export PKG_CONFIG_PATH="${pc%/*}"
libdir=$(pkg-config --variable=libdir serflash)
# shellcheck disable=SC2046
"$cc" "$@" -std=c99 -Wall -Wextra -Werror -pedantic -o "$work/program_flash" \
    "$here/program_flash.c" $(pkg-config --cflags --libs serflash) -Wl,-rpath,"$libdir"
readelf -d "$work/program_flash" | grep -q 'NEEDED.*\[libserflash\.so\.1\]' ||
    { echo "the program does not need libserflash.so.1"; exit 1; }

# bootprog's header compiles as C and its library links.
cat > "$work/bootprog_link.c" <<'PROGRAM'
#include <bootprog/bootprog.h>
#include <stddef.h>
int main(int argc, char **argv)
{
    if (argc > 1) /* the call is linked and loaded; this test runs it without arguments */
        return (int)BOOTPROG_ProgramArgs(argc, (const char *const *)argv, NULL, NULL, NULL, NULL,
                                         NULL, 0, 0, 0, 0, 0);
    return 0;
}
PROGRAM
# shellcheck disable=SC2046
"$cc" "$@" -std=c99 -Wall -Wextra -Werror -pedantic -c -o "$work/bootprog_link.o" "$work/bootprog_link.c" \
    $(pkg-config --cflags bootprog)
# shellcheck disable=SC2046
"$cc" "$@" -o "$work/bootprog_link" "$work/bootprog_link.o" $(pkg-config --libs bootprog) \
    -Wl,-rpath,"$libdir"
"$work/bootprog_link"

"$build/bin/korvex-sim" --make-hex "$work/image.hex" --fw-version 7.65 --size 8192
start_simulator "$build/bin/korvex-sim" "$work" --mode boot --dump "$work/flash.bin"
"$work/program_flash" "$work/instrument" "$work/image.hex"
stop_simulator
grep -q 'KVXFW:7\.65' "$work/flash.bin" || { echo "the image is not in the flash"; exit 1; }
echo "C program built against $pc wrote the image"
