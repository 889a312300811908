#!/usr/bin/env python3
"""Checks the Windows resources of executables: an icon group, and version details whose
product is "ТИРЕЛ-01" with the given version and a file description.

    tests/wine/resources.py VERSION PROGRAM.exe...
"""
import struct
import sys

RT_GROUP_ICON, RT_VERSION = 14, 16


def resource_types(data):
    """The resource type ids of a PE file and a function that reads its resource data."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("not a PE file")
    sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (112 if magic == 0x20B else 96)
    rva = struct.unpack_from("<I", data, directories + 2 * 8)[0]
    if rva == 0:
        return set()
    table = optional + optional_size
    for i in range(sections):
        _, vsize, vaddr, rsize, raw = struct.unpack_from("<8sIIII", data, table + 40 * i)
        if vaddr <= rva < vaddr + max(vsize, rsize):
            base = raw + rva - vaddr
            break
    else:
        raise ValueError("no section holds the resources")
    named, ids = struct.unpack_from("<12xHH", data, base)
    types = set()
    for i in range(named + ids):
        name, _ = struct.unpack_from("<II", data, base + 16 + 8 * i)
        if not name & 0x80000000:
            types.add(name)
    return types


def main():
    version, programs = sys.argv[1], sys.argv[2:]
    failed = False
    for program in programs:
        data = open(program, "rb").read()
        types = resource_types(data)
        utf16 = lambda text: text.encode("utf-16-le")
        missing = []
        if RT_GROUP_ICON not in types:
            missing.append("icon group")
        if RT_VERSION not in types:
            missing.append("version details")
        for key, value in (("ProductName", "ТИРЕЛ-01"), ("ProductVersion", version),
                           ("FileVersion", version)):
            at = data.find(utf16(key))
            if at < 0 or data.find(utf16(value), at, at + 64 + len(key) * 2 + len(value) * 2) < 0:
                missing.append(f"{key} {value}")
        if data.find(utf16("FileDescription")) < 0:
            missing.append("FileDescription")
        if missing:
            print(f"FAIL: {program} lacks: {', '.join(missing)}", file=sys.stderr)
            failed = True
        else:
            print(f"{program}: icon group, version {version}, product ТИРЕЛ-01")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
