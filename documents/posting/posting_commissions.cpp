// Sales commissions of a posting: each sales line's salesman, rate, base and
// amount in its item row, the document's total in its header, and the
// salesman's statistics for invoices and sales returns.
#include <string>

#include "core/data/data_modules.h"
#include "core/document_kinds.h"
#include "core/kelvo_library.h"
#include "core/settings.h"
#include "core/statistics_record.h"
#include "documents/posting/posting_run.h"
#include "documents/posting/posting_support.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;
using posting::TIndexRestore;
using posting::TRowWriter;
using posting::kPeriodRow;

namespace {

constexpr int kPorcentajeBit = 18;  // bits 18-23 levels 1 to 6, bit 24 the minimum

// Entry 0 tests bit 18 and entry 6 bit 24, so entry 2 (level 3) tests bit 20. A set bit makes the
// figure a percentage of the line's base; a clear one makes it an amount per unit sold.
bool EsPorcentaje(int32_t flags, int entry) { return (flags & (1 << (kPorcentajeBit + entry))) != 0; }

}  // namespace

// Loads the seven rates for the line's salesman and keeps them for the lines that follow. They are
// read again when the salesman changes or, for a salesman paid by category, when the product's
// category changes. A salesman who is not found is remembered too, with zero rates.
void PostingRun::GetTabladeComisiones(const RegItemsProducto& line) {
  const std::string vendedor = line.VendedorAsignado.str();
  const std::string categoria = line.CategoriaProducto.str();
  if (TablaDeComisionCargada && vendedor == ActualVendedor &&
      !(VendedorManageCategoria && categoria != ActualCategoria))
    return;
  // Cleared before the early returns below, so a salesman without rates does not inherit those of
  // the previous one.
  TablaDeComision.fill(Currency());
  TablaDeComisionP.fill(false);
  TablaDeComisionCargada = true;
  ActualVendedor = vendedor;
  if (vendedor.empty()) {
    VendedorManageCategoria = false;
    return;
  }
  auto load = [&](TNUXTORTable& table, const char* prefix, const char* flags) {
    const int32_t bits = table.FieldByName(flags)->AsInteger();
    for (int entry = 0; entry < 7; ++entry) {
      // Entries 0 to 5 read the fields ending in 1 to 6 and entry 6 the one ending in MIN, such as
      // FV_COMISIONVTA1 and FV_COMISIONVTAMIN.
      const std::string name = std::string(prefix) + (entry < 6 ? std::to_string(entry + 1) : "MIN");
      TablaDeComision[entry] = table.FieldByName(name)->AsCurrency();
      TablaDeComisionP[entry] = EsPorcentaje(bits, entry);
    }
  };
  TNUXTORTable& vendedores = modules_.ClientesFiles.FV_VENDEDORE;
  TIndexRestore restore(vendedores);
  vendedores.SetIndexName("");
  vendedores.Refresh();
  ActualCategoria = categoria;
  VendedorManageCategoria = false;
  if (!vendedores.FindKey({Variant(vendedor)})) return;
  // Category rates come before the salesman's own sales rates. With neither flag set the table
  // stays at zero.
  if (vendedores.FieldByName("FV_TIENECATEGORIA")->AsBoolean()) {
    TNUXTORTable& categorias = modules_.InventarioFiles.FD_CATEGORIAS;
    TIndexRestore restore_categorias(categorias);
    categorias.SetIndexName("");
    categorias.Refresh();
    // A category that is missing pays nothing; the table stays cleared.
    VendedorManageCategoria = true;
    if (categorias.FindKey({Variant(categoria)})) load(categorias, "FD_COMISIONVTA", "FD_INDEXPORCENT");
  } else if (vendedores.FieldByName("FV_TIENEVENTA")->AsBoolean()) {
    ActualCategoria.clear();
    load(vendedores, "FV_COMISIONVTA", "FV_INDEXPORCENT");
  }
}

// Fills the commission fields of an item row and the same values in the line. It neither edits nor
// posts `row`, so the caller must have it open for writing and post it afterwards.
void PostingRun::UpdateComisionesDeVenta(TNUXTORTable& row, int32_t index) {
  const int32_t kind = TipoOperacion;
  if (!TransaccionesDeVentas.Contains(kind)) return;
  RegItemsProducto& line = Line(index);
  const RegEncOperacion& h = EncabezadoOperacion;
  // The document's salesman stands in for an empty one. This comes before the rate lookup, which
  // is keyed by the line's salesman.
  if (line.VendedorAsignado.str().empty()) line.VendedorAsignado = h.Total_VendedorActivo.str();
  // A commission already on the line is kept; a rate is looked up only when it is zero. Price
  // level 3 with type 0 takes entry 2, while types 8 and 9 take entry 6, the minimum. A level
  // outside 1 to 6 leaves the commission at zero.
  if (line.Comision_Fija == Currency()) {
    int entry = -1;
    if (line.TipoComision == 0 && line.PriceForComision >= 1 && line.PriceForComision <= 6)
      entry = line.PriceForComision - 1;
    if (line.TipoComision == 8 || line.TipoComision == 9) entry = 6;
    if (line.TipoComision == 0 || entry == 6) GetTabladeComisiones(line);
    if (entry >= 0) {
      line.Comision_Fija = TablaDeComision[static_cast<std::size_t>(entry)];
      line.Comision_FijaP = TablaDeComisionP[static_cast<std::size_t>(entry)];
    }
  }
  TRowWriter w{row, &field_cache_};
  // Written only where the table has the column. A unit weight of 2, quantity 3 and 12 units each
  // give 72; a detail sale with capacity 12 brings that to 6.
  if (row.FindField("FDI_TOTALPESO") != nullptr) {
    Currency weight = line.PesoUnitario * line.Cantidad * line.CantDescarga;
    if (line.VentaDetallada) weight = DivCero(weight, line.Capacity);
    w.C("FDI_TOTALPESO", weight);
  }
  w.I("FDI_PRICEFORCOMISION", line.PriceForComision);
  w.I("FDI_TIPODECOMISION", line.TipoComision);
  w.C("FDI_COMISIONFIJA", line.Comision_Fija);
  w.B("FDI_COMISIONFIJAP", line.Comision_FijaP);
  const Currency base = line.PrecioConDescuento - DG(line.PrecioConDescuento);
  w.C("FDI_PRECIOBASECOMISION", base);
  const Currency factor = h.Total_FactorCambio;
  // A percentage applies to quantity times base: 4 units at 50 with a rate of 5 give 200 * 5 / 100
  // = 10. Otherwise the rate is an amount per unit, so 2.50 for 4 units also gives 10, whatever
  // the price. Truncation applies only to percentages at an exchange factor of 1.
  if (line.Comision_FijaP) {
    const Currency amount = Currency::MulDiv(line.Cantidad * base, line.Comision_Fija, Currency::FromInteger(100));
    line.MontoComision = factor == Currency::FromInteger(1) ? TruncDecimalAllow(true, amount, 0, true) : amount;
  } else {
    line.MontoComision = line.Comision_Fija * line.Cantidad;
  }
  w.S("FDI_VENDEDORASIGNADO", posting::Left(line.VendedorAsignado.str(), 50));
  w.C("FDI_MONTOCOMISION", line.MontoComision);
  // UpdateComisionDocumento reads this sum, so the lines have to be done before it runs.
  TotalComisionVenta += line.MontoComision;
  w.B("FDI_COMISIONBLOQUEADA",
      CompareNumber(h.Total_SaldoOperacion, Currency(), 2) && Settings().ComisionesVentaAfterCancel);
  w.B("FDI_COMISIONYAPAGADA", false);
  if ((kind != _Ventas && kind != _DevVentas) || !ModifyEstadistics) return;
  const std::string salesman = line.VendedorAsignado.str();
  // Salesmen found to have no statistics row are remembered, which spares their later lines the
  // lookup.
  if (salesmen_without_statistics_.count(salesman) != 0) return;
  TNUXTORTable& fixed = modules_.SistemaFiles.FX_FIXED;
  TIndexRestore restore(fixed);
  fixed.SetIndexName("");
  fixed.Refresh();
  if (!fixed.FindKey({Variant("5"), Variant(salesman)})) {
    salesmen_without_statistics_.insert(salesman);
    return;
  }
  fixed.Edit();
  try {
    nuxtor::TField& field = *fixed.FieldByName("FX_ESTADISTICA");
    const std::vector<uint8_t> bytes = field.IsNull() ? std::vector<uint8_t>() : field.AsBytes();
    // The whole record is decoded, changed in one row and written back, so its other values
    // survive.
    TStatisticsRecord record =
        TStatisticsRecord::FromBlob(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // The count moves by the sign alone, while amounts are also multiplied by the document's
    // factor. With sign -1 and factor 2, a commission of 10 takes 20 off columns 3 and 5.
    const int64_t s = SignoEstadistics;
    auto add = [&](int column, Currency value) {
      record.Set(0, kPeriodRow, column, record.Get(0, kPeriodRow, column) + value.ToDouble());
    };
    add(0, Currency::FromInteger(s));
    add(1, base * s * factor);
    add(3, line.MontoComision * s * factor);
    add(5, line.MontoComision * s * factor);
    const std::string blob = record.ToBlob();
    field.SetAsBytes(std::vector<uint8_t>(blob.begin(), blob.end()));
    fixed.Post();
  } catch (...) {
    if (fixed.State() == nuxtor::dsEdit) fixed.Cancel();
    throw;
  }
}

// Writes the summed commission into the document's header, found again by AutoCode. A total of
// zero or less leaves the header untouched.
void PostingRun::UpdateComisionDocumento() {
  const Currency total = TotalComisionVenta;
  if (!TransaccionesDeVentas.Contains(TipoOperacion) || !(total > Currency())) return;
  const RegEncOperacion& h = EncabezadoOperacion;
  TNUXTORTable& table = *FMainTrans;
  TIndexRestore restore(table);
  table.SetIndexName("");
  table.Refresh();
  if (!table.FindKey({Variant(h.AutoCode)})) return;
  const Currency hundred = Currency::FromInteger(100);
  Currency share = hundred;
  Currency period = total;
  // With a net of 1000 and 250 still owed, the share is 750 * 100 / 1000 = 75, and a commission of
  // 40 earns 75 * 40 / 100 = 30 in this period. Returns, paid documents and runs without the
  // setting keep 100 and the full total.
  if (TipoOperacion != _DevVentas && h.Total_SaldoOperacion > Currency() && Settings().ComisionesVentaAfterCancel) {
    // The share already collected earns now; the rest on collection.
    share = DivCero(Currency::MulDiv(h.Total_Neto - h.Total_SaldoOperacion, hundred, Currency::FromInteger(1)),
                    h.Total_Neto);
    period = Currency::MulDiv(share, total, hundred);
  }
  table.Edit();
  try {
    TRowWriter w{table};
    w.C("FTI_COMISIONVENTA", total);
    w.C("FTI_MONTOPERIODO", period);
    w.C("FTI_PORCENTPERIODO", share);
    table.Post();
  } catch (...) {
    if (table.State() == nuxtor::dsEdit) table.Cancel();
    throw;
  }
}
