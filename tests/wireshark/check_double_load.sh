#!/usr/bin/env bash
# The dissector loaded twice in one run, as the installed plugin and named
# with -X lua_script: too: no error, and the packets dissected as by one load.
#   check_double_load.sh SOURCE_DIR     (exit 77, skipped, without tshark)
set -euo pipefail
src=$1
if ! command -v tshark >/dev/null; then
    echo "skipped: tshark is not installed (apt-get install tshark)"
    exit 77
fi
lua=$src/tools/wireshark/rovd.lua
cap=$src/tests/wireshark/captures/command.pcap
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A home of the test's own: its plugin folder holds the installed copy.
mkdir -p "$work/installed/.local/lib/wireshark/plugins" "$work/none"
cp "$lua" "$work/installed/.local/lib/wireshark/plugins/"
run() { # HOME OUT [tshark arguments]
    local home=$1 out=$2
    shift 2
    HOME=$home XDG_CONFIG_HOME=$home/.config timeout 120 tshark -r "$cap" -Y rovd "$@" >"$out.out" 2>"$out.err"
}
run "$work/none" "$work/once" -X "lua_script:$lua"
run "$work/installed" "$work/plugin"
run "$work/installed" "$work/twice" -X "lua_script:$lua"
fail=0
for r in once plugin twice; do
    if grep -q 'Lua: Error' "$work/$r.err"; then
        echo "$r: tshark says:"; cat "$work/$r.err"; fail=1
    fi
done
n=$(grep -c ' ROVD ' "$work/once.out" || true)
if [ "$n" -lt 5 ]; then
    echo "one load dissected $n packets of command.pcap as ROVD"; fail=1
fi
for r in plugin twice; do
    if ! cmp -s "$work/once.out" "$work/$r.out"; then
        echo "$r: not what one load gives:"; diff "$work/once.out" "$work/$r.out" | head -20; fail=1
    fi
done
[ "$fail" -eq 0 ] && echo "loaded twice: $n packets as with one load"
exit "$fail"
