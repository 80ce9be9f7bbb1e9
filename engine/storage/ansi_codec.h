// Conversion between UTF-8 and the single-byte Windows-1252 text the engine
// stores. The one codec of the system: the OS layer converts file names
// with it, and the application's text helpers are built on it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace nuxtor {

// UTF-8 to Windows-1252; a character the code page lacks, or a malformed
// sequence (overlong forms and surrogates included), becomes `replacement`.
std::string Utf8ToAnsi(std::string_view text, char replacement = '?');

// UTF-8 to Windows-1252 without loss: false (with `out` incomplete) when a
// sequence is malformed or a character is missing from the code page.
bool Utf8ToAnsiExact(std::string_view text, std::string& out);

// Windows-1252 to UTF-8; the five bytes the code page leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the control characters of the
// same number, so no byte is lost.
std::string AnsiToUtf8(std::string_view text);

// Decodes the UTF-8 sequence at `position`: sets `code_point` and `length`
// (the bytes consumed, at least 1) and returns false when it is malformed.
bool DecodeUtf8(std::string_view text, std::size_t position, char32_t& code_point, std::size_t& length);

// Appends the UTF-8 form of `code_point`.
void AppendUtf8(std::string& out, char32_t code_point);

// The Windows-1252 byte of a code point, or -1 when the code page lacks it.
int AnsiByteForCodePoint(char32_t code_point);

// The code point of a Windows-1252 byte.
char32_t CodePointForAnsiByte(unsigned char byte);

}  // namespace nuxtor
