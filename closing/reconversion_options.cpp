/*
 * Turns the options of a run into journal lines and back. OptionLines escapes each text before it
 * joins the parts with tabs, and ReadOptionLine splits at the tabs before it unescapes, so a tab
 * inside a name cannot shift the fields. The two functions share the option names as plain
 * strings, so a name changed in one must change in the other. Factor and NewFactorOf give the
 * conversion its numbers.
 */
#include "closing/reconversion_options.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Seventeen significant digits bring a double back to exactly the same value; 0.1 is written as
// 0.10000000000000001.
std::string Number(double value) {
  char text[40];
  std::snprintf(text, sizeof(text), "%.17g", value);
  return text;
}

// The whole text must be a number: for "12x" strtod stops at the x, and the text is refused, as an
// empty one is.
bool ToNumber(const std::string& text, double& out) {
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return !text.empty() && end != nullptr && *end == '\0';
}

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    parts.push_back(UnescapeJournalText(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start)));
    if (tab == std::string::npos) return parts;
    start = tab + 1;
  }
}

const char* Flag(bool value) { return value ? "1" : "0"; }

}  // namespace

// Three zeros give 1000. Multiplying whole powers of ten stays exact in a double over the range
// ReadOptionLine admits.
double TReconversionOptions::Factor() const {
  double factor = 1;
  for (int i = 0; i < Zeros; ++i) factor *= 10;
  return factor;
}

// The first row with the code wins if a code is listed twice.
double TReconversionOptions::NewFactorOf(const std::string& code, double own) const {
  for (const TNodoMonedas& moneda : Monedas)
    if (moneda.CodeMoneda == code) return moneda.NewFactor;
  return own;
}

std::string EscapeJournalText(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      // The escape sign is escaped too, so a typed "%09" is stored as "%2509" and comes back as
      // typed, not as a tab.
      case '%': out += "%25"; break;
      case '\t': out += "%09"; break;
      case '\n': out += "%0A"; break;
      case '\r': out += "%0D"; break;
      case '|': out += "%7C"; break;
      default: out += c;
    }
  }
  return out;
}

std::string UnescapeJournalText(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A percent sign without two characters after it is kept as it stands, as in "50%".
    if (text[i] == '%' && i + 2 < text.size()) {
      const int value = static_cast<int>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
      out += static_cast<char>(value);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::vector<std::string> OptionLines(const TReconversionOptions& o) {
  std::vector<std::string> lines;
  auto add = [&](const char* name, const std::string& value) {
    lines.push_back(std::string(name) + "\t" + EscapeJournalText(value));
  };
  add("conversion", Flag(o.Conversion));
  add("ceros", std::to_string(o.Zeros));
  add("historico", Flag(o.Historico));
  add("puntos", Flag(o.Puntos));
  add("manager", Flag(o.Manager));
  add("recalculo", Flag(o.Recalculo));
  add("reporte", Flag(o.Reporte));
  add("presupuestos", std::to_string(static_cast<int>(o.Presupuestos)));
  add("pedidos", std::to_string(static_cast<int>(o.Pedidos)));
  add("ordencompra", std::to_string(static_cast<int>(o.OrdenCompra)));
  add("ordenservicio", std::to_string(static_cast<int>(o.OrdenServicio)));
  add("nombre", o.NameMoneda);
  add("simbolo", o.SimboloMoneda);
  add("rma", o.DirectorioRMA);
  add("importacion", o.DirectorioImportacion);
  add("datos", o.DataFolder);
  add("monedalocal", o.LocalCurrency);
  add("fecha", o.FechaTrabajo);
  for (const std::string& folder : o.PuntosFolders) add("punto", folder);
  for (const TNodoMonedas& m : o.Monedas) {
    // Built by hand because add takes a single value and would escape the tabs between these four.
    lines.push_back("moneda\t" + EscapeJournalText(m.CodeMoneda) + "\t" + EscapeJournalText(m.NameMoneda) + "\t" +
                    Number(m.FactorActual) + "\t" + Number(m.NewFactor));
  }
  return lines;
}

// Sets only what the line names, so an option without a line keeps the value already in o. The
// "punto" and "moneda" lines append, which means that reading a journal into a used structure
// would double those lists.
bool ReadOptionLine(const std::string& line, TReconversionOptions& o) {
  const std::vector<std::string> parts = Split(line);
  if (parts.size() < 2) return false;
  const std::string& name = parts[0];
  const std::string& value = parts[1];
  if (name == "moneda") {
    TNodoMonedas m;
    if (parts.size() != 5 || !ToNumber(parts[3], m.FactorActual) || !ToNumber(parts[4], m.NewFactor)) return false;
    m.CodeMoneda = parts[1];
    m.NameMoneda = parts[2];
    o.Monedas.push_back(std::move(m));
    return true;
  }
  if (parts.size() != 2) return false;
  // Only "1" selects deletion; any other value falls back to converting the documents.
  auto choice = [&](TTransitChoice& out) { out = value == "1" ? TTransitChoice::Eliminar : TTransitChoice::Convertir; };
  if (name == "conversion") o.Conversion = value == "1";
  else if (name == "ceros") {
    double zeros = 0;
    // Refuses a count outside 1 to 6, so a journal line with 0 or 7 is reported as damaged before
    // it can set a wrong factor.
    if (!ToNumber(value, zeros) || zeros < 1 || zeros > 6) return false;
    o.Zeros = static_cast<int>(zeros);
  } else if (name == "historico") o.Historico = value == "1";
  else if (name == "puntos") o.Puntos = value == "1";
  else if (name == "manager") o.Manager = value == "1";
  else if (name == "recalculo") o.Recalculo = value == "1";
  else if (name == "reporte") o.Reporte = value == "1";
  else if (name == "presupuestos") choice(o.Presupuestos);
  else if (name == "pedidos") choice(o.Pedidos);
  else if (name == "ordencompra") choice(o.OrdenCompra);
  else if (name == "ordenservicio") choice(o.OrdenServicio);
  else if (name == "nombre") o.NameMoneda = value;
  else if (name == "simbolo") o.SimboloMoneda = value;
  else if (name == "rma") o.DirectorioRMA = value;
  else if (name == "importacion") o.DirectorioImportacion = value;
  else if (name == "datos") o.DataFolder = value;
  else if (name == "monedalocal") o.LocalCurrency = value;
  else if (name == "fecha") o.FechaTrabajo = value;
  else if (name == "punto") o.PuntosFolders.push_back(value);
  return true;
}
