#!/usr/bin/env python3
# Writes the firmware hex images of this folder and, beside each, the values a
# reader of it must find (<name>.txt). Every record is laid out here by hand in
# the Intel HEX form (count, address, type, data, checksum) with the update's
# own types 05 (firmware MAC), 06 (block MAC) and 07 (info TLV); the expected
# values are written from the same inputs, not read back by the driver. The
# MAC bytes are made up: the host never checks them. Run: python3 make_hex_images.py
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def h(b):
    return b.hex().upper()


def record(rtype, address, data):
    body = bytes([len(data), address >> 8 & 0xFF, address & 0xFF, rtype]) + data
    return ":" + h(body + bytes([-sum(body) & 0xFF]))


def tlv(tag, value):
    assert len(value) < 0x80
    return bytes.fromhex(tag) + bytes([len(value)]) + value


def pattern(length, seed):
    # Varies from block to block too, so that a block put in the wrong place shows.
    return bytes((i * 7 + (i >> 8) * 29 + seed) & 0xFF for i in range(length))


def data_records(start, data, size):
    out = []
    for off in range(0, len(data), size):
        out.append(record(0x00, (start + off) & 0xFFFF, data[off:off + size]))
    return out


def info_records(info, size):
    return [record(0x07, 0, info[i:i + size]) for i in range(0, len(info), size)]


def write(name, lines, newline, expect):
    # A line that does not start with ":" is no record: the provenance line
    # rides in the image itself.
    head = "# written by make_hex_images.py"
    with open(os.path.join(HERE, name + ".hex"), "w", newline="") as f:
        f.write(newline.join([head] + lines) + newline)
    with open(os.path.join(HERE, name + ".txt"), "w") as f:
        f.write("# written by make_hex_images.py with %s.hex\n" % name)
        for key, value in expect:
            f.write("%s=%s\n" % (key, value))


# A firmware image of one block: 512 bytes at 0000-01FF in 16-byte records,
# a block MAC for block 0, the firmware MAC, a one-record info TLV naming two
# MCUs, the end record; CR LF line ends as a file from a Windows tool has them.
fw = pattern(512, 3)
fw_info = tlv("DF861D", b"\x01") + tlv("DF861E", b"\x00\x04") + tlv("DF863E", bytes.fromhex("00100020"))
fw_mac = bytes.fromhex("A1B2C3D4")
block_mac = bytes.fromhex("0102030405060708")
lines = [record(0x04, 0, b"\x00\x00")]
lines += data_records(0, fw, 16)
lines += [record(0x06, 0, bytes.fromhex("00000000") + (512).to_bytes(4, "big") + block_mac)]
lines += [record(0x05, 0, fw_mac)]
lines += info_records(fw_info, len(fw_info))
lines += [":00000001FF"]
write("firmware_one_block", lines, "\r\n", [
    ("hexSize", 512), ("blocks", 1), ("block0", h(fw)), ("block0Mac", h(block_mac)),
    ("fwcmac", h(fw_mac)), ("info", h(fw_info)),
    ("DF861D", "01"), ("DF861E", "0004"), ("DF863E", "00100020")])

# A configuration image of two blocks in 32-byte records behind an 02 record
# of 0000, its info TLV spread over two 07 records (one MCU in DF8629, an
# empty DF863E); LF line ends.
cfg = pattern(1024, 11)
cfg_info = tlv("DF861D", b"\x01") + tlv("DF861E", b"\x00\x12") + tlv("DF863E", b"") + tlv("DF8629", b"\x00\x30")
cfg_mac = bytes.fromhex("0BADF00D")
lines = [record(0x02, 0, b"\x00\x00")]
lines += data_records(0, cfg, 32)
lines += [record(0x05, 0, cfg_mac)]
lines += info_records(cfg_info, 8)
lines += [":00000001FF"]
write("config_two_blocks", lines, "\n", [
    ("hexSize", 1024), ("blocks", 2), ("block0", h(cfg[:512])), ("block1", h(cfg[512:])),
    ("fwcmac", h(cfg_mac)), ("info", h(cfg_info)),
    ("DF861D", "01"), ("DF861E", "0012"), ("DF863E", ""), ("DF8629", "0030")])
