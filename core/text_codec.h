// Conversion between the single-byte Windows-1252 text kept in tables, record
// files and device protocols, and the UTF-8 text the application works in.
//
// Guarantees:
//  - Win1252ToUtf8 never fails; the five bytes Windows-1252 leaves undefined
//    (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 code points of the same
//    value, so every byte string survives Win1252ToUtf8 then Utf8ToWin1252.
//  - Utf8ToWin1252 writes the replacement byte for a code point that has no
//    Windows-1252 byte and for every malformed UTF-8 sequence.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Decodes single-byte Windows-1252 text into UTF-8.
std::string Win1252ToUtf8(std::string_view bytes);

// Encodes UTF-8 text as Windows-1252; unrepresentable or malformed input
// becomes `replacement`.
std::string Utf8ToWin1252(std::string_view utf8, char replacement = '?');

// Number of characters (code points) in UTF-8 text; a malformed byte counts
// as one character.
std::size_t Utf8Length(std::string_view utf8);

// The first `count` characters of UTF-8 text (the whole text when shorter).
std::string Utf8Left(std::string_view utf8, std::size_t count);

// Upper/lower case of single-byte Windows-1252 text: ASCII letters and the
// accented Latin letters (á→Á, ñ→Ñ, ÿ→Ÿ, š→Š, ž→Ž, œ→Œ); other bytes stay.
std::string Win1252UpperCase(std::string_view bytes);
std::string Win1252LowerCase(std::string_view bytes);

// The same for UTF-8 text (through Windows-1252; characters outside it stay).
std::string AnsiUpperCase(std::string_view utf8);
std::string AnsiLowerCase(std::string_view utf8);

// Case-insensitive equality of UTF-8 texts by the rule above.
bool AnsiSameText(std::string_view a, std::string_view b);
