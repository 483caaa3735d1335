#!/usr/bin/env python3
"""Prints a Windows shortcut's target and its working folder, one a line (the shell link format:
a header, an optional item list, the link information with the target's local path, then the
counted UTF-16 strings of which the working folder is the third)."""
import struct
import sys

data = open(sys.argv[1], "rb").read()
flags = struct.unpack_from("<I", data, 20)[0]
at = 76
if flags & 0x01:  # an item list
    at += 2 + struct.unpack_from("<H", data, at)[0]
target = ""
if flags & 0x02:  # the link information
    size, header = struct.unpack_from("<II", data, at)
    local = struct.unpack_from("<I", data, at + 16)[0]
    if header >= 0x24:
        unicode_at = at + struct.unpack_from("<I", data, at + 28)[0]
        end = unicode_at
        while data[end:end + 2] != b"\0\0":
            end += 2
        target = data[unicode_at:end].decode("utf-16-le")
    else:
        target = data[at + local:data.index(b"\0", at + local)].decode("mbcs" if sys.platform == "win32" else "cp1251")
    at += size
strings = []
for bit in (0x04, 0x08, 0x10, 0x20, 0x40):
    if flags & bit:
        count = struct.unpack_from("<H", data, at)[0]
        strings.append(data[at + 2:at + 2 + 2 * count].decode("utf-16-le"))
        at += 2 + 2 * count
    else:
        strings.append("")
print(target)
print(strings[2])
