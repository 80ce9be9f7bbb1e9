/*
 * Builds the cell titles of a matrix and converts its axes between lists and stored text.
 * DecodeAxis splits through AxisValues, and AxisValueToAdd checks a typed value against what
 * EncodeAxis can store, so it must run before a value joins an axis.
 */
#include "core/matrix_cells.h"

#include "core/text_codec.h"

std::vector<std::string> MatrixCellTitles(const std::vector<std::string>& x, const std::vector<std::string>& y) {
  if (x.empty()) return y;
  if (y.empty()) return x;
  std::vector<std::string> cells;
  cells.reserve(x.size() * y.size());
  // S, M across and Red, Blue down give S/Red, S/Blue, M/Red, M/Blue; a cell's position is x index
  // * y count + y index.
  for (const std::string& across : x)
    for (const std::string& down : y) cells.push_back(across + "/" + down);
  return cells;
}

std::string MatrixDescription(const std::string& x_title, const std::string& y_title) {
  if (!x_title.empty() && !y_title.empty()) return x_title + "/" + y_title;
  return x_title + y_title;
}

std::vector<std::string> AxisValues(const std::string& stored) {
  std::vector<std::string> values;
  std::string line;
  for (char ch : stored) {
    if (ch == '\r') continue;
    if (ch == '\n') {
      if (!line.empty()) values.push_back(line);
      line.clear();
      continue;
    }
    line += ch;
  }
  if (!line.empty()) values.push_back(line);
  return values;
}

std::string EncodeAxis(const std::vector<std::string>& values) {
  std::string bytes;
  for (const std::string& value : values) {
    bytes += Utf8ToWin1252(value);
    bytes += "\r\n";
  }
  return bytes;
}

std::vector<std::string> DecodeAxis(std::string_view bytes) {
  std::vector<std::string> values;
  // The bytes are split first and each line is converted on its own.
  for (const std::string& line : AxisValues(std::string(bytes))) values.push_back(Win1252ToUtf8(line));
  return values;
}

namespace {

std::string WithoutCommas(std::string_view text) {
  std::string plain;
  for (char ch : text) {
    if (ch != ',') plain += ch;
  }
  return plain;
}

}  // namespace

int FindAxisValue(const std::vector<std::string>& axis, std::string_view typed) {
  const std::string plain = WithoutCommas(typed);
  for (std::size_t index = 0; index < axis.size(); ++index) {
    if (AnsiSameText(axis[index], plain)) return static_cast<int>(index);
  }
  return -1;
}

std::optional<std::string> AxisValueToAdd(const std::vector<std::string>& axis, std::string_view typed) {
  const std::string value = Utf8Left(WithoutCommas(typed), kAxisValueLength);
  // Tested after cutting, so a long value whose first 30 characters are already on the axis is
  // refused.
  if (value.empty() || FindAxisValue(axis, value) >= 0) return std::nullopt;
  // A line break or other control character would split the stored list.
  for (unsigned char ch : value) {
    // The unsigned type keeps UTF-8 bytes above 0x7F from comparing as negative.
    if (ch < 0x20) return std::nullopt;
  }
  // A character the stored form cannot hold would come back as another
  // one: refused rather than stored changed.
  if (Win1252ToUtf8(Utf8ToWin1252(value, '\x81')) != value) return std::nullopt;
  return value;
}
