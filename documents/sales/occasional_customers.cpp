/*
 * Looks up occasional customers by identification and stores new ones when the sale's window
 * closes. Buscar opens the table when needed and records in guardar_ whether the key was absent;
 * Guardar acts on that flag, then clears it and closes the table. Both use Key, so the search and
 * the stored row agree on spelling.
 */
#include "documents/sales/occasional_customers.h"

#include "core/data/data_modules.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "core/text_codec.h"

namespace {

std::string Trim(const std::string& text) {
  std::size_t first = 0, last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= 32) ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= 32) --last;
  return text.substr(first, last - first);
}

}  // namespace

TClientesEventuales::~TClientesEventuales() {
  // An exception must not leave a destructor, so a failed close is swallowed.
  try {
    table_.Close();
  } catch (const std::exception&) {
  }
}

std::string TClientesEventuales::Key(const std::string& identification) { return AnsiUpperCase(Trim(identification)); }

// Each line brings its own leading space: "A" and "B" give " A B", and an empty line adds just a
// space.
std::string TClientesEventuales::Direccion(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += " " + Trim(line);
  return out;
}

std::optional<TClientesEventuales::TFound> TClientesEventuales::Buscar(const std::string& identification) {
  const TKelvoSettings& s = Settings();
  const std::string key = Key(identification);
  if (key.empty()) return std::nullopt;
  try {
    if (!table_.Active()) {
      if (!FileExists(s.DATABASEPATH + s.DATAPATH + "SclientesEventuales" + s.EXTDATOS)) return std::nullopt;
      modules_.SistemaFiles.Openfiles(table_, "SclientesEventuales" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                      &modules_.SistemaFiles.qzDataBaseI, true);
    } else {
      // A table left open by an earlier look-up is refreshed so that this search works on current
      // rows.
      table_.Refresh();
    }
    if (!table_.Active()) return std::nullopt;
    table_.SetIndexName("");
    if (table_.FindKey({nuxtor::Variant(key)})) {
      guardar_ = false;
      return TFound{table_.FieldByName("FEC_DESCRIPCION")->AsString(), table_.FieldByName("FEC_TELEFONO")->AsString(),
                    table_.FieldByName("FEC_DIRECCION")->AsString()};
    }
    // Set only after a completed search that found nothing; an error below turns it off, so a
    // failed look-up does not lead to a new row.
    guardar_ = true;
  } catch (const std::exception&) {
    guardar_ = false;
  }
  return std::nullopt;
}

void TClientesEventuales::Guardar(const std::string& identification, const std::string& contacto,
                                  const std::string& telefono, const std::vector<std::string>& despacho) {
  try {
    const std::string key = Key(identification);
    if (table_.Active() && guardar_ && !key.empty() && !contacto.empty()) {
      table_.SetIndexName("");
      // Searched again because the customer may have been added since the look-up.
      if (!table_.FindKey({nuxtor::Variant(key)})) {
        table_.Insert();
        table_.FieldByName("FEC_CODIGO")->SetAsString(key);
        table_.FieldByName("FEC_DESCRIPCION")->SetAsString(contacto);
        table_.FieldByName("FEC_TELEFONO")->SetAsString(telefono);
        table_.FieldByName("FEC_DIRECCION")->SetAsString(Direccion(despacho));
        table_.Post();
      }
    }
  } catch (const std::exception&) {
    try {
      // A failed Post can leave the insert pending, so it is cancelled before the table is closed.
      if (table_.Active() && table_.State() == nuxtor::dsInsert) table_.Cancel();
    } catch (const std::exception&) {
    }
  }
  guardar_ = false;
  try {
    table_.Close();
  } catch (const std::exception&) {
  }
}
