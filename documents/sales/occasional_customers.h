// TClientesEventuales: the occasional customers of a sale (a document whose
// customer name starts with "?"), with no widget. Leaving the fiscal
// identification looks it up in SclientesEventuales (key: the identification
// trimmed and upper-cased); one not there is stored when the totals window
// closes, with the name, phone and address the clerk typed. A company
// without that table file neither looks up nor stores; errors are ignored
// (the sale never fails on them).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/dataset/nuxtor_table.h"

class TKelvoDataModules;

class TClientesEventuales {
 public:
  explicit TClientesEventuales(TKelvoDataModules& modules) : modules_(modules) {}
  ~TClientesEventuales();
  TClientesEventuales(const TClientesEventuales&) = delete;
  TClientesEventuales& operator=(const TClientesEventuales&) = delete;

  // The stored key of an identification.
  static std::string Key(const std::string& identification);
  // FEC_DIRECCION of address lines: " " + each trimmed line, in turn.
  static std::string Direccion(const std::vector<std::string>& lines);

  struct TFound {
    std::string Descripcion, Telefono, Direccion;
  };
  // Leaving the identification field: the stored customer, or none (then
  // the customer is stored on close). Nothing when the table file is missing.
  std::optional<TFound> Buscar(const std::string& identification);
  // The window closes: a customer looked up and not found, still not in the
  // table and with a name, is stored. The table is closed.
  void Guardar(const std::string& identification, const std::string& contacto, const std::string& telefono,
               const std::vector<std::string>& despacho);

  bool Abierta() const { return table_.Active(); }

 private:
  TKelvoDataModules& modules_;
  nuxtor::TNUXTORTable table_;
  bool guardar_ = false;
};
