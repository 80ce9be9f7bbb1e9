#!/usr/bin/env python3
"""Writes engine/storage/locale_tables.cpp: the locales the engine ships, their
default format settings, and the collation of every locale over the 256
Windows-1252 byte values.

Index order is stored on disk and shared by every workstation, so these tables
are generated once, kept in the source and never computed from the host's
collation. Run it again only to change the rules below on purpose: every index
built under a changed locale must then be rebuilt. It prints the CRC-32 that
tests/engine/storage/locale_collation_test.cpp pins.

    python3 tools/generate_locale_tables.py > engine/storage/locale_tables.cpp

Collation rules (every locale except 0, which compares bytes):

 1. Each byte value gives one or two collation elements; each element has a
    primary weight (which character), a secondary weight (which accent or
    variant) and a tertiary weight (0 lower case or caseless, 1 upper case).
 2. Primary order: control characters 1-31 and 127, then the blank (the
    no-break blank 0xA0 is a variant of it), then every other symbol in byte
    order, then the digits 0-9 (superscripts 1-3 are variants of their
    digit), then the letters a-z followed by thorn.
 3. An accented letter is its base letter with a secondary weight: 0 for the
    plain letter, then the variants in the order listed in VARIANTS.
 4. Ligatures expand to two letters: sharp s to s s, ae and oe ligatures to
    a e and o e, keeping the case of the ligature.
 5. Spanish locales: n with tilde is a letter of its own after n.
    Spanish traditional sort: ch (any case) is a letter between c and d, ll
    (any case) a letter between l and m; the tertiary weight of such a pair
    is 2 x (first is upper) + (second is upper).
    German phone book: a, o and u with diaeresis expand to a e, o e, u e.
 6. Comparison (engine side): primary weights of both texts element by
    element (a proper prefix sorts first); when equal and case counts,
    tertiary weights likewise. Secondary weights never decide a comparison,
    because the engine always ignores non-spacing marks; they only order the
    equal characters inside the character map.
 7. Character map: bytes 0-31 stay in place; bytes 32-255 are sorted by
    (primaries, tertiaries, secondaries, byte value).
"""

import sys
import zlib

CODEC = "cp1252"


def char_of(byte):
    """The Unicode character of a Windows-1252 byte, or None where the code
    page leaves the byte undefined."""
    try:
        return bytes([byte]).decode(CODEC)
    except UnicodeDecodeError:
        return None


def byte_of(char):
    """The Windows-1252 byte of a single character, or None."""
    try:
        encoded = char.encode(CODEC)
    except UnicodeEncodeError:
        return None
    return encoded[0] if len(encoded) == 1 else None


def upper_of(char):
    upper = char.upper()
    return upper if len(upper) == 1 and byte_of(upper) is not None and upper != char else None


def lower_of(char):
    lower = char.lower()
    return lower if len(lower) == 1 and byte_of(lower) is not None and lower != char else None


ALPHABET = "abcdefghijklmnopqrstuvwxyz\u00fe"  # thorn after z
VARIANTS = {
    "a": "\u00e0\u00e1\u00e2\u00e3\u00e4\u00e5\u00aa",
    "c": "\u00e7",
    "d": "\u00f0",
    "e": "\u00e8\u00e9\u00ea\u00eb",
    "f": "\u0192",
    "i": "\u00ec\u00ed\u00ee\u00ef",
    "n": "\u00f1",
    "o": "\u00f2\u00f3\u00f4\u00f5\u00f6\u00f8\u00ba",
    "s": "\u0161",
    "u": "\u00f9\u00fa\u00fb\u00fc",
    "y": "\u00fd\u00ff",
    "z": "\u017e",
}
DIGIT_VARIANTS = {"1": "\u00b9", "2": "\u00b2", "3": "\u00b3"}
LIGATURES = {"\u00df": "ss", "\u00e6": "ae", "\u0153": "oe"}
PHONE_BOOK = {"\u00e4": "ae", "\u00f6": "oe", "\u00fc": "ue"}


class Collation:
    """Weights of one collation: elements per byte and the contractions."""

    def __init__(self, name, spanish=False, traditional=False, phone_book=False):
        self.name = name
        letters = []  # primary units of the letters, in order
        for base in ALPHABET:
            letters.append(base)
            if spanish and base == "n":
                letters.append("\u00f1")
            if traditional and base == "c":
                letters.append("ch")
            if traditional and base == "l":
                letters.append("ll")

        symbols_low = [b for b in list(range(1, 32)) + [127]]
        letter_chars = set()
        for base in ALPHABET:
            for ch in base + VARIANTS.get(base, ""):
                letter_chars.add(ch)
                if upper_of(ch):
                    letter_chars.add(upper_of(ch))
        for ch in LIGATURES:
            letter_chars.add(ch)
            if upper_of(ch):
                letter_chars.add(upper_of(ch))
        digit_chars = set("0123456789") | set("".join(DIGIT_VARIANTS.values()))
        other_symbols = []
        for b in range(32, 256):
            ch = char_of(b)
            if b in symbols_low or b == 0x20 or b == 0xA0:
                continue
            if ch is not None and (ch in letter_chars or ch in digit_chars):
                continue
            other_symbols.append(b)

        # Primary numbering starts at 1: 0 marks "no element".
        primary = {}
        next_primary = 1
        for b in symbols_low:
            primary[("byte", b)] = next_primary
            next_primary += 1
        primary[("byte", 0x20)] = next_primary
        next_primary += 1
        for b in other_symbols:
            primary[("byte", b)] = next_primary
            next_primary += 1
        for d in "0123456789":
            primary[("unit", d)] = next_primary
            next_primary += 1
        for unit in letters:
            primary[("unit", unit)] = next_primary
            next_primary += 1

        self.elements = [[] for _ in range(256)]  # (primary, secondary, tertiary)

        def base_letter_elements(ch):
            """Elements of one letter character (no expansion rules)."""
            lower = ch.lower() if len(ch.lower()) == 1 else ch
            tertiary = 1 if lower != ch else 0
            if spanish and lower == "\u00f1":
                return [(primary[("unit", "\u00f1")], 0, tertiary)]
            for base in ALPHABET:
                variants = VARIANTS.get(base, "")
                if lower == base:
                    return [(primary[("unit", base)], 0, tertiary)]
                if lower in variants:
                    return [(primary[("unit", base)], variants.index(lower) + 1, tertiary)]
            raise ValueError(f"no letter rule for {ch!r}")

        for b in range(1, 256):
            ch = char_of(b)
            if ("byte", b) in primary:
                self.elements[b] = [(primary[("byte", b)], 0, 0)]
                continue
            if b == 0xA0:
                self.elements[b] = [(primary[("byte", 0x20)], 1, 0)]
                continue
            if ch in digit_chars:
                for d in "0123456789":
                    if ch == d:
                        self.elements[b] = [(primary[("unit", d)], 0, 0)]
                    elif ch in DIGIT_VARIANTS.get(d, ""):
                        self.elements[b] = [(primary[("unit", d)], 1, 0)]
                continue
            lower = ch.lower() if len(ch.lower()) == 1 else ch
            tertiary = 1 if lower != ch else 0
            expansion = LIGATURES.get(lower)
            if phone_book and lower in PHONE_BOOK:
                expansion = PHONE_BOOK[lower]
            if expansion:
                self.elements[b] = [(primary[("unit", x)], 0, tertiary) for x in expansion]
                continue
            self.elements[b] = base_letter_elements(ch)

        self.contractions = []  # (first byte, second byte, element)
        if traditional:
            for pair in ("ch", "ll"):
                for first in (pair[0], pair[0].upper()):
                    for second in (pair[1], pair[1].upper()):
                        tertiary = 2 * (first != pair[0]) + (second != pair[1])
                        self.contractions.append(
                            (byte_of(first), byte_of(second), (primary[("unit", pair)], 0, tertiary)))

        for b in range(1, 256):
            assert self.elements[b], f"byte {b} has no weight"
            for p, s, t in self.elements[b]:
                assert 0 < p < 0x10000 and 0 <= s < 256 and 0 <= t < 256

    def char_map(self):
        def key(b):
            elements = self.elements[b]
            return (tuple(e[0] for e in elements), tuple(e[2] for e in elements),
                    tuple(e[1] for e in elements), b)
        return list(range(32)) + sorted(range(32, 256), key=key)


def pack(element):
    p, s, t = element
    return (p << 16) | (s << 8) | t


COLLATIONS = [
    Collation("kDefaultCollation"),
    Collation("kSpanishModernCollation", spanish=True),
    Collation("kSpanishTraditionalCollation", spanish=True, traditional=True),
    Collation("kGermanPhoneBookCollation", phone_book=True),
]

ENGLISH_MONTHS = ["January", "February", "March", "April", "May", "June", "July", "August",
                  "September", "October", "November", "December"]
ENGLISH_DAYS = ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"]
SPANISH_MONTHS = ["enero", "febrero", "marzo", "abril", "mayo", "junio", "julio", "agosto",
                  "septiembre", "octubre", "noviembre", "diciembre"]
SPANISH_SHORT_MONTHS = ["ene", "feb", "mar", "abr", "may", "jun", "jul", "ago", "sep", "oct",
                        "nov", "dic"]
SPANISH_DAYS = ["domingo", "lunes", "martes", "mi\u00e9rcoles", "jueves", "viernes",
                "s\u00e1bado"]
SPANISH_SHORT_DAYS = ["dom", "lun", "mar", "mi\u00e9", "jue", "vie", "s\u00e1b"]
GERMAN_MONTHS = ["Januar", "Februar", "M\u00e4rz", "April", "Mai", "Juni", "Juli", "August",
                 "September", "Oktober", "November", "Dezember"]
GERMAN_SHORT_MONTHS = ["Jan", "Feb", "M\u00e4r", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep",
                       "Okt", "Nov", "Dez"]
GERMAN_DAYS = ["Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"]
GERMAN_SHORT_DAYS = ["So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"]


def settings(currency, currency_format, neg_format, thousand, decimal, date_sep, short_date,
             long_date, am, pm, hour_zero, clock24, months, short_months, days, short_days):
    """The locale's own values as its locale data gives them; an empty text
    means the locale gives nothing and the engine's default applies."""
    return dict(currency=currency, currency_format=currency_format, neg_format=neg_format,
                thousand=thousand, decimal=decimal, digits=2, date_sep=date_sep,
                short_date=short_date, long_date=long_date, time_sep=":", am=am, pm=pm,
                hour_zero=hour_zero, clock24=clock24, months=months, short_months=short_months,
                days=days, short_days=short_days)


ENGLISH_US = settings("$", 0, 0, ",", ".", "/", "M/d/yyyy", "dddd, MMMM dd, yyyy", "AM", "PM",
                      False, False, ENGLISH_MONTHS, [m[:3] for m in ENGLISH_MONTHS],
                      ENGLISH_DAYS, [d[:3] for d in ENGLISH_DAYS])
GERMAN = settings("\u20ac", 3, 8, ".", ",", ".", "dd.MM.yyyy", "dddd, d. MMMM yyyy", "", "",
                  True, True, GERMAN_MONTHS, GERMAN_SHORT_MONTHS, GERMAN_DAYS, GERMAN_SHORT_DAYS)
SPAIN = settings("\u20ac", 3, 8, ".", ",", "/", "dd/MM/yyyy", "dddd, d' de 'MMMM' de 'yyyy", "",
                 "", False, True, SPANISH_MONTHS, SPANISH_SHORT_MONTHS, SPANISH_DAYS,
                 SPANISH_SHORT_DAYS)


def latin_america(currency, neg_format, thousand, decimal, short_date):
    return settings(currency, 2, neg_format, thousand, decimal, "/", short_date,
                    "dddd, dd' de 'MMMM' de 'yyyy", "a.m.", "p.m.", True, False,
                    SPANISH_MONTHS, SPANISH_SHORT_MONTHS, SPANISH_DAYS, SPANISH_SHORT_DAYS)


# (ID, name, three-letter abbreviation, collation, settings)
LOCALES = [
    (1033, "English (United States)", "ENU", "kDefaultCollation", ENGLISH_US),
    (1031, "German (Germany)", "DEU", "kDefaultCollation", GERMAN),
    (66567, "German (German Phone Book)", "DEP", "kGermanPhoneBookCollation", GERMAN),
    (1034, "Spanish (Traditional Sort)", "ESP", "kSpanishTraditionalCollation", SPAIN),
    (3082, "Spanish (Modern Sort)", "ESN", "kSpanishModernCollation", SPAIN),
    (8202, "Spanish (Venezuela)", "ESV", "kSpanishModernCollation",
     latin_america("Bs", 12, ".", ",", "dd/MM/yyyy")),
    (18442, "Spanish (Honduras)", "ESH", "kSpanishModernCollation",
     latin_america("L.", 12, ",", ".", "dd/MM/yyyy")),
    (6154, "Spanish (Panama)", "ESA", "kSpanishModernCollation",
     latin_america("B/.", 14, ",", ".", "MM/dd/yyyy")),
]


def case_maps():
    upper = list(range(256))
    lower = list(range(256))
    for b in range(256):
        ch = char_of(b)
        if ch is None:
            continue
        if upper_of(ch):
            upper[b] = byte_of(upper_of(ch))
        if lower_of(ch):
            lower[b] = byte_of(lower_of(ch))
    return upper, lower


def c_string(text):
    out = '"'
    data = text.encode(CODEC)
    for i, b in enumerate(data):
        if 32 <= b < 127 and b not in (ord('"'), ord('\\')):
            out += chr(b)
        else:
            out += f"\\x{b:02X}"
            # A hex escape swallows following hex digits: close the literal.
            if i + 1 < len(data) and chr(data[i + 1]) in "0123456789abcdefABCDEF":
                out += '" "'
    return out + '"'


def c_char(text):
    return f"'\\x{text.encode(CODEC)[0]:02X}'" if text else "'\\0'"


def byte_rows(values, indent="    "):
    rows = []
    for i in range(0, len(values), 16):
        rows.append(indent + ", ".join(f"0x{v:02X}" for v in values[i:i + 16]) + ",")
    return "\n".join(rows)


def checksum(upper, lower):
    """CRC-32 of the tables in a fixed byte serialisation (little-endian):
    per collation its 256 x 2 packed elements and its contractions (first,
    second, element), then per locale its ID and character map, then the
    upper and lower case maps."""
    data = bytearray()
    for collation in COLLATIONS:
        for b in range(256):
            for slot in range(2):
                element = collation.elements[b][slot] if slot < len(collation.elements[b]) else (0, 0, 0)
                data += pack(element).to_bytes(4, "little")
        for first, second, element in collation.contractions:
            data += bytes([first, second]) + pack(element).to_bytes(4, "little")
    by_name = {c.name: c for c in COLLATIONS}
    data += (0).to_bytes(4, "little", signed=True) + bytes(range(256))
    for locale_id, _, _, collation, _ in LOCALES:
        data += locale_id.to_bytes(4, "little", signed=True) + bytes(by_name[collation].char_map())
    data += bytes(upper) + bytes(lower)
    return zlib.crc32(bytes(data))


def main():
    upper, lower = case_maps()
    out = []
    w = out.append
    w("// Generated by tools/generate_locale_tables.py from its documented rules; do")
    w("// not edit by hand. These tables decide index order on disk: a change means")
    w("// every index built under the changed locale must be rebuilt.")
    w('#include "engine/storage/locale_tables.h"')
    w("")
    w("namespace nuxtor {")
    w("namespace {")
    w("")
    for collation in COLLATIONS:
        w(f"constexpr TCollationContraction {collation.name}Contractions[] = {{")
        for first, second, element in collation.contractions:
            w(f"    {{0x{first:02X}, 0x{second:02X}, 0x{pack(element):08X}}},")
        if not collation.contractions:
            w("    {0, 0, 0},")
        w("};")
        w("")
        w(f"constexpr TCollationTable {collation.name} = {{")
        w("    {")
        for b in range(256):
            elements = collation.elements[b] + [(0, 0, 0)] * (2 - len(collation.elements[b]))
            w(f"        {{0x{pack(elements[0]):08X}, 0x{pack(elements[1]):08X}}},  // 0x{b:02X}")
        w("    },")
        w(f"    {collation.name}Contractions,")
        w(f"    {len(collation.contractions)},")
        w("};")
        w("")
    by_name = {c.name: c for c in COLLATIONS}
    for index, (locale_id, _, _, collation, _) in enumerate(LOCALES):
        w(f"constexpr uint8_t kCharMap{locale_id}[256] = {{")
        w(byte_rows(by_name[collation].char_map()))
        w("};")
        w("")
    for index, (locale_id, _, _, _, s) in enumerate(LOCALES):
        w(f"constexpr TLocaleDefaults kDefaults{locale_id} = {{")
        w(f"    {c_string(s['currency'])}, {s['currency_format']}, {s['neg_format']},")
        w(f"    {c_char(s['thousand'])}, {c_char(s['decimal'])}, {s['digits']},")
        w(f"    {c_char(s['date_sep'])}, {c_string(s['short_date'])}, {c_string(s['long_date'])},")
        w(f"    {c_char(s['time_sep'])}, {c_string(s['am'])}, {c_string(s['pm'])},")
        w(f"    {'true' if s['hour_zero'] else 'false'}, {'true' if s['clock24'] else 'false'},")
        for key in ("short_months", "months", "short_days", "days"):
            w("    {" + ", ".join(c_string(x) for x in s[key]) + "},")
        w("};")
        w("")
    w("}  // namespace")
    w("")
    w("const TLocaleTableEntry kLocaleTable[kLocaleTableCount] = {")
    for locale_id, name, short_name, collation, _ in LOCALES:
        w(f"    {{{locale_id}, {c_string(name)}, {c_string(short_name)}, &{collation}, "
          f"kCharMap{locale_id}, &kDefaults{locale_id}}},")
    w("};")
    w("")
    w("const uint8_t kAnsiCharMap[256] = {")
    w(byte_rows(list(range(256))))
    w("};")
    w("")
    w("const uint8_t kUpperCaseMap[256] = {")
    w(byte_rows(upper))
    w("};")
    w("")
    w("const uint8_t kLowerCaseMap[256] = {")
    w(byte_rows(lower))
    w("};")
    w("")
    w("}  // namespace nuxtor")
    sys.stdout.write("\n".join(out) + "\n")
    assert len(LOCALES) == 8
    print(f"locale tables CRC-32: 0x{checksum(upper, lower):08X}", file=sys.stderr)


if __name__ == "__main__":
    main()
