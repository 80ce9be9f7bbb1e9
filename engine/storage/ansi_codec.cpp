/*
 * Converts text between UTF-8 and single-byte Windows-1252, one character at a time. UTF-8 input
 * goes through DecodeUtf8 to a code point and then AnsiByteForCodePoint to a byte; the way back is
 * CodePointForAnsiByte and then AppendUtf8. Both directions read the same 32-entry table, so a
 * change to it alters both. No state is kept between calls, and input that cannot be converted
 * shows as false, -1 or a replacement character.
 */
#include "engine/storage/ansi_codec.h"

#include <cstdint>

namespace nuxtor {

namespace {

// Code points of the bytes 0x80-0x9F; the other bytes equal their code point.
constexpr char32_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

char32_t CodePointForAnsiByte(unsigned char byte) {
  return byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : char32_t(byte);
}

int AnsiByteForCodePoint(char32_t code_point) {
  if (code_point < 0x80 || (code_point >= 0xA0 && code_point <= 0xFF)) return static_cast<int>(code_point);
  // Code points 0x80-0x9F are not taken directly but looked up: U+0081 is in the table and gives
  // 0x81, U+0080 is not and gives -1.
  for (int i = 0; i < 32; ++i)
    if (kHighControls[i] == code_point) return 0x80 + i;
  return -1;
}

// The caller must pass a valid code point, as nothing is checked here. 0x20AC takes the three-byte
// branch and becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

bool DecodeUtf8(std::string_view text, std::size_t position, char32_t& code_point, std::size_t& length) {
  const auto lead = static_cast<uint8_t>(text[position]);
  // Stays 1 after a bad lead byte or an absent or wrong continuation byte, so a caller that
  // carries on resumes at the very next byte and skips no valid character.
  length = 1;
  code_point = lead;
  if (lead < 0x80) return true;
  std::size_t extra;
  char32_t minimum;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, code_point = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, code_point = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, code_point = lead & 0x07, minimum = 0x10000;
  } else {
    return false;
  }
  // Each continuation byte adds six bits: E2 82 AC starts as 0x02, becomes 0x82 and ends as
  // 0x20AC.
  for (std::size_t i = 1; i <= extra; ++i) {
    if (position + i >= text.size()) return false;
    const auto next = static_cast<uint8_t>(text[position + i]);
    if ((next & 0xC0) != 0x80) return false;
    code_point = (code_point << 6) | (next & 0x3F);
  }
  // Set before the final check, so an overlong form is consumed whole: C0 80 decodes to 0, below
  // the minimum 0x80, and takes two bytes.
  length = extra + 1;
  // Overlong forms and surrogates would let one character hide as another.
  return code_point >= minimum && code_point <= 0x10FFFF && !(code_point >= 0xD800 && code_point <= 0xDFFF);
}

std::string Utf8ToAnsi(std::string_view text, char replacement) {
  std::string out;
  out.reserve(text.size());
  std::size_t position = 0;
  while (position < text.size()) {
    char32_t code_point;
    std::size_t length;
    const int byte = DecodeUtf8(text, position, code_point, length) ? AnsiByteForCodePoint(code_point) : -1;
    out += byte < 0 ? replacement : static_cast<char>(byte);
    position += length;
  }
  return out;
}

bool Utf8ToAnsiExact(std::string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  std::size_t position = 0;
  while (position < text.size()) {
    char32_t code_point;
    std::size_t length;
    if (!DecodeUtf8(text, position, code_point, length)) return false;
    const int byte = AnsiByteForCodePoint(code_point);
    if (byte < 0) return false;
    out += static_cast<char>(byte);
    position += length;
  }
  return true;
}

std::string AnsiToUtf8(std::string_view text) {
  // ASCII is the same in both: copied whole up to the first other byte.
  std::size_t ascii = 0;
  while (ascii < text.size() && static_cast<unsigned char>(text[ascii]) < 0x80) ++ascii;
  if (ascii == text.size()) return std::string(text);
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  out.append(text.substr(0, ascii));
  for (char c : text.substr(ascii)) AppendUtf8(out, CodePointForAnsiByte(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace nuxtor
