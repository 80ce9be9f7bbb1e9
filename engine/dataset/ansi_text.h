// Conversion between the UTF-8 text of the application and the single-byte
// Windows-1252 text the engine stores.
#pragma once

#include <string>
#include <string_view>

namespace nuxtor {

// UTF-8 to Windows-1252; a character the code page lacks, or a malformed
// sequence, becomes '?'.
std::string Utf8ToAnsi(std::string_view text);

// Windows-1252 to UTF-8; the five bytes the code page leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the control characters of the
// same number, so no byte is lost.
std::string AnsiToUtf8(std::string_view text);

}  // namespace nuxtor
