#!/usr/bin/env bash
# Records the sessions of capture_sessions in a network namespace of its own
# (lo, and a veth pair for the discovery broadcast), one pcap a scenario,
# and writes the malformed capture. Nothing leaves the namespace.
#   make_captures.sh CAPTURE_SESSIONS_PROGRAM OUT_DIR
set -euo pipefail
prog=$(readlink -f "$1")
mkdir -p "$2"
out=$(readlink -f "$2")
here=$(dirname "$(readlink -f "$0")")
if [ -z "${ROVD_CAPTURE_NS:-}" ]; then
    exec env ROVD_CAPTURE_NS=1 timeout 120 unshare -rn "$0" "$@"
fi
mkdir -p "$out"
ip link set lo up
ip link add veth0 type veth peer name veth1
ip addr add 10.99.0.1/24 dev veth0
ip link set veth0 up
ip link set veth1 up
ip route add default dev veth0

# capture NAME INTERFACE FILTER: runs the scenario NAME while dumpcap records.
capture() {
    local name=$1 iface=$2 filter=$3 log
    log=$(mktemp)
    rm -f "$out/$name.pcap"
    dumpcap -q -P -i "$iface" -f "$filter" -w "$out/$name.pcap" 2>"$log" &
    local pid=$!
    for _ in $(seq 100); do
        grep -q "Capturing on" "$log" && break
        sleep 0.05
    done
    sleep 0.2
    local status=0
    "$prog" "$name" || status=$?
    sleep 0.3
    kill -INT "$pid"
    wait "$pid" || true
    rm -f "$log"
    if [ "$status" -ne 0 ]; then
        echo "make_captures: scenario $name failed" >&2
        return 1
    fi
}

capture command lo "tcp port 65333"
capture server lo "tcp port 55555"
capture module lo "tcp port 65528"
capture bench lo "tcp port 65528"
capture debug lo "tcp port 8023"
capture discovery veth0 "udp"
python3 "$here/make_malformed.py" "$out/malformed.pcap"
