-- rovd.lua: Wireshark 4 dissector for the devices' protocols.
--
--   rovd_disc  UDP 55001/55002/55003  discovery search, device_info replies, address assignment
--   rovd       TCP 65333 and the incoming-device server's port (preference, default 55555):
--              the framed command protocol, push acknowledgements, the console's print commands
--   rovd_mod   TCP 65528  module port: weighing requests, the bench monitor's requests and pushes
--   rovd_dbg   TCP 8023   the debug console's plain text
--
-- Load it with `tshark -X lua_script:rovd.lua` or copy it to ~/.local/lib/wireshark/plugins/.
--
-- Framing on both TCP links: 0x7E, the payload with 0x7D/0x7E/0x7F sent as 0x7D (b - 0x7D),
-- 0x7F; no length, no checksum. A frame is reassembled across TCP segments until its 0x7F.
-- Everything this file reads comes from a capture: every read is bounded by what the
-- buffer holds, and what does not fit the layout is marked with expert info.

local CMD_PORT = 65333
local SERVER_PORT_DEFAULT = 55555
local MODULE_PORT = 65528
local DEBUG_PORT = 8023
local DISC_PORTS = { 55001, 55002, 55003 }

-- The tool collects at most 16384 decoded bytes of one frame; a frame with no end within
-- twice that many wire bytes (every byte escaped) is given up rather than buffered for ever.
local FRAME_WIRE_LIMIT = 2 * 16384 + 2
-- Each segment of a frame still open hands the dissector every byte collected so far, so a
-- frame in many small segments costs Wireshark the square of its length. Once the bytes
-- handed over for one frame pass this many, the frame is shown as it stands and given up:
-- a frame of FRAME_WIRE_LIMIT bytes in full-sized segments needs less than a tenth of it.
local REASSEMBLY_WORK_LIMIT = 16 * FRAME_WIRE_LIMIT

local IMAGE_SIZE = 6618
local DEVICE_INFO_SIZE = 79
local PASSWORD_FIELD = 32

-- Byte strings of the two signatures (four little-endian words each).
local DISCOVERY_MAGIC = "\x91\x78\x46\x23\xD3\xAB\x00\x23\xEE\x65\xE9\xC2\x1C\x20\xF3\x79"
local CONFIG_MAGIC = "\x91\x78\x46\xAC\xD3\xAB\x40\x24\xED\x35\xE9\xC2\x1C\x80\xF7\x79"

---------------------------------------------------------------------------------------------
-- Tables
---------------------------------------------------------------------------------------------

local LINK_RSP_FLAG = 0x8000
local LINK_RSP_DEBUG_TEXT = 0x8016

local link_cmd_names = {
    [5] = "WRITE_CONFIG", [6] = "READ_CONFIG", [7] = "RUN_LINE", [8] = "FILE_START",
    [9] = "FILE_DATA", [10] = "FILE_END", [11] = "RESTART", [13] = "READ_VERSION",
    [15] = "CHANGE_PASSWORD", [16] = "QUERY_LOGIN", [17] = "LOGIN", [18] = "IMAGE_START",
    [19] = "IMAGE_DATA", [20] = "IMAGE_CHECK", [21] = "DEVICE_INFO", [22] = "DEBUG",
}

local link_codes = {}
for code, name in pairs(link_cmd_names) do
    link_codes[code] = "LINK_CMD_" .. name
    link_codes[code + LINK_RSP_FLAG] = "LINK_RSP_" .. name
end
link_codes[LINK_RSP_DEBUG_TEXT] = "LINK_RSP_DEBUG_TEXT"

local image_kinds = { [0xA005] = "IMAGE_KIND_KERNEL", [0xA006] = "IMAGE_KIND_BOOT" }

local disc_words = {
    [0x2355] = "DISC_CMD_SEARCH", [0x093D] = "DISC_CMD_ASSIGN_IP",
    [0x0951] = "DISC_CMD_ASSIGN_IP_TAP", [0x4355] = "DISC_REPLY_INFO",
}

local mod_types = {
    [11] = "MOD_GET_INFO", [17] = "MOD_SET_DQ", [18] = "MOD_SET_AQ", [22] = "MOD_SET_AQ_CALIBRATION",
    [23] = "MOD_SET_AI_CALIBRATION", [26] = "MOD_SET_SUB_DQ", [27] = "MOD_SET_SUB_AQ",
    [32] = "MOD_SET_SUB_AQ_CALIBRATION", [33] = "MOD_SET_SUB_AI_CALIBRATION", [35] = "MOD_GET_SUB_INFO",
    [41] = "MOD_SET_ZERO", [42] = "MOD_SET_FULL", [43] = "MOD_SET_RANGE", [44] = "MOD_GET_CALIBRATION",
    [45] = "MOD_GET_SAMPLES", [46] = "MOD_GET_WEIGHTS", [49] = "MOD_CALIBRATE_AMPLIFIER",
    [50] = "MOD_GET_SUB_SAMPLES", [51] = "MOD_CALIBRATE_SUB_AMPLIFIER", [52] = "MOD_SET_TARE",
    [53] = "MOD_SET_STEADY_VALUE", [54] = "MOD_GET_STEADY_STATE", [57] = "MOD_SET_SUB_TC_TYPE",
    [58] = "MOD_GET_SUB_TC_TYPE", [59] = "MOD_SET_AQ32", [60] = "MOD_GET_STEADY_VALUE",
    [139] = "MOD_RSP_INFO", [142] = "MOD_PUSH_DI", [143] = "MOD_PUSH_AI", [144] = "MOD_PUSH_TEMPERATURE",
    [156] = "MOD_PUSH_SUB_DI", [157] = "MOD_PUSH_SUB_AI", [158] = "MOD_PUSH_SUB_TEMPERATURE",
    [163] = "MOD_RSP_SUB_INFO", [167] = "MOD_PUSH_PI_STATE", [168] = "MOD_PUSH_COUNTERS",
    [169] = "MOD_RSP_SET_ZERO", [170] = "MOD_RSP_SET_FULL", [171] = "MOD_RSP_SET_RANGE",
    [172] = "MOD_RSP_CALIBRATION", [173] = "MOD_RSP_SAMPLES", [174] = "MOD_RSP_WEIGHTS",
    [178] = "MOD_RSP_SUB_SAMPLES", [180] = "MOD_RSP_SET_TARE", [181] = "MOD_RSP_SET_STEADY_VALUE",
    [182] = "MOD_RSP_STEADY_STATE", [186] = "MOD_RSP_SUB_TC_TYPE", [188] = "MOD_RSP_STEADY_VALUE",
}

-- The console's four print commands, written raw onto the connection.
local print_commands = {
    "enmodbusdug\r\n", "dismodbusdug\r\n", "printf_ethernet_info\r\n", "printf_arp_info\r\n",
}

-- Words of LINK_CMD_DEBUG that start and stop a device's debug stream.
local debug_words = { nnravwmwtbviy = "start the debug stream", igiyhqvmijnemc = "stop the debug stream" }

local ip_modes = { [0] = "DHCP", [1] = "StaticIP" }
local dns_modes = { [0] = "Auto", [1] = "Static" }
local dhcp_server_modes = { [0] = "Disable", [1] = "Enable" }
local yes_no = { [0] = "no", [1] = "yes" }
local results = { [0] = "refused (0)", [1] = "ok (1)" }
local tc_types = { [0] = "K", [1] = "J", [2] = "T", [3] = "S", [4] = "N", [5] = "E", [6] = "B", [7] = "R", [8] = "C" }

---------------------------------------------------------------------------------------------
-- Protocols, fields, expert infos
---------------------------------------------------------------------------------------------

-- Loaded twice (installed as a plugin and named with -X lua_script: too),
-- the second load finds the protocols there and leaves them to the first.
local made, p_cmd = pcall(Proto, "rovd", "ROVD device command protocol")
if not made then
    return
end
local p_disc = Proto("rovd_disc", "ROVD device discovery")
local p_mod = Proto("rovd_mod", "ROVD module port")
local p_dbg = Proto("rovd_dbg", "ROVD debug console")

p_cmd.prefs.server_port = Pref.uint("Incoming-device server port", SERVER_PORT_DEFAULT,
    "TCP port of the tool's server that devices connect in to")
p_cmd.prefs.show_passwords = Pref.bool("Show passwords", false,
    "Show the text of login and password-change fields (otherwise only their length)")

local F = {}
local proto_fields = { rovd = {}, rovd_disc = {}, rovd_mod = {}, rovd_dbg = {} }
-- One field: F[key], registered with the protocol its abbreviation starts with.
local function fld(key, kind, abbr, ...)
    local f = ProtoField[kind](abbr, ...)
    F[key] = f
    local list = proto_fields[abbr:match("^([%w_]+)%.")]
    list[#list + 1] = f
end

-- frame level, shared by rovd and rovd_mod
fld("frame_len", "uint32", "rovd.frame.wire_length", "Frame bytes on the wire", base.DEC)
fld("frame_payload_len", "uint32", "rovd.frame.payload_length", "Payload length", base.DEC)
fld("frame_escapes", "uint32", "rovd.frame.escapes", "Escaped bytes", base.DEC)
fld("frame_segments", "bool", "rovd.frame.reassembled", "Reassembled from several TCP segments")
fld("stray", "bytes", "rovd.stray", "Bytes outside a frame")

-- command payload
fld("code", "uint32", "rovd.code", "Code", base.HEX, link_codes)
fld("code_name", "string", "rovd.code_name", "Code name")
fld("direction", "string", "rovd.direction", "Direction")
fld("pushed", "bool", "rovd.pushed", "Pushed by the device")
fld("data", "bytes", "rovd.data", "Data")
fld("result", "uint8", "rovd.result", "Result", base.DEC, results)
fld("login_required", "uint8", "rovd.login_required", "Password required", base.DEC, yes_no)
fld("text", "string", "rovd.text", "Text")
fld("version", "string", "rovd.version", "Version")
fld("debug_word", "string", "rovd.debug_word", "Debug stream request")
fld("password_len", "uint32", "rovd.password.length", "Password length (bytes before the NUL)", base.DEC)
fld("password", "string", "rovd.password", "Password")
fld("old_password_len", "uint32", "rovd.password.old_length", "Old password length", base.DEC)
fld("new_password_len", "uint32", "rovd.password.new_length", "New password length", base.DEC)
fld("repeat_password_len", "uint32", "rovd.password.repeat_length", "Repeated new password length", base.DEC)
fld("old_password", "string", "rovd.password.old", "Old password")
fld("new_password", "string", "rovd.password.new", "New password")
fld("repeat_password", "string", "rovd.password.repeat", "Repeated new password")
fld("file_flag", "uint32", "rovd.file.flag", "Flag", base.DEC)
fld("file_size", "uint32", "rovd.file.size", "File size", base.DEC)
fld("file_path", "string", "rovd.file.path", "Remote path")
fld("chunk_len", "uint32", "rovd.file.chunk_length", "Chunk length", base.DEC)
fld("chunk_offset", "uint32", "rovd.file.offset", "Offset in the file", base.DEC)
fld("chunk_bytes", "bytes", "rovd.file.chunk", "Chunk bytes")
fld("image_kind", "uint32", "rovd.image.kind", "Image kind", base.HEX, image_kinds)
fld("image_crc", "uint16", "rovd.image.crc", "CRC-16/MODBUS (swapped)", base.HEX)
fld("ack", "bytes", "rovd.ack", "Push acknowledgement")
fld("ack_code", "uint32", "rovd.ack.code", "Acknowledged code", base.HEX, link_codes)
fld("ack_result", "uint8", "rovd.ack.result", "Result", base.DEC, results)
fld("print_command", "string", "rovd.print_command", "Console print command")

-- settings image
fld("cfg_name", "string", "rovd.config.name", "Device name")
fld("cfg_magic", "bytes", "rovd.config.magic", "Format signature")
fld("cfg_magic_ok", "bool", "rovd.config.magic_ok", "Signature valid")
fld("cfg_pn_port", "uint8", "rovd.config.profinet_port", "PROFINET port choice", base.DEC)
fld("cfg_ip_mode", "uint8", "rovd.config.ip_mode", "IP mode", base.DEC, ip_modes)
fld("cfg_ip", "ipv4", "rovd.config.ip", "IPv4 address")
fld("cfg_mask", "ipv4", "rovd.config.mask", "Network mask")
fld("cfg_gateway", "ipv4", "rovd.config.gateway", "Gateway")
fld("cfg_dns_mode", "uint8", "rovd.config.dns_mode", "DNS mode", base.DEC, dns_modes)
fld("cfg_dns1", "ipv4", "rovd.config.dns1", "DNS server 1")
fld("cfg_dns2", "ipv4", "rovd.config.dns2", "DNS server 2")
fld("cfg_dhcp_server", "uint8", "rovd.config.dhcp_server", "DHCP server", base.DEC, dhcp_server_modes)
fld("cfg_pool_first", "ipv4", "rovd.config.pool_first", "DHCP pool, first address")
fld("cfg_pool_last", "ipv4", "rovd.config.pool_last", "DHCP pool, last address")
fld("cfg_device_type", "uint8", "rovd.config.device_type", "Device type code", base.DEC)
fld("cfg_length", "uint32", "rovd.config.length", "Image length", base.DEC)

-- device_info and discovery
fld("disc_magic", "bytes", "rovd_disc.magic", "Discovery signature")
fld("disc_magic_ok", "bool", "rovd_disc.magic_ok", "Signature valid")
fld("disc_word", "uint32", "rovd_disc.word", "Command word", base.HEX, disc_words)
fld("disc_word_name", "string", "rovd_disc.word_name", "Command word name")
fld("info_ip", "ipv4", "rovd_disc.ip", "Device IPv4 address")
fld("info_mac", "ether", "rovd_disc.mac", "MAC address")
fld("info_name", "string", "rovd_disc.name", "Device name")
fld("assign_mac", "ether", "rovd_disc.assign.mac", "Target MAC address")
fld("assign_ip", "ipv4", "rovd_disc.assign.ip", "New IPv4 address")
fld("assign_mask", "ipv4", "rovd_disc.assign.mask", "Subnet mask")
fld("assign_gateway", "ipv4", "rovd_disc.assign.gateway", "Gateway")
fld("disc_length", "uint32", "rovd_disc.length", "Datagram length", base.DEC)

-- module port
fld("mod_type", "uint8", "rovd_mod.type", "Type", base.DEC, mod_types)
fld("mod_type_name", "string", "rovd_mod.type_name", "Type name")
fld("mod_len", "uint8", "rovd_mod.length", "Data length", base.DEC)
fld("mod_data", "bytes", "rovd_mod.data", "Data")
fld("mod_channel", "uint8", "rovd_mod.channel", "Channel (1-based)", base.DEC)
fld("mod_module", "uint8", "rovd_mod.module", "Expansion module (M1..M6)", base.DEC)
fld("mod_first", "uint8", "rovd_mod.first", "First channel index", base.DEC)
fld("mod_count", "uint8", "rovd_mod.count", "Count", base.DEC)
fld("mod_u32", "uint32", "rovd_mod.value_u32", "Value", base.DEC)
fld("mod_zero", "uint32", "rovd_mod.zero", "Zero value", base.DEC)
fld("mod_full", "uint32", "rovd_mod.full", "Full-scale value", base.DEC)
fld("mod_range", "uint32", "rovd_mod.range", "Range", base.DEC)
fld("mod_weight", "int32", "rovd_mod.weight", "Weight", base.DEC)
fld("mod_sample", "int32", "rovd_mod.sample", "Sample", base.DEC)
fld("mod_tare", "uint8", "rovd_mod.tare", "Tare flag", base.DEC)
fld("mod_steady_value", "uint16", "rovd_mod.steady_value", "Steady-state value", base.DEC)
fld("mod_steady_flag", "uint8", "rovd_mod.steady_flag", "Steady-state flag", base.DEC)
fld("mod_milli", "int16", "rovd_mod.raw16", "Raw value", base.DEC)
fld("mod_value", "double", "rovd_mod.value", "Value")
fld("mod_raw32", "int32", "rovd_mod.raw32", "Raw value", base.DEC)
fld("mod_bit", "uint8", "rovd_mod.bit", "Bit", base.DEC)
fld("mod_bits", "string", "rovd_mod.bits", "Bits, first channel first")
fld("mod_counter", "int32", "rovd_mod.counter", "Counter", base.DEC)
fld("mod_module_type", "uint8", "rovd_mod.module_type", "Module type", base.DEC)
fld("mod_slots", "bytes", "rovd_mod.slot_codes", "Slot codes I1 Q1 I2 Q2 I3 Q3 I4 Q4")
fld("mod_version", "string", "rovd_mod.version", "Version characters")
fld("mod_name", "string", "rovd_mod.name", "Module name")
fld("mod_tc", "uint8", "rovd_mod.tc_type", "Thermocouple type", base.DEC, tc_types)

-- debug console
fld("dbg_text", "string", "rovd_dbg.text", "Text")
fld("dbg_line", "string", "rovd_dbg.line", "Line")
fld("dbg_direction", "string", "rovd_dbg.direction", "Direction")

local E = {
    no_end = ProtoExpert.new("rovd.expert.no_end", "Frame without end", expert.group.MALFORMED, expert.severity.ERROR),
    bad_escape = ProtoExpert.new("rovd.expert.bad_escape", "Escape not made by an encoder",
        expert.group.MALFORMED, expert.severity.WARN),
    short = ProtoExpert.new("rovd.expert.short", "Payload shorter than its layout",
        expert.group.MALFORMED, expert.severity.ERROR),
    stray = ProtoExpert.new("rovd.expert.stray", "Bytes outside a frame", expert.group.MALFORMED, expert.severity.WARN),
    overlong = ProtoExpert.new("rovd.expert.overlong", "Frame longer than the reader's buffer",
        expert.group.MALFORMED, expert.severity.ERROR),
    bad_magic = ProtoExpert.new("rovd.expert.bad_magic", "Signature does not match",
        expert.group.MALFORMED, expert.severity.WARN),
    length_mismatch = ProtoExpert.new("rovd.expert.length_mismatch", "Length field disagrees with the data",
        expert.group.MALFORMED, expert.severity.ERROR),
    unknown = ProtoExpert.new("rovd.expert.unknown", "Unknown code or type", expert.group.UNDECODED, expert.severity.NOTE),
    reassembled = ProtoExpert.new("rovd.expert.reassembled", "Frame spans TCP segments",
        expert.group.REASSEMBLE, expert.severity.CHAT),
}

-- The frame-level fields belong to rovd; a field registered with one protocol may be used in
-- any tree, so rovd_mod's frames use them too.
p_cmd.fields = proto_fields.rovd
p_disc.fields = proto_fields.rovd_disc
p_mod.fields = proto_fields.rovd_mod
p_dbg.fields = proto_fields.rovd_dbg
p_cmd.experts = { E.no_end, E.bad_escape, E.short, E.stray, E.overlong, E.bad_magic, E.length_mismatch,
    E.unknown, E.reassembled }

local f_tcp_stream = Field.new("tcp.stream")
local f_tcp_len = Field.new("tcp.len")
local f_tcp_seq = Field.new("tcp.seq")

---------------------------------------------------------------------------------------------
-- Helpers
---------------------------------------------------------------------------------------------

-- Text from the wire as shown: valid UTF-8 stays, control characters and stray bytes
-- become \xNN, so a name or a version text can neither break a column nor hide bytes.
local function safe_text(s, keep_newlines)
    local out = {}
    local i, n = 1, #s
    while i <= n do
        local b = s:byte(i)
        local len = 0
        if (b >= 0x20 and b < 0x7F) or (keep_newlines and (b == 0x0A or b == 0x0D or b == 0x09)) then len = 1
        elseif b >= 0xC2 and b <= 0xDF then len = 2
        elseif b >= 0xE0 and b <= 0xEF then len = 3
        elseif b >= 0xF0 and b <= 0xF4 then len = 4 end
        local ok = len > 0 and i + len - 1 <= n
        for k = 1, len - 1 do
            local c = ok and s:byte(i + k)
            -- the second byte also rules out overlong forms, surrogates and code points past U+10FFFF
            local lo, hi = 0x80, 0xBF
            if k == 1 then
                if b == 0xE0 then lo = 0xA0 elseif b == 0xED then hi = 0x9F
                elseif b == 0xF0 then lo = 0x90 elseif b == 0xF4 then hi = 0x8F end
            end
            if not c or c < lo or c > hi then ok = false end
        end
        if ok then
            out[#out + 1] = s:sub(i, i + len - 1)
            i = i + len
        else
            out[#out + 1] = string.format("\\x%02X", b)
            i = i + 1
        end
    end
    return table.concat(out)
end

-- The bytes of a field up to its first NUL (or all of it).
local function cstring(range)
    local s = range:raw()
    local nul = s:find("\0", 1, true)
    if nul then return safe_text(s:sub(1, nul - 1)), true end
    return safe_text(s), false
end

local function short(tree, need, have, what)
    tree:add_proto_expert_info(E.short, string.format("%s needs %d bytes, the payload holds %d", what, need, have))
end

-- The Info column lists the messages of a packet. The lower layers' text is replaced by the
-- first message; later messages of the same packet are appended to what this file wrote.
local info_written = {}
local function append_info(pinfo, text)
    local cur = tostring(pinfo.cols.info)
    local mine = info_written[pinfo.number]
    if mine and cur == mine then
        pinfo.cols.info:append(", " .. text)
    else
        pinfo.cols.info:set(text)
    end
    info_written[pinfo.number] = tostring(pinfo.cols.info)
end

-- Per-connection state kept across packets (file offsets): computed on the first pass
-- and remembered by frame position, so a re-dissection shows the same values.
local stream_state = {}
local frame_memo = {}
-- A frame that TCP is still collecting, per direction of a link: the sequence number of its
-- 0x7E, how many of its wire bytes are known to hold no end, whether the last of them is an
-- escape, and how many bytes its segments have handed over. The next segment is scanned
-- from there, so a long frame's bytes are scanned once, not once per segment.
local pending_frame = {}

local function init_state()
    stream_state = {}
    frame_memo = {}
    info_written = {}
    pending_frame = {}
end

local function stream_key(pinfo, from_device)
    local s = f_tcp_stream()
    return (s and tostring(s.value) or "?") .. (from_device and ":d" or ":t")
end

-- Where this segment's own bytes begin in a tvb that TCP reassembled from earlier
-- segments and this one (nil when the tvb is this segment alone).
local function segment_boundary(tvb)
    local l = f_tcp_len()
    if not l then return nil end
    local here = l.value
    if tvb:reported_len() > here then return tvb:reported_len() - here end
    return nil
end

-- The TCP sequence number of the tvb's first byte (nil when not known).
local function tvb_start_seq(tvb)
    local q = f_tcp_seq()
    if not q then return nil end
    return q.value - (segment_boundary(tvb) or 0)
end

---------------------------------------------------------------------------------------------
-- The frame layer
---------------------------------------------------------------------------------------------

-- Scans the wire bytes from `start` (a 0x7E) for the frame's end. Returns the position of
-- the 0x7F, or nil and the position of an unescaped 0x7E that restarts collection, or nil
-- and nil when the buffer ends first.
-- `escaped` (optional) says the byte before `start + 1` is an escape; the third result is
-- that state at the buffer's end.
local function scan_frame(raw, start, escaped)
    local n = #raw
    local i = start + 1
    escaped = escaped or false
    while i <= n do
        local b = raw:byte(i)
        if escaped then
            escaped = false
        elseif b == 0x7D then
            escaped = true
        elseif b == 0x7F then
            return i, nil
        elseif b == 0x7E then
            return nil, i
        end
        i = i + 1
    end
    return nil, nil, escaped
end

-- Undoes the byte stuffing of the body raw[first..last]. Returns the payload string, the
-- number of escapes, and a list of {position, byte} of escapes that no encoder makes.
local function unescape(raw, first, last)
    local out, bad = {}, {}
    local escapes = 0
    local i = first
    while i <= last do
        local b = raw:byte(i)
        if b == 0x7D and i < last then
            local nb = raw:byte(i + 1)
            if nb > 2 then bad[#bad + 1] = { i, nb } end
            out[#out + 1] = string.char((nb + 0x7D) % 256)
            escapes = escapes + 1
            i = i + 2
        else
            out[#out + 1] = string.char(b)
            i = i + 1
        end
    end
    return table.concat(out), escapes, bad
end

-- Dissects the frames of one direction of a TCP link. `handlers` gives:
--   payload(ptvb, length, pinfo, tree, ctx)  one unescaped payload (ptvb nil when empty)
--   raw(tvb, pinfo, tree, offset, ctx) -> bytes consumed, 0 (not unframed data of this
--                                         link), or -1 (needs more bytes to tell)
--   proto, name
-- A frame is handed on only once its 0x7F is there: until then TCP is asked for one
-- more segment, up to FRAME_WIRE_LIMIT bytes.
local function dissect_frames(tvb, pinfo, tree, handlers, ctx)
    local len = tvb:len()
    pinfo.cols.protocol:set(handlers.name)
    -- A frame collected over earlier segments: only the new bytes are scanned for its end.
    local seq0 = tvb_start_seq(tvb)
    local p = seq0 and pending_frame[ctx.stream]
    local work = len
    if p and p.seq == seq0 and p.scanned < len then
        work = p.work + len
        if len < FRAME_WIRE_LIMIT and pinfo.can_desegment > 0 and work <= REASSEMBLY_WORK_LIMIT then
            local tail = tvb:raw(p.scanned, len - p.scanned)
            local e, restart, escaped = scan_frame(tail, 0, p.escaped)
            if not e and not restart then
                p.scanned = len
                p.escaped = escaped
                p.work = work
                pinfo.desegment_offset = 0
                pinfo.desegment_len = DESEGMENT_ONE_MORE_SEGMENT
                return len
            end
        end
    end
    local too_costly = work > REASSEMBLY_WORK_LIMIT
    local raw = tvb:raw(0, len)
    local offset = 0
    while offset < len do
        local b = raw:byte(offset + 1)
        if b ~= 0x7E then
            local used = handlers.raw and handlers.raw(tvb, pinfo, tree, offset, ctx) or 0
            if used < 0 then
                if pinfo.can_desegment > 0 then
                    pinfo.desegment_offset = offset
                    pinfo.desegment_len = DESEGMENT_ONE_MORE_SEGMENT
                    return len
                end
                used = 0
            end
            if used > 0 then
                offset = offset + used
            else
                -- Bytes before a 0x7E are collected and then discarded by it.
                local nxt = raw:find("\x7E", offset + 1, true)
                local stop = nxt and (nxt - 1) or len
                local st = tree:add(handlers.proto, tvb(offset, stop - offset), "Bytes outside a frame")
                st:add(F.stray, tvb(offset, stop - offset))
                st:add_proto_expert_info(E.stray, string.format(
                    "%d bytes outside a frame (a reader discards them at the next 0x7E)", stop - offset))
                append_info(pinfo, "[bytes outside a frame]")
                offset = stop
            end
        else
            local e, restart, end_escaped = scan_frame(raw, offset + 1)
            if e then
                local wire = e - offset
                local ft = tree:add(handlers.proto, tvb(offset, wire))
                ft:add(F.frame_len, tvb(offset, wire), wire)
                local body, escapes, bad = unescape(raw, offset + 2, e - 1)
                ft:add(F.frame_payload_len, tvb(offset, wire), #body)
                ft:add(F.frame_escapes, tvb(offset, wire), escapes)
                for _, x in ipairs(bad) do
                    ft:add_proto_expert_info(E.bad_escape, string.format(
                        "0x7D 0x%02X at frame byte %d decodes to 0x%02X; an encoder only writes 0x7D 0x00..0x02",
                        x[2], x[1] - offset - 1, (x[2] + 0x7D) % 256))
                end
                if ctx.boundary and offset < ctx.boundary and e > ctx.boundary then
                    ft:add(F.frame_segments, tvb(offset, wire), true)
                    ft:add_proto_expert_info(E.reassembled, "Frame reassembled from several TCP segments")
                end
                if #body > 16384 then
                    ft:add_proto_expert_info(E.overlong, string.format(
                        "%d payload bytes; the tool's reader keeps 16384 and takes the rest for a new frame", #body))
                end
                local ptvb
                if #body > 0 then
                    ptvb = ByteArray.new(body, true):tvb("Unescaped payload")
                end
                ctx.frame_pos = offset
                handlers.payload(ptvb, #body, pinfo, ft, ctx)
                offset = e
            elseif restart then
                -- A new 0x7E before the end: what was collected is discarded.
                local wire = restart - 1 - offset
                local ft = tree:add(handlers.proto, tvb(offset, wire), "Frame without end")
                ft:add(F.frame_len, tvb(offset, wire), wire)
                ft:add_proto_expert_info(E.no_end, string.format(
                    "%d bytes from 0x7E with no 0x7F before the next 0x7E (a reader discards them)", wire))
                append_info(pinfo, "[frame without end]")
                offset = restart - 1
            else
                if pinfo.can_desegment > 0 and len - offset < FRAME_WIRE_LIMIT and not (too_costly and offset == 0) then
                    pinfo.desegment_offset = offset
                    pinfo.desegment_len = DESEGMENT_ONE_MORE_SEGMENT
                    if seq0 then
                        pending_frame[ctx.stream] = { seq = seq0 + offset, scanned = len - offset, escaped = end_escaped,
                                                      work = len - offset }
                    end
                    return len
                end
                pending_frame[ctx.stream] = nil
                local ft = tree:add(handlers.proto, tvb(offset, len - offset), "Frame without end")
                ft:add(F.frame_len, tvb(offset, len - offset), len - offset)
                if too_costly and offset == 0 and len - offset < FRAME_WIRE_LIMIT then
                    ft:add_proto_expert_info(E.no_end, string.format(
                        "no 0x7F in %d bytes that came in too many small TCP segments to collect further", len))
                elseif len - offset >= FRAME_WIRE_LIMIT then
                    ft:add_proto_expert_info(E.no_end, string.format(
                        "no 0x7F within %d bytes: more than any reader collects", len - offset))
                else
                    ft:add_proto_expert_info(E.no_end, "the data ends before the frame's 0x7F")
                end
                append_info(pinfo, "[frame without end]")
                offset = len
            end
        end
    end
    return len
end

---------------------------------------------------------------------------------------------
-- The settings image and device_info
---------------------------------------------------------------------------------------------

-- Adds `field` at [off, off+width) when the image holds it.
local function add_at(tree, field, tvb, off, width, have, le)
    if off + width > have then return nil end
    if le then return tree:add_le(field, tvb(off, width)) end
    return tree:add(field, tvb(off, width))
end

local function dissect_image(tvb, off, have, tree)
    local n = have - off
    local t = tree:add(p_cmd, tvb(off, n), string.format("Settings image (%d bytes)", n))
    t:add(F.cfg_length, tvb(off, n), n)
    if n ~= IMAGE_SIZE then
        t:add_proto_expert_info(E.short, string.format("the settings image is %d bytes, not %d", n, IMAGE_SIZE))
    end
    if n >= 32 then
        local name = cstring(tvb(off, 32))
        t:add(F.cfg_name, tvb(off, 32), name)
        t:append_text(": " .. name)
    end
    if n >= 48 then
        t:add(F.cfg_magic, tvb(off + 32, 16))
        local ok = tvb(off + 32, 16):raw() == CONFIG_MAGIC
        t:add(F.cfg_magic_ok, tvb(off + 32, 16), ok)
        if not ok then t:add_proto_expert_info(E.bad_magic, "the image's format signature does not match") end
    end
    local r = off
    add_at(t, F.cfg_pn_port, tvb, r + 48, 1, have)
    add_at(t, F.cfg_ip_mode, tvb, r + 49, 1, have)
    add_at(t, F.cfg_ip, tvb, r + 50, 4, have)
    add_at(t, F.cfg_mask, tvb, r + 54, 4, have)
    add_at(t, F.cfg_gateway, tvb, r + 58, 4, have)
    add_at(t, F.cfg_dns_mode, tvb, r + 62, 1, have)
    add_at(t, F.cfg_dns1, tvb, r + 63, 4, have)
    add_at(t, F.cfg_dns2, tvb, r + 67, 4, have)
    add_at(t, F.cfg_dhcp_server, tvb, r + 71, 1, have)
    add_at(t, F.cfg_pool_first, tvb, r + 72, 4, have)
    add_at(t, F.cfg_pool_last, tvb, r + 76, 4, have)
    add_at(t, F.cfg_device_type, tvb, r + 1865, 1, have)
    -- The image's own password fields (338, 448) are not shown: they are the device's secrets.
end

local function dissect_device_info(tvb, off, have, tree, proto)
    local n = have - off
    local t = tree:add(proto, tvb(off, n), "device_info")
    if n < 20 then
        short(t, DEVICE_INFO_SIZE, n, "device_info")
        return nil
    end
    t:add(F.disc_magic, tvb(off, 16))
    local ok = tvb(off, 16):raw() == DISCOVERY_MAGIC
    t:add(F.disc_magic_ok, tvb(off, 16), ok)
    if not ok then t:add_proto_expert_info(E.bad_magic, "the discovery signature does not match") end
    t:add_le(F.disc_word, tvb(off + 16, 4))
    if n < DEVICE_INFO_SIZE then short(t, DEVICE_INFO_SIZE, n, "device_info") end
    add_at(t, F.info_ip, tvb, off + 20, 4, have)
    add_at(t, F.info_mac, tvb, off + 40, 6, have)
    local name
    if n >= 78 then
        name = cstring(tvb(off + 46, 32))
        t:add(F.info_name, tvb(off + 46, 32), name)
        t:append_text(": " .. name)
    end
    return name
end

---------------------------------------------------------------------------------------------
-- The command protocol
---------------------------------------------------------------------------------------------

local function password_field(tree, tvb, off, len_field, text_field, label)
    local raw = tvb(off, PASSWORD_FIELD):raw()
    local nul = raw:find("\0", 1, true)
    local s = nul and raw:sub(1, nul - 1) or raw
    tree:add(len_field, tvb(off, PASSWORD_FIELD), #s)
    if p_cmd.prefs.show_passwords then
        tree:add(text_field, tvb(off, PASSWORD_FIELD), safe_text(s))
    else
        tree:add(tvb(off, PASSWORD_FIELD), label .. ": (hidden; enable the preference \"Show passwords\")")
    end
end

-- Text data behind the code.
local function add_text(tree, field, tvb, off, have)
    if have <= off then return "" end
    local s = safe_text(tvb(off, have - off):raw(), true)
    tree:add(field, tvb(off, have - off), s)
    return s
end

local function first_line(s)
    s = s:gsub("[\r\n].*$", "")
    if #s > 40 then s = s:sub(1, 40) .. "..." end
    return s
end

local function dissect_file_data(ptvb, have, ft, pinfo, ctx, code)
    if have < 8 then
        short(ft, 8, have, "file_data_payload")
        return ""
    end
    local n = ptvb(4, 4):le_uint()
    ft:add_le(F.chunk_len, ptvb(4, 4))
    local carried = have - 8
    if n > carried then
        ft:add_proto_expert_info(E.length_mismatch, string.format(
            "the chunk claims %d bytes, the payload carries %d", n, carried))
    elseif n < carried then
        ft:add_proto_expert_info(E.length_mismatch, string.format(
            "%d bytes behind the chunk's %d", carried - n, n))
    end
    local key = ctx.memo_key
    local off = frame_memo[key]
    if off == nil then
        local st = stream_state[ctx.stream] or { offset = 0 }
        off = st.offset
        st.offset = st.offset + math.min(n, carried)
        stream_state[ctx.stream] = st
        frame_memo[key] = off
    end
    ft:add(F.chunk_offset, ptvb(4, 4), off)
    if carried > 0 then ft:add(F.chunk_bytes, ptvb(8, math.min(n, carried))) end
    return string.format(" offset %d, %d bytes", off, n)
end

local function dissect_cmd_payload(ptvb, have, pinfo, ft, ctx)
    if have < 4 then
        ft:set_text("Frame with a payload shorter than a code")
        ft:add_proto_expert_info(E.short, string.format(
            "a payload of %d bytes has no 4-byte code (the tool skips it)", have))
        append_info(pinfo, "[short payload]")
        return
    end
    local code = ptvb(0, 4):le_uint()
    local name = link_codes[code] or string.format("code 0x%X", code)
    ft:add_le(F.code, ptvb(0, 4))
    ft:add(F.code_name, ptvb(0, 4), name)
    ft:add(F.direction, ptvb(0, 4), ctx.from_device and "device to tool" or "tool to device")
    if not link_codes[code] then
        ft:add_proto_expert_info(E.unknown, string.format("unknown code 0x%X", code))
    end
    local base = code % LINK_RSP_FLAG
    local is_rsp = code >= LINK_RSP_FLAG
    local info = name
    local pushed = ctx.from_device and not is_rsp and (base == 8 or base == 9 or base == 10)
    if pushed then
        ft:add(F.pushed, ptvb(0, 4), true)
        info = info .. " (push)"
    end
    ctx.memo_key = tostring(pinfo.number) .. ":" .. tostring(ctx.tvb_len) .. ":" .. tostring(ctx.frame_pos)

    if code == 5 then
        dissect_image(ptvb, 4, have, ft)
    elseif code == 0x8006 then
        dissect_image(ptvb, 4, have, ft)
        if have >= 36 then info = info .. " \"" .. cstring(ptvb(4, 32)) .. "\"" end
    elseif code == 7 then
        local s = add_text(ft, F.text, ptvb, 4, have)
        info = info .. " \"" .. first_line(s) .. "\""
    elseif code == 8 or code == 18 then
        if have < 4 + 8 + 256 then short(ft, 268, have, "file_start_payload") end
        add_at(ft, F.file_flag, ptvb, 4, 4, have, true)
        add_at(ft, F.file_size, ptvb, 8, 4, have, true)
        if have > 12 then
            local w = math.min(256, have - 12)
            local path, terminated = cstring(ptvb(12, w))
            ft:add(F.file_path, ptvb(12, w), path)
            if not terminated then
                ft:add_proto_expert_info(E.length_mismatch, "the path field holds no NUL")
            end
            info = info .. " \"" .. path .. "\""
            if have >= 12 then info = info .. string.format(" %d bytes", ptvb(8, 4):le_uint()) end
        end
        if frame_memo[ctx.memo_key] == nil then
            stream_state[ctx.stream] = { offset = 0 }
            frame_memo[ctx.memo_key] = 0
        end
    elseif code == 9 or code == 19 then
        info = info .. dissect_file_data(ptvb, have, ft, pinfo, ctx, code)
    elseif code == 20 then
        if have < 10 then short(ft, 10, have, "image_check_payload") end
        add_at(ft, F.image_kind, ptvb, 4, 4, have, true)
        add_at(ft, F.image_crc, ptvb, 8, 2, have, true)
    elseif code == 0x800D then
        local s = add_text(ft, F.version, ptvb, 4, have)
        info = info .. " \"" .. first_line(s) .. "\""
    elseif code == 15 then
        if have < 4 + 3 * PASSWORD_FIELD then
            short(ft, 100, have, "password_change_payload")
        else
            password_field(ft, ptvb, 4, F.old_password_len, F.old_password, "Old password")
            password_field(ft, ptvb, 36, F.new_password_len, F.new_password, "New password")
            password_field(ft, ptvb, 68, F.repeat_password_len, F.repeat_password, "Repeated new password")
        end
    elseif code == 17 then
        if have < 4 + PASSWORD_FIELD then
            short(ft, 36, have, "login_payload")
        else
            password_field(ft, ptvb, 4, F.password_len, F.password, "Password")
        end
    elseif code == 0x8010 then
        if have < 5 then short(ft, 5, have, "LINK_RSP_QUERY_LOGIN") else
            ft:add(F.login_required, ptvb(4, 1))
            info = info .. (ptvb(4, 1):uint() == 1 and " required" or " not required")
        end
    elseif code == 0x8005 or code == 0x800B or code == 0x800F or code == 0x8011 then
        if have < 5 then short(ft, 5, have, name) else
            ft:add(F.result, ptvb(4, 1))
            info = info .. string.format(" result %d", ptvb(4, 1):uint())
        end
    elseif code == 0x8015 then
        local nm = dissect_device_info(ptvb, 4, have, ft, p_cmd)
        if nm then info = info .. " \"" .. nm .. "\"" end
    elseif code == 22 then
        local s = add_text(ft, F.text, ptvb, 4, have)
        if debug_words[s] then
            ft:add(F.debug_word, ptvb(4, have - 4), debug_words[s])
            info = info .. " (" .. debug_words[s] .. ")"
        else
            info = info .. " \"" .. first_line(s) .. "\""
        end
    elseif code == LINK_RSP_DEBUG_TEXT then
        local s = add_text(ft, F.text, ptvb, 4, have)
        info = info .. " \"" .. first_line(s) .. "\""
    elseif have > 4 then
        ft:add(F.data, ptvb(4, have - 4))
    end
    ft:set_text("ROVD " .. info)
    append_info(pinfo, info)
end

-- Unframed bytes of the tool: push acknowledgements and print commands.
local function dissect_cmd_raw(tvb, pinfo, tree, offset, ctx)
    if ctx.from_device then return 0 end
    local avail = tvb:len() - offset
    local head = tvb:raw(offset, math.min(avail, 32))
    -- push_ack: LINK_RSP_FILE_START/DATA/END little-endian, then the result byte.
    local b0 = head:byte(1)
    if (b0 == 0x08 or b0 == 0x09 or b0 == 0x0A) and (avail < 2 or head:byte(2) == 0x80)
        and (avail < 3 or head:byte(3) == 0) and (avail < 4 or head:byte(4) == 0) then
        if avail < 5 then return -1 end
        local t = tree:add(p_cmd, tvb(offset, 5), "ROVD push_ack")
        t:add(F.ack, tvb(offset, 5))
        t:add_le(F.ack_code, tvb(offset, 4))
        t:add(F.ack_result, tvb(offset + 4, 1))
        local code = tvb(offset, 4):le_uint()
        local info = string.format("push_ack %s result %d", link_codes[code], tvb(offset + 4, 1):uint())
        t:set_text("ROVD " .. info)
        append_info(pinfo, info)
        return 5
    end
    for _, pc in ipairs(print_commands) do
        local n = math.min(#pc, avail)
        if head:sub(1, n) == pc:sub(1, n) then
            if n < #pc then return -1 end
            local text = pc:gsub("\r\n$", "")
            local t = tree:add(p_cmd, tvb(offset, #pc), "ROVD console print command: " .. text)
            t:add(F.print_command, tvb(offset, #pc), text)
            append_info(pinfo, "print command " .. text)
            return #pc
        end
    end
    return 0
end

local function server_port()
    return p_cmd.prefs.server_port
end

function p_cmd.dissector(tvb, pinfo, tree)
    -- The device is the server on 65333 and the client of the incoming-device server.
    local from_device = pinfo.src_port == CMD_PORT or pinfo.dst_port == server_port()
    local ctx = {
        from_device = from_device,
        stream = stream_key(pinfo, from_device),
        tvb_len = tvb:reported_len(),
        boundary = segment_boundary(tvb),
    }
    return dissect_frames(tvb, pinfo, tree, {
        proto = p_cmd, name = "ROVD", payload = dissect_cmd_payload, raw = dissect_cmd_raw,
    }, ctx)
end

p_cmd.init = init_state

---------------------------------------------------------------------------------------------
-- The module port
---------------------------------------------------------------------------------------------

local function be32s(tvb, off)
    return tvb(off, 4):int()
end

-- first, count, then count int16 values scaled by `scale`.
local function values16(t, ptvb, off, n_have, count, scale, label)
    local vals = {}
    for i = 0, count - 1 do
        local o = off + 2 * i
        if o + 2 > n_have then break end
        local raw = ptvb(o, 2):int()
        local v = raw / scale
        local it = t:add(F.mod_value, ptvb(o, 2), v)
        it:set_text(string.format("%s %d: %s (raw %d)", label, i + 1, string.format("%.3f", v), raw))
        vals[#vals + 1] = string.format("%.3f", v)
    end
    return table.concat(vals, " ")
end

local function bits_text(ptvb, off, n_have, count)
    local out = {}
    for i = 0, count - 1 do
        local byte_off = off + math.floor(i / 8)
        if byte_off >= n_have then break end
        local b = ptvb(byte_off, 1):uint()
        out[#out + 1] = tostring(math.floor(b / 2 ^ (i % 8)) % 2)
    end
    return table.concat(out)
end

local function dissect_mod_payload(ptvb, have, pinfo, ft, ctx)
    if have < 2 then
        ft:set_text("Module frame shorter than its type and length bytes")
        ft:add_proto_expert_info(E.short, string.format("a module payload of %d bytes has no type and length", have))
        append_info(pinfo, "[short payload]")
        return
    end
    local typ = ptvb(0, 1):uint()
    local n = ptvb(1, 1):uint()
    local name = mod_types[typ] or string.format("type %d", typ)
    ft:add(F.mod_type, ptvb(0, 1))
    ft:add(F.mod_type_name, ptvb(0, 1), name)
    ft:add(F.mod_len, ptvb(1, 1))
    if not mod_types[typ] then ft:add_proto_expert_info(E.unknown, string.format("unknown module type %d", typ)) end
    local info = name
    local d = 2
    local dl = have - 2
    if n ~= dl then
        ft:add_proto_expert_info(E.length_mismatch, string.format(
            "the length byte says %d data bytes, the frame carries %d", n, dl))
    end
    local function need(k, what)
        if dl < k then short(ft, k + 2, have, what or name); return false end
        return true
    end
    local function u32(field, off)
        return ft:add(field, ptvb(d + off, 4))
    end
    if typ == 41 or typ == 42 or typ == 43 then
        if need(6) then
            ft:add(F.mod_channel, ptvb(d, 1), ptvb(d, 1):uint() + 1)
            local v = ptvb(d + 2, 4):uint()
            u32(typ == 41 and F.mod_zero or typ == 42 and F.mod_full or F.mod_range, 2)
            info = info .. string.format(" ch %d value %d", ptvb(d, 1):uint() + 1, v)
        end
    elseif typ == 44 or typ == 60 then
        if need(2) then
            ft:add(F.mod_channel, ptvb(d, 1), ptvb(d, 1):uint() + 1)
            info = info .. string.format(" ch %d", ptvb(d, 1):uint() + 1)
        end
    elseif typ == 45 or typ == 46 or typ == 54 then
        if need(2) then
            ft:add(F.mod_count, ptvb(d + 1, 1))
        end
    elseif typ == 52 then
        if need(3) then
            ft:add(F.mod_channel, ptvb(d, 1), ptvb(d, 1):uint() + 1)
            ft:add(F.mod_tare, ptvb(d + 2, 1))
            info = info .. string.format(" ch %d flag %d", ptvb(d, 1):uint() + 1, ptvb(d + 2, 1):uint())
        end
    elseif typ == 53 then
        if need(4) then
            ft:add(F.mod_channel, ptvb(d, 1), ptvb(d, 1):uint() + 1)
            ft:add(F.mod_steady_value, ptvb(d + 2, 2))
            info = info .. string.format(" ch %d value %d", ptvb(d, 1):uint() + 1, ptvb(d + 2, 2):uint())
        end
    elseif typ == 172 then
        if need(14) then
            ft:add(F.mod_channel, ptvb(d, 1), ptvb(d, 1):uint() + 1)
            u32(F.mod_zero, 2); u32(F.mod_full, 6); u32(F.mod_range, 10)
            info = info .. string.format(" zero %d full %d range %d", ptvb(d + 2, 4):uint(),
                ptvb(d + 6, 4):uint(), ptvb(d + 10, 4):uint())
        end
    elseif typ == 173 or typ == 178 then
        local o = typ == 178 and 2 or 0
        if typ == 178 and need(2) then ft:add(F.mod_module, ptvb(d, 1), ptvb(d, 1):uint() + 1) end
        if need(o + 2) then
            local count = ptvb(d + o + 1, 1):uint()
            ft:add(F.mod_count, ptvb(d + o + 1, 1))
            if dl < o + 2 + 4 * count then
                short(ft, o + 4 + 4 * count, have, string.format("%d samples", count))
            end
            local vals = {}
            for i = 0, count - 1 do
                local off = d + o + 2 + 4 * i
                if off + 4 > have then break end
                ft:add(F.mod_sample, ptvb(off, 4))
                vals[#vals + 1] = tostring(be32s(ptvb, off))
            end
            info = info .. " " .. table.concat(vals, " ")
        end
    elseif typ == 174 and dl == 34 and n == 34 then
        -- the weighing answer: eight 32-bit weights, channel 1 first
        for i = 0, 7 do ft:add(F.mod_weight, ptvb(d + 2 + 4 * i, 4)) end
        local vals = {}
        for i = 0, 7 do vals[#vals + 1] = tostring(be32s(ptvb, d + 2 + 4 * i)) end
        info = info .. " " .. table.concat(vals, " ")
    elseif typ == 182 then
        if need(10) then
            local vals = {}
            for i = 0, 7 do
                ft:add(F.mod_steady_flag, ptvb(d + 2 + i, 1))
                vals[#vals + 1] = tostring(ptvb(d + 2 + i, 1):uint())
            end
            info = info .. " " .. table.concat(vals, " ")
        end
    elseif typ == 188 then
        if need(4) then
            ft:add(F.mod_steady_value, ptvb(d + 2, 2))
            info = info .. string.format(" %d", ptvb(d + 2, 2):uint())
        end
    elseif typ == 139 or typ == 163 then
        local o = typ == 163 and 2 or 0
        if typ == 163 and need(2) then ft:add(F.mod_module, ptvb(d, 1), ptvb(d, 1):uint() + 1) end
        if need(o + 9) then
            ft:add(F.mod_module_type, ptvb(d + o, 1))
            ft:add(F.mod_slots, ptvb(d + o + 1, 8))
            info = info .. string.format(" type %d", ptvb(d + o, 1):uint())
            if dl >= o + 12 then
                local v = safe_text(ptvb(d + o + 9, 3):raw())
                ft:add(F.mod_version, ptvb(d + o + 9, 3), v)
                info = info .. " V" .. v:sub(1, 1) .. "." .. v:sub(2, 2) .. "." .. v:sub(3, 3)
            end
            if typ == 139 and dl > 12 then
                local nm = safe_text(ptvb(d + 12, dl - 12):raw())
                ft:add(F.mod_name, ptvb(d + 12, dl - 12), nm)
                info = info .. " \"" .. nm .. "\""
            end
        end
    elseif typ == 143 or typ == 144 or typ == 157 or typ == 158 or typ == 174 then
        local o = (typ == 157 or typ == 158) and 2 or 0
        if o == 2 and need(2) then ft:add(F.mod_module, ptvb(d, 1), ptvb(d, 1):uint() + 1) end
        if need(o + 2) then
            local first = ptvb(d + o, 1):uint()
            local count = ptvb(d + o + 1, 1):uint()
            ft:add(F.mod_first, ptvb(d + o, 1))
            ft:add(F.mod_count, ptvb(d + o + 1, 1))
            local vals
            if dl == o + 2 + 4 * count and count > 0 then
                -- some module types push 32-bit counts
                local v = {}
                for i = 0, count - 1 do
                    ft:add(F.mod_raw32, ptvb(d + o + 2 + 4 * i, 4))
                    v[#v + 1] = tostring(be32s(ptvb, d + o + 2 + 4 * i))
                end
                vals = table.concat(v, " ")
            else
                if dl < o + 2 + 2 * count then
                    short(ft, o + 4 + 2 * count, have, string.format("%d values", count))
                end
                local temp = typ == 144 or typ == 158
                vals = values16(ft, ptvb, d + o + 2, have, count, temp and 50 or 1000,
                    temp and "Temperature (raw / 50)" or "Value (raw / 1000)")
            end
            info = info .. string.format(" first %d: %s", first, vals)
        end
    elseif typ == 142 or typ == 156 or typ == 167 then
        local o = typ == 156 and 2 or 0
        if o == 2 and need(2) then ft:add(F.mod_module, ptvb(d, 1), ptvb(d, 1):uint() + 1) end
        if need(o + 2) then
            local first = ptvb(d + o, 1):uint()
            local count = ptvb(d + o + 1, 1):uint()
            ft:add(F.mod_first, ptvb(d + o, 1))
            ft:add(F.mod_count, ptvb(d + o + 1, 1))
            local nbytes = math.floor((count + 7) / 8)
            if dl < o + 2 + nbytes then short(ft, o + 4 + nbytes, have, string.format("%d bits", count)) end
            local bits = bits_text(ptvb, d + o + 2, have, count)
            if #bits > 0 then ft:add(F.mod_bits, ptvb(d + o + 2, math.min(nbytes, dl - o - 2)), bits) end
            info = info .. string.format(" first %d: %s", first, bits)
        end
    elseif typ == 168 then
        if need(2) then
            local first = ptvb(d, 1):uint()
            local count = ptvb(d + 1, 1):uint()
            ft:add(F.mod_first, ptvb(d, 1))
            ft:add(F.mod_count, ptvb(d + 1, 1))
            if dl < 2 + 4 * count then short(ft, 4 + 4 * count, have, string.format("%d counters", count)) end
            local v = {}
            for i = 0, count - 1 do
                local off = d + 2 + 4 * i
                if off + 4 > have then break end
                ft:add(F.mod_counter, ptvb(off, 4))
                v[#v + 1] = tostring(be32s(ptvb, off))
            end
            info = info .. string.format(" first %d: %s", first, table.concat(v, " "))
        end
    elseif typ == 17 or typ == 26 then
        local o = typ == 26 and 2 or 0
        if o == 2 and need(2) then ft:add(F.mod_module, ptvb(d, 1), ptvb(d, 1):uint() + 1) end
        if need(o + 10) then
            ft:add(F.mod_count, ptvb(d + o + 1, 1))
            local bits = bits_text(ptvb, d + o + 2, have, 64)
            ft:add(F.mod_bits, ptvb(d + o + 2, 8), bits)
            local on = {}
            for i = 1, #bits do if bits:sub(i, i) == "1" then on[#on + 1] = tostring(i) end end
            info = info .. " on: " .. (#on > 0 and table.concat(on, " ") or "none")
        end
    elseif typ == 18 or typ == 27 then
        local o = typ == 27 and 2 or 0
        if o == 2 and need(2) then ft:add(F.mod_module, ptvb(d, 1), ptvb(d, 1):uint() + 1) end
        if need(o + 2) then
            local count = ptvb(d + o + 1, 1):uint()
            ft:add(F.mod_count, ptvb(d + o + 1, 1))
            if dl < o + 2 + 2 * count then short(ft, o + 4 + 2 * count, have, string.format("%d outputs", count)) end
            info = info .. " " .. values16(ft, ptvb, d + o + 2, have, count, 1000, "Output (raw / 1000)")
        end
    elseif typ == 35 or typ == 50 or typ == 51 or typ == 58 then
        if need(2) then ft:add(F.mod_module, ptvb(d, 1), ptvb(d, 1):uint() + 1) end
    elseif typ == 57 or typ == 186 then
        if need(3) then
            ft:add(F.mod_module, ptvb(d, 1), ptvb(d, 1):uint() + 1)
            ft:add(F.mod_tc, ptvb(d + 2, 1))
            info = info .. " " .. (tc_types[ptvb(d + 2, 1):uint()] or "?")
        end
    elseif dl > 0 then
        ft:add(F.mod_data, ptvb(d, dl))
    end
    ft:set_text("ROVD module " .. info)
    append_info(pinfo, info)
end

function p_mod.dissector(tvb, pinfo, tree)
    local from_device = pinfo.src_port == MODULE_PORT
    return dissect_frames(tvb, pinfo, tree, { proto = p_mod, name = "ROVD-MOD", payload = dissect_mod_payload },
        { from_device = from_device, stream = stream_key(pinfo, from_device), tvb_len = tvb:reported_len(),
          boundary = segment_boundary(tvb) })
end

---------------------------------------------------------------------------------------------
-- Discovery
---------------------------------------------------------------------------------------------

function p_disc.dissector(tvb, pinfo, tree)
    pinfo.cols.protocol:set("ROVD-DISC")
    local n = tvb:len()
    local t = tree:add(p_disc, tvb(0, n))
    t:add(F.disc_length, tvb(0, n), n)
    if n < 20 then
        short(t, 20, n, "discovery_header")
        pinfo.cols.info:set("[short discovery datagram]")
        return n
    end
    local word = tvb(16, 4):le_uint()
    local name = disc_words[word] or string.format("word 0x%X", word)
    if word == 0x4355 then
        local nm = dissect_device_info(tvb, 0, n, t, p_disc)
        t:add(F.disc_word_name, tvb(16, 4), name)
        pinfo.cols.info:set(name .. (nm and (" \"" .. nm .. "\"") or ""))
        t:set_text("ROVD discovery " .. name)
        return n
    end
    t:add(F.disc_magic, tvb(0, 16))
    local ok = tvb(0, 16):raw() == DISCOVERY_MAGIC
    t:add(F.disc_magic_ok, tvb(0, 16), ok)
    if not ok then t:add_proto_expert_info(E.bad_magic, "the discovery signature does not match") end
    t:add_le(F.disc_word, tvb(16, 4))
    t:add(F.disc_word_name, tvb(16, 4), name)
    if not disc_words[word] then t:add_proto_expert_info(E.unknown, string.format("unknown command word 0x%X", word)) end
    if word == 0x093D or word == 0x0951 then
        if n < 38 then short(t, 38, n, "discovery_assign_ip") end
        add_at(t, F.assign_mac, tvb, 20, 6, n)
        add_at(t, F.assign_ip, tvb, 26, 4, n)
        add_at(t, F.assign_mask, tvb, 30, 4, n)
        add_at(t, F.assign_gateway, tvb, 34, 4, n)
        if n >= 30 then name = name .. " " .. tostring(tvb(26, 4):ipv4()) end
    end
    pinfo.cols.info:set(name)
    t:set_text("ROVD discovery " .. name)
    return n
end

---------------------------------------------------------------------------------------------
-- The debug console
---------------------------------------------------------------------------------------------

function p_dbg.dissector(tvb, pinfo, tree)
    pinfo.cols.protocol:set("ROVD-DBG")
    local n = tvb:len()
    local s = tvb:raw(0, n)
    local dir = pinfo.src_port == DEBUG_PORT and "device to tool" or "tool to device"
    local t = tree:add(p_dbg, tvb(0, n), "ROVD debug console text")
    t:add(F.dbg_direction, tvb(0, n), dir)
    t:add(F.dbg_text, tvb(0, n), safe_text(s, true))
    local pos = 1
    while pos <= n do
        local lf = s:find("\n", pos, true)
        local stop = lf or n
        t:add(F.dbg_line, tvb(pos - 1, stop - pos + 1), safe_text((s:sub(pos, stop):gsub("\r?\n$", ""))))
        pos = stop + 1
    end
    pinfo.cols.info:set((dir == "device to tool" and "text: " or "typed: ") .. safe_text(first_line(s)))
    return n
end

---------------------------------------------------------------------------------------------
-- Registration
---------------------------------------------------------------------------------------------

local tcp_table = DissectorTable.get("tcp.port")
local udp_table = DissectorTable.get("udp.port")
local registered_server_port = SERVER_PORT_DEFAULT

tcp_table:add(CMD_PORT, p_cmd)
tcp_table:add(registered_server_port, p_cmd)
tcp_table:add(MODULE_PORT, p_mod)
tcp_table:add(DEBUG_PORT, p_dbg)
for _, port in ipairs(DISC_PORTS) do udp_table:add(port, p_disc) end

function p_cmd.prefs_changed()
    local port = server_port()
    if port ~= registered_server_port then
        tcp_table:remove(registered_server_port, p_cmd)
        if port > 0 and port < 65536 then tcp_table:add(port, p_cmd) end
        registered_server_port = port
    end
end
