#!/bin/sh
# The manual pages render without a single groff warning, and each names every option that
# its program's --help lists.
#   man_pages_test.sh <folder of the configured pages> <bin folder>
set -eu
pages=$1
bin=$2
status=0
for page in "$pages"/*.1; do
    warnings=$(groff -ww -man -z -t "$page" 2>&1) || true
    if [ -n "$warnings" ]; then
        echo "$page:"
        echo "$warnings"
        status=1
    fi
done

# Options of a --help text: words that start with a dash, at the start of an indented line.
help_options() {
    sed -n 's/^  *\(-[-A-Za-z_]*\).*/\1/p' | sort -u
}
check_page() { # program, page; a program this build does not make is left out
    [ -x "$bin/$1" ] || { echo "$1 is not built: $2 not compared"; return 0; }
    for option in $("$bin/$1" --help | help_options); do
        roff=$(printf '%s' "$option" | sed 's/-/\\\\-/g')
        grep -q -- "$roff" "$pages/$2" || { echo "$2 does not name $option"; status=1; }
    done
}
check_page korvex korvex.1
check_page korvex-sim korvex-sim.1
check_page serflash serflash.1
check_page bootprog bootprog.1
exit $status
