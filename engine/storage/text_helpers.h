// String helpers of the engine on single-byte text: character classes of the
// expression lexer, 256-bit character sets, counted-string functions
// (positions 1-based), the former zero-terminated text functions (here on
// std::string, so no caller area can overflow), byte-run counts and lists.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nuxtor {

// Character classes of the expression lexer.
// "A"-"Z", "_", "a"-"z" and codes 128-254 (not 255).
bool IsAlpha(char c);
// "0"-"9".
bool IsNumeric(char c);
bool IsAlphaNumeric(char c);
// "!", "$", "@": may not start a name.
bool IsNonLeading(char c);
// Separators: codes 42-47, 58-62, 92 and 96.
bool IsSpace(char c);

// A set of characters, bit c set when character c belongs.
using TCharSet = std::bitset<256>;
// Characters 1-255 of the set in code order (0 is never included).
std::string CharSetToString(const TCharSet& set);
TCharSet StringToCharSet(std::string_view text);

// Equal leading bytes of two areas, at most min(length, 254).
uint8_t GetDuplicateCount(const void* p1, const void* p2, size_t length);
// Zero bytes ending at `end` counted backwards over the `length` bytes
// before it, at most min(length, 254). `end` points one past the area.
uint8_t GetTrailingCount(const void* end, size_t length);
// Zero-fills `count` bytes.
void FillTrail(void* p, uint8_t count);

// Counted strings.
// `text` extended on the left / right with `c` to `length`; longer unchanged.
std::string PadLeft(std::string_view text, size_t length, char c);
std::string PadRight(std::string_view text, size_t length, char c);
std::string Replicate(std::string_view text, size_t count);
// The first / last `count` characters (all when shorter).
std::string GetLeft(std::string_view text, size_t count);
std::string GetRight(std::string_view text, size_t count);
// `count` characters from 1-based `start`; empty past the end.
std::string Substr(std::string_view text, size_t start, size_t count);
// 1-based position of the first / last occurrence of `sub`, 0 when none
// (and for an empty `sub`).
size_t At(std::string_view sub, std::string_view text);
size_t Rat(std::string_view sub, std::string_view text);
// The text before the first `delimiter`, leaving in `text` what follows it;
// without a delimiter returns all of `text` and empties it.
std::string Extract(std::string& text, std::string_view delimiter);
// Replaces `list` with the pieces of repeated Extract until nothing is left
// (an empty piece between two delimiters counts; a trailing one adds none).
void StringToList(std::string_view text, std::string_view delimiter, std::vector<std::string>& list);
std::string StripCRLFs(std::string_view text);
// Every doubled quote reduced to one; `quote` '"' or '\'' selects that
// quote, any other value both.
std::string ConvertQuotes(char quote, std::string_view text);
// A quoted literal of the expression language; control characters become
// '+#code+' pieces ("a\r" gives 'a'+#13+'').
std::string ConvertToLiteral(std::string_view text);

// Formerly zero-terminated texts.
// Without leading and trailing / leading / trailing `c`.
std::string TrimString(std::string_view text, char c);
std::string LeftTrimString(std::string_view text, char c);
std::string RightTrimString(std::string_view text, char c);
// At most the first / the last `count` characters.
std::string LeftString(std::string_view text, size_t count);
std::string RightString(std::string_view text, size_t count);
std::string RepeatString(std::string_view text, size_t count);
// 1-based position of `sub` in `text`, 0 when none.
size_t PosString(std::string_view sub, std::string_view text);
// Non-overlapping occurrences of a non-empty `sub`.
size_t OccursString(std::string_view sub, std::string_view text);
// Length of `text` once every occurrence of `old_text` becomes `new_text`.
size_t CalculateReplaceSize(std::string_view old_text, std::string_view new_text, std::string_view text);
// Every non-overlapping occurrence of a non-empty `old_text`, left to right.
std::string ReplaceString(std::string_view old_text, std::string_view new_text, std::string_view text);

// Lists of texts.
// OSCompareStrings of two items, case-insensitive, in `locale`: -1, 0, 1.
int32_t CompareLanguageStrings(uint32_t locale, const std::vector<std::string>& list, size_t index1,
                               size_t index2);
// Same count and every pair equal by case-insensitive OSCompareStrings;
// two absent lists are equal, one absent list is not.
bool CompareTStrings(uint32_t locale, const std::vector<std::string>* list1, const std::vector<std::string>* list2);
// `dest` becomes an item-for-item copy of `source`.
void CopyList(const std::vector<std::string>& source, std::vector<std::string>& dest);

}  // namespace nuxtor
