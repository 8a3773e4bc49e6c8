#!/usr/bin/env python3
# Writes store_cipher_kat.txt: known answers for the store's key rules and
# ciphers, computed with the openssl command-line tool (PBKDF2, AES) and
# Python's hashlib (SHA-256, MD5), never with the kit's own code.
import hashlib
import subprocess

def openssl(*args, data=b""):
    return subprocess.run(["openssl", *args], input=data, capture_output=True, check=True).stdout

def pbkdf2_sha1(password: bytes, salt: bytes, iterations: int, length: int) -> bytes:
    out = openssl("kdf", "-keylen", str(length), "-kdfopt", "digest:SHA1",
                  "-kdfopt", "hexpass:" + password.hex(), "-kdfopt", "hexsalt:" + salt.hex(),
                  "-kdfopt", "iter:" + str(iterations), "PBKDF2")
    return bytes.fromhex(out.decode().strip().replace(":", ""))

def aes_cbc(bits: int, key: bytes, iv: bytes, data: bytes, pad=True) -> bytes:
    args = ["enc", "-aes-%d-cbc" % bits, "-K", key.hex(), "-iv", iv.hex()]
    if not pad:
        args.append("-nopad")
    return openssl(*args, data=data)

def legacy_md5_key(password: bytes, salt: bytes) -> bytes:
    buffer = bytearray(password + salt)
    if len(buffer) <= 16:
        buffer += bytes(16 - len(buffer))
    for _ in range(1024):
        buffer[0:16] = hashlib.md5(bytes(buffer)).digest()
        del buffer[16:]
    return bytes(buffer)

password = "Store pa\u00df 2024".encode("utf-8")
salt = bytes.fromhex("0102030405060708")
iv = bytes.fromhex("A0A1A2A3A4A5A6A7A8A9AAABACADAEAF")
plain = b"The quick brown fox jumps over the lazy dog"
key_v2 = pbkdf2_sha1(password, salt, 1024, 16)
assert key_v2 == hashlib.pbkdf2_hmac("sha1", password, salt, 1024, 16)
key_v1 = legacy_md5_key(password, salt)
short_password = b"pw"
key_v1_short = legacy_md5_key(short_password, salt)

text = "4111111111111111"
string_key = hashlib.sha256(password).digest()
key32 = b"0123456789abcdef0123456789abcdef"

# The kit's keyed archive, written by hand from its documented layout.
def ka_string(text: str) -> bytes:
    b = text.encode("utf-8")
    return len(b).to_bytes(4, "big") + b

class Coded:
    def __init__(self, class_name, properties):
        self.class_name = class_name
        self.properties = properties

class Unsigned(int):
    pass

def ka_entries(value) -> bytes:
    out = len(value).to_bytes(4, "big")
    for key in sorted(value, key=lambda k: k.encode("utf-8")):
        out += ka_string(key) + ka_node(value[key])
    return out

def ka_node(value) -> bytes:
    import struct
    if isinstance(value, bool):
        return b"T" if value else b"F"
    if isinstance(value, Unsigned):
        return b"U" + int(value).to_bytes(8, "big")
    if isinstance(value, Coded):
        return b"O" + ka_string(value.class_name) + ka_entries(value.properties)
    if isinstance(value, str):
        return b"S" + ka_string(value)
    if isinstance(value, bytes):
        return b"B" + len(value).to_bytes(4, "big") + value
    if isinstance(value, float):
        return b"R" + struct.pack(">d", value)
    if isinstance(value, dict):
        return b"M" + ka_entries(value)
    raise TypeError(value)

def ka_archive(value) -> bytes:
    return b"TVXA" + bytes([1]) + ka_node(value)

card_record = {"PAN": "4111111111111111", "ksn": "FFFF9876543210E00001", "track1Length": "76"}
inner = ka_archive(card_record)

def record(version: float, key: bytes, plain=inner, class_name="Dictionary") -> bytes:
    return ka_archive({"iv": iv, "salt": salt, "cypher": aes_cbc(128, key, iv, plain),
                       "className": class_name, "version": version})

amount = Coded("TVXAmount", {"decimalValue": "10.5", "doubleValue": 10.5, "isPercentageType": False,
                             "stringValue": "10.5"})
transaction = Coded("TVXTransaction", {"internalID": "KAT-0001", "transactionType": Unsigned(4),
                                       "currency": "USD", "subtotal": amount})
transaction_inner = ka_archive(transaction)

lines = [
    "# Known answers for the store ciphers, computed by tests/data/make_store_cipher_kat.py with the openssl CLI "
    "(openssl kdf PBKDF2, openssl enc) and Python hashlib, not by the kit.",
    "password=" + password.hex(),
    "salt=" + salt.hex(),
    "iv=" + iv.hex(),
    "plain=" + plain.hex(),
    "archiveKeyPbkdf2=" + key_v2.hex(),
    "archiveCypherPbkdf2=" + aes_cbc(128, key_v2, iv, plain).hex(),
    "archiveKeyMd5=" + key_v1.hex(),
    "archiveCypherMd5=" + aes_cbc(128, key_v1, iv, plain).hex(),
    "shortPassword=" + short_password.hex(),
    "archiveKeyMd5Short=" + key_v1_short.hex(),
    "stringText=" + text.encode().hex(),
    "stringKey=" + string_key.hex(),
    "stringCypher=" + aes_cbc(256, string_key, bytes(16), text.encode()).hex(),
    "stringCypherUnpadded=" + aes_cbc(256, string_key, bytes(16), text.encode(), pad=False).hex(),
    "password32=" + key32.hex(),
    "stringCypherPassword32=" + aes_cbc(256, key32, bytes(16), text.encode()).hex(),
    "cardRecordInner=" + inner.hex(),
    "cardRecordArchiveV2=" + record(2.0, key_v2).hex(),
    "cardRecordArchiveV25=" + record(2.5, key_v2).hex(),
    "cardRecordArchiveV1=" + record(1.0, key_v1).hex(),
    "cardRecordArchiveV3=" + record(3.0, key_v2).hex(),
    "transactionArchiveV2=" + record(2.0, key_v2, transaction_inner, "TVXTransaction").hex(),
    "transactionArchiveV1=" + record(1.0, key_v1, transaction_inner, "TVXTransaction").hex(),
    "transactionArchiveOtherClass=" + record(2.0, key_v2, transaction_inner, "TVXEmvTransaction").hex(),
    "transactionArchiveUnlisted=" + record(2.0, key_v2, ka_archive(Coded("NSObject", {})), "NSObject").hex(),
]
with open(__file__.replace("make_store_cipher_kat.py", "store_cipher_kat.txt"), "w") as f:
    f.write("\n".join(lines) + "\n")
