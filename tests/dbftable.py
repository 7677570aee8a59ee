"""The one small dBASE III reader and writer of the script tests and tools,
written from the file layout alone (struct only), so that nothing in it
comes from quorvex's own table engine.

    fields  [(name, type, length, decimals)], e.g. [("WORD", "C", 80, 0)]
    rows    [[text, ...]]: numeric texts are right-aligned, others padded

    write(path, fields, rows, deleted=())  a table; deleted holds row indexes
    header(fields, count, date)            the bytes before the records
    layout(data)                           (count, header_len, record_len, fields)
                                           with each field's offset in its record
    column(path, name)                     one field's raw texts, record by record
    marks(path)                            the deletion flags: '*' or '-' per record
"""

import struct


def header(fields, count, date=(2026, 1, 1)):
    """The header and field descriptors of a table of count records."""
    record_len = 1 + sum(f[2] for f in fields)
    header_len = 32 + 32 * len(fields) + 1
    y, m, d = date
    out = bytearray(struct.pack("<BBBBIHH20x", 0x03, y - 1900, m, d, count, header_len, record_len))
    for name, typ, length, dec in fields:
        desc = bytearray(32)
        raw = name.upper().encode("latin-1")[:10]
        desc[:len(raw)] = raw
        desc[11] = ord(typ)
        if typ == "C":
            desc[16], desc[17] = length & 0xFF, length >> 8  # wide texts: length / 256 in the decimals
        else:
            desc[16], desc[17] = length, dec
        out += desc
    out += b"\x0d"
    return bytes(out)


def image(fields, rows, deleted=()):
    out = bytearray(header(fields, len(rows)))
    for i, row in enumerate(rows):
        out += b"*" if i in deleted else b" "
        for (name, typ, length, dec), v in zip(fields, row):
            raw = v.encode("latin-1") if isinstance(v, str) else v
            if len(raw) > length:
                raise ValueError("%r is wider than %s (%d)" % (v, name, length))
            out += raw.rjust(length) if typ in "NF" else raw.ljust(length)
    out += b"\x1a"
    return bytes(out)


def write(path, fields, rows, deleted=()):
    with open(path, "wb") as f:
        f.write(image(fields, rows, deleted))


def layout(data):
    count, header_len, record_len = struct.unpack_from("<4xIHH", data, 0)
    fields = []
    pos, off = 32, 1
    while pos + 32 <= header_len and data[pos] != 0x0D:
        desc = data[pos:pos + 32]
        ftype = chr(desc[11])
        flen = desc[16] + (256 * desc[17] if ftype == "C" else 0)
        name = desc[:11].split(b"\0")[0].decode("latin-1")
        fields.append({"name": name, "type": ftype, "len": flen,
                       "dec": 0 if ftype == "C" else desc[17], "off": off})
        off += flen
        pos += 32
    return count, header_len, record_len, fields


def column(path, name):
    with open(path, "rb") as f:
        data = f.read()
    count, header_len, record_len, fields = layout(data)
    for f in fields:
        if f["name"].lower() == name.lower():
            at = [header_len + r * record_len + f["off"] for r in range(count)]
            return [data[a:a + f["len"]].decode("latin-1") for a in at]
    raise KeyError(name)


def marks(path):
    with open(path, "rb") as f:
        data = f.read()
    count, header_len, record_len, _ = layout(data)
    return "".join("*" if data[header_len + i * record_len] == 0x2A else "-" for i in range(count))
