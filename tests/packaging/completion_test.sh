#!/bin/bash
# The bash completions of korvex and serflash, driven the way bash drives them: the line up
# to the cursor split into words at blanks and at '=' and ':'.
#   completion_test.sh <folder of the completion files>   (korvex must be on PATH)
set -u
completions=$1
# compopt only works inside a completion that bash itself runs; its display hints do not
# change the replies that are checked here.
compopt() { :; }
. "$completions/korvex"
. "$completions/bootprog"
failures=0
work=$(mktemp -d /tmp/korvex-completion.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/images"
touch "$work/images/fw_2.20.hex" "$work/images/notes.txt" "$work/lab.xml"

# complete <function> <line>: sets COMPREPLY as bash would with the cursor at the end. Like
# bash, a line that ends in '=' has "=" as the word under the cursor.
complete_line()
{
    local function=$1 line=$2
    COMP_LINE=$line
    COMP_POINT=${#line}
    local split
    split=$(printf '%s' "$line" | sed 's/\([=:]\)/ \1 /g')
    read -r -a COMP_WORDS <<<"$split"
    [[ $line == *[[:space:]] ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    local program=${COMP_WORDS[0]}
    "$function" "$program" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]:-}"
}

expect() # <function> <line> <expected replies, sorted, space-separated>
{
    complete_line "$1" "$2"
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | tr '\n' ' ' | sed 's/ $//')
    if [[ $got != "$3" ]]; then
        echo "'$2': expected '$3', got '$got'"
        failures=$((failures + 1))
    fi
}

cd "$work" || exit 1
expect _korvex "korvex -wa" "-watch="
expect _korvex "korvex -x" "-xmlfile= -xmlpath="
expect _korvex "korvex --v" "--version"
expect _korvex "korvex -watch=images/" "images/fw_2.20.hex"
expect _korvex "korvex -xmlfile=" "images lab.xml"
expect _korvex "korvex -file=images/n" "images/notes.txt"
expect _korvex "korvex /WATCH:images/" "images/fw_2.20.hex"
expect _korvex "korvex -dev -latency_ms=" ""
expect _korvex "korvex -eol=c" "cr crlf"
expect _korvex "korvex -r" "-raw -recon= -reconnect"
expect _korvex "korvex -flow=" "none rtscts xonxoff"
expect _korvex "korvex -fl" "-flow="
expect _korvex "korvex -line=7" "7E1 7N1 7O1"

expect _korvex_flasher "serflash --he" "--help"
expect _korvex_flasher "serflash /dev/ttyS0 1152" "115200"
expect _korvex_flasher "serflash ttyUSB0 115200 WRITER" "WRITEREAD"
expect _korvex_flasher "serflash ttyUSB0 115200 WRITEREAD,MA" "WRITEREAD,MASSERASE"
expect _korvex_flasher "serflash ttyUSB0 115200 D" "DUMP"
expect _korvex_flasher "serflash ttyUSB0 115200 WRITE images/" "images/fw_2.20.hex"
expect _korvex_flasher "serflash ttyUSB0 115200 WRITE images/fw_2.20.hex FF" "FFFFFFFF"
expect _korvex_flasher "serflash ttyUSB0 115200 WRITE images/fw_2.20.hex FFFFFFFF SYST:" "ISP"
expect _korvex_flasher "serflash ttyUSB0 115200 SEND " ""
expect _korvex_flasher "bootprog -ch" "-check"
expect _korvex_flasher "bootprog -check ttyUSB0 115200 WRITE,XTAL=" "12000"
expect _korvex_flasher "bootprog ttyUSB0 115200 D" ""

# Ports: whatever of the usual places exists on this machine, and nothing else.
expected=$(for port in /dev/serial/by-id/* /dev/ttyUSB* /dev/ttyACM*; do
    [[ -e $port ]] && echo "$port"
done | sort | tr '\n' ' ' | sed 's/ $//')
expect _korvex_flasher "serflash " "$expected"

[[ $failures -eq 0 ]] && echo "all completions as expected"
exit $((failures > 0))
