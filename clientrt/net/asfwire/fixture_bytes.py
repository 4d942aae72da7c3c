#!/usr/bin/env python3
"""Writes the bytes of a hand-written connect fixture (see tests/fixtures/connect/README) to
standard output: hex bytes per line, '#' comments, and "b64v {" ... "}" sections encoded
with the connect exchange's base64 variant."""
import sys

ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._"


def b64v(data: bytes) -> bytes:
    bits = "".join(f"{b:08b}" for b in data)
    out = []
    for i in range(0, len(bits), 6):
        group = bits[i:i + 6].ljust(6, "0")
        out.append(ALPHABET[int(group, 2)])
    return "".join(out).encode()


def load(path: str) -> bytes:
    out = bytearray()
    section = None
    with open(path) as f:
        for raw in f:
            text = raw.split("#", 1)[0].strip()
            if text == "b64v {":
                section = bytearray()
                continue
            if text == "}":
                out += b64v(bytes(section))
                section = None
                continue
            data = bytes.fromhex(text)
            (section if section is not None else out).extend(data)
    if section is not None:
        raise SystemExit(f"{path}: unclosed b64v section")
    return bytes(out)


if __name__ == "__main__":
    sys.stdout.buffer.write(load(sys.argv[1]))
