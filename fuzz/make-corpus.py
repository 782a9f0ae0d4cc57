#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into fuzz/corpus/<target>/, a handful of small inputs each
in the target's input layout (see the head of each *_fuzzer.cpp). The picture loader's seeds of formats
Python cannot write (JPEG, GIF, ICO) come from ImageMagick's convert. Usage: fuzz/make-corpus.py"""

import pathlib
import shutil
import struct
import subprocess
import tempfile
import zlib

CORPUS = pathlib.Path(__file__).resolve().parent / "corpus"


def write(target, name, data):
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(bytes(data))


# --- dump: flags, width, height, format, geometry reply length, then the reads ---

JAVA, GEOMETRY_FAILS, EARLIER_PICTURE, PRESSED_AGAIN = 1, 2, 4, 8


def dump_case(flags, width, height, fmt, reads, geometry_length=20):
    return struct.pack(">BHHBB", flags, width, height, fmt, geometry_length) + b"".join(reads)


def chunk(length, data=None, fails=False, stops=False):
    """A read of `length` bytes: from data when given, else from the target's pattern; Stop is pressed
    while it runs when `stops`."""
    status = (1 if fails else 0) | 2 | (4 if data is not None else 0) | (8 if stops else 0)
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
    write("dump", "stopped-in-chunks", dump_case(EARLIER_PICTURE, 40, 30, 12, [chunk(516)] * 3 + [chunk(516, stops=True)]))
    write("dump", "stopped-in-keys", dump_case(JAVA, 10, 10, 13, [chunk(20), chunk(20, stops=True)]))


# --- enumeration: flags, then operations on paths ---

THROUGH_SYSTEM, VIRTUAL_PHONE, OTHER_ENUMERATOR = 1, 2, 4
ADD_KEY, SET_VALUE, SET_STRING, REFUSE, REFUSE_ALL, FAIL_READ, FAIL_INFO = range(7)
TEXT = 0xFF
DEVICE_DESC, SYMBOLIC_NAME = 0, 1
REG_SZ, REG_DWORD, REG_MULTI_SZ = 1, 4, 7


def text(value):
    value = value.encode() if isinstance(value, str) else value
    return bytes([len(value)]) + value


def instance_path(device, instance):
    """Level 2: the enumerator key, a device key and an instance key, each name by index or as text."""
    name = lambda n: bytes([n]) if isinstance(n, int) else bytes([TEXT]) + text(n)
    return bytes([2]) + name(device) + name(instance)


def device_path(device):
    name = bytes([device]) if isinstance(device, int) else bytes([TEXT]) + text(device)
    return bytes([1]) + name


def set_string(path, value_name, value):
    return bytes([SET_STRING]) + path + bytes([value_name, 0]) + text(value)


def enumeration_seeds():
    phone = instance_path(0, 0)
    write("enumeration", "virtual-phone", bytes([VIRTUAL_PHONE]))
    write("enumeration", "phone-and-unknown",
          bytes([0]) + set_string(phone, DEVICE_DESC, "Nokia 6300 (PhoNet)")
          + set_string(phone, SYMBOLIC_NAME, "\\??\\USB#VID_0421&PID_0518&IF_OTH#5&1")
          + bytes([ADD_KEY]) + instance_path(1, 1))
    write("enumeration", "refused-after-entries",
          bytes([THROUGH_SYSTEM]) + set_string(phone, DEVICE_DESC, "first")
          + bytes([REFUSE_ALL]) + device_path(1))
    write("enumeration", "description-as-number",
          bytes([VIRTUAL_PHONE]) + bytes([SET_VALUE]) + phone + bytes([DEVICE_DESC, REG_DWORD]) + text(b"\x01\0\0\0"))
    write("enumeration", "not-device-keys",
          bytes([0]) + bytes([ADD_KEY]) + instance_path(3, 0) + bytes([ADD_KEY]) + instance_path(4, 1)
          + bytes([ADD_KEY]) + instance_path(2, 0) + bytes([REFUSE]) + phone + bytes([1]))
    write("enumeration", "other-enumerator",
          bytes([OTHER_ENUMERATOR | VIRTUAL_PHONE]) + text("USB") + bytes([ADD_KEY, TEXT])
          + text("SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_1\\2"))
    write("enumeration", "long-and-odd-names",
          bytes([VIRTUAL_PHONE]) + bytes([ADD_KEY]) + instance_path(6, 5) + bytes([FAIL_INFO]) + device_path(0)
          + bytes([SET_VALUE]) + instance_path(7, 2) + bytes([SYMBOLIC_NAME, REG_MULTI_SZ]) + text(b"a\0b\0\0")
          + bytes([FAIL_READ]) + phone + bytes([SYMBOLIC_NAME]))


# --- mask: the mask's length, the mask, the text ---

def mask_case(mask, text_):
    mask, text_ = mask.encode("latin-1"), text_.encode("latin-1")
    return bytes([len(mask)]) + mask + text_


def mask_seeds():
    cases = {
        "phone": ("*VID_0421*IF_OTH*", "\\\\?\\USB#VID_0421&PID_0518&IF_OTH#6&1"),
        "phone-lower-case": ("*VID_0421*IF_OTH*", "\\\\?\\usb#vid_0421&pid_0518&if_oth"),
        "star-questions": ("a*??b", "axb"),
        "range-as-written": ("[A-z]x", "_x"),
        "negated-set": ("[!a-c]?", "dz"),
        "dash-before-close": ("[a-]-", "--"),
        "empty-set": ("x[]", "x"),
        "unclosed-set": ("*[a-", "a"),
        "dash-first": ("x[-a]", "x-"),
        "high-bytes": ("\xe9*[\x80-\xff]", "\xe9\xc9\xff"),
    }
    for name, (mask, text_) in cases.items():
        write("mask", name, mask_case(mask, text_))


# --- writers: flags, width, height, then the bitmap's bytes ---

SIXTEEN_BITS, LARGE = 1, 2


def writers_seeds():
    write("writers", "empty", bytes([0, 0, 7]))
    write("writers", "rgb24-1x1", bytes([0, 1, 1, 0x10, 0x80, 0xF0, 0]))
    write("writers", "rgb24-5x3", bytes([0, 5, 3]) + bytes(range(48)))
    write("writers", "rgb565-3x1", bytes([SIXTEEN_BITS, 3, 1, 0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0, 0]))
    write("writers", "rgb565-64x64", bytes([SIXTEEN_BITS, 64, 64]))
    write("writers", "rgb24-large", bytes([LARGE, 128, 128]))


# --- options: flags, the loaded picture's size, then NUL-separated arguments ---

LOADER_FAILS, OUT_HELD = 1, 2


def options_case(args, flags=0, long_side=1, short_side=0x80):
    return bytes([flags, long_side, short_side]) + b"\0".join(a.encode() for a in args)


def options_seeds():
    write("options", "capture", options_case(["capture", "--virtual-phone", "--virtual-size", "20x30", "-o", "a.png"]))
    write("options", "inline-values",
          options_case(["--virtual-phone", "--virtual-format=12", "capture", "--output=x.JPEG", "--java"]))
    write("options", "picture", options_case(["list", "--virtual-picture", "p.png", "--virtual-phone"], long_side=3))
    write("options", "picture-too-wide", options_case(["--virtual-phone", "--virtual-picture=p", "list"], long_side=242))
    write("options", "picture-unreadable",
          options_case(["--virtual-phone", "--virtual-picture", "p", "--virtual-size", "4096X1"], flags=LOADER_FAILS))
    write("options", "given-twice", options_case(["--virtual-size", "1x1", "--virtual-size=2x2", "--virtual-phone"]))
    write("options", "needs-the-phone", options_case(["list", "--virtual-format", "13"], flags=OUT_HELD))
    write("options", "help-after-value", options_case(["-o", "--help", "--format", "bmp", "capture"]))
    write("options", "list-with-java", options_case(["list", "--java", "--version"]))
    write("options", "record", options_case(["record", "--seconds", "2.5", "--frames=10", "-o", "clip.png", "--java",
                                             "--virtual-phone", "--virtual-link", "full-speed", "--virtual-animate"]))
    write("options", "record-to-folder", options_case(["record", "--frames-folder", "frames", "-o", "x.png"]))
    write("options", "record-formats", options_case(["record", "-o", "clip.gif", "--format", "gif", "--fps", "25",
                                                     "--scale", "3", "--changes-only"]))
    write("options", "record-to-stdout", options_case(["record", "-o", "-", "--format=y4m", "--fps=60"]))
    write("options", "series", options_case(["capture", "--count", "3", "--interval=0.5", "-o", "shot-%n.png",
                                             "--scale", "2", "--delay", "1"]))
    write("options", "series-to-clipboard", options_case(["capture", "--count=2", "--clipboard"]))


# --- picture_loader: flags, display width and height, then the file ---

FIT = 1


def png(width, height, rgb_rows):
    def chunk_(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\0" + row for row in rgb_rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk_(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk_(b"IDAT", zlib.compress(raw)) + chunk_(b"IEND", b""))


def bmp(width, height, bits, rows, compression=0, palette=b"", extra_header=b""):
    """rows: the file's rows, bottom-up, each padded to 4 bytes already."""
    pixels = b"".join(rows)
    offset = 14 + 40 + len(extra_header) + len(palette)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, len(pixels), 0, 0,
                       len(palette) // 4, 0)
    return b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + info + extra_header + palette + pixels


def picture_seeds():
    rows = [bytes([255, 0, 0, 0, 0, 255, 0, 255, 0]), bytes([255, 255, 255, 0, 0, 0, 9, 99, 199])]
    red_png = png(3, 2, rows)
    write("picture_loader", "png-3x2", bytes([0, 0, 0]) + red_png)
    write("picture_loader", "png-fitted", bytes([FIT, 7, 2]) + red_png)
    write("picture_loader", "png-truncated", bytes([0, 0, 0]) + red_png[:-20])
    write("picture_loader", "png-bytes-after-end", bytes([0, 0, 0]) + red_png + b"\xc0" * 32)
    write("picture_loader", "bmp-24", bytes([0, 0, 0]) + bmp(2, 2, 24, [b"\0\0\xff\xff\0\0\0\0", b"\0\xff\0\xff\xff\xff\0\0"]))
    write("picture_loader", "bmp-16-bitfields",
          bytes([0, 0, 0]) + bmp(3, 1, 16, [b"\x00\xf8\xe0\x07\x1f\x00\0\0"], compression=3,
                                   extra_header=struct.pack("<III", 0xF800, 0x07E0, 0x001F)))
    write("picture_loader", "bmp-rle8",
          bytes([FIT, 3, 3]) + bmp(4, 2, 8, [b"\x04\x01\x00\x00", b"\x02\x00\x02\x01\x00\x01"], compression=1,
                                   palette=b"\0\0\0\0\xff\xff\xff\0"))
    write("picture_loader", "bmp-row-missing", bytes([0, 0, 0]) + bmp(2, 2, 24, [b"\0\0\xff\xff\0\0\0\0"]))
    write("picture_loader", "ppm", bytes([0, 0, 0]) + b"P6\n2 1\n255\n\xff\0\0\0\0\xff")
    write("picture_loader", "pbm", bytes([FIT, 1, 1]) + b"P1\n3 2\n1 0 1\n0 1 0\n")
    write("picture_loader", "xpm", bytes([0, 0, 0]) + b'/* XPM */\nstatic char *p[] = {"2 1 2 1", "a c #ff0000", '
          b'"b c None", "ab"};\n')
    write("picture_loader", "not-a-picture", bytes([0, 0, 0]) + b"Snapwick")
    convert = shutil.which("convert")
    if convert is None:
        print("No ImageMagick convert: the JPEG, GIF and ICO seeds are left as they are")
        return
    with tempfile.TemporaryDirectory() as folder:
        source = pathlib.Path(folder) / "source.png"
        source.write_bytes(red_png)
        for kind in ("jpg", "gif", "ico"):
            made = pathlib.Path(folder) / f"picture.{kind}"
            subprocess.run([convert, str(source), "-strip", str(made)], check=True)
            write("picture_loader", kind, bytes([0, 0, 0]) + made.read_bytes())


if __name__ == "__main__":
    for seeds in (dump_seeds, enumeration_seeds, mask_seeds, writers_seeds, options_seeds, picture_seeds):
        seeds()
