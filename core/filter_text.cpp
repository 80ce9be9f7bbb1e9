/*
 * Copies the text byte by byte, writing an extra quote before each embedded one.
 */
#include "core/filter_text.h"

std::string FilterLiteral(std::string_view text) {
  std::string literal = "'";
  literal.reserve(text.size() + 2);
  for (char c : text) {
    if (c == '\'') literal += '\'';
    literal += c;
  }
  return literal + "'";
}
