#!/usr/bin/env bash
# CTest's entry: checks the dissector on the committed captures, or
# (with --fresh) on captures made now by make_captures.sh. Exit 77 (skipped)
# with a message when what it needs is missing.
#   run_check.sh SOURCE_DIR [--fresh CAPTURE_SESSIONS_PROGRAM OUT_DIR]
set -euo pipefail
src=$1
for tool in tshark python3; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is not installed (apt-get install tshark python3)"
        exit 77
    fi
done
caps=$src/tests/wireshark/captures
if [ "${2:-}" = "--fresh" ]; then
    if ! command -v dumpcap >/dev/null; then
        echo "skipped: dumpcap is not installed"
        exit 77
    fi
    if ! unshare -rn ip link set lo up 2>/dev/null; then
        echo "skipped: network namespaces cannot be created here"
        exit 77
    fi
    # A folder of this run's own under OUT_DIR (two runs at once keep
    # apart); kept when the check fails, for a look at the captures.
    mkdir -p "$4"
    caps=$(mktemp -d "$4/run.XXXXXX")
    "$src/tests/wireshark/make_captures.sh" "$3" "$caps"
    export ROVD_WS_RANDOM=0
    status=0
    python3 "$src/tests/wireshark/check_dissector.py" "$src/tools/wireshark/rovd.lua" "$caps" || status=$?
    if [ "$status" -eq 0 ]; then
        rm -rf "$caps"
    else
        echo "the captures are kept in $caps"
    fi
    exit "$status"
fi
exec python3 "$src/tests/wireshark/check_dissector.py" "$src/tools/wireshark/rovd.lua" "$caps"
