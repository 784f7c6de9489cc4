#!/usr/bin/env python3
"""Every imported function of a Windows executable has a slot in its import address table, which
the loader overwrites with the function's address. In the file, before loading, each slot holds
the function's name or ordinal (or, for a delay-loaded one, the address of the stub that loads
it). A slot that holds zero names nothing: the loader leaves it zero and the first call jumps to
address 0. Fails naming every such slot, in the ordinary and in the delay-load import tables.

mingw-w64's delay-load import libraries do not enter their tables in the image's delay-import
directory; their descriptors are found by their symbols (__DELAY_IMPORT_DESCRIPTOR_*), so an
executable that keeps its symbol table is checked whole.

    check_import_slots.py PROGRAM.exe...
"""
import struct
import sys


class Image:
    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        if self.data[:2] != b"MZ":
            raise ValueError("not an executable (no MZ header)")
        pe = struct.unpack_from("<I", self.data, 0x3C)[0]
        if self.data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("not a PE executable")
        coff = pe + 4
        sections, = struct.unpack_from("<H", self.data, coff + 2)
        self.symbol_table, self.symbol_count = struct.unpack_from("<II", self.data, coff + 8)
        optional_size, = struct.unpack_from("<H", self.data, coff + 16)
        optional = coff + 20
        magic, = struct.unpack_from("<H", self.data, optional)
        if magic == 0x10B:  # 32-bit
            self.slot = 4
            self.image_base, = struct.unpack_from("<I", self.data, optional + 28)
            directories = optional + 96
        elif magic == 0x20B:  # 64-bit
            self.slot = 8
            self.image_base, = struct.unpack_from("<Q", self.data, optional + 24)
            directories = optional + 112
        else:
            raise ValueError("unknown optional header magic %#x" % magic)
        count, = struct.unpack_from("<I", self.data, directories - 4)
        self.directories = [struct.unpack_from("<II", self.data, directories + 8 * i)
                            for i in range(count)]
        table = optional + optional_size
        self.sections = []
        for i in range(sections):
            virtual_size, address, raw_size, raw = struct.unpack_from(
                "<IIII", self.data, table + 40 * i + 8)
            self.sections.append((address, max(virtual_size, raw_size), raw, raw_size))

    def offset(self, rva):
        for address, size, raw, raw_size in self.sections:
            if address <= rva < address + size:
                if rva - address >= raw_size:
                    return None  # in the section's zero-filled tail: not in the file
                return raw + rva - address
        raise ValueError("address %#x lies in no section" % rva)

    def word(self, rva, size):
        at = self.offset(rva)
        if at is None:
            return 0
        return int.from_bytes(self.data[at:at + size], "little")

    def text(self, rva):
        at = self.offset(rva)
        end = self.data.index(b"\0", at)
        return self.data[at:end].decode("ascii", "replace")

    def function(self, entry):
        """The name (or ordinal) an import-name-table entry gives."""
        if entry >> (8 * self.slot - 1):
            return "#%d" % (entry & 0xFFFF)
        return self.text((entry & 0x7FFFFFFF) + 2)

    def directory(self, index):
        return self.directories[index] if index < len(self.directories) else (0, 0)

    def symbols(self):
        """(name, rva) of each symbol of the COFF symbol table that lies in a section."""
        if not self.symbol_table:
            return
        strings = self.symbol_table + 18 * self.symbol_count
        i = 0
        while i < self.symbol_count:
            at = self.symbol_table + 18 * i
            name, value, section, _, _, aux = struct.unpack_from("<8sIhHBB", self.data, at)
            if name[:4] == b"\0\0\0\0":
                start = strings + struct.unpack_from("<I", name, 4)[0]
                name = self.data[start:self.data.index(b"\0", start)]
            else:
                name = name.rstrip(b"\0")
            if 0 < section <= len(self.sections):
                yield name.decode("ascii", "replace"), self.sections[section - 1][0] + value
            i += 1 + aux


def slots(image):
    """Every import slot: (dll, function, rva of the slot, value in the file)."""
    found = []
    rva, size = image.directory(1)  # the ordinary imports
    while rva and size:
        names, _, _, dll, addresses = struct.unpack_from("<IIIII", image.data, image.offset(rva))
        if dll == 0 and addresses == 0:
            break
        # Without its name table, the slots are their own names: walked until the zero that ends
        # them, so a zero slot cannot be told from the end there.
        walk = names or addresses
        for i in range(1 << 16):
            entry = image.word(walk + i * image.slot, image.slot)
            if entry == 0:
                break
            slot = addresses + i * image.slot
            found.append((image.text(dll), image.function(entry), slot,
                          image.word(slot, image.slot)))
        rva += 20
    descriptors = set()
    rva, size = image.directory(13)  # delay-loaded imports, as the image lists them
    while rva and size:
        if struct.unpack_from("<I", image.data, image.offset(rva) + 4)[0] == 0:
            break
        descriptors.add(rva)
        rva += 32
    descriptors.update(rva for name, rva in image.symbols()
                       if name.lstrip("_").startswith("DELAY_IMPORT_DESCRIPTOR_"))
    for rva in sorted(descriptors):
        fields = struct.unpack_from("<8I", image.data, image.offset(rva))
        attributes, dll, _, addresses, names = fields[:5]
        if not attributes & 1:  # the old form holds addresses, not offsets from the image base
            dll, addresses, names = (v - image.image_base for v in (dll, addresses, names))
        for i in range(1 << 16):
            entry = image.word(names + i * image.slot, image.slot)
            if entry == 0:
                break
            slot = addresses + i * image.slot
            found.append((image.text(dll) + " (delay-loaded)", image.function(entry), slot,
                          image.word(slot, image.slot)))
    return found


def check(path):
    try:
        image = Image(path)
        found = slots(image)
    except (OSError, ValueError, struct.error) as error:
        print("%s: %s" % (path, error))
        return False
    zero = [(dll, name) for dll, name, _, value in found if value == 0]
    for dll, name in zero:
        print("%s: the slot of %s!%s holds zero" % (path, dll, name))
    if not found:
        print("%s: imports nothing" % path)
        return False
    print("%s: %d import slots, %d zero" % (path, len(found), len(zero)))
    return not zero


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    results = [check(path) for path in sys.argv[1:]]
    sys.exit(0 if all(results) else 1)
