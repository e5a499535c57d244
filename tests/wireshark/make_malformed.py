#!/usr/bin/env python3
"""Writes malformed.pcap: exchanges no correct peer produces, for the dissector's
malformed-input marks (frame without end, unusual escape, short payloads, bytes outside
a frame, length fields that disagree), plus an escape split across two TCP segments.

    make_malformed.py OUT.pcap
"""
import struct
import sys

TOOL = "127.0.0.1"
DEVICE = "127.0.0.2"


def ip_bytes(text):
    return bytes(int(x) for x in text.split("."))


def checksum(data):
    if len(data) % 2:
        data += b"\0"
    s = sum(struct.unpack("!%dH" % (len(data) // 2), data))
    while s >> 16:
        s = (s & 0xFFFF) + (s >> 16)
    return ~s & 0xFFFF


def ipv4(src, dst, proto, payload):
    hdr = struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(payload), 0, 0x4000, 64, proto, 0,
                      ip_bytes(src), ip_bytes(dst))
    hdr = hdr[:10] + struct.pack("!H", checksum(hdr)) + hdr[12:]
    eth = b"\0" * 12 + b"\x08\x00"
    return eth + hdr + payload


def l4_checksum(src, dst, proto, seg):
    pseudo = ip_bytes(src) + ip_bytes(dst) + struct.pack("!BBH", 0, proto, len(seg))
    return checksum(pseudo + seg)


class Tcp:
    """One TCP connection with its sequence numbers, both directions."""

    def __init__(self, out, client, cport, server, sport):
        self.out = out
        self.ends = {"c": (client, cport), "s": (server, sport)}
        self.seq = {"c": 1000, "s": 5000}
        self.segment("c", b"", 0x02)
        self.segment("s", b"", 0x12)
        self.segment("c", b"", 0x10)

    def segment(self, side, data, flags=0x18):
        other = "s" if side == "c" else "c"
        (src, sp), (dst, dp) = self.ends[side], self.ends[other]
        ack = self.seq[other]
        hdr = struct.pack("!HHIIBBHHH", sp, dp, self.seq[side], ack, 5 << 4, flags, 65535, 0, 0)
        seg = hdr + data
        csum = l4_checksum(src, dst, 6, seg)
        seg = seg[:16] + struct.pack("!H", csum) + seg[18:]
        self.out.append(ipv4(src, dst, 6, seg))
        self.seq[side] += len(data) + (1 if flags & 0x02 else 0)

    def tool(self, data):
        self.segment(self.tool_side, data)

    def device(self, data):
        self.segment(self.device_side, data)


def udp(out, src, sport, dst, dport, data):
    hdr = struct.pack("!HHHH", sport, dport, 8 + len(data), 0)
    csum = l4_checksum(src, dst, 17, hdr + data)
    out.append(ipv4(src, dst, 17, hdr[:6] + struct.pack("!H", csum) + data))


DISC_MAGIC = struct.pack("<4I", 0x23467891, 0x2300ABD3, 0xC2E965EE, 0x79F3201C)


def write_pcap(path, packets):
    """A pcap file of Ethernet frames, one millisecond apart."""
    with open(path, "wb") as f:
        f.write(struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, 1))
        for i, p in enumerate(packets):
            f.write(struct.pack("<IIII", 1700000000 + i // 1000, (i % 1000) * 1000, len(p), len(p)))
            f.write(p)


def main():
    packets = []
    cmd = Tcp(packets, TOOL, 40000, DEVICE, 65333)
    cmd.tool_side, cmd.device_side = "c", "s"
    # A well-formed request first, so a reader can see what the others lack.
    cmd.tool(bytes.fromhex("7E 06 00 00 00 7F"))
    # Frame without end: a new 0x7E comes before its 0x7F.
    cmd.tool(bytes.fromhex("7E 10 00 00 00 41 42") + bytes.fromhex("7E 15 00 00 00 7F"))
    # Escape 7D 10: no encoder writes it; the reader makes 0x8D of it.
    cmd.device(bytes.fromhex("7E 0D 80 00 00 41 7D 10 7F"))
    # A payload of 2 bytes: no code.
    cmd.device(bytes.fromhex("7E 01 02 7F"))
    # LOGIN with 2 bytes where the 32-byte password field belongs.
    cmd.tool(bytes.fromhex("7E 11 00 00 00 61 62 7F"))
    # Bytes before a frame, then a complete reply.
    cmd.device(b"ABC" + bytes.fromhex("7E 10 80 00 00 00 7F"))
    # A chunk that claims 16 bytes and carries 2.
    cmd.tool(bytes.fromhex("7E 09 00 00 00 10 00 00 00 41 42 7F"))
    # A version reply cut between an escape byte and the byte it escapes.
    cmd.device(bytes.fromhex("7E 0D 80 00 00 56 7D"))
    cmd.device(bytes.fromhex("01 31 7F"))

    mod = Tcp(packets, TOOL, 40001, DEVICE, 65528)
    mod.tool_side, mod.device_side = "c", "s"
    # MOD_PUSH_AI whose length byte says 5 but 4 data bytes follow.
    mod.device(bytes.fromhex("7E 8F 05 00 01 03 E8 7F"))
    # A module frame of one byte.
    mod.device(bytes.fromhex("7E AE 7F"))

    # Discovery: a datagram shorter than its header; a header with one magic byte wrong.
    udp(packets, DEVICE, 55002, TOOL, 55001, DISC_MAGIC[:10])
    bad = bytearray(DISC_MAGIC + struct.pack("<I", 0x2355))
    bad[3] ^= 0xFF
    udp(packets, TOOL, 55001, DEVICE, 55002, bytes(bad))

    write_pcap(sys.argv[1], packets)


if __name__ == "__main__":
    main()
