#!/usr/bin/python3
"""Damaged copies of mirror.h5 in refused/, found by fuzzing: variable-length lists whose stored
lengths claim far more than the file holds (the library sized its buffers from the claim before
it read the data), one of them behind an object whose header cannot be read (the library's own
walk over the file stopped there). Run from this folder. refused/unwalkable_symbol_table.h5 is kept
as the fuzzer wrote it (a mirror.h5 whose symbol table the library cannot walk), not made here."""
import struct

with open("mirror.h5", "rb") as f:
    MIRROR = f.read()

# Where mirror.h5 stores them: the length of the "SHPHandleInfo" list, the length of the first
# vertex array of "#0V", and the object header of "#1V".
HANDLES_LENGTH = 4096
VERTICES_LENGTH = 8296
HEADER_1V = 8448


def damaged(name, changes):
    data = bytearray(MIRROR)
    for offset, value in changes:
        data[offset:offset + len(value)] = value
    with open("refused/" + name, "wb") as out:
        out.write(data)


claim = struct.pack("<I", 2000000)
damaged("handles_beyond_file.h5", [(HANDLES_LENGTH, claim)])
damaged("vertices_beyond_file.h5", [(VERTICES_LENGTH, claim)])
damaged("handles_beyond_file_after_damaged_object.h5",
        [(HANDLES_LENGTH, claim), (HEADER_1V, b"\x7f")])

# The free list of the root group's local heap, whose one free block (at 72 in the heap's data,
# 784 in the file) names itself as the next: the library's reading of the list went round it
# without end, taking memory for each turn.
damaged("heap_free_list_round.h5", [(784, struct.pack("<Q", 72))])
