// Comparison and case mapping of engine text under a locale, from the frozen
// tables of locale_tables.h. These are the locale services behind the OS
// layer's OSCompareStrings, OSCompareCharNoAccent, OSUpperString and
// OSLowerString: InstallLocaleServices hands them to it.
//
// What a caller may rely on:
//  - Locale 0, and any locale the engine does not ship, compares bytes.
//  - A shipped locale compares by letter first; accents never count (the
//    engine always ignores non-spacing marks); case counts unless the call is
//    case-insensitive, and only where the letters are otherwise equal. In
//    the Spanish locales n with tilde is a letter of its own; Spanish
//    traditional sort treats "ch" and "ll" as single letters; German phone
//    book sorts a, o, u with diaeresis as ae, oe, ue.
//  - Results are -1, 0, 1 and the same on every machine and every run.
//  - Texts are read as zero-terminated: bytes from the first NUL on do not
//    take part.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/storage/locale_tables.h"

namespace nuxtor {

struct TOSLocaleServices;

// The shipped locale with that ID; nullptr for 0 and for unknown IDs.
const TLocaleTableEntry* FindLocaleTableEntry(uint32_t locale_id);

// True for 0 and for every shipped locale.
bool IsShippedLocale(uint32_t locale_id);

// Compares two texts under a locale. length 0 compares the whole texts (a
// proper prefix sorts first); otherwise at most `length` characters of each.
int32_t CompareLocaleStrings(uint32_t locale_id, std::string_view s1, std::string_view s2, int32_t length,
                             bool case_insensitive);

// Compares two single characters under a locale, ignoring accents but not
// case; locale 0 compares the bytes.
int32_t CompareLocaleCharNoAccent(uint32_t locale_id, char c1, char c2);

// Windows-1252 case mapping of one character (the same under every locale).
inline char UpperCaseChar(char c) { return static_cast<char>(kUpperCaseMap[static_cast<uint8_t>(c)]); }
inline char LowerCaseChar(char c) { return static_cast<char>(kLowerCaseMap[static_cast<uint8_t>(c)]); }

// Maps the text to upper / lower case in place. Letters without a
// single-byte counterpart (sharp s, micro sign) stay as they are.
void UpperLocaleString(uint32_t locale_id, std::string& text);
void LowerLocaleString(uint32_t locale_id, std::string& text);

// The services above in the OS layer's form.
const TOSLocaleServices& LocaleServices();

// Makes the OS layer answer with these tables (OSSetLocaleServices). Call
// while the engine is inactive; the locale list does it when it is built.
void InstallLocaleServices();

}  // namespace nuxtor
