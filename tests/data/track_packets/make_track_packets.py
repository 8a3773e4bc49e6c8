#!/usr/bin/env python3
# Writes the track-packet fixtures of this folder. Every packet is put together by
# hand, field by field, in the layout of its format; the expected records are
# written out here, not computed by the driver. Formats 0x60 and 0x65 are
# encrypted with the Python "cryptography" package (two-key triple DES, CBC,
# zero vector) under the default track key. Run: python3 make_track_packets.py
import os
import warnings

warnings.filterwarnings("ignore")
try:
    from cryptography.hazmat.decrepit.ciphers.algorithms import TripleDES
except ImportError:
    from cryptography.hazmat.primitives.ciphers.algorithms import TripleDES
from cryptography.hazmat.primitives.ciphers import Cipher, modes

HERE = os.path.dirname(os.path.abspath(__file__))
TRACK_KEY = bytes.fromhex("0123456789ABCDEFFEDCBA9876543210")


def crc8(data):
    c = 0
    for x in data:
        c ^= x
        for _ in range(8):
            c = ((c << 1) ^ 0x07) & 0xFF if c & 0x80 else (c << 1) & 0xFF
    return c


def enc(data):
    e = Cipher(TripleDES(TRACK_KEY), modes.CBC(bytes(8))).encryptor()
    return e.update(data) + e.finalize()


def h(b):
    return b.hex().upper()


def text26(s):
    assert len(s) <= 26
    return (s + " " * 26)[:26].encode("ascii")


def write(name, note, packet, record, project=13):
    path = os.path.join(HERE, name)
    with open(path, "w") as f:
        f.write("# " + note + "\n")
        f.write("packet=" + h(packet) + "\n")
        f.write("project=%d\n" % project)
        for k in sorted(record):
            v = record[k]
            if isinstance(v, int):
                f.write("%s:=%d\n" % (k, v))
            else:
                f.write("%s=%s\n" % (k, v))


KSN = bytes.fromhex("FFFF9876543210E00001")

# ---- 0x16: masked PAN block of 2 + 2 bytes, 26 characters with a "^".
partial = b"SMITH/JANE ^2512101000000X"
t1 = bytes([0x11]) * 40
t2 = bytes([0x22]) * 24
p = bytes([0x16, 16]) + bytes.fromhex("4123") + bytes.fromhex("6789") + bytes.fromhex("2512") + partial + KSN + t1 + t2
assert len(p) == 108
write("track_packet_16.txt", "built by hand, field by field, in the layout of format 0x16 (108 bytes)", p, {
    "formatID": "22", "expiryDate": "2512", "maskedPAN": "4123XXXXXXXX6789",
    "partialTrack": partial.decode(), "cardholderName": "SMITH/JANE", "cardHolderName": "SMITH/JANE",
    "ksn": h(KSN), "encTracks": h(t1 + t2)})

# ---- 0x36: masked PAN block 3 + 2, 26 characters without "^", track lengths in hex.
partial = text26("BROWN/SAM")
tracks = bytes(range(120))
p = (bytes([0x36, 16]) + bytes.fromhex("412345") + bytes.fromhex("6789") + bytes.fromhex("2611") + partial + KSN +
     bytes([0x25, 0x13]) + tracks)
assert len(p) == 167
write("track_packet_36.txt", "built by hand, field by field, in the layout of format 0x36 (167 bytes)", p, {
    "formatID": "36", "expiryDate": "2611", "maskedPAN": "412345XXXXXX6789", "partialTrack": partial.decode(),
    "cardholderName": partial.decode(), "cardHolderName": partial.decode(), "ksn": h(KSN),
    "track1length": "25", "track1Length": "25", "track2length": "13", "track2Length": "13",
    "track3length": "0", "track3Length": "0", "encTracks": h(tracks)})

# ---- 0x1C: two skipped bytes, 15-digit PAN, name as 26 characters, 18 trailing bytes.
name = text26("AMEX/TEST")
tracks = bytes([0x5A]) * 120
p = (bytes([0x1C, 0xAA, 0xBB, 15]) + bytes.fromhex("371234") + bytes.fromhex("5678") + bytes.fromhex("2810") + name +
     KSN + bytes([0xEE, 0xEE]) + bytes([0x30, 0x20]) + tracks + bytes([0x77]) * 18)
assert len(p) == 189
write("track_packet_1C.txt", "built by hand, field by field, in the layout of format 0x1C (189 bytes)", p, {
    "formatID": "1C", "expiryDate": "2810", "maskedPAN": "371234XXXXX5678", "cardholderName": name.decode(),
    "cardHolderName": name.decode(), "ksn": h(KSN), "track1length": "30", "track1Length": "30",
    "track2length": "20", "track2Length": "20", "track3length": "0", "track3Length": "0", "encTracks": h(tracks)})

# ---- 0x46: clear digits, ASCII-hex track 2 of length 33, no track 3.
track2 = b"3B34373631373339303031303130313139" + b"000000"
assert len(track2) == 40
p = (bytes([0x46, 16]) + bytes.fromhex("4761739001010119FFFF") + bytes.fromhex("2712") + KSN + bytes([33, 0]) +
     track2 + bytes(108) + bytes.fromhex("1122334455667788") + bytes.fromhex("2010"))
assert len(p) == 184
write("track_packet_46.txt", "built by hand, field by field, in the layout of format 0x46 (184 bytes)", p, {
    "formatID": "46", "maskedPAN": "4761739001010119", "expiryDate": "2712", "ksn": h(KSN),
    "cardholderName": "", "cardHolderName": "", "track1Length": "0", "track2Length": "33", "track3Length": "0",
    "encTrack2": track2[:36].decode(), "randomNumber": "1122334455667788", "serviceCode": "201", "PANLength": 16})

# ---- 0x54: every flag bit set; the service code block keeps its last 3 digits.
name = text26("LEE/ANN")
t1, t2, t3 = bytes([0x31]) * 64, bytes([0x32]) * 24, bytes([0x33]) * 56
p = (bytes([0x54, 0x00, 0xFF, 16]) + bytes.fromhex("476173") + bytes.fromhex("0119") + bytes.fromhex("2509") + name +
     KSN + bytes.fromhex("0201") + t1 + t2 + t3)
write("track_packet_54.txt", "built by hand, field by field, in the layout of format 0x54 (flag byte FF)", p, {
    "formatID": "54", "maskedPAN": "476173XXXXXX0119", "expiryDate": "2509", "cardholderName": name.decode(),
    "cardHolderName": name.decode(), "ksn": h(KSN), "serviceCode": "201", "encTrack1": h(t1),
    "encTrack2": h(t2), "encTrack3": h(t3)})

# ---- 0x02: flag bits 7, 6, 4 and 3 (PAN, expiry, KSN, time stamp); the rest empty.
p = (bytes([0x02, 0x00, 0xD8, 16]) + bytes.fromhex("541333") + bytes.fromhex("4444") + bytes.fromhex("2403") + KSN +
     bytes.fromhex("2024051714030201"))
write("track_packet_02.txt", "built by hand, field by field, in the layout of format 0x02 (flag byte D8)", p, {
    "formatID": "02", "maskedPAN": "541333XXXXXX4444", "expiryDate": "2403", "cardholderName": "",
    "cardHolderName": "", "ksn": h(KSN), "timeStamp": "2024051714030201", "encTrack1": "", "encTrack2": "",
    "encTrack3": ""})

# ---- 0x55: clear PAN, working key, 16-byte KSN.
wk = bytes.fromhex("00112233445566778899AABBCCDDEEFF")
ksn16 = bytes.fromhex("FFFF9876543210E00002FFFFFFFFFFFF")
t2, t3 = bytes([0x44]) * 40, bytes([0x55]) * 104
p = (bytes([0x55, 16]) + bytes.fromhex("4761739001010119FFFF") + bytes.fromhex("2905") + wk + ksn16 + bytes([37, 0]) +
     t2 + t3 + bytes.fromhex("1010"))
assert len(p) == 194
write("track_packet_55.txt", "built by hand, field by field, in the layout of format 0x55 (194 bytes)", p, {
    "formatID": "55", "PAN": "4761739001010119", "expiryDate": "2905", "encWorkingKey": h(wk), "ksn": h(ksn16),
    "track1length": "0", "track1Length": "0", "track2length": "37", "track2Length": "37", "track3length": "0",
    "track3Length": "0", "encTrack1": "", "encTrack2": h(t2), "encTrack3": h(t3), "serviceCode": "101",
    "PANLength": 16})

# ---- 0x64: 128 bytes, so the clear card number at bytes 117-126 is reported.
t2, t3 = bytes([0x66]) * 24, bytes([0x67]) * 56
p = (bytes([0x64, 16]) + bytes.fromhex("476173") + bytes.fromhex("0119") + bytes.fromhex("3001") +
     bytes.fromhex("0102030405060708") + bytes.fromhex("A1A2A3A4A5A6A7A8") + bytes.fromhex("B1B2B3B4") +
     bytes.fromhex("C1C2C3C4") + bytes([24, 0]) + t2 + t3 + bytes.fromhex("2210") +
     bytes.fromhex("4761739001010119FFFF") + bytes([0x99]))
assert len(p) == 128
write("track_packet_64.txt", "built by hand, field by field, in the layout of format 0x64 (128 bytes)", p, {
    "formatID": "64", "maskedPAN": "476173XXXXXX0119", "expiryDate": "3001", "randomNumber": "0102030405060708",
    "psamNo": "A1A2A3A4A5A6A7A8", "terminalNo": "B1B2B3B4", "iccNo": "C1C2C3C4", "track2length": "24",
    "track2Length": "24", "track3length": "0", "track3Length": "0", "encTrack1": "", "encTrack2": h(t2),
    "encTrack3": "", "serviceCode": "221", "PAN": "4761739001010119", "PANLength": 16})

# ---- 0x60: product type 0 with the outer CRC, every field flag set.
name = text26("TEST/CARD")
t1, t2, t3 = bytes([0x71]) * 80, bytes([0x72]) * 48, bytes([0x73]) * 112
tlv = (bytes.fromhex("DF826E07") + b"SN12345" + bytes.fromhex("DF834F06") + b"BID987")
d = (bytes([0xA0, 0x10]) +                                  # header: code 2 (48-byte track 2), BCD
     bytes([16]) + bytes.fromhex("4761") + bytes([0xFF]) + bytes.fromhex("0119") +  # PAN block, FF = XX
     bytes.fromhex("2612") + name + bytes.fromhex("2210") +
     bytes([19]) + bytes.fromhex("FFFF9876543210E00003") +  # 19 KSN digits in 10 bytes
     bytes([0x4C]) + t1 + bytes([0x25]) + t2 + bytes([0x00]) + t3 +
     bytes([16]) + bytes.fromhex("4761739001010119FFFF") +
     bytes([16]) + bytes.fromhex("123456") + bytes.fromhex("7890") +
     bytes([12]) + bytes.fromhex("654321") + bytes.fromhex("0987") +
     bytes([4]) + bytes.fromhex("A1B2C3D4") +
     bytes([len(tlv)]) + tlv)
while (len(d) + 1) % 8:
    d += b"\x00"
d += bytes([crc8(d)])
e = enc(d)
head = bytes([0x60, 0x00, 0x00, len(e) >> 8, len(e) & 0xFF, 0xFF, 0xFC])
p = head + e
p += bytes([crc8(p)])
write("track_packet_60.txt",
      "built by hand, field by field, in the layout of format 0x60 (product type 0, flags FF FC), "
      "encrypted with Python cryptography under the default track key", p, {
    "formatID": "60", "expiryDate": "2612", "maskedPAN": "4761XXXXXXXX0119", "cardholderName": name.decode(),
    "cardHolderName": name.decode(), "ksn": "FFFF9876543210E0000", "serviceCode": "221",
    "track1length": "76", "track1Length": "76", "track2length": "37", "track2Length": "37",
    "track3length": "0", "track3Length": "0", "encTrack1": h(t1), "encTrack2": h(t2), "encTrack3": "",
    "productType": "0", "trackEncoding": "BCD", "PANLength": 16, "PAN": "4761739001010119",
    "FSAN": "123456XXXXXX7890", "SSAN": "654321XX0987", "randomNumber": "A1B2C3D4", "serialNumber": "SN12345",
    "bID": "BID987"})

# ---- 0x61: final message under project code 7, TLV with CB, C4 and CC.
masked = b"476173******0119"
block = (bytes.fromhex("CB020102") + bytes([0xC4, len(masked)]) + masked + bytes.fromhex("CC022010"))
p = bytes([0x61, len(block)]) + block
p += bytes([crc8(p)])
write("track_packet_61.txt", "built by hand, field by field, in the layout of format 0x61 (project code 7)", p, {
    "formatID": "61", "expiryDate": "", "maskedPAN": masked.decode(), "cardholderName": "", "cardHolderName": "",
    "ksn": "", "track1length": "0", "track1Length": "0", "track2length": "0", "track2Length": "0",
    "track3length": "0", "track3Length": "0", "encTracks": "", "finalMessage": "0102", "serviceCode": "201"},
    project=7)

# ---- 0x65: form 0, the card-swiper items, encrypted with the outer CRC.
ksn = bytes.fromhex("FFFF9876543210E00004")
items = (bytes.fromhex("0000") +
         bytes.fromhex("0106") + bytes([16]) + bytes.fromhex("4761730119") +
         bytes.fromhex("0209") + bytes([16]) + bytes.fromhex("4761739001010119") +
         bytes.fromhex("0305") + bytes.fromhex("1234567890") +
         bytes.fromhex("0402") + bytes.fromhex("ABCD") +
         bytes.fromhex("05021226") +
         bytes.fromhex("0604") + b"TEST" +
         bytes.fromhex("07020201") +
         bytes.fromhex("080A") + ksn +
         bytes.fromhex("0903") + bytes.fromhex("919293") +
         bytes.fromhex("0A02") + bytes.fromhex("A1A2") +
         bytes.fromhex("0B01") + bytes.fromhex("B1"))
d = items
while (len(d) + 1) % 8:
    d += b"\x00"
d += bytes([crc8(d)])
e = enc(d)
p = bytes([0x65, 0x00, 0x00, 0x00, 0x00, len(e) >> 8, len(e) & 0xFF]) + e
p += bytes([crc8(p)])
write("track_packet_65.txt",
      "built by hand, field by field, in the layout of format 0x65 (form 0), "
      "encrypted with Python cryptography under the default track key", p, {
    "formatID": "65", "maskedPAN": "476173XXXXXX0119", "PAN": "4761739001010119", "FSAN": "1234567890",
    "SSAN": "ABCD", "expiryDate": "2612", "cardholderName": "54455354", "cardHolderName": "54455354",
    "serviceCode": "0201", "ksn": h(ksn), "encTrack1": "919293", "encTrack2": "A1A2", "encTrack3": "B1"})
