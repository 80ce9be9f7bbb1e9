#include "reports/report_hours.h"

#include <cctype>
#include <cstdio>

namespace {

// The number a part of the text holds, 0 when it holds anything else.
int Part(const std::string& text, std::size_t from, std::size_t length) {
  if (from >= text.size()) return 0;
  const std::string part = text.substr(from, length);
  int value = 0;
  for (const char c : part) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

std::string NormalizeHora(const std::string& text, char separator) {
  int hours = Part(text, 0, 2);
  int minutes = Part(text, 3, 2);
  if (hours > 12) hours = 12;
  if (minutes >= 60) minutes = 59;
  // Room for any int, though the clamps above keep both to two digits.
  char out[32];
  std::snprintf(out, sizeof out, "%02d%c%02d", hours, separator, minutes);
  return out;
}
