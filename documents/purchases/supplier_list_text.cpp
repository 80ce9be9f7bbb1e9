/*
 * Packs supplier codes and requisition numbers into fixed lines and takes them apart again. The
 * readers work on the single string UnirLineas gives and split it at TAB and "@", so no code or
 * number may contain either character.
 */
#include "documents/purchases/supplier_list_text.h"

#include "core/text_codec.h"

namespace {

constexpr std::size_t kLineLength = 100;

}  // namespace

std::optional<ArrayDetalle> EscribirListaProveedores(const std::vector<std::string>& codes,
                                                     const std::vector<std::string>& numbers) {
  std::vector<std::string> pieces;
  for (const std::string& code : codes) pieces.push_back(code + "\t");
  pieces.push_back("@");
  for (const std::string& number : numbers) pieces.push_back(number + "\t");
  ArrayDetalle lines;
  std::size_t line = 0;
  std::string current;
  for (const std::string& piece : pieces) {
    // Lengths in characters: "»" is one, as the stored line holds it.
    if (!current.empty() && Utf8Length(current) + Utf8Length(piece) > kLineLength) {
      if (line >= lines.size()) return std::nullopt;
      lines[line++] = current;
      current.clear();
    }
    // A piece longer than a line is cut by the line (codes and numbers are
    // far shorter than 100 characters).
    current += piece;
  }
  // The loop stores a line only when the next piece overflows it, so the last one is stored here.
  if (!current.empty()) {
    if (line >= lines.size() || Utf8Length(current) > kLineLength) return std::nullopt;
    lines[line] = current;
  }
  return lines;
}

std::string UnirLineas(const ArrayDetalle& lines) {
  std::string text;
  for (const auto& line : lines) text += line.str();
  return text;
}

// Without an "@", find gives npos and the whole text is returned.
std::string ParteProveedores(const std::string& text) { return text.substr(0, text.find('@')); }

int ContarProveedores(const std::string& text) {
  int count = 0;
  for (char c : ParteProveedores(text))
    if (c == '\t') ++count;
  return count;
}

std::string EntradaProveedor(const std::string& text, int n) {
  std::string token;
  int count = 0;
  for (char c : text) {
    if (c != '\t') {
      token += c;
      continue;
    }
    // The count does not stop at "@": in "A<TAB>B<TAB>@7<TAB>" entry 2 is "B" and entry 3 is "@7".
    // Keep n within ContarProveedores to get suppliers only.
    if (++count == n) return token;
    token.clear();
  }
  return {};
}

bool EsProveedorManual(const std::string& entry) { return entry.ends_with(kMarcaManual); }

std::string Sin187(const std::string& entry) {
  // The mark is two bytes in UTF-8, so its own size is cut off, not one char.
  return EsProveedorManual(entry) ? entry.substr(0, entry.size() - std::string(kMarcaManual).size()) : entry;
}

std::vector<std::string> NumerosRequisicion(const std::string& text) {
  std::vector<std::string> numbers;
  const std::size_t at = text.find('@');
  if (at == std::string::npos) return numbers;
  std::string token;
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] != '\t') {
      token += text[i];
      continue;
    }
    numbers.push_back(token);
    token.clear();
  }
  return numbers;
}
