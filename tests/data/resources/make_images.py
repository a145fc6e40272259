#!/usr/bin/env python3
"""Writes the picture fixtures of the texture loader tests into this folder.

PNGs are written directly (zlib); the JPEG comes from ImageMagick (convert-im6.q16)."""
import base64
import os
import struct
import subprocess
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def png(name, width, height, colour_type, bit_depth, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + row for row in rows)
    data = (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, bit_depth, colour_type, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw))
            + chunk(b"IEND", b""))
    with open(os.path.join(HERE, name), "wb") as out:
        out.write(data)
    return data


# 4 x 2 grey with alpha: grey 0x40 and alpha 0x80 everywhere.
png("grey_alpha.png", 4, 2, 4, 8, [bytes([0x40, 0x80] * 4)] * 2)
# 2 x 2 RGB, 16 bits per sample: top row red (0xFF00 high byte 0xFF), bottom row blue.
png("rgb16.png", 2, 2, 2, 16, [struct.pack(">6H", 0xFF00, 0, 0, 0xFF00, 0, 0),
                               struct.pack(">6H", 0, 0, 0xFF00, 0, 0, 0xFF00)])
# 8 x 8 RGBA: left half opaque red, right half opaque green.
rgba = png("red_green.png", 8, 8, 6, 8, [bytes([255, 0, 0, 255] * 4 + [0, 255, 0, 255] * 4)] * 8)
# The same picture cut short in its image data.
with open(os.path.join(HERE, "truncated.png"), "wb") as out:
    out.write(rgba[: len(rgba) - 30])
# 16 x 16 RGB JPEG of one colour.
subprocess.run(["convert-im6.q16", "-size", "16x16", "xc:#2060C0", "-quality", "95",
                os.path.join(HERE, "blue.jpg")], check=True)
# The same colour as CMYK, the way print tools write it (Adobe marker, inverted values).
subprocess.run(["convert-im6.q16", "-size", "16x16", "xc:#2060C0", "-colorspace", "CMYK", "-quality",
                "95", os.path.join(HERE, "cmyk.jpg")], check=True)
# The same JPEG with one more Huffman table (AC, number 3, used by no component) whose 16 code
# counts add up to 510, more than the 256 values a table can hold.
with open(os.path.join(HERE, "blue.jpg"), "rb") as source:
    jpeg = source.read()
counts = bytes([0] * 14 + [255, 255])
table = bytes([0x13]) + counts + (bytes(range(256)) * 2)[:510]
scan = jpeg.index(b"\xff\xda")
with open(os.path.join(HERE, "dht_overflow.jpg"), "wb") as out:
    out.write(jpeg[:scan] + b"\xff\xc4" + struct.pack(">H", 2 + len(table)) + table + jpeg[scan:])
# 112 bytes found by the image fuzzer: a frame header of 16129 x 14851 pixels, then a scan of a few
# bytes that stops at the end marker.
with open(os.path.join(HERE, "huge_claim.jpg"), "wb") as out:
    out.write(base64.b64decode(
        "/9j/7gAAAv/bAEMAAgEBAQICAgQEAABAAQYAAUAACAsICQoKCgoKBggLCv4K/9sCU4AJABBhAAAHCgUGAgUD9fX4CgoKPQoK"
        "CgoKCv/AABEIOgM/AQMBEQACEQADEQD/2gAMAwEBAhEDAAoKKgr/2Q=="))
# Seeds of the image fuzzer in the arithmetic-coded form ImageMagick does not write, from libjpeg's
# own compressor (arith_code on; the progressive ones with jpeg_simple_progression): 40 x 24 RGB of a
# diagonal texture, progressive; 33 x 17 grey of a gradient, progressive; 64 x 8 RGB, sequential.
ARITHMETIC_CODED = {
    "arithmetic_progressive.jpg": "".join([
        "/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAgGBgcGBQgHBwcJCQgKDBQNDAsLDBkSEw8UHRofHh0aHBwgJC4nICIsIxwcKDcp",
        "LDAxNDQ0Hyc5PTgyPC4zNDL/2wBDAQkJCQwLDBgNDRgyIRwhMjIyMjIyMjIyMjIyMjIyMjIyMjIyMjIyMjIyMjIyMjIyMjIy",
        "MjIyMjIyMjIyMjIyMjL/ygARCAAYACgDASIAAhEBAxEB/8wABgAQARD/2gAMAwEAAhADEAAAAf170Yw69CT+KBsB8arFonIt",
        "B0SLZpKs4op6h+lBAl/g/8wABBAF/9oACAEBAAEFAhRBQBoXMFrUp9y0XVNNKSwPBoJjKBq1jFS2ZI9P4zWvabBcRm5u/8wA",
        "BBEF/9oACAEDAQE/ARRBceGuIozeebGRI7n8qA9sqZVE8BhJe7IhQ9r20ZlQ3gu5vbz/AD//zAAEEQX/2gAIAQIBAT8BJgg/",
        "WReVC68RTq4+nfvyh8ZMj8Z66BeGdfTRd2pNfk8PNWBFXXb/zAAEEAX/2gAIAQEABj8CX29VByJcOaW8+uYbyhcqs1iTyfmu",
        "QuspQ1iKXafcc/LjgP/MAAQQBf/aAAgBAQABPyEneybndz0gP8wHDDBgKudz61SJeEodA+TjxOIAuLmHhFDKzJhvC3wAGovn",
        "u41wPVFhX1WgzGBk2/rIySKb+52i/9oADAMBAAIAAwAAABDw0fKEYP/MAAQRBf/aAAgBAwEBPxAaHnHe5fcLZaDC1q27oJO8",
        "270QJcpbm0+1OFl0wsKc0nNnhkD/zAAEEQX/2gAIAQIBAT8QyjWrUmuhO+1fxnKtzTQiQKyINRuw2ub+Wclwt5trHBixo6AY",
        "UvH/zAAEEAX/2gAIAQEAAT8Q0vGK9UqBRi1rBoYHKmfEyL7yqxouCQy55a/s8l+Nks3hdUlgMEBfKWEv+T9a2l9uQmhHG7dj",
        "9xOI6XlHJ4QiAvDncOahLDHC9hVu/mdTcLW2lbf7AfcTmRnOkiNn6ctHU68hTMQ1ilcf9vjLLvERGDx89DdWdnr58J2IGKnw",
        "QP/Z",
    ]),
    "arithmetic_progressive_grey.jpg": "".join([
        "/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAMCAgMCAgMDAwMEAwMEBQgFBQQEBQoHBwYIDAoMDAsKCwsNDhIQDQ4RDgsLEBYQ",
        "ERMUFRUVDA8XGBYUGBIUFRT/ygALCAARACEBAREA/8wABAAQ/9oACAEBAAAAAf8A3aaRBWbY+ckJPQ7/zAAEEAX/2gAIAQEA",
        "AQUCEVhGLPP6MptY/8wABBAF/9oACAEBAAY/ArD/zAAEEAX/2gAIAQEAAT8hvK7/2gAIAQEAAAAQ+oz/zAAEEAX/2gAIAQEA",
        "AT8Q65K8/9k=",
    ]),
    "arithmetic_sequential.jpg": "".join([
        "/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDABALDA4MChAODQ4SERATGCgaGBYWGDEjJR0oOjM9PDkzODdASFxOQERXRTc4UG1R",
        "V19iZ2hnPk1xeXBkeFxlZ2P/2wBDARESEhgVGC8aGi9jQjhCY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2Nj",
        "Y2NjY2NjY2NjY2NjY2P/yQARCAAIAEADASIAAhEBAxEB/8wACgAQEAUBEBEF/9oADAMBAAIRAxEAPwD/AKGGzjcc3LBQTLFa",
        "utZafWD/2Q==",
    ]),
}
for name, text in ARITHMETIC_CODED.items():
    with open(os.path.join(HERE, name), "wb") as out:
        out.write(base64.b64decode(text))
