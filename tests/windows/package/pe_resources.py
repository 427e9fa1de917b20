#!/usr/bin/env python3
"""Prints, in hex, the version resources (type 16) of a PE file, one line
each as LANGUAGE DATA, and nothing for a file without any; exit status 1 for
a file that is not PE. Signing must leave these bytes as they were.

    pe_resources.py FILE
"""
import struct
import sys


def version_resources(data):
    if data[:2] != b"MZ":
        raise ValueError("no MZ header")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("no PE header")
    sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (96 if magic == 0x10B else 112)
    rva, size = struct.unpack_from("<II", data, directories + 2 * 8)
    if not rva:
        return []
    table = optional + optional_size
    spans = [struct.unpack_from("<8xIIII", data, table + 40 * i) for i in range(sections)]

    def offset(address):
        for virtual_size, virtual, raw_size, raw in spans:
            if virtual <= address < virtual + max(virtual_size, raw_size):
                return raw + address - virtual
        raise ValueError("address %#x in no section" % address)

    root = offset(rva)

    def entries(directory):
        named, numbered = struct.unpack_from("<12xHH", data, root + directory)
        for i in range(named + numbered):
            ident, target = struct.unpack_from("<II", data, root + directory + 16 + 8 * i)
            yield ident, target

    found = []
    for ident, target in entries(0):
        if ident != 16 or not target & 0x80000000:
            continue
        for _, names in entries(target & 0x7FFFFFFF):
            for language, leaf in entries(names & 0x7FFFFFFF):
                data_rva, data_size = struct.unpack_from("<II", data, root + leaf)
                start = offset(data_rva)
                found.append((language, data[start:start + data_size]))
    return found


def main():
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    try:
        for language, blob in version_resources(data):
            print(language, blob.hex())
    except (ValueError, struct.error) as error:
        print("%s: %s" % (sys.argv[1], error), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
