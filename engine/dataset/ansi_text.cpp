/*
 * Converts text between UTF-8 and Windows-1252, both ways through the one table kHighControls.
 * Going to ANSI loses what the code page cannot hold: such a character, like a malformed byte,
 * becomes '?'. Going to UTF-8 loses nothing, and converting that result back gives the same bytes.
 */
#include "engine/dataset/ansi_text.h"

#include <cstdint>

namespace nuxtor {

namespace {

// Code points of the bytes 0x80-0x9F; the other bytes equal their code point.
constexpr char32_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Looks the table up in reverse, from code point to byte: 0x2122 stands at index 25 and gives
// 0x99.
char AnsiForCodePoint(char32_t code_point) {
  if (code_point < 0x80 || (code_point >= 0xA0 && code_point <= 0xFF)) return static_cast<char>(code_point);
  for (int i = 0; i < 32; ++i)
    if (kHighControls[i] == code_point) return static_cast<char>(0x80 + i);
  return '?';
}

// Stops at three bytes, enough for its one caller, whose largest value is 0x2122. 0x20AC becomes
// E2 82 AC.
void AppendUtf8(std::string& out, char32_t code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

}  // namespace

std::string Utf8ToAnsi(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<uint8_t>(text[i]);
    const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size()) {
      out += '?';
      ++i;
      continue;
    }
    // Drops the length bits of the lead byte: for length 3 the mask is 0x0F, so 0xE2 leaves 2.
    char32_t code_point = length == 1 ? lead : lead & (0x7F >> length);
    bool valid = true;
    for (int k = 1; k < length; ++k) {
      const auto next = static_cast<uint8_t>(text[i + k]);
      if ((next & 0xC0) != 0x80) valid = false;
      code_point = (code_point << 6) | (next & 0x3F);
    }
    // Skips the lead byte alone, so the bytes after it are read afresh: E2 41 42 gives "?AB".
    if (!valid) {
      out += '?';
      ++i;
      continue;
    }
    out += AnsiForCodePoint(code_point);
    i += length;
  }
  return out;
}

std::string AnsiToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<uint8_t>(c);
    AppendUtf8(out, byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : char32_t(byte));
  }
  return out;
}

}  // namespace nuxtor
