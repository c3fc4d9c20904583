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


# Receive chain: [state][chunks][cut lengths][bytes].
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
        write(t, "idle_" + name, bytes([0, 0]) + f)
    write(t, "info_chain",
          bytes([1, 0]) + frames["sku"])
    write(t, "info_chain_whole",
          bytes([1, 0]) + frames["sku"] + frames["sn"] + frames["version"])
    write(t, "noise_then_frame", bytes([0, 0, 0x55, 0xAA]) + frames["lin_rx"])
    write(t, "frame_then_stray", bytes([0, 0]) + frames["can_rx"] + b"\x01\x02")
    # Two frames cut into three chunks: the cuts fall inside both frames.
    two = frames["can_rx"] + frames["dip_master"]
    write(t, "cut_frames", bytes([0, 2, 9, 14]) + two)
    write(t, "short_chunk", bytes([0, 0, 0x01, 0x02]))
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
    for make in (receive_chain, settings, ferrolink):
        print("seeds for", make())
