#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into fuzz/corpus/<target>/.

The seeds are the frames and files the tests use, in each target's input
layout (see the comment at the top of each fuzz_*.cpp). Run it again after a
change of a layout; the files are committed.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def crc16(data):
    r = 0xFFFF
    for b in data:
        r ^= b
        for _ in range(8):
            r = (r >> 1) ^ 0xA001 if r & 1 else r >> 1
    return r


def frame(station, function, payload=b""):
    body = bytes([station, function]) + payload
    return body + struct.pack("<H", crc16(body))


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def clear(target):
    folder = os.path.join(HERE, "corpus", target)
    if os.path.isdir(folder):
        for name in os.listdir(folder):
            os.remove(os.path.join(folder, name))


def can_rx(dlc, ident, data, remote=0, standard=1):
    return bytes([2, 15, remote, standard, dlc]) + struct.pack("<I", ident) + data.ljust(8, b"\0")


def lin_rx(dlc, ident, checksum, data, checksum_type=2):
    return bytes([4, 12, checksum_type, dlc, ident, checksum]) + data.ljust(8, b"\0")


def lin_tx(dlc, ident, mode, data, checksum_type=2):
    return bytes([3, 12, checksum_type, dlc, ident, mode]) + data.ljust(8, b"\0")


def regs(*words):
    return bytes([2 * len(words)]) + b"".join(struct.pack(">H", w) for w in words)


def text_regs(text, count):
    raw = text.encode().ljust(2 * count, b"\0")
    return bytes([2 * count]) + raw


IDLE_CLOSED, IDLE_OPEN, INFO_CLOSED, INFO_OPEN, DIP_OPEN, PARAMS_READ, RULE_READ, RULE_DOWNLOAD, \
    RULE_VERIFY, FIRMWARE = range(10)
FRAMED = 8


def framed(*runs):
    """The framed input layout: each run gets its CRC appended by the fuzzer."""
    out = b""
    for r in runs:
        out += bytes([len(r)]) + r
    return out


def crc32(data):
    r = 0xFFFFFFFF
    for b in data:
        r ^= b
        for _ in range(8):
            r = (r >> 1) ^ 0xEDB88320 if r & 1 else r >> 1
    return r ^ 0xFFFFFFFF


def rule_record(src, mask, dst, resp, rtype, flags, crc_type, length, period, timeout, byte_map):
    return struct.pack("<IIIIBBBB8sHH", src, mask, dst, resp, rtype, flags, crc_type, length,
                       bytes(byte_map), period, timeout)


RULES = [
    rule_record(0x123, 0x7FF, 0x10, 0, 0, 0x01, 1, 8, 0, 0, range(8)),
    rule_record(0x18FF0001, 0x1FFFFFFF, 0x21, 0x456, 1, 0x02, 2, 4, 100, 50, range(8)),
    rule_record(0x3C, 0, 0x7A0, 0, 2, 0x15, 1, 2, 0, 0, [1, 0, 0xFF, 3, 4, 5, 6, 7]),
]


def rule_image(records, cfg_id=42, version=3, magic=b"TQRB", can=0, lin=0, apply=0, crc=None):
    body = b"".join(records)
    image_crc = (crc32(body) if body else 0) if crc is None else crc
    header = magic + struct.pack("<HHHHIIII", version, 40, len(records), apply, can, lin, cfg_id,
                                 image_crc) + bytes(12)
    return header + body


def config_reply(command, status=0, payload=b""):
    return bytes([1, 0x45, command, status]) + payload


# Receive chain: [state][mode][cut lengths][bytes].
def receive_chain():
    t = "fuzz_receive_chain"
    clear(t)
    frames = {
        "dip_master": frame(1, 0x03, regs(0x0000, 0x0301)),
        "dip_slave": frame(1, 0x03, regs(0x0000, 0x0200)),
        "sku": frame(1, 0x03, text_regs("TW-CL485-A", 16)),
        "sn": frame(1, 0x03, text_regs("SN20260001234567", 9)),
        "version": frame(1, 0x03, regs(0x0102, 0x0300)),
        "params": frame(1, 0x03, regs(0, 1, 0, 500, 0, 19200, 0, 0)),
        "write_reply": frame(1, 0x10, bytes([0x00, 0x5E, 0x00, 0x06])),
        "write_one": frame(1, 0x06, bytes([0x00, 0x5E, 0x00, 0x01])),
        "exception": frame(1, 0x83, bytes([0x02])),
        "empty_answer": frame(1, 0x41),
        "can_rx": frame(1, 0x41, can_rx(3, 0x123, b"\x01\x02\x03")),
        "lin_rx": frame(1, 0x41, lin_rx(8, 0x10, 0x5A, bytes(range(1, 9)))),
        "lin_tx": frame(1, 0x41, lin_tx(2, 0x3C, 2, b"\x01\x02")),
        "mixed_records": frame(1, 0x41, can_rx(8, 0x7FF, bytes(8), 1, 0)
                                  + lin_rx(2, 0x21, 0x00, b"\xAA\x55")),
        "bad_record": frame(1, 0x41, can_rx(1, 0x1, b"\x01") + bytes([9, 1, 2])),
        "config": frame(1, 0x45, bytes([0x01, 0x00])),
        "firmware": frame(1, 0xFE, bytes([0x01, 0x00])),
    }
    for name, f in frames.items():
        write(t, "idle_" + name, bytes([IDLE_CLOSED, 0]) + f)
        write(t, "open_" + name, bytes([IDLE_OPEN, 0]) + f)
    write(t, "info_chain", bytes([INFO_CLOSED, 0]) + frames["sku"])
    write(t, "info_chain_open",
          bytes([INFO_OPEN, 0]) + frames["sku"] + frames["sn"] + frames["version"])
    write(t, "dip_status", bytes([DIP_OPEN, 0]) + frames["dip_master"])
    write(t, "parameters", bytes([PARAMS_READ, 0]) + frames["params"])
    write(t, "parameters_odd_rates", bytes([PARAMS_READ, 0])
          + frame(1, 0x03, regs(0, 248, 0x0003, 0xD090, 0, 1500, 0xFFFF, 0xFFFF)))
    write(t, "noise_then_frame", bytes([IDLE_OPEN, 0, 0x55, 0xAA]) + frames["lin_rx"])
    write(t, "frame_then_stray", bytes([IDLE_OPEN, 0]) + frames["can_rx"] + b"\x01\x02")
    # Two frames cut into three chunks: the cuts fall inside both frames.
    two = frames["can_rx"] + frames["dip_master"]
    write(t, "cut_frames", bytes([IDLE_OPEN, 2, 9, 14]) + two)
    write(t, "short_chunk", bytes([IDLE_CLOSED, 0, 0x01, 0x02]))

    # A rule read: the converter's information, then its table in chunks.
    image = rule_image(RULES)
    info = config_reply(1, 0, struct.pack(">HBBI", 3, len(RULES), 0, 42) + b"\x00")
    chunks = [config_reply(5, 0, image[i:i + 112]) for i in range(0, len(image), 112)]
    write(t, "read_info", bytes([RULE_READ, FRAMED]) + framed(info))
    write(t, "read_whole", bytes([RULE_READ, FRAMED | 1, 30]) + framed(info, *chunks))
    write(t, "read_empty_table", bytes([RULE_READ, FRAMED])
          + framed(config_reply(1, 0, struct.pack(">HBBI", 3, 0, 1, 7) + b"\x00"),
                   config_reply(5, 0, rule_image([], 7))))
    write(t, "read_refused", bytes([RULE_READ, FRAMED]) + framed(config_reply(1, 4)))
    write(t, "read_short_info", bytes([RULE_READ, FRAMED]) + framed(config_reply(1, 0, bytes(8))))
    # A download of the page's cards: BEGIN, the data packets, END.
    write(t, "download", bytes([RULE_DOWNLOAD, FRAMED])
          + framed(config_reply(2), config_reply(3), config_reply(4, 0, b"\x01\x03")))
    write(t, "download_crc_refused", bytes([RULE_DOWNLOAD, FRAMED]) + framed(config_reply(2, 3)))
    # A verify: full chunks, then a short one that ends the table.
    write(t, "verify", bytes([RULE_VERIFY, FRAMED])
          + framed(config_reply(5, 0, bytes(range(112))), config_reply(5, 0, bytes(40))))
    write(t, "verify_empty", bytes([RULE_VERIFY, FRAMED]) + framed(config_reply(5, 0)))
    write(t, "config_noise", bytes([RULE_READ, FRAMED]) + bytes([0x83, 1, 2, 3]) + framed(info))
    # The firmware transfer: header accepted, data accepted, finish accepted.
    fw = lambda sub, *rest: bytes([1, 0xFE, sub]) + b"".join(rest)
    write(t, "firmware_header", bytes([FIRMWARE, FRAMED]) + framed(fw(2, b"\x00")))
    write(t, "firmware_data", bytes([FIRMWARE, FRAMED])
          + framed(fw(2, b"\x00"), fw(3, b"\x00", struct.pack("<I", 256)),
                   fw(3, b"\x00", struct.pack("<I", 256)), fw(3, b"\x00", struct.pack("<I", 256)),
                   fw(3, b"\x00", struct.pack("<I", 100)), fw(4, b"\x00")))
    write(t, "firmware_partial", bytes([FIRMWARE, FRAMED])
          + framed(fw(2, b"\x00"), fw(3, b"\x00", struct.pack("<I", 17))))
    write(t, "firmware_finish_refused", bytes([FIRMWARE, FRAMED]) + framed(fw(4, b"\x07")))
    write(t, "firmware_image_request", bytes([IDLE_OPEN, FRAMED]) + framed(fw(5)))
    return t


# Rule-table image read back from the converter.
def rule_image_target():
    t = "fuzz_rule_image"
    clear(t)
    write(t, "three_rules", rule_image(RULES))
    write(t, "no_rules", rule_image([], 0))
    write(t, "bad_crc", rule_image(RULES[:1], crc=0x12345678))
    write(t, "baud_fields", rule_image(RULES[:2], can=500000, lin=19200, apply=1))
    write(t, "big_cfg_id", rule_image(RULES[:1], cfg_id=1000000))
    write(t, "version_1_3", rule_image(RULES[:1], version=0x0103))
    write(t, "bad_magic", rule_image(RULES[:1], magic=b"TQRX"))
    write(t, "cut_short", rule_image(RULES)[:-1])
    write(t, "too_short", rule_image([])[:39])
    return t


# JSON rule files as the page writes them.
def rule_json():
    t = "fuzz_rule_json"
    clear(t)
    rule = ('{"byteMap": "00,01,02,03,04,05,06,07", "crcType": 1, "dstId": 16, "flags": 1, '
            '"len": 8, "periodMs": 0, "respCanId": 0, "srcId": 291, "srcMask": 2047, '
            '"timeoutMs": 0, "type": 0}')
    rule2 = ('{"byteMap": "01,00,FF,03,04,05,06,07", "crcType": 2, "dstId": 1952, "flags": 21, '
             '"len": 2, "periodMs": 100, "respCanId": 1110, "srcId": 60, "srcMask": 0, '
             '"timeoutMs": 50, "type": 2}')
    head = '{"cfgId": %s, "format": "kelvaron-canlin-cfg", "rules": [%s], "version": 1}'
    write(t, "two_rules", (head % ("42", rule + ", " + rule2)).encode())
    write(t, "empty_list", (head % ("0", "")).encode())
    write(t, "big_cfg_id", (head % ("1e9", rule)).encode())
    write(t, "negative_numbers", (head % ("-1", rule.replace('"srcId": 291', '"srcId": -1'))).encode())
    write(t, "bad_type", (head % ("1", rule.replace('"type": 0', '"type": 7'))).encode())
    write(t, "bad_byte_map", (head % ("1", rule.replace("00,01,02,03,04,05,06,07", "0,1,2"))).encode())
    write(t, "wrong_format", b'{"format": "other", "rules": []}')
    write(t, "not_json", b"[1, 2")
    return t


# Settings file: the file as the program saves it, and a few variations.
def settings():
    t = "fuzz_settings"
    clear(t)
    lin_rows = []
    for row in range(1, 6):
        lin_rows.append(f"mode{row}={row % 3}\nid{row}={row * 13 % 64}\ncrcMode{row}={row % 2}\n"
                        f"data{row}=11 22 {row:02d}\n")
    saved = ("[General]\ngeometry=@ByteArray(\\x1\\xd9\\xd0\\xcb\\0\\x3)\n\n"
             "[CAN]\nstd=1\ntype=0\nid=123\ndata=11 22 33 44\n\n[LIN]\n" + "".join(lin_rows))
    write(t, "saved", saved.encode())
    write(t, "empty", b"")
    write(t, "id_63_and_64", b"[LIN]\nid3=63\nid4=64\nmode2=2\ncrcMode2=0\n")
    write(t, "out_of_range", b"[CAN]\nstd=7\ntype=-1\nid=\"x\"\n[LIN]\nmode1=9\ncrcMode1=-3\n")
    write(t, "text_values", "[CAN]\nid=\\x4e2d\\x6587\ndata=@Invalid()\n[LIN]\ndata1=@ByteArray(\\xff)\n"
          .encode())
    return t


# Ferrolink: [operation][faults][size high][size low][slave][reply].
def ferrolink():
    t = "fuzz_ferrolink"
    clear(t)
    read2 = frame(1, 0x03, regs(0x1234, 0x5678))
    write(t, "write_read", bytes([0, 0, 0x00, 10, 1]) + frame(1, 0x06, b"\x00\x01\x00\x02"))
    write(t, "read_two", bytes([1, 0, 0x00, 2, 1]) + read2)
    write(t, "read_short", bytes([1, 0, 0x00, 4, 1]) + read2)
    write(t, "read_bad_crc", bytes([1, 0, 0x00, 2, 1]) + read2[:-1] + b"\x00")
    write(t, "read_exception", bytes([1, 0, 0x00, 2, 1]) + frame(1, 0x83, b"\x02"))
    write(t, "read_silent", bytes([1, 0x02, 0x00, 2, 1]))
    write(t, "write_bit", bytes([2, 0, 0xFF, 0x00, 1]) + frame(1, 0x05, b"\x00\x13\xFF\x00"))
    write(t, "write_register", bytes([3, 0, 0x12, 0x34, 1]) + frame(1, 0x06, b"\x00\x20\x12\x34"))
    write(t, "write_registers", bytes([4, 0, 0x00, 2, 1]) + frame(1, 0x10, b"\x00\x30\x00\x02"))
    write(t, "open_com12", bytes([5, 0, 0, 0, 1]) + b"COM12")
    write(t, "open_no_port", bytes([5, 0, 0, 0, 2]) + b"")
    return t


if __name__ == "__main__":
    for make in (receive_chain, rule_image_target, rule_json, settings, ferrolink):
        print("seeds for", make())
