/*
 * Holds the rules behind the choices in the sales totals: document series, salesperson and
 * classification. The series rules work on a TSeriesSistema snapshot that LeerSeries takes from
 * the table, so they need no table access themselves. The salesperson review changes document
 * lines only after a confirmation supplied by the caller, and the classification methods search or
 * extend the table they are given.
 */
#include "documents/sales/sales_totals_choices.h"

#include "core/data/table_state_guard.h"
#include "core/document_kinds.h"
#include "documents/framework/totales_rules.h"
#include "engine/dataset/nuxtor_table.h"

bool TSalesTotalsChoices::OkUsandoSeries(int kind) { return kind == _Ventas || kind == _DevVentas; }

// With fewer than two series there is nothing to choose, so the default answer goes back.
// Otherwise a choice is allowed, and only TipoSerie 2 also proposes the salesperson's series.
TSerieAsignada TSalesTotalsChoices::AllowAssignSeries(int kind, const TSeriesSistema& sistema,
                                                      const std::string& serie_vendedor) {
  TSerieAsignada answer;
  if (!OkUsandoSeries(kind) || sistema.Rows < 2) return answer;
  answer.Allowed = true;
  if (sistema.TipoSerie == 2) answer.Serie = serie_vendedor;
  return answer;
}

// nullopt means the deposit does not decide the series. An empty serie_deposito that passes the
// tests is still returned as a value, so callers must tell the two apart.
std::optional<std::string> TSalesTotalsChoices::SerieDeDeposito(const TSeriesSistema& sistema, int32_t tipo_sucursal,
                                                                 const std::string& serie_deposito) {
  if (sistema.Rows < 2 || tipo_sucursal == 2 || sistema.TipoSerie != 1) return std::nullopt;
  return serie_deposito;
}

// A closed or empty table gives the defaults. TIPOSERIE is taken from the first row alone, and a
// missing or null field keeps the default type. The table is left on that first row.
TSeriesSistema TSalesTotalsChoices::LeerSeries(nuxtor::TNUXTORTable& sistema) {
  TSeriesSistema s;
  if (!sistema.Active()) return s;
  sistema.Refresh();
  sistema.First();
  if (sistema.Eof()) return s;
  s.Rows = sistema.RecordCount();
  if (nuxtor::TField* tipo = sistema.FindField("TIPOSERIE"); tipo != nullptr && !tipo->IsNull())
    s.TipoSerie = tipo->AsInteger();
  return s;
}

// While configuring, the kind alone decides, so the field can be shown even where the layout hides
// it or no choice is allowed.
bool TSalesTotalsChoices::SerieVisible(bool layout_shows, bool allowed, bool configuracion, int kind) {
  if (configuracion) return OkUsandoSeries(kind);
  return layout_shows && allowed;
}

bool TSalesTotalsChoices::VendedorEnabled(bool enabled, bool has_rows, bool active_look) {
  return enabled && has_rows && active_look;
}

std::string TSalesTotalsChoices::PreguntaVendedores(const std::string& caption_vendedores) {
  return "Los " + caption_vendedores + " asignados a las operaciones cargadas son diferentes, desea cambiarlos ?";
}

int TSalesTotalsChoices::ReviewCodeVendedor(TDocumentEntries& lines, const std::string& code,
                                            const std::string& caption_vendedores,
                                            const std::function<bool(const std::string&)>& confirm) {
  // Only lines brought from another document count, and a line without a salesperson is left
  // alone. For code "02", loaded lines with "01", "" and "02" give one difference.
  const auto differs = [&code](const RegItemsProducto& line) {
    const std::string assigned = line.VendedorAsignado.str();
    return !assigned.empty() && assigned != code && line.OrigenTrans > 0 && !line.DocumentoOrigen.str().empty();
  };
  bool any = false;
  // The first pass only looks, so the question is asked once and a refusal leaves every line as it
  // was. Without a confirm function nothing is changed.
  for (const TDocumentEntry& entry : lines)
    if (entry.Item && differs(*entry.Item)) any = true;
  if (!any || !confirm || !confirm(PreguntaVendedores(caption_vendedores))) return 0;
  int changed = 0;
  for (TDocumentEntry& entry : lines)
    if (entry.Item && differs(*entry.Item)) {
      entry.Item->VendedorAsignado = code;
      ++changed;
    }
  return changed;
}

std::optional<int32_t> TSalesTotalsChoices::CodigoClasificacion(nuxtor::TNUXTORTable& clasificaciones,
                                                                const std::string& name) {
  if (!clasificaciones.Active() || name.empty()) return std::nullopt;
  // The scan moves the cursor, so the guard is taken before First(). The code is read into the
  // result while the matching row is still current, before the guard goes out of scope.
  TTableStateGuard guard(clasificaciones);
  for (clasificaciones.First(); !clasificaciones.Eof(); clasificaciones.Next())
    if (clasificaciones.FieldByName("FCL_NOMBRE")->AsString() == name)
      return clasificaciones.FieldByName("FCL_CODIGO")->AsInteger();
  return std::nullopt;
}

std::optional<int32_t> TSalesTotalsChoices::NuevaClasificacion(nuxtor::TNUXTORTable& clasificaciones,
                                                               const std::string& name) {
  // The leading :: is needed: without it the name would find this method and call itself.
  return ::NuevaClasificacion(clasificaciones, name);
}
