#!/usr/bin/env python3
"""Makes the small workbooks the worksheet tests and the workbook fuzz
targets read: run once by hand, the files are kept; the tests never run it.

  tools/workbook_fixtures.py <source root>

Only the standard library: .xlsx is a zip of XML parts, .xls a compound
file holding one BIFF8 workbook stream.
"""
import os
import struct
import sys
import zipfile

# The price list: titles in rows 1-5, keys from row 6 in column A,
# descriptions in B, prices in C and D, and a key after 99 blank rows.
TITLES = ["LISTA DE PRECIOS", "Proveedor: Droguería Central", "", "Fecha: 01/12/2026", "Código"]
ROWS = [("P0001", "Acetaminofén 500 mg", 100.10, 55.5),
        ("P0002", "Ibuprofeno 400 mg", 25.0, 12.75),
        ("NOEXISTE", "Producto de otra lista", 9.99, 1.0)]
LATE_ROW = 8 + 100  # rows 9..107 are empty: the scan has stopped before it


def cells():
    out = []
    for i, t in enumerate(TITLES, start=1):
        if t:
            out.append((i, 1, t))
    for i, (key, desc, p1, p2) in enumerate(ROWS, start=6):
        out += [(i, 1, key), (i, 2, desc), (i, 3, p1), (i, 4, p2)]
    out += [(LATE_ROW, 1, "P0003"), (LATE_ROW, 3, 77.0)]
    return out


def col(c):
    return chr(ord("A") + c - 1)


def xlsx(path, items, active=0, sheets=("Precios",)):
    strings = []
    def sst(s):
        if s not in strings:
            strings.append(s)
        return strings.index(s)
    rows = {}
    for r, c, v in items:
        rows.setdefault(r, []).append((c, v))
    body = []
    for r in sorted(rows):
        cs = []
        for c, v in sorted(rows[r]):
            ref = f"{col(c)}{r}"
            if isinstance(v, str):
                cs.append(f'<c r="{ref}" t="s"><v>{sst(v)}</v></c>')
            else:
                cs.append(f'<c r="{ref}"><v>{v!r}</v></c>')
        body.append(f'<row r="{r}">{"".join(cs)}</row>')
    ns = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
    rns = 'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
    sheet_xml = f'<?xml version="1.0" encoding="UTF-8"?><worksheet {ns}><sheetData>{"".join(body)}</sheetData></worksheet>'
    empty_xml = f'<?xml version="1.0" encoding="UTF-8"?><worksheet {ns}><sheetData/></worksheet>'
    sheet_list = "".join(f'<sheet name="{n}" sheetId="{i + 1}" r:id="rId{i + 1}"/>' for i, n in enumerate(sheets))
    workbook = (f'<?xml version="1.0" encoding="UTF-8"?><workbook {ns} {rns}><bookViews>'
                f'<workbookView activeTab="{active}"/></bookViews><sheets>{sheet_list}</sheets></workbook>')
    rels = ('<?xml version="1.0" encoding="UTF-8"?><Relationships '
            'xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
            "".join(f'<Relationship Id="rId{i + 1}" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
                    f'relationships/worksheet" Target="worksheets/sheet{i + 1}.xml"/>' for i in range(len(sheets))) +
            '</Relationships>')
    shared = (f'<?xml version="1.0" encoding="UTF-8"?><sst {ns} count="{len(strings)}" uniqueCount="{len(strings)}">' +
              "".join(f"<si><t>{s}</t></si>" for s in strings) + "</sst>")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", '<?xml version="1.0" encoding="UTF-8"?><Types '
                   'xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>')
        z.writestr("xl/workbook.xml", workbook)
        z.writestr("xl/_rels/workbook.xml.rels", rels)
        z.writestr("xl/sharedStrings.xml", shared)
        for i in range(len(sheets)):
            z.writestr(f"xl/worksheets/sheet{i + 1}.xml", sheet_xml if i == active else empty_xml)


def record(kind, data):
    return struct.pack("<HH", kind, len(data)) + data


def biff_string(s, length_bytes=2):
    raw = s.encode("utf-16-le")
    head = struct.pack("<H" if length_bytes == 2 else "<B", len(s))
    return head + b"\x01" + raw


def biff8(items, sheet_name="Precios"):
    strings = []
    for _, _, v in items:
        if isinstance(v, str) and v not in strings:
            strings.append(v)
    bof_globals = record(0x0809, struct.pack("<HHHHII", 0x0600, 0x0005, 0x0DBB, 0x07CC, 0, 0x06))
    bof_sheet = record(0x0809, struct.pack("<HHHHII", 0x0600, 0x0010, 0x0DBB, 0x07CC, 0, 0x06))
    codepage = record(0x0042, struct.pack("<H", 1200))
    xfs = b"".join(record(0x00E0, struct.pack("<HHHBBBBIIH", 0, 0, 0xFFF5 if i < 15 else 0x0001, 0x20, 0, 0, 0, 0, 0, 0x20C0))
                   for i in range(16))
    sst = record(0x00FC, struct.pack("<II", len(strings), len(strings)) + b"".join(biff_string(s) for s in strings))
    eof = record(0x000A, b"")

    def boundsheet(offset):
        return record(0x0085, struct.pack("<IBB", offset, 0, 0) + biff_string(sheet_name, 1))

    head = bof_globals + codepage + xfs
    tail = sst + eof
    offset = len(head) + len(boundsheet(0)) + len(tail)
    globals_part = head + boundsheet(offset) + tail
    last_row = max(r for r, _, _ in items)
    body = [bof_sheet, record(0x0200, struct.pack("<IIHHH", 0, last_row, 0, 4, 0))]
    for r, c, v in sorted(items):
        if isinstance(v, str):
            body.append(record(0x00FD, struct.pack("<HHHI", r - 1, c - 1, 15, strings.index(v))))
        else:
            body.append(record(0x0203, struct.pack("<HHHd", r - 1, c - 1, 15, v)))
    body.append(eof)
    return globals_part + b"".join(body)


def compound(stream):
    """One stream named "Workbook" in a compound file of 512-byte sectors,
    padded past 4096 bytes so it lives in the regular sectors."""
    if len(stream) < 4096:
        stream += b"\0" * (4096 - len(stream))
    sector = 512
    stream_sectors = (len(stream) + sector - 1) // sector
    data = stream + b"\0" * (stream_sectors * sector - len(stream))
    # Sectors: 0 FAT, 1 directory, 2.. the stream.
    fat = [0xFFFFFFFD, 0xFFFFFFFE]
    for i in range(stream_sectors):
        fat.append(2 + i + 1 if i + 1 < stream_sectors else 0xFFFFFFFE)
    fat += [0xFFFFFFFF] * (128 - len(fat))
    fat_bytes = struct.pack("<128I", *fat)

    def entry(name, kind, child, start, size, left=0xFFFFFFFF, right=0xFFFFFFFF):
        raw = name.encode("utf-16-le") + b"\0\0"
        return (raw + b"\0" * (64 - len(raw)) + struct.pack("<HBB", len(raw), kind, 1) +
                struct.pack("<III", left, right, child) + b"\0" * 16 + b"\0" * 4 + b"\0" * 16 +
                struct.pack("<IIi", start, size, 0))

    directory = (entry("Root Entry", 5, 1, 0xFFFFFFFE, 0) + entry("Workbook", 2, 0xFFFFFFFF, 2, len(stream)) +
                 b"\0" * 128 * 2)
    header = (b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + b"\0" * 16 + struct.pack("<HHHHH", 0x003E, 0x0003, 0xFFFE, 9, 6) +
              b"\0" * 6 + struct.pack("<IIIIIIII", 0, 1, 1, 0, 4096, 0xFFFFFFFE, 0, 0xFFFFFFFE) +
              struct.pack("<I", 0) + struct.pack("<109I", 0, *([0xFFFFFFFF] * 108)))
    return header + fat_bytes + directory + data


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    fixtures = os.path.join(root, "tests/documents_worksheets/fixtures")
    seeds_x = os.path.join(root, "tests/fuzz/workbook_xlsx_seeds")
    seeds_b = os.path.join(root, "tests/fuzz/workbook_xls_seeds")
    for d in (fixtures, seeds_x, seeds_b):
        os.makedirs(d, exist_ok=True)
    xlsx(os.path.join(fixtures, "precios.xlsx"), cells())
    with open(os.path.join(fixtures, "precios.xls"), "wb") as f:
        f.write(compound(biff8(cells())))
    xlsx(os.path.join(seeds_x, "001"), cells())
    xlsx(os.path.join(seeds_x, "002"), [(1, 1, "12345678901"), (1, 2, 1.2345678901e10), (2, 1, "00042")],
         active=1, sheets=("Vacía", "Datos"))
    with open(os.path.join(seeds_b, "001"), "wb") as f:
        f.write(compound(biff8(cells())))
    with open(os.path.join(seeds_b, "002"), "wb") as f:
        f.write(compound(biff8([(1, 1, "00042"), (2, 1, 12345678901.0)])))


if __name__ == "__main__":
    main()
