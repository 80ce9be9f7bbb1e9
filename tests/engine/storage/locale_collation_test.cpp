#include "engine/storage/locale_collation.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "engine/storage/locale_tables.h"
#include "engine/storage/os_layer.h"

namespace nuxtor {
namespace {

void AppendLittleEndian(std::vector<uint8_t>& data, uint32_t value) {
  for (int i = 0; i < 4; ++i) data.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The serialisation tools/generate_locale_tables.py checksums: per distinct
// collation (in order of first use by kDefault, SpanishModern,
// SpanishTraditional, GermanPhoneBook) its elements and contractions, then
// locale 0 and every locale with its map, then the case maps.
uint32_t TablesChecksum() {
  const TCollationTable* collations[] = {kLocaleTable[0].Collation, kLocaleTable[4].Collation,
                                         kLocaleTable[3].Collation, kLocaleTable[2].Collation};
  std::vector<uint8_t> data;
  for (const TCollationTable* table : collations) {
    for (int b = 0; b < 256; ++b) {
      AppendLittleEndian(data, table->Elements[b][0]);
      AppendLittleEndian(data, table->Elements[b][1]);
    }
    for (int i = 0; i < table->ContractionCount; ++i) {
      data.push_back(table->Contractions[i].First);
      data.push_back(table->Contractions[i].Second);
      AppendLittleEndian(data, table->Contractions[i].Element);
    }
  }
  AppendLittleEndian(data, 0);
  data.insert(data.end(), kAnsiCharMap, kAnsiCharMap + 256);
  for (const TLocaleTableEntry& entry : kLocaleTable) {
    AppendLittleEndian(data, static_cast<uint32_t>(entry.ID));
    data.insert(data.end(), entry.CharMap, entry.CharMap + 256);
  }
  data.insert(data.end(), kUpperCaseMap, kUpperCaseMap + 256);
  data.insert(data.end(), kLowerCaseMap, kLowerCaseMap + 256);
  return static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
}

TEST(LocaleTables, AreFrozen) {
  // Index order on disk depends on these tables; a change here means every
  // index under the changed locales needs rebuilding.
  EXPECT_EQ(TablesChecksum(), 0x62010992u);
}

struct CompareCase {
  uint32_t locale;
  const char* a;
  const char* b;
  int32_t length;
  bool case_insensitive;
  int32_t expected;
};

// Texts are Windows-1252: \xF3 o-acute, \xD3 O-acute, \xF1 n-tilde, \xD1
// N-tilde, \xFC u-diaeresis, \xDF sharp s, \xE9 e-acute, \xC9 E-acute.
const CompareCase kCompareCases[] = {
    // Spanish: accents never count, case does unless ignored.
    {3082, "canci\xF3n", "cancion", 0, false, 0},
    {3082, "Canci\xF3n", "canci\xF3n", 0, false, 1},
    {3082, "CANCI\xD3N", "cancion", 0, true, 0},
    {8202, "abc", "ABD", 0, false, -1},  // the letters decide before case
    // n-tilde is a letter between n and o.
    {8202, "a\xF1o", "ano", 0, true, 1},
    {8202, "a\xF1o", "apa", 0, true, -1},
    {8202, "\xD1" "and\xFA", "nandu", 0, true, 1},
    {1033, "a\xF1o", "ano", 0, true, 0},  // elsewhere only an accent
    // Traditional sort: ch and ll are letters after c and l.
    {1034, "chico", "cuna", 0, false, 1},
    {3082, "chico", "cuna", 0, false, -1},
    {1034, "llama", "luz", 0, false, 1},
    {1034, "Chico", "chico", 0, false, 1},
    {1034, "CHICO", "chico", 0, true, 0},
    // German: sharp s is ss; the phone book reads u-diaeresis as ue.
    {1031, "Stra\xDF" "e", "Strasse", 0, false, 0},
    {1031, "M\xFCller", "Mueller", 0, false, 1},
    {66567, "M\xFCller", "Mueller", 0, false, 0},
    // Symbols, then digits, then letters; a proper prefix first.
    {1033, "-", "0", 0, false, -1},
    {1033, "9", "a", 0, false, -1},
    {1033, "a", "B", 0, false, -1},
    {1033, "resume", "r\xE9sum\xE9s", 0, false, -1},
    // Partial lengths count characters of each text.
    {3082, "cancionero", "canci\xF3n", 7, false, 0},
    {3082, "cancionero", "canci\xF3n", 0, false, 1},
    // Locale 0 and unknown locales compare bytes.
    {0, "abc", "abd", 0, false, -1},
    {0, "ab", "abc", 0, false, -1},
    {0, "ab", "abc", 2, false, 0},
    {0, "a", "B", 0, false, 1},
    {0, "b", "A", 0, true, 1},
    {0, "\xE9", "\xC9", 0, true, 0},
    {4242, "a", "B", 0, false, 1},
};

TEST(LocaleCollation, PinnedComparisons) {
  for (const CompareCase& c : kCompareCases) {
    SCOPED_TRACE(std::to_string(c.locale) + " '" + c.a + "' '" + c.b + "'");
    EXPECT_EQ(CompareLocaleStrings(c.locale, c.a, c.b, c.length, c.case_insensitive), c.expected);
    EXPECT_EQ(CompareLocaleStrings(c.locale, c.b, c.a, c.length, c.case_insensitive), -c.expected);
  }
}

TEST(LocaleCollation, StopsAtTheTerminator) {
  EXPECT_EQ(CompareLocaleStrings(3082, std::string("ab\0zz", 5), "ab", 0, false), 0);
  EXPECT_EQ(CompareLocaleStrings(0, std::string("ab\0zz", 5), std::string("ab\0yy", 5), 0, false), 0);
  // A key padded with zeros compares as its text.
  EXPECT_EQ(CompareLocaleStrings(0, std::string("ab\0\0\0", 5), "ab", 5, false), 0);
}

TEST(LocaleCollation, CharMapsFollowTheComparison) {
  for (const TLocaleTableEntry& entry : kLocaleTable) {
    SCOPED_TRACE(entry.Name);
    bool seen[256] = {};
    for (int i = 0; i < 256; ++i) {
      seen[entry.CharMap[i]] = true;
      if (i < 32) {
        EXPECT_EQ(entry.CharMap[i], i);
      }
    }
    for (bool present : seen) EXPECT_TRUE(present);
    for (int i = 32; i < 255; ++i) {
      EXPECT_LE(CompareLocaleCharNoAccent(static_cast<uint32_t>(entry.ID), static_cast<char>(entry.CharMap[i]),
                                          static_cast<char>(entry.CharMap[i + 1])),
                0)
          << "positions " << i << " and " << i + 1;
    }
  }
  // Ignoring accents but not case: a and a-acute tie, a and A do not.
  EXPECT_EQ(CompareLocaleCharNoAccent(3082, 'a', '\xE1'), 0);
  EXPECT_EQ(CompareLocaleCharNoAccent(3082, 'a', 'A'), -1);
  EXPECT_EQ(CompareLocaleCharNoAccent(0, 'a', '\xE1'), -1);
}

TEST(LocaleCollation, MapsCaseOfAccentedLetters) {
  std::string text = "\xF1" "and\xFA \xE9xito \xE7\xE0 \xFF \x9A\x9C\x9E \xDF\xB5";
  UpperLocaleString(3082, text);
  EXPECT_EQ(text, "\xD1" "AND\xDA \xC9XITO \xC7\xC0 \x9F \x8A\x8C\x8E \xDF\xB5");
  LowerLocaleString(3082, text);
  EXPECT_EQ(text, "\xF1" "and\xFA \xE9xito \xE7\xE0 \xFF \x9A\x9C\x9E \xDF\xB5");
  // The multiplication and division signs are not letters.
  EXPECT_EQ(UpperCaseChar('\xF7'), '\xF7');
  EXPECT_EQ(LowerCaseChar('\xD7'), '\xD7');
}

TEST(LocaleCollation, AgreesWithTheOperatingSystemLayer) {
  // Locale 0 is the OS layer's own; the tables must map case the same way.
  for (int c = 0; c < 256; ++c) {
    std::string upper(1, static_cast<char>(c));
    std::string lower = upper;
    OSUpperString(0, upper);
    OSLowerString(0, lower);
    EXPECT_EQ(static_cast<uint8_t>(upper[0]), kUpperCaseMap[c]) << c;
    EXPECT_EQ(static_cast<uint8_t>(lower[0]), kLowerCaseMap[c]) << c;
  }
  InstallLocaleServices();
  EXPECT_EQ(OSCompareStrings(3082, "CANCI\xD3N", "cancion", 0, true), 0);
  EXPECT_EQ(OSCompareCharNoAccent(1034, 'e', '\xE9'), 0);
  EXPECT_TRUE(OSValidLocale(8202));
  EXPECT_TRUE(OSValidLocale(66567));
  EXPECT_FALSE(OSValidLocale(1036));
  std::string text = "\xE9t\xE9";
  OSUpperString(1034, text);
  EXPECT_EQ(text, "\xC9T\xC9");
}

}  // namespace
}  // namespace nuxtor
