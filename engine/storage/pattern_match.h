// Pattern matching of engine text: SQL LIKE and file-mask matching, with the
// character stepping and comparison they are built on.
//
// Engine text is single-byte Windows-1252, which has no lead bytes, so a
// character is always one byte; the locale decides only how two characters
// compare (locale 0: byte order).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace nuxtor {

// The position after the character at `position`; never past the end of
// `text`, nor past a zero byte (texts read from records end at one).
size_t MBCSInc(uint32_t locale, std::string_view text, size_t position);

// OSCompareCharNoAccent of two characters: -1, 0, 1.
int32_t CompareChar(uint32_t locale, char c1, char c2);
// The character at `p1` of `text1` against the one at `p2` of `text2`;
// a missing character (end of text) sorts first. -1, 0, 1.
int32_t CompareMBCSChar(uint32_t locale, std::string_view text1, size_t p1, std::string_view text2, size_t p2);

// Compares `length` bytes as unsigned values: 0 all equal, 1 when p1's first
// differing byte is greater, -1 when smaller; `descending` swaps the sign.
// A null p1 gives 1.
int32_t CompareBytes(const void* p1, const void* p2, uint16_t length, bool descending);

// SQL LIKE: "%" any run, "_" any one character, `escape` (0 = none) makes the
// next pattern character literal. Texts end at their size or at a zero
// byte. With a locale the comparison ignores accents, not case.
bool LikeString(uint32_t locale, std::string_view value, std::string_view pattern, char escape);

// File-mask matching ("*" any run; "?" is an ordinary character) or, with
// `sql_style`, "%" and "_". `escape` (may be empty) makes the next mask
// character literal. A mask that is one wildcard matches any value; an
// empty value matches only that or an empty mask ("**" does not match "").
bool MatchString(std::string_view value, std::string_view mask, bool sql_style, std::string_view escape,
                 bool case_sensitive);

// The matcher of MatchString on the rests of value and mask.
bool MatchPattern(std::string_view value, std::string_view mask, bool sql_style, std::string_view escape,
                  bool case_sensitive);

// A file name against a directory mask: "*" any run, "?" any one
// character, letters equal without regard to case as OSCompareFileNames
// compares them.
bool MatchFileName(std::string_view name, std::string_view mask);

// One character of MatchString: exact, or equal ignoring case
// (Windows-1252 letters).
bool MatchCompare(char value_char, char mask_char, bool case_sensitive);

}  // namespace nuxtor
