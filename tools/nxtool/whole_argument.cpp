// Whole numbers given on the command line: the whole text, within its range.
#include <charconv>
#include <string>

#include "tools/nxtool/command.h"

namespace nxtool {

std::optional<int64_t> WholeNumber(const std::string& text) {
  int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // from_chars takes a leading minus but no plus sign or blanks, and reports a number beyond
  // int64_t as an error. It stops quietly at the first foreign character, so "12x" is refused only
  // because stop falls short of end.
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

std::optional<int64_t> WholeArgument(const std::string& text, int64_t low, int64_t high) {
  const std::optional<int64_t> value = WholeNumber(text);
  if (!value || *value < low || *value > high) return std::nullopt;
  return value;
}

std::optional<ServerAddress> ParseServerAddress(const std::string& text) {
  // The last colon splits the text, so a host may hold colons itself: "::1:80" gives host "::1"
  // and port 80.
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  // An empty port, as in "host:", fails here too, since WholeNumber refuses empty text.
  const std::optional<int64_t> port = WholeArgument(text.substr(colon + 1), 1, 65535);
  if (!port) return std::nullopt;
  return ServerAddress{text.substr(0, colon), static_cast<int32_t>(*port)};
}

}  // namespace nxtool
