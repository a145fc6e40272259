#!/usr/bin/python3
"""KTX 1.1 textures: two that load (rgba_levels.ktx, a 4 x 4 RGBA8 texture of three levels with
"sh" metadata; cube_rgb.ktx, a 2 x 2 RGB8 cube map of two levels whose 1 x 1 level of 3 bytes is
padded to 4 as the format lays it out) and, in refused/, the inputs that once read past the file
or ended the program in the engine's KTX reader. Run from this folder."""
import struct

IDENTIFIER = bytes([0xAB, 0x4B, 0x54, 0x58, 0x20, 0x31, 0x31, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A])
UNSIGNED_BYTE, RGB, RGBA, RGB8, RGBA8 = 0x1401, 0x1907, 0x1908, 0x8051, 0x8058
RGB_S3TC_DXT1 = 0x83F0


def pad4(data):
    return data + b"\0" * (-len(data) % 4)


def key_value(key, value):
    entry = key + b"\0" + value
    return pad4(struct.pack("<I", len(entry)) + entry)


def ktx(gl_type, gl_format, internal, base, side, faces, levels, key_values=b""):
    """The container around `levels`: a list of (image size, [face bytes])."""
    header = struct.pack("<13I", 0x04030201, gl_type, 1 if gl_type else 0, gl_format, internal,
                         base, side, side, 0, 0, faces, len(levels), len(key_values))
    body = b""
    for size, images in levels:
        body += struct.pack("<I", size) + b"".join(pad4(image) for image in images)
    return IDENTIFIER + header + key_values + body


def write(name, data):
    with open(name, "wb") as out:
        out.write(data)


SH = b" ".join(str(i).encode() for i in range(1, 28)) + b"\0"
write("rgba_levels.ktx",
      ktx(UNSIGNED_BYTE, RGBA, RGBA8, RGBA, 4, 1,
          [(64, [bytes([200, 0, 0, 255]) * 16]), (16, [bytes([0, 200, 0, 255]) * 4]),
           (4, [bytes([0, 0, 200, 255])])], key_value(b"sh", SH)))
write("cube_rgb.ktx",
      ktx(UNSIGNED_BYTE, RGB, RGB8, RGB, 2, 6,
          [(12, [bytes([f * 40, 0, 0]) * 4 for f in range(6)]),
           (3, [bytes([0, f * 40, 0]) for f in range(6)])]))
# The engine's reader took the padding after a level of 1 byte for the next level's size and
# read up to 2 GB past the 148 bytes.
write("refused/ktx_level_of_one_byte.ktx",
      ktx(UNSIGNED_BYTE, RGBA, RGBA8, RGBA, 4, 1,
          [(64, [bytes(64)]), (1, [bytes(1)]), (4, [bytes(4)])]))
# A key/value entry of no bytes (no key, no NUL): the engine's reader threw std::length_error.
write("refused/ktx_empty_key_value.ktx",
      ktx(UNSIGNED_BYTE, RGBA, RGBA8, RGBA, 1, 1, [(4, [bytes(4)])], struct.pack("<I", 0)))
# A DXT1 level of no bytes: the engine stopped the program on the upload's null buffer.
write("refused/ktx_dxt1_empty_level.ktx",
      ktx(0, 0, RGB_S3TC_DXT1, RGB, 16, 1, [(0, [b""])]))
