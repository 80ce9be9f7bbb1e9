/*
 * Reads small text files by stored path and gives 0 or an empty list, rather than raising, when
 * one cannot be opened.
 */
#include "printing/stored_formats.h"

#include <charconv>
#include <fstream>

#include "core/path_mapper.h"
#include "core/text_codec.h"

namespace {

std::string_view Trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

int ReadCopyCountFile(std::string_view stored_path) {
  std::ifstream file(ResolvePath(stored_path), std::ios::binary);
  std::string line;
  if (!file || !std::getline(file, line)) return 0;
  std::string_view text = Trim(line);
  // from_chars takes a leading minus but rejects a plus, so "+3" needs this step to read as 3.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must use up the whole text: "2 x" stops at the blank and gives 0, as does a value
  // too large for int.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return 0;
  return value;
}

std::vector<std::string> ReadFormulaList(std::string_view stored_path) {
  return ReadFormulaListFile(ResolvePath(stored_path));
}

std::vector<std::string> ReadFormulaListFile(const std::string& disk_path) {
  std::vector<std::string> lines;
  std::ifstream file(disk_path, std::ios::binary);
  if (!file) return lines;
  std::string line;
  while (std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Empty lines are kept, so a line's position in the list matches its position in the file.
    lines.push_back(Win1252ToUtf8(line));
  }
  return lines;
}
