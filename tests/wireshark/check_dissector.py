#!/usr/bin/env python3
"""Decodes the captures with tshark and tools/wireshark/rovd.lua and checks the
decoded fields against what each recorded session sent.

    check_dissector.py ROVD_LUA CAPTURE_DIR

CAPTURE_DIR holds command, server, module, bench, debug, discovery and
malformed .pcap (made by make_captures.sh). Exit status 0 when every check holds.
"""
import json
import os
import random
import struct
import subprocess
import sys
import tempfile
import time

LUA = os.path.abspath(sys.argv[1])
CAPS = os.path.abspath(sys.argv[2])
failures = []


def pairs_hook(pairs):
    # tshark's JSON repeats a key for repeated fields: keep every occurrence.
    return pairs


def tshark(cap, *extra):
    cmd = ["tshark", "-n", "-X", "lua_script:" + LUA, "-r", cap] + list(extra)
    run = subprocess.run(cmd, capture_output=True, text=True, timeout=120)
    if run.returncode != 0:
        raise SystemExit("tshark failed on %s: %s" % (cap, run.stderr))
    return run.stdout


class Tree:
    """One protocol tree of a packet: every (key, value) below it, in order."""

    def __init__(self, number, proto, pairs):
        self.number = number
        self.proto = proto
        self.items = []
        self._flatten(pairs)

    def _flatten(self, pairs):
        for k, v in pairs:
            if isinstance(v, list) and v and isinstance(v[0], tuple):
                self.items.append((k, ""))
                self._flatten(v)
            elif isinstance(v, list):
                for x in v:
                    self.items.append((k, x))
            else:
                self.items.append((k, v))

    def all(self, key):
        return [v for k, v in self.items if k == key]

    def get(self, key):
        vals = self.all(key)
        return vals[0] if vals else None

    def has(self, key):
        return any(k == key for k, _ in self.items)


def decode(name, *extra):
    """The rovd trees of a committed or fresh capture, and the packets' layers by number."""
    return decode_file(os.path.join(CAPS, name + ".pcap"), *extra)


def decode_file(cap, *extra):
    name = os.path.basename(cap)
    verbose = tshark(cap, "-V", *extra)
    check("Lua Error" not in verbose, "%s: no Lua error" % name, verbose[verbose.find("Lua Error"):][:300])
    packets = json.loads(tshark(cap, "-T", "json", *extra), object_pairs_hook=pairs_hook)
    trees, layers = [], {}
    for p in packets:
        src = dict(p)["_source"]
        lay = dict(src)["layers"]
        number = int(dict(dict(lay)["frame"])["frame.number"])
        layers[number] = lay
        for k, v in lay:
            if k.startswith("rovd"):
                trees.append(Tree(number, k, v))
    return trees, layers


def check(ok, what, detail=""):
    if not ok:
        failures.append(what + (": " + str(detail) if detail else ""))


def eq(got, want, what):
    check(got == want, what, "got %r, want %r" % (got, want))


def by_code(trees, name):
    return [t for t in trees if t.get("rovd.code_name") == name]


def no_marks(trees, name, allowed=("rovd.expert.reassembled",)):
    marks = [(t.number, k) for t in trees for k, _ in t.items
             if k.startswith("rovd.expert.") and k not in allowed]
    eq(marks, [], "%s: no expert marks" % name)


def check_command():
    trees, layers = decode("command")
    no_marks(trees, "command")
    names = [t.get("rovd.code_name") or ("ack " + t.get("rovd.ack.code")) for t in trees]
    login = ["LINK_CMD_QUERY_LOGIN", "LINK_RSP_QUERY_LOGIN", "LINK_CMD_LOGIN", "LINK_RSP_LOGIN"]
    eq(names, login + ["LINK_CMD_READ_CONFIG", "LINK_RSP_READ_CONFIG"] +
       login + ["LINK_CMD_WRITE_CONFIG", "LINK_RSP_WRITE_CONFIG"] +
       login + ["LINK_CMD_READ_VERSION", "LINK_RSP_READ_VERSION"] +
       login + ["LINK_CMD_FILE_START", "LINK_RSP_FILE_START", "LINK_CMD_FILE_DATA",
                "LINK_CMD_FILE_START", "ack 0x00008008", "LINK_CMD_FILE_DATA", "ack 0x00008009",
                "LINK_CMD_FILE_END", "ack 0x0000800a", "LINK_RSP_FILE_DATA",
                "LINK_CMD_FILE_DATA", "LINK_RSP_FILE_DATA", "LINK_CMD_FILE_END", "LINK_RSP_FILE_END",
                "LINK_CMD_RUN_LINE", "LINK_RSP_RUN_LINE", "LINK_CMD_RESTART", "LINK_RSP_RESTART"],
       "command: codes in order")
    eq(by_code(trees, "LINK_CMD_READ_CONFIG")[0].get("rovd.code"), "0x00000006", "command: READ_CONFIG code")
    eq([t.get("rovd.login_required") for t in by_code(trees, "LINK_RSP_QUERY_LOGIN")], ["1"] * 4,
       "command: login required")
    logins = by_code(trees, "LINK_CMD_LOGIN")
    eq([t.get("rovd.password.length") for t in logins], ["2"] * 4, "command: password length")
    check(not any(t.has("rovd.password") for t in logins), "command: password hidden by default")
    eq([t.get("rovd.result") for t in by_code(trees, "LINK_RSP_LOGIN")], ["1"] * 4, "command: login accepted")

    image = by_code(trees, "LINK_RSP_READ_CONFIG")[0]
    want = {"rovd.config.length": "6618", "rovd.config.name": "rovd-sim", "rovd.config.magic_ok": "1",
            "rovd.config.ip_mode": "0", "rovd.config.ip": "192.168.2.98", "rovd.config.mask": "255.255.255.0",
            "rovd.config.gateway": "192.168.2.1", "rovd.config.dns1": "192.168.2.1",
            "rovd.config.dns2": "8.8.8.8", "rovd.config.dhcp_server": "0",
            "rovd.config.pool_first": "192.168.2.200", "rovd.config.pool_last": "192.168.2.220"}
    eq({k: image.get(k) for k in want}, want, "command: image read")
    written = by_code(trees, "LINK_CMD_WRITE_CONFIG")[0]
    eq((written.get("rovd.config.name"), written.get("rovd.config.ip"), written.get("rovd.config.magic_ok")),
       ("wireshark-1", "127.0.0.2", "1"), "command: image written")
    eq(by_code(trees, "LINK_RSP_WRITE_CONFIG")[0].get("rovd.result"), "1", "command: image stored")

    version = by_code(trees, "LINK_RSP_READ_VERSION")[0]
    eq(version.get("rovd.version"), "RK7300 V1.0.0", "command: version text")
    eq(version.get("rovd.frame.reassembled"), "1", "command: version reassembled")
    segs = dict(layers[version.number]).get("tcp.segments")
    eq(dict(segs).get("tcp.segment.count") if segs else None, "19", "command: version over 19 segments")

    starts = by_code(trees, "LINK_CMD_FILE_START")
    eq([(t.get("rovd.file.path"), t.get("rovd.file.size"), t.get("rovd.file.flag"), t.get("rovd.pushed"))
        for t in starts],
       [("/usr/bin/app.bin", "5000", "1", None), ("logs/boot.txt", "8", "1", "1")], "command: file starts")
    chunks = by_code(trees, "LINK_CMD_FILE_DATA")
    eq([(t.get("rovd.file.offset"), t.get("rovd.file.chunk_length"), t.get("rovd.pushed")) for t in chunks],
       [("0", "4088", None), ("0", "8", "1"), ("4088", "912", None)], "command: chunks and offsets")
    eq(chunks[1].get("rovd.file.chunk"), "62:6f:6f:74:20:6f:6b:0a", "command: pushed bytes")
    acks = [t for t in trees if t.has("rovd.ack")]
    eq([(t.get("rovd.ack"), t.get("rovd.ack.result")) for t in acks],
       [("08:80:00:00:01", "1"), ("09:80:00:00:01", "1"), ("0a:80:00:00:01", "1")], "command: push acks")
    eq(by_code(trees, "LINK_CMD_RUN_LINE")[0].get("rovd.text"), "chmod 755 /usr/bin/app.bin", "command: run line")
    eq(by_code(trees, "LINK_RSP_RESTART")[0].get("rovd.result"), "1", "command: restart")

    shown, _ = decode("command", "-o", "rovd.show_passwords:TRUE")
    eq([t.get("rovd.password") for t in by_code(shown, "LINK_CMD_LOGIN")], ["pw"] * 4,
       "command: password shown with the preference")


def check_server():
    trees, _ = decode("server")
    no_marks(trees, "server")
    names = [t.get("rovd.code_name") or t.get("rovd.print_command") for t in trees]
    eq(names, ["LINK_CMD_DEVICE_INFO", "LINK_RSP_DEVICE_INFO", "LINK_CMD_DEBUG", "LINK_RSP_DEBUG_TEXT",
               "printf_arp_info", "LINK_CMD_DEBUG"], "server: messages in order")
    info = by_code(trees, "LINK_RSP_DEVICE_INFO")[0]
    eq((info.get("rovd_disc.magic_ok"), info.get("rovd_disc.word"), info.get("rovd_disc.ip"),
        info.get("rovd_disc.mac"), info.get("rovd_disc.name"), info.get("rovd.direction")),
       ("1", "0x00004355", "127.0.0.3", "c2:80:00:00:40:07", "remote-dev", "device to tool"),
       "server: device_info")
    eq([t.get("rovd.debug_word") for t in by_code(trees, "LINK_CMD_DEBUG")],
       ["start the debug stream", "stop the debug stream"], "server: debug words")
    eq(by_code(trees, "LINK_RSP_DEBUG_TEXT")[0].get("rovd.text"), "boot ok\n", "server: debug text")
    eq(by_code(trees, "LINK_CMD_DEVICE_INFO")[0].get("rovd.direction"), "tool to device", "server: direction")
    moved, _ = decode("server", "-o", "rovd.server_port:55999")
    eq(len(moved), 0, "server: the port preference moves the command protocol off 55555")
    # ...and onto the port it names: a device connecting in to 55999.
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import make_malformed as mm
    packets = []
    conn = mm.Tcp(packets, mm.DEVICE, 42000, mm.TOOL, 55999)
    conn.segment("s", bytes.fromhex("7E 15 00 00 00 7F"))
    conn.segment("c", bytes.fromhex("7E 16 80 00 00 41 7F"))
    with tempfile.TemporaryDirectory() as d:
        mm.write_pcap(os.path.join(d, "port.pcap"), packets)
        names = [t.get("rovd.code_name") for t in decode_file(os.path.join(d, "port.pcap"),
                                                                "-o", "rovd.server_port:55999")[0]]
        eq(names, ["LINK_CMD_DEVICE_INFO", "LINK_RSP_DEBUG_TEXT"], "server: port preference")
        eq(decode_file(os.path.join(d, "port.pcap"))[0], [], "server: 55999 is not the default")


def check_module():
    trees, _ = decode("module")
    no_marks(trees, "module")
    eq([t.get("rovd_mod.type_name") for t in trees],
       ["MOD_SET_RANGE", "MOD_RSP_SET_RANGE", "MOD_GET_CALIBRATION", "MOD_RSP_CALIBRATION",
        "MOD_GET_WEIGHTS", "MOD_RSP_WEIGHTS", "MOD_GET_SAMPLES", "MOD_RSP_SAMPLES", "MOD_SET_TARE",
        "MOD_RSP_SET_TARE", "MOD_SET_STEADY_VALUE", "MOD_RSP_SET_STEADY_VALUE", "MOD_GET_STEADY_STATE",
        "MOD_RSP_STEADY_STATE", "MOD_GET_STEADY_VALUE", "MOD_RSP_STEADY_VALUE"], "module: types in order")
    t = {x.get("rovd_mod.type_name"): x for x in trees}
    eq((t["MOD_SET_RANGE"].get("rovd_mod.type"), t["MOD_SET_RANGE"].get("rovd_mod.length"),
        t["MOD_SET_RANGE"].get("rovd_mod.channel"), t["MOD_SET_RANGE"].get("rovd_mod.range")),
       ("43", "6", "1", "70000"), "module: set range")
    c = t["MOD_RSP_CALIBRATION"]
    eq((c.get("rovd_mod.type"), c.get("rovd_mod.zero"), c.get("rovd_mod.full"), c.get("rovd_mod.range")),
       ("172", "1", "5000", "70000"), "module: calibration answer")
    eq(t["MOD_RSP_WEIGHTS"].all("rovd_mod.weight"), [str(1000 * i) for i in range(1, 9)], "module: weights")
    eq((t["MOD_RSP_SAMPLES"].get("rovd_mod.count"), t["MOD_RSP_SAMPLES"].all("rovd_mod.sample")),
       ("4", ["50000", "50001", "50002", "50003"]), "module: samples")
    eq((t["MOD_SET_TARE"].get("rovd_mod.channel"), t["MOD_SET_TARE"].get("rovd_mod.tare")), ("3", "1"),
       "module: tare")
    eq(t["MOD_SET_STEADY_VALUE"].get("rovd_mod.steady_value"), "4464", "module: steady value 0x1170")
    eq(t["MOD_RSP_STEADY_STATE"].all("rovd_mod.steady_flag"), ["0", "1"] * 4, "module: steady flags")
    eq(t["MOD_RSP_STEADY_VALUE"].get("rovd_mod.steady_value"), "4464", "module: steady value read")


def check_bench():
    trees, _ = decode("bench")
    no_marks(trees, "bench")
    types = [t.get("rovd_mod.type_name") for t in trees]
    eq(types[:1], ["MOD_GET_INFO"], "bench: info request first")
    for name in ("MOD_RSP_INFO", "MOD_PUSH_AI", "MOD_PUSH_DI", "MOD_PUSH_COUNTERS", "MOD_SET_DQ", "MOD_SET_AQ"):
        check(name in types, "bench: %s present" % name, types)
    t = {x.get("rovd_mod.type_name"): x for x in trees}
    i = t["MOD_RSP_INFO"]
    eq((i.get("rovd_mod.type"), i.get("rovd_mod.module_type"), i.get("rovd_mod.name")), ("139", "12", "rovd_sim"),
       "bench: info answer")
    ai = t["MOD_PUSH_AI"]
    eq((ai.get("rovd_mod.first"), ai.get("rovd_mod.count"), ai.all("rovd_mod.value")),
       ("0", "4", ["1.5", "-0.25", "4.999", "0.126"]), "bench: analog values (0x7E escaped)")
    eq(ai.get("rovd.frame.escapes"), "1", "bench: one escape in the analog frame")
    eq((t["MOD_PUSH_DI"].get("rovd_mod.count"), t["MOD_PUSH_DI"].get("rovd_mod.bits")), ("16", "1010010110000000"),
       "bench: digital inputs")
    eq(t["MOD_PUSH_COUNTERS"].all("rovd_mod.counter"), ["123456", "-1"], "bench: counters")
    eq(t["MOD_SET_DQ"].get("rovd_mod.bits"), "101" + "0" * 60 + "1", "bench: digital outputs 1, 3, 64")
    eq(t["MOD_SET_AQ"].all("rovd_mod.value"), ["2", "18"], "bench: analog outputs")


def check_debug():
    trees, _ = decode("debug")
    eq([(t.get("rovd_dbg.direction"), t.get("rovd_dbg.text")) for t in trees],
       [("device to tool", "rovd_sim debug console: type ver\n"), ("tool to device", "ver\r\n"),
        ("device to tool", "RK7300 V1.0.0\n")], "debug: text both ways")
    eq(trees[1].all("rovd_dbg.line"), ["ver"], "debug: typed line")


def check_discovery():
    trees, layers = decode("discovery")
    no_marks(trees, "discovery")
    words = [t.get("rovd_disc.word_name") for t in trees]
    eq(words, ["DISC_CMD_ASSIGN_IP", "DISC_CMD_SEARCH", "DISC_REPLY_INFO"] * 2, "discovery: datagrams in order")
    a = trees[0]
    eq((a.get("rovd_disc.word"), a.get("rovd_disc.assign.mac"), a.get("rovd_disc.assign.ip"),
        a.get("rovd_disc.assign.mask"), a.get("rovd_disc.assign.gateway"), a.get("rovd_disc.length")),
       ("0x0000093d", "c2:46:ff:ff:ff:ff", "10.99.0.2", "255.255.255.0", "10.99.0.254", "38"),
       "discovery: address assignment")
    udp = dict(dict(layers[a.number])["udp"])
    eq((udp.get("udp.srcport"), udp.get("udp.dstport")), ("55003", "55002"), "discovery: assignment ports")
    s = trees[1]
    eq((s.get("rovd_disc.magic_ok"), s.get("rovd_disc.word"), s.get("rovd_disc.length")),
       ("1", "0x00002355", "20"), "discovery: search request")
    r = trees[2]
    eq((r.get("rovd_disc.ip"), r.get("rovd_disc.mac"), r.get("rovd_disc.name"), r.get("rovd_disc.length")),
       ("192.168.1.81", "c2:80:00:00:00:51", "far-away", "79"), "discovery: reply")


def marks(t):
    return [k for k, _ in t.items if k.startswith("rovd.expert.")]


def check_malformed():
    trees, _ = decode("malformed")
    got = [(t.get("rovd.code_name") or t.get("rovd_mod.type_name") or t.get("rovd_disc.word_name"), marks(t))
           for t in trees]
    eq(got, [
        ("LINK_CMD_READ_CONFIG", []),
        (None, ["rovd.expert.no_end"]),
        ("LINK_CMD_DEVICE_INFO", []),
        ("LINK_RSP_READ_VERSION", ["rovd.expert.bad_escape"]),
        (None, ["rovd.expert.short"]),
        ("LINK_CMD_LOGIN", ["rovd.expert.short"]),
        (None, ["rovd.expert.stray"]),
        ("LINK_RSP_QUERY_LOGIN", []),
        ("LINK_CMD_FILE_DATA", ["rovd.expert.length_mismatch"]),
        ("LINK_RSP_READ_VERSION", ["rovd.expert.reassembled"]),
        ("MOD_PUSH_AI", ["rovd.expert.length_mismatch"]),
        (None, ["rovd.expert.short"]),
        (None, ["rovd.expert.short"]),
        ("DISC_CMD_SEARCH", ["rovd.expert.bad_magic"]),
    ], "malformed: each case marked")
    bad = [t for t in trees if "rovd.expert.bad_escape" in marks(t)][0]
    eq(bad.get("rovd.version"), "A\\x8D", "malformed: 7D 10 decodes to 0x8D as the reader does")
    eq([t.get("rovd.version") for t in trees if "rovd.expert.reassembled" in marks(t)], ["V~1"],
       "malformed: escape split across segments")
    eq([t.get("rovd.stray") for t in trees if t.has("rovd.stray")], ["41:42:43"], "malformed: stray bytes")


def check_random():
    """Random bytes on every port: marks, never a Lua error."""
    rnd = random.Random(34)
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import make_malformed as mm
    packets = []
    for port in (65333, 55555, 65528, 8023):
        conn = mm.Tcp(packets, mm.TOOL, 41000, mm.DEVICE, port)
        for _ in range(60):
            alphabet = [0x7D, 0x7E, 0x7F, 0x00, 0x08, 0x80, 0x41, 0x8F, 0x0D]
            data = bytes(rnd.choice(alphabet) if rnd.random() < 0.6 else rnd.randrange(256)
                         for _ in range(rnd.randrange(1, 40)))
            conn.segment(rnd.choice("cs"), data)
    # Well-framed payloads of every code and type with random data, so each decoder meets
    # short, long and odd contents.
    def frame(payload):
        body = b"".join(bytes([0x7D, b - 0x7D]) if 0x7D <= b <= 0x7F else bytes([b]) for b in payload)
        return b"\x7E" + body + b"\x7F"

    def noise(n):
        return bytes(rnd.randrange(256) for _ in range(n))

    cmd = mm.Tcp(packets, mm.TOOL, 41001, mm.DEVICE, 65333)
    codes = [c for c in range(5, 23)] + [c | 0x8000 for c in range(5, 23)]
    for code in codes:
        for n in (0, 1, 3, 31, 32, 40, 78, 79, 100, 300, 6618, 6700):
            cmd.segment(rnd.choice("cs"), frame(struct.pack("<I", code) + noise(n)))
    mod = mm.Tcp(packets, mm.TOOL, 41002, mm.DEVICE, 65528)
    for typ in list(range(0, 64)) + list(range(128, 192)):
        for n in (0, 1, 2, 5, 9, 12, 13, 20, 34, 70):
            length = rnd.choice([n, rnd.randrange(256)])
            mod.segment(rnd.choice("cs"), frame(bytes([typ, length]) + noise(n)))
    for word in (0x2355, 0x093D, 0x0951, 0x4355):
        for n in (0, 5, 18, 19, 40, 60, 78, 90):
            mm.udp(packets, mm.DEVICE, 55002, mm.TOOL, 55001, mm.DISC_MAGIC + struct.pack("<I", word) + noise(n))
    for _ in range(40):
        data = mm.DISC_MAGIC[:rnd.randrange(0, 17)] + bytes(rnd.randrange(256) for _ in range(rnd.randrange(0, 90)))
        mm.udp(packets, mm.TOOL, 55001, mm.DEVICE, 55002, data)
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "random.pcap")
        mm.write_pcap(path, packets)
        out = tshark(path, "-V")
        check("Lua Error" not in out, "random: no Lua error", out[out.find("Lua Error"):][:300])
        check("rovd.expert" in tshark(path, "-T", "json"), "random: malformed input marked")


def check_segment_cost():
    """A frame that TCP delivers byte by byte costs its bytes once: an unterminated frame of
    32,770 one-byte segments is given up within the time of a plain decode of that many
    packets, and a frame whose bytes (an escape among them) come one a segment decodes
    as if it came whole."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import make_malformed as mm
    packets = []
    conn = mm.Tcp(packets, mm.TOOL, 41010, mm.DEVICE, 65333)
    # A version reply "V~1" (its 0x7E escaped), one byte a segment.
    whole = bytes.fromhex("7E 0D 80 00 00 56 7D 01 31 7F")
    for b in whole:
        conn.segment("s", bytes([b]))
    long_conn = mm.Tcp(packets, mm.TOOL, 41011, mm.DEVICE, 65333)
    long_conn.segment("s", b"\x7E")
    for _ in range(32769):
        long_conn.segment("s", b"\x41")
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "segments.pcap")
        mm.write_pcap(path, packets)
        # The same two decodes (verbose and JSON) without the dissector, for the measure of
        # what the machine gives now.
        t0 = time.monotonic()
        for form in (["-V"], ["-T", "json"]):
            subprocess.run(["tshark", "-n", "-r", path] + form, capture_output=True, timeout=300)
        plain = time.monotonic() - t0
        t0 = time.monotonic()
        trees, _ = decode_file(path)
        took = time.monotonic() - t0
        check(took < 30 + 10 * plain, "segments: a frame in one-byte segments costs its bytes once",
              "%.1f s with the dissector, %.1f s without" % (took, plain))
        versions = [t.get("rovd.version") for t in trees if t.has("rovd.version")]
        eq(versions, ["V~1"], "segments: a frame one byte a segment decodes whole")
        ends = [t for t in trees if "rovd.expert.no_end" in marks(t)]
        check(len(ends) == 1, "segments: the unterminated frame is given up once", str(len(ends)))


def main():
    checks = [check_command, check_server, check_module, check_bench, check_debug, check_discovery,
              check_malformed]
    # The random capture does not depend on the recorded ones: one run of it is enough.
    if os.environ.get("ROVD_WS_RANDOM", "1") != "0":
        checks.append(check_random)
        checks.append(check_segment_cost)
    for f in checks:
        f()
    for f in failures:
        print("FAIL", f)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
