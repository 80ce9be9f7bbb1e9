/*
 * Turns a line record into a display row and the row into cell texts. PrepareFormats runs first,
 * as it builds the number formats and empties the product cache. ConstructNodoOperaciones then
 * reads the current record, resolves codes through the lookup tables and has GetMontoOp work out
 * the amounts; GetFieldToPrint later formats one column of the row that NodoDisplay points to. The
 * lookup tables are shared, so most searches switch the index through TIndexRestorer, and a
 * missing table or key gives a plain fallback instead of an error.
 */
#include "inquiry/history/history_rows.h"

#include <cstdlib>
#include <utility>

#include "core/document_kinds.h"
#include "core/pascal_format.h"
#include "core/settings.h"

namespace {

// Strips blanks only; a text of nothing but blanks becomes empty.
std::string Trim(std::string text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// Puts a table's index back however the lookup ends.
class TIndexRestorer {
 public:
  // The old index name is saved in the initializer list, before the body switches to the new one.
  TIndexRestorer(THistoryLookupTable& table, const std::string& index) : table_(table), saved_(table.IndexName()) {
    table_.SetIndexName(index);
  }
  // May run while another exception is passing, so a failure to restore the index must not escape.
  ~TIndexRestorer() {
    try {
      table_.SetIndexName(saved_);
    } catch (...) {
    }
  }
  // A copy would put the index back a second time, perhaps in the middle of another lookup.
  TIndexRestorer(const TIndexRestorer&) = delete;
  TIndexRestorer& operator=(const TIndexRestorer&) = delete;

 private:
  THistoryLookupTable& table_;
  std::string saved_;
};

}  // namespace

// With 2 decimals for amounts FormatNumeros is "%18.2N". Emptying the cached product makes the
// next listing read its description afresh.
void THistoryRows::PrepareFormats() {
  const TKelvoSettings& settings = Settings();
  FormatNumeros = "%18." + std::to_string(settings.DecimalAllowMto) + "N";
  FormatCantidad = "%18." + std::to_string(settings.DecimalAllowCtd) + "N";
  FormatEnteros = "%18.0N";
  ActualCode.clear();
  ActualName.clear();
}

// Returns the first field, or "first-second" when a second is named, and an empty text if the
// table is absent, closed or lacks the key. The texts are copied before the restorer changes the
// index back.
std::string THistoryRows::GetDataFile(THistoryLookupTable* table, const std::string& key, const std::string& index,
                                      std::string_view first, std::string_view second) {
  if (table == nullptr || !table->Active()) return {};
  TIndexRestorer restorer(*table, index);
  if (!table->FindKey(key)) return {};
  std::string result = table->Text(first);
  if (!second.empty()) result += "-" + table->Text(second);
  return result;
}

// Document headers lie beside the lines of their period. The header table is reopened only when
// the database differs, so consecutive lines of one period share the open table.
void THistoryRows::ReviewDataBaseParh(const std::string& prefix, const THistoryRecordSource& query) {
  if (SourceDataOp == nullptr) return;
  const std::string database = query.DatabaseName();
  if (SourceDataOp->DatabaseName() != database) SourceDataOp->Reopen(prefix + "SOperacionInv" + ".DAT", database);
}

// Sales and purchases give "code-name" with the contact person from the header; other kinds give
// the responsible person alone. Without a header the bare code is returned.
std::string THistoryRows::GetNameCliente(const std::string& prefix, const THistoryRecordSource& query,
                                         const std::string& code, int32_t kind) {
  ReviewDataBaseParh(prefix, query);
  const std::string header = query.Text("FDI_OPERACION_AUTOINCREMENT");
  bool found = false;
  std::string name;
  if (SourceDataOp != nullptr && SourceDataOp->Active()) {
    TIndexRestorer restorer(*SourceDataOp, "");
    found = SourceDataOp->FindKey(header);
    if (found) name = SourceDataOp->Text(TransaccionesDeVentas.Contains(kind) || TransaccionesdeCompras.Contains(kind)
                                             ? "FTI_PERSONACONTACTO"
                                             : "FTI_RESPONSABLE");
  }
  // A flag and not an empty name decides this, since a header that exists may hold a blank name.
  if (!found) return code;
  if (TransaccionesDeVentas.Contains(kind) || TransaccionesdeCompras.Contains(kind)) return code + "-" + name;
  return name;
}

// Keeps the last product found, so a run of lines for one product searches once. The lot is added
// from each line and is never cached; a product that is not found returns its code without the
// lot.
std::string THistoryRows::GetProductoDetalle(const std::string& code, const std::string& lot) {
  if (!ActualCode.empty() && code == ActualCode) return ActualCode + "-" + ActualName + " " + lot;
  if (SourceProductoFile == nullptr || !SourceProductoFile->Active()) return code;
  TIndexRestorer restorer(*SourceProductoFile, "");
  if (!SourceProductoFile->FindKey(code)) return code;
  ActualCode = SourceProductoFile->Text("FI_CODIGO");
  ActualName = SourceProductoFile->Text("FI_DESCRIPCION");
  return ActualCode + "-" + ActualName + " " + lot;
}

// The second percentage applies to what the first leaves: a price of 100 with 10 and 5 percent
// gives 10 + 90 * 5 / 100 = 14.5. Percentages of zero or less count as no discount.
Currency THistoryRows::DescuentosGlobales(const THistoryRecordSource& line) {
  const Currency price = line.Amount("FDI_PRECIOCONDESCUENTO");
  const Currency first = line.Amount("FDI_PORCENTDESCUENTO1");
  const Currency second = line.Amount("FDI_PORCENTDESCUENTO2");
  const Currency d1 = first > Currency() ? price * first / kCien : Currency();
  return second > Currency() ? d1 + (price - d1) * second / kCien : d1;
}

// Converts the pending quantity into a fraction of the product's capacity: 6 pending with a
// capacity of 12 gives 0.5. Zero comes back when nothing is pending, the product is not found or
// the capacity is 0, which also avoids the division by zero. The search uses the index the table
// already has.
Currency THistoryRows::ExistenciaDetalleAjustes(const THistoryRecordSource& line) const {
  const Currency pending = line.Amount("FDI_CANTIDADPENDIENTE");
  if (!(pending > Currency()) || SourceInventarioFile == nullptr || !SourceInventarioFile->Active()) return {};
  if (!SourceInventarioFile->FindKey(line.Text("FDI_CODIGO"))) return {};
  const Currency capacity = SourceInventarioFile->Amount("FI_CAPACIDAD");
  if (capacity == Currency()) return {};
  return pending / capacity;
}

// Mode 0 is the amount without tax, 1 with tax, 2 the cost of sale and 3 the profit. Purchases and
// sales are multiplied by the exchange factor; kinds 1 to 4 are not, and carry no tax.
Currency THistoryRows::GetMontoOp(const THistoryRecordSource& line, int mode, int32_t kind) const {
  const Currency factor = line.Amount("FDI_FACTORCAMBIO");
  if (mode == 0 || mode == 1) {
    // The mode itself switches the tax on. A sale at 100 with taxes of 12 and factor 2 gives 200
    // in mode 0 and 224 in mode 1.
    const Currency taxes = (line.Amount("FDI_MONTOIMPUESTO1") + line.Amount("FDI_MONTOIMPUESTO2")) * mode;
    if (kind >= 1 && kind <= 3) return line.Amount("FDI_COSTOOPERACION");
    // An adjustment's cost is divided by its whole quantity, pending part included: 90 over 4 +
    // 0.5 gives 20.
    if (kind == 4) {
      const Currency divisor = line.Amount("FDI_CANTIDAD") + ExistenciaDetalleAjustes(line);
      return divisor == Currency() ? Currency() : line.Amount("FDI_COSTOOPERACION") / divisor;
    }
    if (TransaccionesdeCompras.Contains(kind)) return (line.Amount("FDI_COSTOOPERACION") + taxes) * factor;
    if (TransaccionesDeVentas.Contains(kind)) return (line.Amount("FDI_PRECIOCONDESCUENTO") + taxes) * factor;
    return {};
  }
  if (!TransaccionesDeVentas.Contains(kind)) return {};
  if (mode == 2) return line.Amount("FDI_COSTODEVENTAS") * factor;
  // Profit takes off the global discounts as well as the cost: (100 - 14.5 - 60) * 2 = 51.
  if (mode == 3)
    return (line.Amount("FDI_PRECIOCONDESCUENTO") - DescuentosGlobales(line) - line.Amount("FDI_COSTODEVENTAS")) *
           factor;
  return {};
}

// A kind without an abbreviation, such as 15 to 22, shows an empty cell.
std::string THistoryRows::GetNameDocumento(int32_t kind) {
  switch (kind) {
    case 1: return "TRA";
    case 2: return "CAR";
    case 3: return "DES";
    case 4: return "AJU";
    case 5: return "O/C";
    case 6: return "COM";
    case 7: return "DEVCOM";
    case 8: return "NE/COMPRA";
    case 9: return "PRE";
    case 10: return "PED";
    case 11: return "FAC";
    case 12: return "DEVVEN";
    case 13: return "NE/VENTA";
    case 14: return "APA";
    case 23: return "O/S";
    default: return {};
  }
}

// `query` must stand on a record; `prefix` must belong to the same period, as it names the header
// table that may be opened here.
void THistoryRows::ConstructNodoOperaciones(const std::string& prefix, const THistoryRecordSource& query,
                                            THistoryRow& row) {
  const int32_t kind = query.Integer("FDI_TIPOOPERACION");
  // The name column shows what the query did not fix: the product for a supplier or customer
  // history, the other party for a product history.
  row.NameCliente = OrigenDisplay != 0
                        ? GetProductoDetalle(query.Text("FDI_CODIGO"), query.Text("FDI_LOTE"))
                        : GetNameCliente(prefix, query, query.Text("FDI_CLIENTEPROVEEDOR"), kind);
  row.TipoOperacion = kind;
  row.NumeroDocumento = query.Text("FDI_DOCUMENTO");
  row.FechaDocumento = query.Date("FDI_FECHAOPERACION");
  row.FechaLibro = query.Date("FDI_FECHALIBRO");
  row.NameDepositoOrigen = GetDataFile(SourceDepositoFile, query.Text("FDI_DEPOSITOSOURCE"), "", "FDP_DESCRIPCION");
  row.NameVendedorAsignado =
      GetDataFile(SourceVendedorFile, query.Text("FDI_VENDEDORASIGNADO"), "", "FV_CODIGO", "FV_DESCRIPCION");
  row.DescripcionLote = query.Text("FDI_LOTE");
  row.MontoSinImpuesto = GetMontoOp(query, 0, kind);
  row.MontoConImpuesto = GetMontoOp(query, 1, kind);
  row.DescuentoParcial = query.Amount("FDI_DESCUENTOPARCIAL") * query.Amount("FDI_FACTORCAMBIO");
  row.CostoDeVenta = GetMontoOp(query, 2, kind);
  row.Utilidad = GetMontoOp(query, 3, kind);
  // Lines with status 4 count by their pending quantity, which then also feeds the totals of
  // columns 15 and 16.
  row.Cantidad = query.Integer("FDI_STATUS") == 4 ? query.Amount("FDI_CANTIDADPENDIENTE") : query.Amount("FDI_CANTIDAD");
  row.CantidadDescarga = query.Amount("FDI_UNDDESCARGA");
  row.FactorCambio = query.Amount("FDI_FACTORCAMBIO");
  row.NameUser = GetDataFile(SourceUserFile, query.Text("FDI_USER"), "CODIGO", "DESCRIPCION");
  row.CentroDeCosto = GetDataFile(SourceCentroFile, query.Text("FDI_CTOCOSTOSTR"), "", "CODIGO", "DESCRIPCION");
}

// The formats pad to 18 places; the padding is cut so that the caller can align the text.
std::string THistoryRows::FormatAmount(const std::string& format, Currency value) const {
  return Trim(Format(format, {value}));
}

// 2.5 is shown with the quantity decimals, 3 as a whole number.
std::string THistoryRows::FormatQuantity(Currency value) const {
  // The fraction of a negative quantity is below 0: it shows whole.
  const int64_t fraction = value.Scaled() % Currency::kScale;
  return FormatAmount(fraction > 0 ? FormatCantidad : FormatEnteros, value);
}

// The ids are those of the column settings, 0 to 19. `numeric` is set before the check for a row,
// so it is valid even when NodoDisplay is null and the text comes back empty.
std::string THistoryRows::GetFieldToPrint(int id, bool& numeric) const {
  numeric = (id >= 6 && id <= 12) || id == 14 || id == 15 || id == 16 || id == 18;
  if (NodoDisplay == nullptr) return {};
  const THistoryRow& row = *NodoDisplay;
  switch (id) {
    case 0: return GetNameDocumento(row.TipoOperacion);
    case 1: return row.NumeroDocumento;
    case 2:
      // The book date replaces the document date only for kinds 6 and 7, and only while
      // ActiveLibro is set.
      return DateToStr(ActiveLibro && (row.TipoOperacion == 6 || row.TipoOperacion == 7) ? row.FechaLibro
                                                                                            : row.FechaDocumento);
    case 3: return row.NameCliente;
    case 4: return row.NameDepositoOrigen;
    case 5: return row.NameVendedorAsignado;
    case 6: return FormatAmount(FormatNumeros, row.MontoSinImpuesto);
    case 7: return FormatAmount(FormatNumeros, row.MontoConImpuesto);
    case 8: return FormatAmount(FormatNumeros, row.DescuentoParcial);
    case 9: return FormatAmount(FormatNumeros, row.CostoDeVenta);
    case 10: return FormatAmount(FormatNumeros, row.Utilidad);
    // Profit as a percentage of the amount without tax: 51 over 200 gives 25.5. A zero amount
    // shows a zero margin instead of dividing by it.
    case 11: {
      const Currency margin =
          row.MontoSinImpuesto == Currency() ? Currency() : row.Utilidad / row.MontoSinImpuesto * kCien;
      return FormatAmount(FormatNumeros, margin) + "%";
    }
    case 12: return FormatQuantity(row.Cantidad);
    case 13: return row.DescripcionLote;
    case 14: return FormatQuantity(row.CantidadDescarga);
    // The row holds unit amounts, so the line total is worked out here: 200 with a quantity of 3
    // gives 600.
    case 15: return FormatAmount(FormatNumeros, row.MontoSinImpuesto * row.Cantidad);
    case 16: return FormatAmount(FormatNumeros, row.MontoConImpuesto * row.Cantidad);
    case 17: return row.CentroDeCosto;
    case 18: return FormatAmount(FormatNumeros, row.FactorCambio);
    case 19: return row.NameUser;
    default: return {};
  }
}
