/*
 * Passes conversions between Windows-1252 and UTF-8 to nuxtor, and adds character counting,
 * cutting and case mapping on top of it. UTF-8 case mapping decodes one character at a time, maps
 * its Windows-1252 byte through a table and encodes the result again. AnsiSameText builds on that
 * mapping, comparing the upper-case forms of both texts.
 */
#include "core/text_codec.h"

#include "engine/dataset/ansi_text.h"
#include "engine/storage/locale_tables.h"

namespace {

using nuxtor::AppendUtf8;
using nuxtor::CodePointForAnsiByte;

bool DecodeOne(std::string_view s, std::size_t pos, char32_t& cp, std::size_t& length) {
  return nuxtor::DecodeUtf8(s, pos, cp, length);
}

int ByteOf(char32_t code_point) { return nuxtor::AnsiByteForCodePoint(code_point); }

// The unsigned parameter keeps bytes from 0x80 up at indexes 128 to 255; a negative char would
// read before the table.
unsigned char UpperByte(unsigned char c) { return nuxtor::kUpperCaseMap[c]; }
unsigned char LowerByte(unsigned char c) { return nuxtor::kLowerCaseMap[c]; }

// Applies a byte mapping to the characters of UTF-8 text that Windows-1252
// can hold, leaving everything else as written.
template <typename Map>
std::string MapUtf8(std::string_view utf8, Map map) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    // ASCII, the bulk of stored text, is its own code and its own byte.
    const auto ascii = static_cast<unsigned char>(utf8[pos]);
    if (ascii < 0x80) {
      const unsigned char mapped = map(ascii);
      if (mapped < 0x80) {
        out.push_back(static_cast<char>(mapped));
      } else {
        AppendUtf8(out, CodePointForAnsiByte(mapped));
      }
      ++pos;
      continue;
    }
    char32_t cp;
    std::size_t length;
    // length is used after a failed decode too, for the copy and the step forward, so DecodeUtf8
    // must set it above 0 or the loop never ends.
    const bool ok = DecodeOne(utf8, pos, cp, length);
    const int byte = ok ? ByteOf(cp) : -1;
    if (byte < 0) {
      out.append(utf8.substr(pos, length));
    } else {
      AppendUtf8(out, CodePointForAnsiByte(map(static_cast<unsigned char>(byte))));
    }
    pos += length;
  }
  return out;
}

}  // namespace

std::string Win1252ToUtf8(std::string_view bytes) { return nuxtor::AnsiToUtf8(bytes); }

std::string Utf8ToWin1252(std::string_view utf8, char replacement) { return nuxtor::Utf8ToAnsi(utf8, replacement); }

std::size_t Utf8Length(std::string_view utf8) {
  std::size_t count = 0;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    if (static_cast<unsigned char>(utf8[pos]) < 0x80) {  // ASCII: one byte, one character
      ++pos;
      ++count;
      continue;
    }
    char32_t cp;
    std::size_t length;
    DecodeOne(utf8, pos, cp, length);
    pos += length;
    ++count;
  }
  return count;
}

// Steps over whole characters, so the cut does not split a sequence: two characters of "añb" are
// three bytes, "añ".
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
  // Characters are counted only when the byte sizes differ. Case mapping yields one character for
  // each character, so unequal counts cannot match.
  if (a.size() != b.size() && Utf8Length(a) != Utf8Length(b)) return false;
  return AnsiUpperCase(a) == AnsiUpperCase(b);
}
