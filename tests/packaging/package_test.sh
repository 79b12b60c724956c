#!/bin/sh
# Unpacks the Debian package into a scratch root with dpkg -x and runs its programs from
# there: the libraries must come from the package (runpath), the versions must be the
# package's, and serflash must write an image into the packaged simulator.
#   package_test.sh <korvex_*.deb>
set -eu
deb=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/simulator.sh"
work=$(mktemp -d /tmp/korvex-package.XXXXXX)
trap 'stop_simulator; rm -rf "$work"' EXIT
dpkg -x "$deb" "$work/root"
bin="$work/root/usr/bin"
version=$(dpkg-deb -f "$deb" Version)

[ "$("$bin/korvex" --version)" = "Korvex $version" ] || { echo "korvex --version is not Korvex $version"; exit 1; }
"$bin/serflash" --help > "$work/help.txt" || { echo "serflash --help failed"; cat "$work/help.txt"; exit 1; }
for program in korvex serflash korvex-sim; do
    for library in libserflash libmathkit; do
        path=$(ldd "$bin/$program" | sed -n "s/.*$library[^ ]* => \([^ ]*\).*/\1/p")
        case "$path" in
            "" | "$work/root/"*) ;;
            *) echo "$program loads $library from $path, not from the package"; exit 1 ;;
        esac
    done
done

"$bin/korvex-sim" --make-hex "$work/image.hex" --fw-version 8.76 --size 8192
start_simulator "$bin/korvex-sim" "$work" --dump "$work/flash.bin"
"$bin/serflash" "$work/instrument" 115200 WRITE "$work/image.hex" FFFFFFFF SYST:ISP
stop_simulator
grep -q 'KVXFW:8\.76' "$work/flash.bin" || { echo "the image is not in the flash"; exit 1; }
echo "Package $deb: programs run from the unpacked tree, serflash wrote the image"
