/*
 * Takes a document's item lines back out of stock, costs, serials and statistics, one line at a
 * time. AnularDetalleOperacion drives the work: plain lines go to UpdateExistencia, composite ones
 * to UpdateExistenciaPartes, which calls UpdateExistencia again for its part rows. The methods
 * pass little as arguments and share the cursors of the run's tables instead, so the item line,
 * and for parts the part row, must stay current until its work is done. Inventory, stock and fixed
 * cursors are moved by the lookups, so values needed later are copied first.
 */
#include "closing/anulacion_detalle.h"

#include <vector>

#include "closing/anulacion_copia.h"
#include "closing/anulacion_estadisticas.h"
#include "closing/anulacion_run.h"
#include "closing/anulacion_tablas.h"
#include "core/cost_record.h"
#include "core/data/data_modules.h"
#include "core/data/stock_totals.h"
#include "core/document_kinds.h"
#include "documents/posting/posting_support.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

namespace {

// Value of FI_CLASIFICACION that sends a line down the parts path instead of the plain stock path.
constexpr int kClaseCompuesto = 2;

// A null field reads as zero, so the arithmetic below needs no null tests of its own.
Currency Cur(const TNUXTORTable& table, const char* field) {
  const nuxtor::TField* f = table.FieldByName(field);
  return f->IsNull() ? Currency() : Currency::FromDouble(f->AsFloat());
}

}  // namespace

// The side is copied once here, so the run must already know it; the run itself is held by
// reference and must outlive this object.
TAnulacionDetalle::TAnulacionDetalle(TAnulacionRun& run) : run_(run), lado_(run.Lado()) {}

int TAnulacionDetalle::Signo(int lado) { return lado == 0 || lado == 3 ? 1 : -1; }

// Example: 20 units at average 5, of which 10 were bought at 6 with factor 1, leave e = 10 and (20
// × 5 − 10 × 6) / 10 = 4. The zero test guards the division. A negative result is possible, and
// UpdateCostosInventario drops it.
Currency TAnulacionDetalle::NuevoPromedio(Currency e, Currency avg, Currency q, Currency f, Currency c) {
  if (e == Currency()) return Currency();
  return (((e + q) * avg - q * (f * c)) / e).RoundTo(4);
}

Currency TAnulacionDetalle::GetCantidad() const {
  const TNUXTORTable& items = const_cast<TAnulacionRun&>(run_).Items();
  const Currency q = Cur(items, "FDI_CANTIDAD");
  // Sales lines count in sale units: 3 sold with 12 units each move 36 in stock.
  return lado_ < 2 ? q * Cur(items, "FDI_UNDDESCARGA") : q;
}

// Leaves the inventory cursor on the line's product. A product that is not found counts as not
// composite; the plain path then skips its stock and statistics, but the line is still deleted.
bool TAnulacionDetalle::EsProductoCompuesto() {
  TNUXTORTable& inventario = run_.Tables().inventario;
  inventario.SetIndexName("");
  inventario.Refresh();
  return inventario.FindKey({Variant(run_.Items().FieldByName("FDI_CODIGO")->AsString())}) &&
         inventario.FieldByName("FI_CLASIFICACION")->AsInteger() == kClaseCompuesto;
}

// Walks the lines twice: once to count them for the progress figure, once to undo them. The second
// walk goes back to First after every line, because each pass deletes the row it worked on and the
// range shrinks until it is empty.
void TAnulacionDetalle::AnularDetalleOperacion() {
  TNUXTORTable& items = run_.Items();
  posting::TIndexRestore restore(items);
  items.Refresh();
  items.SetIndexName("FDI_KEYDELETE");
  items.SetRange({Variant(run_.AutoOperacion)}, {Variant(run_.AutoOperacion)});
  // Declared after the index guard, so it is destroyed before it.
  TRangeScope range{items};
  int lines = 0;
  for (items.First(); !items.Eof(); items.Next()) ++lines;
  int handled = 0;
  for (items.First(); !items.Eof(); items.First()) {
    // Reports the share finished before this line: four lines give 0, 25, 50 and 75, and 100 is
    // not reported here.
    if (run_.Progreso && lines > 0) run_.Progreso(handled++ * 100 / lines);
    const std::string code = items.FieldByName("FDI_CODIGO")->AsString();
    if (EsProductoCompuesto()) {
      UpdateExistenciaPartes();
      // Copied into a string because both calls below move through other tables while using it.
      const std::string document = items.FieldByName("FDI_DOCUMENTO")->AsString();
      AnularCargoOperacion(_Cargos, document);
      AnularCargoOperacion(_Descargos, document);
    } else {
      UpdateExistencia(false, false, GetCantidad(), code);
      // For a plain line the flag on the line decides about serials; for a part, UpdateExistencia
      // uses the flag of the product.
      if (items.FieldByName("FDI_USASERIALES")->AsBoolean()) UpdateSeriales(code);
    }
    // Last on purpose: every step above reads its keys and quantities from this row.
    items.Delete();
  }
}

// Changes one stock row by the signed quantity, then takes out the matching statistics. `part`
// tells a component of a composite from a plain line, and `first` marks the first component. An
// unknown product, or a class other than 0 and 3, returns before anything is written, so its
// statistics, and a part's serials, stay untouched too.
void TAnulacionDetalle::UpdateExistencia(bool first, bool part, Currency quantity, const std::string& code) {
  TAnulacionTablas& t = run_.Tables();
  TNUXTORTable& items = run_.Items();
  TNUXTORTable& inventario = t.inventario;
  inventario.SetIndexName("");
  inventario.Refresh();
  if (!inventario.FindKey({Variant(code)})) return;
  // Product values are read now because PartStatistics later moves this cursor to the composite.
  const int32_t clase = inventario.FieldByName("FI_CLASIFICACION")->AsInteger();
  if (clase != 0 && clase != 3) return;
  const int32_t handling = inventario.FieldByName("FI_MANEJOINVENTARIO")->AsInteger();
  const bool seriales = inventario.FieldByName("FI_SERIALES")->AsBoolean();
  const Currency capacity = inventario.FieldByName("FI_CAPACIDAD")->AsCurrency();
  const std::string category = inventario.FieldByName("FI_CATEGORIA")->AsString();
  // The line decides which of the two stock counters moves, also when the quantity belongs to a
  // part.
  const char* field = items.FieldByName("FDI_UNDDETALLADA")->AsBoolean() ? "FT_EXISTENCIADETALLADA" : "FT_EXISTENCIA";
  const int32_t line_warehouse = items.FieldByName("FDI_DEPOSITOSOURCE")->AsInteger();
  // Warehouse 0 on the line means the run's default warehouse.
  const int32_t warehouse = line_warehouse != 0 ? line_warehouse : run_.MasterDeposito;
  const std::string lot = items.FieldByName("FDI_LOTE")->AsString();
  const int32_t lot_key = items.FieldByName("FDI_LOTERANDOM")->AsInteger();
  // A purchase of 5 gives −5; a sale of 36 units gives +36.
  const Currency delta = quantity * Signo(lado_);

  TNUXTORTable& stock = t.stock;
  stock.SetIndexName("");
  stock.Refresh();
  // The key grows with the product's handling: 1 needs lot and lot key, 2 the lot only, and other
  // values match on product and warehouse alone. A key that is too short could change the stock of
  // another lot.
  nuxtor::TKeyValues key{Variant(4), Variant(code), Variant(warehouse)};
  if (handling == 1) {
    key.push_back(Variant(lot));
    key.push_back(Variant(lot_key));
  } else if (handling == 2) {
    key.push_back(Variant(lot));
  }
  if (stock.FindKey(key)) {
    posting::WriteRow(stock, true, [&] {
      nuxtor::TField* f = stock.FieldByName(field);
      // There is no floor at zero, so undoing a purchase whose goods have already left can make
      // the stock negative.
      f->SetAsCurrency(f->AsCurrency() + delta);
    });
  } else {
    run_.Modules().SistemaFiles.InsertAuditoria("KelvoUnitAnularForm.UpdateExistencia", 1290, line_warehouse, 0, 0);
    posting::WriteRow(stock, false, [&] {
      posting::TRowWriter w{stock};
      w.I("FT_TIPO", 4);
      w.S("FT_CODIGOPRODUCTO", code);
      w.I("FT_CODIGODEPOSITO", warehouse);
      w.S("FT_LOTE", lot);
      w.I("FT_LOTEAUTOINCREMENT", lot_key);
      w.B("FT_VISIBLE", true);
      w.C(field, delta);
    });
  }
  StoreStockTotals(stock, t.fixed, code);
  if (!part) {
    // Must follow the stock write, since the new average is computed from the stock left after the
    // purchase is gone. Parts and products with handling 1 do not get here.
    if (lado_ == 2 && handling != 1) UpdateCostosInventario(code, capacity);
    LineStatistics(TAnulacionLinea::FromTable(items), category, warehouse, code);
  } else {
    if (seriales) UpdateSeriales(code);
    PartStatistics(first, warehouse, code, category);
  }
}

// Fills the work amounts three times, because categories, warehouses and products, then
// currencies, then sellers read different ones. Each Inicializar call must come right before the
// AnularEstadisticas calls that use it, as it overwrites the previous set.
void TAnulacionDetalle::LineStatistics(const TAnulacionLinea& line, const std::string& category, int32_t warehouse,
                                       const std::string& product) {
  TAnulacionEstadisticas& s = run_.Estadisticas();
  s.InicializarEstadisticas(line);
  s.AnularEstadisticas(0, false, '1', category);
  s.AnularEstadisticas(0, false, '3', std::to_string(warehouse));
  s.AnularEstadisticas(0, false, 'B', product);
  s.InicializarEstaMonedas(line);
  s.AnularEstadisticas(0, false, '4', std::to_string(s.Encabezado().Moneda));
  s.InicializarVendedores(line);
  std::string seller = run_.Items().FieldByName("FDI_VENDEDORASIGNADO")->AsString();
  // A line without its own seller counts for the seller of the header.
  if (seller.empty()) seller = s.Encabezado().VendedorAsignado;
  s.AnularEstadisticas(0, false, '5', seller);
}

// Takes one part out of its own statistics and out of those of the composite it belongs to. Needs
// the part row and the item line still current.
void TAnulacionDetalle::PartStatistics(bool first, int32_t warehouse, const std::string& part,
                                       const std::string& part_category) {
  TAnulacionEstadisticas& s = run_.Estadisticas();
  TNUXTORTable& parts = run_.Tables().parts;
  TNUXTORTable& items = run_.Items();
  const double part_q = parts.FieldByName("FDC_CANTIDAD")->AsFloat();
  const double part_c = parts.FieldByName("FDC_COSTOOPERACION")->AsFloat();
  const double line_q = items.FieldByName("FDI_CANTIDAD")->AsFloat();
  const std::string moneda = std::to_string(s.Encabezado().Moneda);
  s.InitValoresDescargos(0, first, part_q, part_c, line_q);
  // For the sales sides the mode picks the slot pair: on a sale parts use mode 1 and the composite
  // mode 2, and on a sales return the two are swapped. The purchase sides ignore the mode.
  const int part_mode = lado_ == 1 ? 2 : 1;
  s.AnularEstadisticas(part_mode, false, 'B', part);
  s.AnularEstadisticas(part_mode, false, '1', part_category);
  s.AnularEstadisticas(part_mode, false, '3', std::to_string(warehouse));
  s.AnularEstadisticas(part_mode, false, '4', moneda);
  TNUXTORTable& inventario = run_.Tables().inventario;
  const std::string composite = items.FieldByName("FDI_CODIGO")->AsString();
  inventario.Refresh();
  // The cursor was on the part and now moves to the composite; if that is missing, only the part's
  // own figures have been changed.
  if (!inventario.FindKey({Variant(composite)})) return;
  const std::string category = inventario.FieldByName("FI_CATEGORIA")->AsString();
  // The composite's quantity counts with the first part only, while the cost of each part is
  // added. A line of 2 composites with three parts gives quantities 2, 0 and 0.
  s.InitValoresDescargos(1, first, part_q, part_c, line_q);
  const int composite_mode = lado_ == 1 ? 1 : 2;
  s.AnularEstadisticas(composite_mode, false, 'B', composite);
  s.AnularEstadisticas(composite_mode, false, '1', category);
  s.AnularEstadisticas(composite_mode, false, '4', moneda);
  // The sale figures of the line itself belong to the composite as a whole, so they are taken out
  // once, not once per part.
  if (!first) return;
  const TAnulacionLinea line = TAnulacionLinea::FromTable(items);
  s.InicializarEstadisticas(line);
  s.AnularEstadisticas(0, false, 'B', composite);
  s.AnularEstadisticas(0, false, '1', category);
  s.InicializarEstaMonedas(line);
  s.AnularEstadisticas(0, false, '4', moneda);
  s.InicializarVendedores(line);
  std::string seller = items.FieldByName("FDI_VENDEDORASIGNADO")->AsString();
  if (seller.empty()) seller = s.Encabezado().VendedorAsignado;
  s.AnularEstadisticas(0, false, '5', seller);
}

// Finds the part rows by operation and line number and deletes each after its stock is undone. The
// row must survive until UpdateExistencia returns, since PartStatistics reads its quantity and
// cost.
void TAnulacionDetalle::UpdateExistenciaPartes() {
  TNUXTORTable& parts = run_.Tables().parts;
  TNUXTORTable& items = run_.Items();
  parts.SetIndexName("");
  parts.Refresh();
  const nuxtor::TKeyValues key{Variant(items.FieldByName("FDI_OPERACION_AUTOINCREMENT")->AsInteger()),
                               Variant(items.FieldByName("FDI_SERIALNUMBER")->AsInteger())};
  parts.SetRange(key, key);
  TRangeScope range{parts};
  bool first = true;
  for (parts.First(); !parts.Eof(); parts.First()) {
    // The part quantity is used as stored, without multiplying by the line's quantity.
    UpdateExistencia(first, true, Cur(parts, "FDC_CANTIDAD"), parts.FieldByName("FDC_CODEPARTE")->AsString());
    first = false;
    parts.Delete();
  }
}

// Serials of all parts of a line share the line's key, so rows of other products are stepped over.
// Side 0 keeps the row and resets it, while the other sides delete it.
void TAnulacionDetalle::UpdateSeriales(const std::string& code) {
  TAnulacionTablas& t = run_.Tables();
  TNUXTORTable& serials = t.serials;
  TNUXTORTable& items = run_.Items();
  posting::TIndexRestore restore(serials);
  serials.Refresh();
  serials.SetIndexName("FS_KEYLOAD");
  const nuxtor::TKeyValues key{Variant(items.FieldByName("FDI_SERIALNUMBER")->AsInteger()),
                               Variant(items.FieldByName("FDI_OPERACION_AUTOINCREMENT")->AsInteger())};
  serials.SetRange(key, key);
  TRangeScope range{serials};
  serials.First();
  while (!serials.Eof()) {
    if (serials.FieldByName("FS_CODIGOP")->AsString() != code) {
      serials.Next();
      continue;
    }
    if (lado_ == 0) {
      // Back in stock: the row leaves the range once its keys are cleared.
      posting::WriteRow(serials, true, [&] {
        posting::TRowWriter w{serials};
        w.I("FS_TIPO", 2);
        w.I("FS_TIPOOPERACION", 0);
        w.I("FS_RANDOMITEM", 0);
        w.I("FS_OPERACIONAUTOINCREMENT", 0);
        w.S("FS_DOCUMENTOVENTA", "");
        w.S("FS_CLIENTE", "");
        w.C("FS_PRECIOVENTA", Currency());
      });
      // Restarting ends safely in a finite number of steps, because each restart follows a row
      // that has left the range.
      serials.First();
      continue;
    }
    // Read before the delete, as the lookup below still needs it.
    const std::string serial = serials.FieldByName("FS_SERIAL")->AsString();
    serials.Delete();
    if (lado_ == 1 || lado_ == 2) {
      // DeleteSerialDisponible: the available record of the product.
      TNUXTORTable& local = t.serials_local;
      local.SetIndexName("");
      local.Refresh();
      if (local.FindKey({Variant(2), Variant(code), Variant(serial)})) local.Delete();
    }
  }
}

// Totals visible stock over all warehouses and lots, turning loose units into whole ones: 10 whole
// and 6 loose with capacity 12 give 10.5. With capacity 0 the loose units are left out, which
// avoids the division. Moves the stock cursor, so callers must be done with their row.
Currency TAnulacionDetalle::FindExistencia(const std::string& code, Currency capacity) {
  TNUXTORTable& stock = run_.Tables().stock;
  stock.SetIndexName("");
  stock.Refresh();
  stock.SetRange({Variant(4), Variant(code)}, {Variant(4), Variant(code)});
  TRangeScope range{stock};
  Currency whole, loose;
  for (stock.First(); !stock.Eof(); stock.Next()) {
    if (!stock.FieldByName("FT_VISIBLE")->AsBoolean()) continue;
    whole += stock.FieldByName("FT_EXISTENCIA")->AsCurrency();
    loose += stock.FieldByName("FT_EXISTENCIADETALLADA")->AsCurrency();
  }
  return whole + (capacity == Currency() ? Currency() : loose / capacity);
}

void TAnulacionDetalle::UpdateCostosInventario(const std::string& code, Currency capacity) {
  TNUXTORTable& fixed = run_.Tables().fixed;
  TNUXTORTable& items = run_.Items();
  fixed.SetIndexName("");
  fixed.Refresh();
  // Master codes are cut to 30 characters in this key.
  if (!fixed.FindKey({Variant("B"), Variant(posting::Left(code, 30))})) return;
  const Currency e = FindExistencia(code, capacity);
  nuxtor::TField& blob = *fixed.FieldByName("FX_COSTOS");
  RegCostos costos = CostosFromImage(blob.IsNull() ? std::vector<uint8_t>() : blob.AsBytes());
  ReadFixedCostos(costos);
  const Currency avg = NuevoPromedio(e, costos.CostoPromedioBs, Cur(items, "FDI_CANTIDAD"),
                                     Cur(items, "FDI_FACTORCAMBIO"), Cur(items, "FDI_COSTOOPERACION"));
  if (avg <= Currency()) return;  // the cost record is left as it was
  costos.CostoPromedioBs = avg;
  for (RegUnPrecio& set : costos.Precios) {
    // Margin on the price before tax: price 50 and average 40 give 20 percent, or 10 as an amount.
    // A zero price is set to 100 percent instead of dividing by it.
    if (set.PorcUtil) {
      set.Utilidad = set.SinImpuesto == Currency()
                         ? Currency::FromInteger(100)
                         : (Currency::FromInteger(100) - Currency::MulDiv(avg, kCien, set.SinImpuesto)).RoundTo(4);
    } else {
      set.Utilidad = set.SinImpuesto - avg;
    }
  }
  const auto image = FixedCostosImage(costos);
  posting::WriteRow(fixed, true, [&] { blob.SetAsBytes(std::vector<uint8_t>(image.begin(), image.end())); });
}

// Empties the documents derived from a composite line but keeps their headers, marked and with
// zero amounts. Stock is not changed here; the part rows have already done that. If another line
// names the same document, its headers are found again and simply marked once more.
void TAnulacionDetalle::AnularCargoOperacion(int32_t kind, const std::string& document) {
  TAnulacionTablas& t = run_.Tables();
  TNUXTORTable& local = t.header_local;
  posting::TIndexRestore restore(local);
  local.Refresh();
  local.SetIndexName("FTI_KEYORIGEN");
  const nuxtor::TKeyValues key{Variant(kind), Variant(1), Variant(document)};
  local.SetRange(key, key);
  TRangeScope range{local};
  for (local.First(); !local.Eof(); local.Next()) {
    const int32_t derived_kind = local.FieldByName("FTI_TIPO")->AsInteger();
    // Kinds that are neither sales nor purchases keep their lines in the inventory table.
    TNUXTORTable& lines = TransaccionesDeVentas.Contains(derived_kind)    ? t.items_venta
                          : TransaccionesdeCompras.Contains(derived_kind) ? t.items_compra
                                                                          : t.items_inv;
    // Setting an index and range on the table AnularDetalleOperacion is walking would lose its
    // place, so that table is left alone.
    if (&lines != &run_.Items()) {
      posting::TIndexRestore restore_lines(lines);
      lines.Refresh();
      lines.SetIndexName("FDI_KEYDELETE");
      const nuxtor::TKeyValues own{Variant(local.FieldByName("FTI_AUTOINCREMENT")->AsInteger()),
                                   Variant(local.FieldByName("FTI_DOCUMENTO")->AsString())};
      lines.SetRange(own, own);
      TRangeScope lines_range{lines};
      for (lines.First(); !lines.Eof(); lines.First()) lines.Delete();
    }
    posting::WriteRow(local, true, [&] {
      local.FieldByName("FTI_RESPONSABLE")->SetAsString(kContactoAnulado);
      // The contact too, so that one test finds every annulled header.
      local.FieldByName("FTI_PERSONACONTACTO")->SetAsString(kContactoAnulado);
      ZeroAmounts(local);
    });
  }
}
