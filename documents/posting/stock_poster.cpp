/*
 * Carries each line of a document into stock: the warehouse rows, the product's fixed row, the
 * offers sold and the statistics. GoUpdateInventario handles one line, first the product and its
 * category, then one warehouse or, for a transfer, two, and last the currency statistics.
 * Quantities pass through CheckCantidad, which removes what a delivery note already moved, and
 * ConvertCantidad, which splits them into packages and loose units and leaves the packages in the
 * line's RealUpdateCantidad. Statistics are written through OnFixedRow, which holds the shared
 * SFixed row in edit while a callback changes it. Open must come before the lines, and
 * StoreStockTotals works through the products collected in moved_.
 */
#include "documents/posting/stock_poster.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/data/data_modules.h"
#include "core/data/module_support.h"
#include "core/data/stock_totals.h"
#include "core/document_kinds.h"
#include "core/kelvo_library.h"
#include "core/settings.h"
#include "core/statistics_record.h"
#include "core/text_codec.h"
#include "documents/posting/posting_run.h"
#include "documents/posting/posting_support.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;
using posting::TIndexRestore;
using posting::TTableOpen;
using posting::kPeriodRow;

namespace {

// Columns of the period row that UpdateEstadistics fills in addition to the caller's slot and the
// one after it.
constexpr int kCostoVenta = 5, kDescuento = 6, kUtilidad = 7;

// Scaled values hold four decimals: 2.5 is 25000, whose remainder by 10000 is 5000, hence a
// fraction.
bool Fraccion(Currency value) { return value.Scaled() % 10000 != 0; }
// Integer division cuts toward zero, so 2.5 gives 2 and -2.5 gives -2.
Currency ParteEntera(Currency value) { return Currency::FromScaled(value.Scaled() / 10000 * 10000); }

}  // namespace

TStockPoster::TStockPoster(PostingRun& run, TKelvoDataModules& modules) : run_(run), modules_(modules) {}

TStockPoster::~TStockPoster() { Close(); }

// Opens the stock table unless it is already active, and keeps the other tables open through the
// entries of opened_. The offers table is opened only when some line carries an offer limit.
void TStockPoster::Open() {
  const TKelvoSettings& s = Settings();
  TSistemaFiles& sistema = modules_.SistemaFiles;
  if (!stock_.Active())
    sistema.Openfiles(stock_, s.PREFIXHISTORICO + "SinvDep" + s.PREFIJOINV + s.EXTDATOS, HistoryFolder(),
                      &sistema.qzDataBaseI, true);
  opened_.push_back(std::make_unique<TTableOpen>(sistema, sistema.FX_FIXED, "SFixed" + s.PREFIJOINV));
  opened_.push_back(
      std::make_unique<TTableOpen>(sistema, modules_.InventarioFiles.FI_INVENTARIOS, "Sinventario" + s.PREFIJOINV));
  offers_ = false;
  for (const TDocumentEntry& entry : run_.ListUpdate)
    offers_ = offers_ || (entry.Item && entry.Item->MaxCantidadOferta > Currency());
  if (offers_) opened_.push_back(std::make_unique<TTableOpen>(sistema, modules_.InventarioFiles.FII_OFERTAS, "SInvOferta"));
}

// Call it after Open, which sets offers_. The product table is opened but not listed, as the code
// here only reads it.
std::vector<TNUXTORTable*> TStockPoster::TablesToWrite() {
  std::vector<TNUXTORTable*> tables{&stock_, &modules_.SistemaFiles.FX_FIXED};
  if (offers_) tables.push_back(&modules_.InventarioFiles.FII_OFERTAS);
  return tables;
}

// Errors from closing the table are swallowed because the destructor also comes through here, and
// an exception leaving a destructor ends the program.
void TStockPoster::Close() {
  opened_.clear();
  try {
    stock_.Close();
  } catch (...) {
  }
}

// ---- The step.

void TStockPoster::GoUpdateInventario(int32_t index) {
  PostingRun& r = run_;
  const RegItemsProducto& line = r.Line(index);
  if (r.UpdateInv) {
    // Must precede UpdateCategorias, since it loads the ActCategoria that call passes on.
    UpdateProductos(index, r.SignoSource);
    if (r.ModifyEstadistics)
      UpdateCategorias(index, ActCategoria, MontoEstadistica(index), MontoLocal(index), line.Cantidad,
                       r.PosEstadistics, r.SignoEstadistics, true);
  }
  if (r.UpdateDepositos) {
    const Currency q = CheckCantidad(index, line.Cantidad);
    // A transfer books the line twice, out of the source and into the target. The literal -1 and 1
    // turn only the warehouse statistics; the stock itself follows SignoSource and SignoTarget.
    if (r.TipoOperacion == _Traslados) {
      IncrementaDeposito(0, index, -1, line.CantOriginal, q, r.SignoSource, line.DepositoUpdateS);
      IncrementaDeposito(1, index, 1, line.CantOriginal, q, r.SignoTarget, line.DepositoUpdateD);
    } else {
      IncrementaDeposito(0, index, 1, line.CantOriginal, q, r.SignoSource, line.DepositoUpdateS);
    }
  }
  if (r.ModifyEstadistics && r.UpdateInv)
    UpdateEstadisticasMoneda(index, r.EncabezadoOperacion.MonedaOp, MontoEstadistica(index), MontoLocal(index),
                             line.Cantidad, r.PosEstadistics, r.SignoEstadistics);
}

Currency TStockPoster::MontoEstadistica(int32_t index) const {
  const RegItemsProducto& line = run_.Line(index);
  return run_.GetMontoNeto(line.PrecioConDescuento, line.CostoPrecio);
}

Currency TStockPoster::MontoLocal(int32_t index) const {
  return run_.FactorCambioXCostoOperacion(index, MontoEstadistica(index));
}

// The five values follow the key of the default index, so callers select that index first. The 4
// is the row type that a new stock row gets in FT_TIPO.
bool TStockPoster::FindStockRow(const std::string& product, int32_t warehouse, const std::string& lot,
                                int32_t lot_id) {
  return stock_.FindKey({Variant(4), Variant(product), Variant(warehouse), Variant(lot), Variant(lot_id)});
}

// Moves one line in one warehouse, on the existing stock row or on a new one, then adds to the
// warehouse statistics. `sign` applies to stock and `s` to statistics; `full` is the line's
// original quantity and matters only for adjustments.
void TStockPoster::IncrementaDeposito(int side, int32_t index, int s, Currency full, Currency q, int sign,
                                      int32_t warehouse) {
  PostingRun& r = run_;
  RegItemsProducto& line = r.Line(index);
  const int32_t kind = r.TipoOperacion;
  const int32_t w = line.UsaDepositos ? r.RevisarDepositoTransaccion(side, warehouse) : -1;
  // Other product types have no stock row to move; they go straight to the warehouse statistics.
  if (line.TipoProducto == 0 || line.TipoProducto == 3) {
    const std::string product = line.RealCode.str();
    Moved(product);
    // Adjustments, orders and layaways below add q as it comes, without this sign.
    const Currency t = q * static_cast<int64_t>(sign);
    const bool detailed = line.VentaDetallada;
    const bool sale_kind = kind == _Ventas || kind == _DevVentas || kind == _NEntregaClientes;
    TIndexRestore restore(stock_);
    stock_.SetIndexName("");
    stock_.Refresh();
    // A new purchase lot skips the search and goes to the insert branch.
    const bool found = !line.NewLoteCompras && FindStockRow(product, w, line.NloteMatriz.str(), line.RandomLote);
    posting::TRowWriter row{stock_, &fields_};
    auto field = [&](const char* name) { return fields_.Field(stock_, name).AsCurrency(); };
    if (found) {
      Currency pool;
      bool pooled = false;
      if ((kind == _Descargos || sale_kind) && detailed) {
        // Collects the loose units of all lots in the warehouse and zeroes them, so the balance
        // can be written back on this one row. It edits and posts rows of the same table, so it
        // has to run before Edit, and the row must be found again afterwards.
        pool = FindFixedDetalle(0, true, w, product);
        pooled = true;
        FindStockRow(product, w, line.NloteMatriz.str(), line.RandomLote);
      }
      stock_.Edit();
      try {
        switch (kind) {
          case _Descargos:
          case _Ventas:
          case _DevVentas:
          case _NEntregaClientes: {
            if (pooled) {
              ConvertCantidad(pool, sign, CheckCantidad(index, line.Cantidad), index);
              row.C("FT_EXISTENCIADETALLADA", pool);
            } else {
              Currency none;
              // Without loose sale the pool is a throwaway; the call is made for the
              // RealUpdateCantidad it sets, which the next write needs.
              ConvertCantidad(none, sign, CheckCantidad(index, line.Cantidad), index);
            }
            row.C("FT_EXISTENCIA", field("FT_EXISTENCIA") + line.RealUpdateCantidad * static_cast<int64_t>(sign));
            if (sale_kind) UpdateCantidadOferta(index, sign, line.RealUpdateCantidad);
            break;
          }
          case _Ajustes:
            row.C("FT_EXISTENCIA", field("FT_EXISTENCIA") + q);
            row.C("FT_EXISTENCIADETALLADA", field("FT_EXISTENCIADETALLADA") + full);
            break;
          case _OrdenCompra: {
            Currency add = t;
            // A loose quantity is ordered in packages: 24 units at a capacity of 12 add 2. A
            // capacity of zero adds nothing instead of dividing by it.
            if (detailed)
              add = line.Capacity == Currency() ? Currency() : (q / line.Capacity) * static_cast<int64_t>(sign);
            row.C("FT_EXISTENCIAORDENCOMPRA", field("FT_EXISTENCIAORDENCOMPRA") + add);
            break;
          }
          case _Pedidos:
            row.C("FT_EXISTENCIAPEDIDO", field("FT_EXISTENCIAPEDIDO") + GetCantidadxPresentacion(index, q));
            break;
          case _Apartados:
            row.C("FT_EXISTENCIAAPARTADA", field("FT_EXISTENCIAAPARTADA") + GetCantidadxPresentacion(index, q));
            break;
          default:
            if (detailed)
              row.C("FT_EXISTENCIADETALLADA", field("FT_EXISTENCIADETALLADA") + t);
            else
              row.C("FT_EXISTENCIA", field("FT_EXISTENCIA") + t);
            break;
        }
        stock_.Post();
      } catch (...) {
        // Leaves edit mode before the error goes on, so the table is not left with a pending
        // change.
        if (stock_.State() == nuxtor::dsEdit) stock_.Cancel();
        throw;
      }
    } else {
      if (line.NewLoteCompras && !r.UpdateItemsTrans) r.InsertLoteDeProductos(index);
      Currency pool;
      // Even without a row for this lot, other lots of the warehouse may hold loose units; they
      // are gathered before Insert, while the table can still be walked.
      if (sale_kind && detailed) pool = FindFixedDetalle(0, true, w, product);
      modules_.SistemaFiles.InsertAuditoria("KelvoUnitUpdateForm.IncrementaDeposito", 1531, w, 0, kind);
      stock_.Insert();
      try {
        row.B("FT_VISIBLE", true);
        row.I("FT_TIPO", 4);
        row.S("FT_CODIGOPRODUCTO", product);
        row.I("FT_CODIGODEPOSITO", w);
        row.S("FT_LOTE", line.NloteMatriz.str());
        row.I("FT_LOTEAUTOINCREMENT", line.RandomLote);
        // With no earlier balance, the quantities are stored directly rather than added.
        switch (kind) {
          case _Ajustes:
            row.C("FT_EXISTENCIA", q);
            row.C("FT_EXISTENCIADETALLADA", full);
            break;
          case _OrdenCompra:
            row.C("FT_EXISTENCIAORDENCOMPRA", t);
            break;
          case _Pedidos:
            row.C("FT_EXISTENCIAPEDIDO", GetCantidadxPresentacion(index, q));
            break;
          case _Ventas:
          case _DevVentas:
          case _NEntregaClientes:
            ConvertCantidad(pool, sign, CheckCantidad(index, line.Cantidad), index);
            if (detailed) row.C("FT_EXISTENCIADETALLADA", pool);
            row.C("FT_EXISTENCIA", line.RealUpdateCantidad * static_cast<int64_t>(sign));
            UpdateCantidadOferta(index, sign, line.RealUpdateCantidad);
            break;
          case _Apartados:
            row.C("FT_EXISTENCIAAPARTADA", GetCantidadxPresentacion(index, q));
            break;
          default:
            row.C(detailed ? "FT_EXISTENCIADETALLADA" : "FT_EXISTENCIA", t);
            break;
        }
        stock_.Post();
      } catch (...) {
        if (stock_.State() == nuxtor::dsInsert) stock_.Cancel();
        throw;
      }
    }
  }
  // Runs for every product type, after the stock row is posted.
  if (line.UsaDepositos && (r.ModifyEstadistics || r.ModifyEstadisticsTralados))
    UpdateEstadisticasDepositos(index, true, MontoEstadistica(index), MontoLocal(index), q, r.PosEstadistics,
                                s * r.SignoEstadistics, w);
}

void TStockPoster::StoreStockTotals() {
  // The leading :: reaches the free function, which the member of the same name would otherwise
  // hide. Clearing the list makes a second call do nothing.
  for (const std::string& product : moved_) ::StoreStockTotals(stock_, modules_.SistemaFiles.FX_FIXED, product);
  moved_.clear();
}

// ---- Quantities.

Currency TStockPoster::CheckCantidad(int32_t index, Currency q) const {
  const RegItemsProducto& line = run_.Line(index);
  const int32_t kind = run_.TipoOperacion;
  // A purchase or sale made from a delivery note moves only what exceeds the note: with 8 already
  // delivered, a quantity of 10 gives 2 and one of 5 gives 0, not a negative movement.
  if ((kind == _Compras || kind == _Ventas) && line.OrigenStatus == StatusTransito &&
      (line.OrigenTrans == _NEntregaCompras || line.OrigenTrans == _NEntregaClientes) &&
      !line.DocumentoOrigen.str().empty()) {
    const Currency moved = q - line.CantOrigen;
    return moved < Currency() ? Currency() : moved;
  }
  return q;
}

// For the kinds in TransaccionesDeVentas a loose line counts as 0 and any other is multiplied by
// its presentation, so 3 boxes of 12 give 36. Other kinds keep q.
Currency TStockPoster::GetCantidadxPresentacion(int32_t index, Currency q) const {
  const RegItemsProducto& line = run_.Line(index);
  if (!TransaccionesDeVentas.Contains(run_.TipoOperacion)) return q;
  return line.VentaDetallada ? Currency() : q * line.CantDescarga;
}

// Returns the packages to move and also stores them in RealUpdateCantidad, which callers read
// afterwards. `pool` holds the loose units on entry and the new loose balance on return.
Currency TStockPoster::ConvertCantidad(Currency& pool, int sign, Currency q, int32_t index) {
  RegItemsProducto& line = run_.Line(index);
  if (!line.VentaDetallada) {
    line.RealUpdateCantidad = q * line.CantDescarga;
    return line.RealUpdateCantidad;
  }
  const Currency wanted = q * line.CantDescarga;
  // The pool covers the whole quantity, or goods come back, so no package is touched: a pool of 10
  // less 4 becomes 6. A return of any size stays loose.
  if (run_.TipoOperacion == _DevVentas || wanted <= pool) {
    pool += wanted * static_cast<int64_t>(sign);
    line.RealUpdateCantidad = Currency();
    return line.RealUpdateCantidad;
  }
  // The loose units are used up first and q becomes the rest. With a presentation of 1, 15 wanted
  // against a pool of 3 leaves 12.
  if (pool > Currency()) {
    q = line.CantDescarga == Currency() ? Currency() : (wanted - pool) / line.CantDescarga;
    pool = Currency();
  }
  const Currency capacity = line.Capacity == Currency() ? kUno : line.Capacity;
  const Currency packages = q * line.CantDescarga / capacity;
  // Packages are opened whole. Those 12 units at a capacity of 10 are 1.2 packages, so 2 are taken
  // and 2 * 10 + 0 - 12 = 8 units return to the pool. A pool that was already negative is carried
  // into this sum.
  if (Fraccion(packages)) {
    line.RealUpdateCantidad = ParteEntera(packages) + kUno;
    pool = line.RealUpdateCantidad * capacity + pool - q * line.CantDescarga;
  } else {
    line.RealUpdateCantidad = packages;
  }
  return line.RealUpdateCantidad;
}

// Sums the product's loose units, in one warehouse for scope 0 and in all of them otherwise, and
// zeroes them on the way when `clear` is set.
Currency TStockPoster::FindFixedDetalle(int scope, bool clear, int32_t warehouse, const std::string& product) {
  TIndexRestore restore(stock_);
  stock_.SetIndexName("");
  nuxtor::TKeyValues key{Variant(4), Variant(product)};
  if (scope == 0) key.push_back(Variant(warehouse));
  stock_.SetRange(key, key);
  Currency total;
  try {
    for (stock_.First(); !stock_.Eof(); stock_.Next()) {
      nuxtor::TField& loose = fields_.Field(stock_, "FT_EXISTENCIADETALLADA");
      // Only visible rows count toward the total, while clearing applies to hidden rows too. The
      // cleared column is not part of the key, so posting does not disturb the walk.
      if (fields_.Field(stock_, "FT_VISIBLE").AsBoolean()) total += loose.AsCurrency();
      if (clear && loose.AsCurrency() != Currency()) {
        stock_.Edit();
        loose.SetAsCurrency(Currency());
        stock_.Post();
      }
    }
  } catch (...) {
    if (stock_.State() == nuxtor::dsEdit) stock_.Cancel();
    // The range is lifted on the error path as well; otherwise later searches would see only this
    // product's rows.
    stock_.CancelRange();
    throw;
  }
  stock_.CancelRange();
  return total;
}

// The unnamed first parameter is ignored, so the total covers the product's rows in every
// warehouse, narrowed to one lot when a lot is given.
Currency TStockPoster::FindExistencia(int32_t, bool no_negative, int32_t lot_key, const std::string& lot,
                                      const std::string& product, Currency capacity) {
  TIndexRestore restore(stock_);
  // A lot made only of spaces counts as no lot.
  const bool by_lot = lot.find_first_not_of(' ') != std::string::npos;
  if (by_lot) {
    stock_.SetIndexName("FT_KEYCODIGOLOTE");
    const nuxtor::TKeyValues key{Variant(4), Variant(product), Variant(lot), Variant(lot_key)};
    stock_.SetRange(key, key);
  } else {
    stock_.SetIndexName("");
    const nuxtor::TKeyValues key{Variant(4), Variant(product)};
    stock_.SetRange(key, key);
  }
  Currency total;
  for (stock_.First(); !stock_.Eof(); stock_.Next()) {
    total += fields_.Field(stock_, "FT_EXISTENCIA").AsCurrency();
    // Loose units are added as a share of a package: 6 units at a capacity of 12 add 0.5.
    if (capacity > kUno) total += fields_.Field(stock_, "FT_EXISTENCIADETALLADA").AsCurrency() / capacity;
  }
  stock_.CancelRange();
  return no_negative && total < Currency() ? Currency() : total;
}

// ---- Offers and product totals.

void TStockPoster::UpdateCantidadOferta(int32_t index, int sign, Currency q) {
  const RegItemsProducto& line = run_.Line(index);
  if (!(line.MaxCantidadOferta > Currency())) return;
  TNUXTORTable& offers = modules_.InventarioFiles.FII_OFERTAS;
  // Open leaves this table closed when no line has an offer limit.
  if (!offers.Active()) return;
  TIndexRestore restore(offers);
  offers.SetIndexName("FO_KEYLOAD");
  offers.Refresh();
  const nuxtor::TKeyValues key{Variant(line.RealCode.str())};
  offers.SetRange(key, key);
  // The range holds all offers of the product, so the line's own offer is then looked for by its
  // code.
  offers.First();
  while (!offers.Eof() && offers.FieldByName("FO_CODE")->AsString() != line.OfertaCodeAutoInc.str()) offers.Next();
  if (!offers.Eof()) {
    offers.Edit();
    try {
      nuxtor::TField& sold = *offers.FieldByName("FO_CANTIDADVENDIDA");
      // Stock and offer run in opposite directions: with 5 sold and a quantity of 2, sign -1 gives
      // 7 and sign 1 gives 3.
      sold.SetAsCurrency(sold.AsCurrency() - q * static_cast<int64_t>(sign));
      offers.Post();
    } catch (...) {
      if (offers.State() == nuxtor::dsEdit) offers.Cancel();
      offers.CancelRange();
      throw;
    }
  }
  offers.CancelRange();
}

// Runs `update` with the row of this kind and code in edit, then posts it. The callback must leave
// the table on that row and in edit mode. A missing row is skipped without an error.
template <typename F>
void TStockPoster::OnFixedRow(const std::string& kind, const std::string& code, F update) {
  TNUXTORTable& fixed = modules_.SistemaFiles.FX_FIXED;
  TIndexRestore restore(fixed);
  fixed.SetIndexName("");
  fixed.Refresh();
  if (!fixed.FindKey({Variant(kind), Variant(code)})) return;
  fixed.Edit();
  try {
    update();
    fixed.Post();
  } catch (...) {
    if (fixed.State() == nuxtor::dsEdit) fixed.Cancel();
    throw;
  }
}

// Updates the product's fixed row: costs, committed quantities, last cut and statistics, then the
// costs and documents of composed products. Nothing is changed unless both the product and its
// fixed row exist, which is checked before any cost routine runs.
void TStockPoster::UpdateProductos(int32_t index, int sign) {
  PostingRun& r = run_;
  const RegItemsProducto& line = r.Line(index);
  const int32_t kind = r.TipoOperacion;
  TNUXTORTable& products = modules_.InventarioFiles.FI_INVENTARIOS;
  TNUXTORTable& fixed = modules_.SistemaFiles.FX_FIXED;
  int32_t handling = 0;
  std::string category;
  {
    TIndexRestore restore(products);
    products.SetIndexName("");
    if (!products.FindKey({Variant(line.RealCode.str())})) return;
    category = products.FieldByName("FI_CATEGORIA")->AsString();
    handling = products.FieldByName("FI_MANEJOINVENTARIO")->AsInteger();
  }
  {
    TIndexRestore restore(fixed);
    fixed.SetIndexName("");
    fixed.Refresh();
    if (!fixed.FindKey({Variant("B"), Variant(line.RealCode.str())})) return;
  }
  ActCategoria = category;
  const bool purchase = kind == _Compras || kind == _DevCompras;
  // The cost routines run here with true, before the row is in edit, and again with false inside
  // the edit below.
  if (handling == 1) {
    if (kind == _Cargos) r.UpdateCostoOperacion(index, true);
    if (purchase) r.UpdateCostoOperacionCompras(index, true);
  }
  OnFixedRow("B", line.RealCode.str(), [&] {
    if (kind == _Cargos) r.UpdateCostoOperacion(index, false);
    if (purchase) r.UpdateCostoOperacionCompras(index, false);
    if (kind == _NEntregaCompras) r.UpdatePreciosNotasEntrega(index);
    posting::TRowWriter w{fixed, &fields_};
    auto committed = [&](const char* name, Currency add) {
      // Committed quantities stop at zero: a stored 3 with -5 added becomes 0.
      w.C(name, std::max(Currency(), fields_.Field(fixed, name).AsCurrency() + add));
    };
    if (kind == _OrdenCompra) {
      if (line.VentaDetallada) {
        const Currency add =
            line.Capacity == Currency() ? Currency() : (line.Cantidad / line.Capacity) * static_cast<int64_t>(sign);
        committed("FX_EXISTENCIAORDENCOMPRA", add);
      } else {
        committed("FX_EXISTENCIAORDENCOMPRA", line.Cantidad * static_cast<int64_t>(sign));
      }
    } else if (kind == _Pedidos) {
      committed("FX_EXISTENCIAPEDIDO", GetCantidadxPresentacion(index, line.Cantidad));
    } else if (kind == _Apartados) {
      committed("FX_EXISTENCIAAPARTADA", GetCantidadxPresentacion(index, line.Cantidad));
    }
    w.B("FX_HASOPERATION", true);
    const TDateTime today = posting::FechaSistemaDate();
    nuxtor::TField& cut = fields_.Field(fixed, "FX_ULTIMOCORTE");
    // The cut date only moves forward; a later date already stored is kept.
    if (cut.IsNull() || cut.AsDateTime() < today) w.D("FX_ULTIMOCORTE", today);
    if (r.ModifyEstadistics)
      UpdateEstadistics(index, true, GrupoProducto, MontoEstadistica(index), MontoLocal(index), line.Cantidad,
                        r.PosEstadistics, r.SignoEstadistics);
  });
  if (purchase && line.Cantidad != Currency()) {
    // Component costs are recalculated only when the cost with its extras differs from CostoReal:
    // 100 plus 2 against 102 changes nothing.
    const Currency gap = r.OtrosCostos(index, false) + line.CostoPrecio - line.CostoReal;
    if (gap != Currency()) r.UpdateCostoCompuestosCompras(index, false);
  } else if (kind == _Cargos && !line.VentaDetallada) {
    r.UpdateCostoCompuestosCompras(index, true);
  }
  // The range test depends on the numeric order of the document kind constants.
  if (line.TipoProducto == 2 && kind >= _Presupuestos && kind <= _Apartados && line.Cantidad != Currency()) {
    int s = sign;
    // A negative quantity in a sale keeps its own sign: at a presentation of 1, -3 is passed on as
    // -3, where a sign of -1 would have turned it into 3.
    if ((kind == _Ventas || kind == _NEntregaClientes) && line.Cantidad < Currency()) s = std::abs(s);
    Currency pool;
    const Currency q = ConvertCantidad(pool, s, CheckCantidad(index, line.Cantidad), index) * static_cast<int64_t>(s);
    r.GenerarDocumentosCompuestos(index, q);
  }
}

// ---- Statistics.

Currency TStockPoster::GetCantidad(int32_t index, Currency q) const {
  const RegItemsProducto& line = run_.Line(index);
  // An unset capacity counts as 1, which also avoids a division by zero.
  const Currency capacity = line.Capacity == Currency() ? kUno : line.Capacity;
  if (line.VentaDetallada) return TruncDecimalAllow(false, q * line.CantDescarga / capacity, 0, true);
  return q * line.CantDescarga;
}

Currency TStockPoster::GetMontoUnitario(int32_t index) const {
  const RegItemsProducto& line = run_.Line(index);
  const int32_t kind = run_.TipoOperacion;
  return kind == _Ventas || kind == _DevVentas ? line.PrecioConDescuento : line.CostoPrecio;
}

Currency TStockPoster::GetMontoDescuentoGlobal(int32_t index, bool with_line) const {
  const RegItemsProducto& line = run_.Line(index);
  const RegEncOperacion& h = run_.EncabezadoOperacion;
  const Currency gross = GetMontoUnitario(index) * line.Cantidad;
  Currency e = with_line ? line.DescuentoParcialMonto * line.Cantidad : Currency();
  // The percentages are chained: on a gross of 200 without line discount, 10 percent takes 20, and
  // 5 percent of the remaining 180 takes 9, so 29 in all. The line discount lowers the base of the
  // second percentage but not of the first.
  if (h.Total_Dcto1Porcent > Currency())
    e += TruncDecimalAllow(true, Currency::MulDiv(gross, h.Total_Dcto1Porcent, kCien), 0, true);
  if (h.Total_Dcto2Porcent > Currency())
    e += TruncDecimalAllow(true, Currency::MulDiv(gross - e, h.Total_Dcto2Porcent, kCien), 0, true);
  return e;
}

// With `which` at 1 gives the unit cost of the line, otherwise the cost total of the whole
// document. A factor other than 1 selects the foreign figure when current cost is active.
Currency TStockPoster::GetTipoCosto(int which, int32_t index) const {
  const RegEncOperacion& h = run_.EncabezadoOperacion;
  const bool current = Settings().ActualCostoActivo == 1;
  const bool foreign = h.Total_FactorCambio != kUno;
  if (which == 1) {
    const RegItemsProducto& line = run_.Line(index);
    if (!current) return line.RealCostoEnVentas;
    return foreign ? line.CostoActualMonedaUS : line.CostoActualMonedaBs;
  }
  if (!current) return h.Total_CostoDeVenta;
  return foreign ? h.Total_CostoActualDolar : h.Total_CostoActualBs;
}

// Adds to the statistics blob of the current SFixed row, which the caller must already hold in
// edit. Units go to `slot` and amounts to the column after it; a negative index means there is no
// line to take details from.
void TStockPoster::UpdateEstadistics(int32_t index, bool use_local, int32_t group, Currency amount, Currency local,
                                     Currency q, int32_t slot, int sign) {
  TNUXTORTable& fixed = modules_.SistemaFiles.FX_FIXED;
  nuxtor::TField& field = fields_.Field(fixed, "FX_ESTADISTICA");
  const std::vector<uint8_t> bytes = field.IsNull() ? std::vector<uint8_t>() : field.AsBytes();
  TStatisticsRecord record =
      TStatisticsRecord::FromBlob(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  auto add = [&](int column, double value) {
    record.Set(0, kPeriodRow, column, record.Get(0, kPeriodRow, column) + value);
  };
  const bool extra = run_.ExtraEstadistics && index >= 0;
  Currency units = q;
  if (extra || (index >= 0 && run_.Line(index).VentaDetallada)) units = GetCantidad(index, q);
  add(slot, (units * static_cast<int64_t>(sign)).ToDouble());
  // Uses q and not the converted units, because the amounts are per unit of the line's own
  // quantity.
  add(slot + 1, (q * (use_local ? local : amount) * static_cast<int64_t>(sign)).ToDouble());
  if (extra) {
    const RegItemsProducto& line = run_.Line(index);
    const Currency c = GetTipoCosto(1, index);
    const Currency d1 = GetMontoDescuentoGlobal(index, true);
    const Currency d0 = GetMontoDescuentoGlobal(index, false);
    // Currency statistics stay in their own currency, so they take no factor.
    const Currency f = group == GrupoMoneda ? kUno : run_.EncabezadoOperacion.Total_FactorCambio;
    const int64_t sg = sign;
    add(kCostoVenta, (line.Cantidad * c * f * sg).ToDouble());
    add(kDescuento, (d1 * f * sg).ToDouble());
    // Profit is net sale less cost less the document's discounts: 3 units at 10 with a cost of 6
    // and discounts of 2 give 30 - 18 - 2 = 10, before factor and sign. The line discount is left
    // out, as PrecioConDescuento already contains it.
    add(kUtilidad, ((line.PrecioConDescuento * line.Cantidad - c * line.Cantidad - d0) * f * sg).ToDouble());
  }
  const std::string blob = record.ToBlob();
  field.SetAsBytes(std::vector<uint8_t>(blob.begin(), blob.end()));
}

void TStockPoster::UpdateCategorias(int32_t index, const std::string& category, Currency amount, Currency local,
                                    Currency q, int32_t slot, int sign, bool use_local) {
  OnFixedRow("1", category,
             [&] { UpdateEstadistics(index, use_local, GrupoCategoria, amount, local, q, slot, sign); });
}

void TStockPoster::UpdateEstadisticasDepositos(int32_t index, bool use_local, Currency amount, Currency local,
                                               Currency q, int32_t slot, int sign, int32_t warehouse) {
  OnFixedRow("3", std::to_string(warehouse),
             [&] { UpdateEstadistics(index, use_local, GrupoDeposito, amount, local, q, slot, sign); });
}

void TStockPoster::UpdateEstadisticasMoneda(int32_t index, int32_t currency, Currency amount, Currency local,
                                            Currency q, int32_t slot, int sign) {
  // Passes false for use_local, so the row adds up `amount` and not the local figure.
  OnFixedRow("4", std::to_string(currency),
             [&] { UpdateEstadistics(index, false, GrupoMoneda, amount, local, q, slot, sign); });
}

void TStockPoster::UpdateUltimaOperacion(const RegUltimasOperaciones& entry) {
  const int32_t n = IndexUltOperaciones;
  // Slots run from 1 to 15; any other value means there is nothing to record.
  if (n < 1 || n > 15) return;
  TNUXTORTable& fixed = modules_.SistemaFiles.FX_FIXED;
  nuxtor::TField* field = fixed.FindField("FX_LASTOPERATION");
  if (field == nullptr || !field->IsBlob()) throw EPostingError("FX_LASTOPERATION no es un campo de datos binarios");
  RegUltimasOperaciones value = entry;
  const std::string& user = Settings().ActiveUser;
  // An empty user setting keeps the user the entry came with; text that is not a number becomes 0.
  if (!user.empty()) value.User = std::atoi(user.c_str());
  field->SetAsBytes(UltimasOperacionesImage(field->IsNull() ? std::vector<uint8_t>() : field->AsBytes(), n, value));
  // The slot is used once: a further call does nothing until a new one is set.
  IndexUltOperaciones = 0;
}
