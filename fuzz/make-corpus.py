#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into fuzz/corpus/<target>/, a handful of small inputs each
in the target's input layout (see the head of each *_fuzzer.cpp). Usage: fuzz/make-corpus.py"""

import pathlib
import struct

CORPUS = pathlib.Path(__file__).resolve().parent / "corpus"


def write(target, name, data):
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(bytes(data))


# --- dump: flags, width, height, format, geometry reply length, then the reads ---

JAVA, GEOMETRY_FAILS, EARLIER_PICTURE, PRESSED_AGAIN = 1, 2, 4, 8


def dump_case(flags, width, height, fmt, reads, geometry_length=20):
    return struct.pack(">BHHBB", flags, width, height, fmt, geometry_length) + b"".join(reads)


def chunk(length, data=None, fails=False):
    """A read of `length` bytes: from data when given, else from the target's pattern."""
    status = (1 if fails else 0) | 2 | (4 if data is not None else 0)
    return struct.pack(">BH", status, length) + (data or b"")


def failed_read():
    return bytes([1, 0])


def dump_seeds():
    head = bytes(range(16))
    write("dump", "rgb565-4x3", dump_case(0, 4, 3, 13, [chunk(16 + 24, head + bytes(range(24)))]))
    write("dump", "rgb32-5x2", dump_case(0, 5, 2, 12, [chunk(16 + 40, head + bytes(range(100, 140)))]))
    write("dump", "rgb565-128x160", dump_case(0, 128, 160, 13, [chunk(516)] * 82))
    write("dump", "rgb32-40x30", dump_case(0, 40, 30, 12, [chunk(516)] * 10))
    write("dump", "java-128x20", dump_case(JAVA, 128, 20, 13, [chunk(20)] * 4 + [chunk(516)] * 11))
    write("dump", "geometry-fails", dump_case(GEOMETRY_FAILS | EARLIER_PICTURE, 10, 10, 13, []))
    write("dump", "geometry-short", dump_case(0, 10, 10, 13, [], geometry_length=14))
    write("dump", "format-7", dump_case(0, 10, 10, 7, [chunk(516)]))
    write("dump", "chunk-under-head", dump_case(EARLIER_PICTURE, 30, 10, 13, [chunk(516), chunk(8)]))
    write("dump", "chunk-lost", dump_case(0, 30, 20, 13, [chunk(516), failed_read(), chunk(516), chunk(516)]))
    write("dump", "chunks-of-400", dump_case(PRESSED_AGAIN, 30, 21, 13, [chunk(416)] * 3))
    write("dump", "no-rows", dump_case(EARLIER_PICTURE | PRESSED_AGAIN, 240, 0, 12, [chunk(16)]))


if __name__ == "__main__":
    dump_seeds()
