#!/usr/bin/env bash
# The README's picture: tshark's packet list of the command session and the
# details of the settings-image reply and a module push, as tshark prints
# them with rovd.lua, drawn by render_text.
#   make_picture.sh RENDER_TEXT_PROGRAM OUT.png
set -euo pipefail
here=$(dirname "$(readlink -f "$0")")
lua=$here/../../tools/wireshark/rovd.lua
caps=$here/captures
txt=$(mktemp)
trap 'rm -f "$txt"' EXIT
cols='gui.column.format:"No.","%m","Source","%s","Destination","%d","Protocol","%p","Info","%i"'
{
    echo "\$ tshark -X lua_script:tools/wireshark/rovd.lua -r tests/wireshark/captures/command.pcap -Y rovd"
    # the login exchange once: every transaction repeats it
    tshark -n -X lua_script:"$lua" -r "$caps/command.pcap" -Y rovd -o "$cols" 2>/dev/null |
        awk '/_LOGIN/ && ++n > 4 { next } { print }'
    echo
    echo "\$ tshark ... -r command.pcap -O rovd -Y rovd.code==0x8006"
    tshark -n -X lua_script:"$lua" -r "$caps/command.pcap" -O rovd -Y rovd.code==0x8006 2>/dev/null
    echo "\$ tshark ... -r bench.pcap -O rovd_mod -Y 'rovd_mod.type==143'"
    tshark -n -X lua_script:"$lua" -r "$caps/bench.pcap" -O rovd_mod -Y rovd_mod.type==143 2>/dev/null | sed -n '/^Frame/,/^$/p' | sed '/^$/q'
} | grep -v '^Running as user' | cut -c1-150 >"$txt"
QT_QPA_PLATFORM=offscreen "$1" "$txt" "$2"
