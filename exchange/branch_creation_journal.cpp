/*
 * Stores a pending branch creation as one KEY=value text line per field and reads it back into the
 * same structure. Writing escapes each value, so that one field stays on one line, and ends the
 * text with a closing line; reading rebuilds the structure only when that closing line is met. The
 * two directions share the key names, the escape codes and the way lists are joined, so a change
 * to one side needs the same change on the other.
 */
#include "exchange/branch_creation_journal.h"

#include <fstream>
#include <map>
#include <vector>

#include "core/atomic_file.h"
#include "exchange/exchange_error.h"
#include "exchange/exchange_folders.h"

namespace {

// Line breaks and the escape itself are written as %XX: one value a line.
std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '%') out += "%25";
    else if (c == '\n') out += "%0A";
    else if (c == '\r') out += "%0D";
    else out += c;
  }
  return out;
}

std::string Unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only the three codes that Escape writes are turned back; any other percent sign is copied as
    // it stands. "%0A" becomes a line break, while "%41" or a lone "%" at the end stays unchanged.
    if (text[i] == '%' && i + 2 < text.size()) {
      const std::string hex = text.substr(i + 1, 2);
      if (hex == "25" || hex == "0A" || hex == "0D") {
        out += hex == "25" ? '%' : hex == "0A" ? '\n' : '\r';
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) text += (i == 0 ? "" : "\n") + lines[i];
  return text;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  // Lines gives empty text both for no lines and for a single empty line, and both come back as no
  // lines. "a\n" comes back as two lines, the second empty.
  if (text.empty()) return lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

constexpr const char* kFin = "FIN";

}  // namespace

std::string CreacionPendientePath(int code) { return OficinaFolder(code) + "Creacion.Jnl"; }

void EscribirCreacionPendiente(int code, const TCreacionPendiente& p) {
  const TBranchData& b = p.Branch;
  const std::pair<const char*, std::string> values[] = {
      {"Nuevo", p.Nuevo ? "1" : "0"},  {"CodigoOriginal", p.CodigoOriginal},
      {"Codigo", b.Codigo},            {"Descripcion", b.Descripcion},
      {"Abreviatura", b.Abreviatura},  {"Responsable", b.Responsable},
      {"Telefonos", b.Telefonos},      {"Email", b.Email},
      {"Detalle", Lines(b.Detalle)},   {"Direccion", Lines(b.Direccion)},
      {"MetodoEnvio", std::to_string(b.MetodoEnvio)}, {"Serie", b.Serie},
      {"Clave", p.Clave}};
  std::string text;
  for (const auto& [key, value] : values) text += std::string(key) + "=" + Escape(value) + "\n";
  // The last line tells a whole journal from a cut one.
  text += std::string(kFin) + "\n";
  const std::vector<uint8_t> bytes(text.begin(), text.end());
  const std::string path = CreacionPendientePath(code);
  const std::string error = WriteFileReplacing(path, bytes);
  if (!error.empty()) throw EExchangeError("No es posible escribir " + path + ": " + error + ".");
}

std::optional<TCreacionPendiente> LeerCreacionPendiente(int code) {
  std::ifstream in(CreacionPendientePath(code), std::ios::binary);
  if (!in) return std::nullopt;
  std::map<std::string, std::string> values;
  std::string line;
  bool whole = false;
  while (std::getline(in, line)) {
    // No field line can equal the mark, because each one holds an equals sign and Escape removes
    // the breaks inside values.
    if (line == kFin) {
      whole = true;
      break;
    }
    // The split is at the first equals sign, so a value may hold more of them.
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = Unescape(line.substr(eq + 1));
  }
  if (!whole) return std::nullopt;
  TCreacionPendiente p;
  // A key absent from the file reads as empty text here, which makes Nuevo false.
  p.Nuevo = values["Nuevo"] == "1";
  p.CodigoOriginal = values["CodigoOriginal"];
  p.Clave = values["Clave"];
  TBranchData& b = p.Branch;
  b.Codigo = values["Codigo"];
  b.Descripcion = values["Descripcion"];
  b.Abreviatura = values["Abreviatura"];
  b.Responsable = values["Responsable"];
  b.Telefonos = values["Telefonos"];
  b.Email = values["Email"];
  b.Detalle = SplitLines(values["Detalle"]);
  b.Direccion = SplitLines(values["Direccion"]);
  // Anything but "0" or "1", an absent value included, gives 2.
  b.MetodoEnvio = values["MetodoEnvio"] == "0" ? 0 : values["MetodoEnvio"] == "1" ? 1 : 2;
  b.Serie = values["Serie"];
  return p;
}
