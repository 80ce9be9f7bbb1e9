#include "core/text_codec.h"

#include <array>
#include <cstdint>

namespace {

// Code points of the bytes 0x80..0x9F; the undefined ones keep their value.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char32_t CodePointOf(unsigned char byte) {
  if (byte >= 0x80 && byte <= 0x9F) return kHighControls[byte - 0x80];
  return byte;
}

// Returns -1 when the code point has no Windows-1252 byte.
int ByteOf(char32_t code_point) {
  if (code_point < 0x80 || (code_point >= 0xA0 && code_point <= 0xFF)) return static_cast<int>(code_point);
  for (std::size_t i = 0; i < kHighControls.size(); ++i) {
    if (kHighControls[i] == code_point) return static_cast<int>(0x80 + i);
  }
  return -1;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Decodes one UTF-8 sequence at `pos`; sets `length` to the bytes consumed
// (at least 1) and returns false when the sequence is malformed.
bool DecodeOne(std::string_view s, std::size_t pos, char32_t& cp, std::size_t& length) {
  const auto lead = static_cast<unsigned char>(s[pos]);
  length = 1;
  if (lead < 0x80) {
    cp = lead;
    return true;
  }
  std::size_t extra;
  char32_t minimum;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, cp = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, cp = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, cp = lead & 0x07, minimum = 0x10000;
  } else {
    return false;
  }
  for (std::size_t i = 1; i <= extra; ++i) {
    if (pos + i >= s.size()) return false;
    const auto next = static_cast<unsigned char>(s[pos + i]);
    if ((next & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (next & 0x3F);
  }
  length = extra + 1;
  return cp >= minimum && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
}

unsigned char UpperByte(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 32);
  switch (c) {
    case 0x9A: return 0x8A;  // š
    case 0x9C: return 0x8C;  // œ
    case 0x9E: return 0x8E;  // ž
    case 0xFF: return 0x9F;  // ÿ
    default: return c;
  }
}

unsigned char LowerByte(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 32);
  switch (c) {
    case 0x8A: return 0x9A;
    case 0x8C: return 0x9C;
    case 0x8E: return 0x9E;
    case 0x9F: return 0xFF;
    default: return c;
  }
}

// Applies a byte mapping to the characters of UTF-8 text that Windows-1252
// can hold, leaving everything else as written.
template <typename Map>
std::string MapUtf8(std::string_view utf8, Map map) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    char32_t cp;
    std::size_t length;
    const bool ok = DecodeOne(utf8, pos, cp, length);
    const int byte = ok ? ByteOf(cp) : -1;
    if (byte < 0) {
      out.append(utf8.substr(pos, length));
    } else {
      AppendUtf8(out, CodePointOf(map(static_cast<unsigned char>(byte))));
    }
    pos += length;
  }
  return out;
}

}  // namespace

std::string Win1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  for (const char c : bytes) AppendUtf8(out, CodePointOf(static_cast<unsigned char>(c)));
  return out;
}

std::string Utf8ToWin1252(std::string_view utf8, char replacement) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    char32_t cp;
    std::size_t length;
    const int byte = DecodeOne(utf8, pos, cp, length) ? ByteOf(cp) : -1;
    out.push_back(byte < 0 ? replacement : static_cast<char>(byte));
    pos += length;
  }
  return out;
}

std::size_t Utf8Length(std::string_view utf8) {
  std::size_t count = 0;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    char32_t cp;
    std::size_t length;
    DecodeOne(utf8, pos, cp, length);
    pos += length;
    ++count;
  }
  return count;
}

std::string Utf8Left(std::string_view utf8, std::size_t count) {
  std::size_t pos = 0;
  while (pos < utf8.size() && count > 0) {
    char32_t cp;
    std::size_t length;
    DecodeOne(utf8, pos, cp, length);
    pos += length;
    --count;
  }
  return std::string(utf8.substr(0, pos));
}

std::string Win1252UpperCase(std::string_view bytes) {
  std::string out(bytes);
  for (char& c : out) c = static_cast<char>(UpperByte(static_cast<unsigned char>(c)));
  return out;
}

std::string Win1252LowerCase(std::string_view bytes) {
  std::string out(bytes);
  for (char& c : out) c = static_cast<char>(LowerByte(static_cast<unsigned char>(c)));
  return out;
}

std::string AnsiUpperCase(std::string_view utf8) { return MapUtf8(utf8, UpperByte); }

std::string AnsiLowerCase(std::string_view utf8) { return MapUtf8(utf8, LowerByte); }

bool AnsiSameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size() && Utf8Length(a) != Utf8Length(b)) return false;
  return AnsiUpperCase(a) == AnsiUpperCase(b);
}
