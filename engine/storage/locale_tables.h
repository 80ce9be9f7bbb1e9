// The frozen locale data the engine ships: the locales it knows, their
// default format settings, their collation weights over the Windows-1252
// bytes and their character maps, and the case maps of the code page.
//
// Index order is stored on disk and shared by every workstation, so none of
// this is asked of the host: the tables are generated once by
// tools/generate_locale_tables.py (which documents the rules) and kept in
// locale_tables.cpp. Changing them changes the order of existing indexes.
#pragma once

#include <cstdint>

namespace nuxtor {

// A collation element packed as primary << 16 | secondary << 8 | tertiary.
// Primary 0 means "no element"; every byte 1-255 has at least one.
inline constexpr uint32_t CollationPrimary(uint32_t element) { return element >> 16; }
inline constexpr uint32_t CollationSecondary(uint32_t element) { return (element >> 8) & 0xFF; }
inline constexpr uint32_t CollationTertiary(uint32_t element) { return element & 0xFF; }

// Two bytes that collate as one letter (Spanish traditional "ch", "ll").
struct TCollationContraction {
  uint8_t First;
  uint8_t Second;
  uint32_t Element;
};

// The weights of one collation.
struct TCollationTable {
  uint32_t Elements[256][2];  // per byte: one element, or two for an expansion
  const TCollationContraction* Contractions;
  int32_t ContractionCount;
};

// A locale's own format values; an empty text means the locale gives none
// and the engine's default applies.
struct TLocaleDefaults {
  const char* CurrencyString;
  int32_t CurrencyFormat;
  int32_t NegCurrFormat;
  char ThousandSeparator;
  char DecimalSeparator;
  int32_t CurrencyDecimals;
  char DateSeparator;
  const char* ShortDateFormat;
  const char* LongDateFormat;
  char TimeSeparator;
  const char* TimeAMString;
  const char* TimePMString;
  bool HourLeadingZero;  // hours written with two digits
  bool Clock24;          // 24-hour clock, no AM/PM suffix
  const char* ShortMonthNames[12];
  const char* LongMonthNames[12];
  const char* ShortDayNames[7];  // Sunday first
  const char* LongDayNames[7];   // Sunday first
};

// One shipped locale (the engine's own locale 0 is not among them).
struct TLocaleTableEntry {
  int32_t ID;
  const char* Name;       // the locale constant of SQL and the components
  const char* ShortName;  // three-letter abbreviation
  const TCollationTable* Collation;
  const uint8_t* CharMap;  // 256 bytes in collation order
  const TLocaleDefaults* Defaults;
};

inline constexpr int kLocaleTableCount = 8;
extern const TLocaleTableEntry kLocaleTable[kLocaleTableCount];

// Locale 0's map: the identity.
extern const uint8_t kAnsiCharMap[256];

// Windows-1252 case mapping (the same under every locale): letters with a
// single-byte counterpart map to it, every other byte to itself.
extern const uint8_t kUpperCaseMap[256];
extern const uint8_t kLowerCaseMap[256];

}  // namespace nuxtor
