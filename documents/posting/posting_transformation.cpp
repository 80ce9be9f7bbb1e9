// A product transformation: a discharge whose products become others. The
// run's last step writes the stock charge of the outputs: its header, one
// item row per output with its share of the discharge's cost, the outputs'
// stock and average cost, and the product, category and currency
// statistics.
#include <string>

#include "core/cost_record.h"
#include "core/data/data_modules.h"
#include "core/document_kinds.h"
#include "core/environment.h"
#include "core/kelvo_library.h"
#include "core/settings.h"
#include "documents/posting/posting_run.h"
#include "documents/posting/posting_support.h"
#include "documents/posting/stock_poster.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;
using posting::Left;
using posting::Monto;
using posting::TCancelRange;
using posting::TIndexRestore;
using posting::TRowWriter;

namespace {

const char* kPropositoTransformacion = "Transformación de Productos";

// Inserts or edits a row through `fill` and posts it; cancels on failure.
template <typename F>
void InsertOrEdit(TNUXTORTable& table, bool edit, F fill) {
  // The writer is built without a field cache, so each field is looked up by name in the table.
  // WriteRow runs fill between Edit or Insert and Post, so an exception in fill leaves no
  // half-written row behind.
  posting::WriteRow(table, edit, [&] { fill(TRowWriter{table}); });
}

}  // namespace

// Gives the output's quantity in whole units. Unit type 1 counts fractions of a unit, so 24 pieces
// of a product with capacity 12 make 2 units; a zero capacity gives zero instead of a division by
// zero. Any other type already counts units.
Currency PostingRun::GetCtdTransformacion(std::size_t index) const {
  const TNodoTotales& node = ListaTransformacion->at(index);
  if (node.TipoUnd != 1) return node.Cantidad;
  return node.CapacidadItem == Currency() ? Currency() : node.Cantidad / node.CapacidadItem;
}

// Writes the header first, then takes each output through its item row, the compound statistics,
// the average cost, the stock and the category and currency statistics. The discharge's total cost
// becomes the total cost of the charge, and each output takes its Porcent of it.
void PostingRun::UpdateCargoXTransformacion() {
  // ListaTransformacion is dereferenced below, so this test has to come first.
  if (!TieneTransformacion()) return;
  const RegEncOperacion& h = EncabezadoOperacion;
  const TKelvoSettings& s = Settings();
  const std::vector<TNodoTotales>& outputs = *ListaTransformacion;
  const int32_t currency = AsignaMonedaNacional();
  // A currency code of 0 is written only when the local currency really has code 0. Otherwise the
  // currency fields of the header and item rows are left unset, while the currency statistics
  // still receive the code as it is.
  const bool currency_set = currency != 0 || s.CodigoMonedaLocal == "0";
  const TDateTime emision = h.TotalF_Emision > 0 ? h.TotalF_Emision : posting::FechaSistemaDate();
  std::string number;
  // The number has to be drawn before the header is filled, because the header and every item row
  // carry it.
  IncrementaNumeroOperacion(false, "NO_CARGOS", number, true);
  TNUXTORTable& header = *FMainTrans;
  InsertOrEdit(header, false, [&](TRowWriter w) {
    w.I("FTI_TIPO", _Cargos);
    w.S("FTI_DOCUMENTO", Left(number, 30));
    w.I("FTI_STATUS", 1);
    w.B("FTI_VISIBLE", true);
    w.D("FTI_FECHAEMISION", emision);
    w.D("FTI_HORA", TimeOf(Now()));
    w.I("FTI_DEPOSITOSOURCE", h.Dep_Source);
    w.I("FTI_TOTALITEMS", static_cast<int32_t>(outputs.size()));
    w.I("FTI_TOTALITEMSINICIAL", static_cast<int32_t>(outputs.size()));
    w.C("FTI_TOTALCOSTO", h.TotalCosto);
    w.C("FTI_TOTALCOSTOREAL", h.TotalCosto);
    UpdateClasificacionCompuesto(header, "CLASIFICACION_CARGOS");
    w.I("FTI_TIPOOPERACIONORIGEN", TipoOperacion);
    w.S("FTI_DOCUMENTOORIGEN", Left(h.NumeroDocumento.str(), 30));
    w.S("FTI_RESPONSABLE",
        Left(h.NumeroDocumento.str() + "-CARGO" + h.Responsable + "-" + h.Total_PersonaContacto, 100));
    w.S("FTI_AUTORIZADOPOR", Left(h.AutorizadoPor, 100));
    w.S("FTI_PROPOSITO", Left(kPropositoTransformacion, 50));
    w.S("FTI_DETALLE", MemoDetalle);
    w.I("FTI_USER", posting::StrToIntDefault(s.ActiveUser, 0));
    w.B("FTI_TIENELOTES", h.TieneLotes);
    w.B("FTI_UPDATEITEMS", true);
    w.C("FTI_FACTORCAMBIO", Currency::FromInteger(1));
    w.B("FTI_FROMCOMPUESTOS", false);
    std::string comment;
    for (const auto& line : h.Total_DetalleComentario)
      if (!line.str().empty()) comment += line.str() + "\r\n";
    w.S("FTI_DETALLECOMENTARIO", comment);
    if (currency_set) w.I("FTI_MONEDA", currency);
  });
  // Read after the post, while the table still stands on the new header: the item rows below store
  // this value in FDI_OPERACION_AUTOINCREMENT to link to their header.
  AutoTransformacion = header.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
  DocTransformacion = header.FieldByName("FTI_DOCUMENTO")->AsString();

  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const TNodoTotales& node = outputs[i];
    // Cost of one counted piece or unit: the output's share of the total, divided by its quantity.
    // With a total of 1000, a 25 percent share and a quantity of 10, the share is 250 and the cost
    // 25. Rounding comes last, so cost times quantity can differ slightly from the share. A zero
    // quantity costs zero.
    const Currency cost = node.Cantidad == Currency()
                              ? Currency()
                              : Monto(Currency::MulDiv(h.TotalCosto, node.Porcent, kCien) / node.Cantidad);
    const Currency units = GetCtdTransformacion(i);
    InsertOrEdit(*FTransCompuestos, false, [&](TRowWriter w) {
      w.I("FDI_TIPOOPERACION", _Cargos);
      w.D("FDI_FECHAOPERACION", emision);
      w.S("FDI_CODIGO", Left(node.Code, 40));
      w.I("FDI_LINEA", 0);
      w.S("FDI_DOCUMENTO", Left(number, 30));
      w.S("FDI_DOCUMENTOORIGEN", Left(h.NumeroDocumento.str(), 20));
      w.I("FDI_CLASIFICACION", h.Clasificacion);
      w.I("FDI_USER", posting::StrToIntDefault(s.ActiveUser, 0));
      w.S("FDI_CLIENTEPROVEEDOR", Left(h.Responsable, 40));
      w.I("FDI_STATUS", 1);
      w.B("FDI_VISIBLE", true);
      w.C("FDI_COSTO", cost);
      w.C("FDI_COSTOOPERACION", cost);
      // The quantity stays as counted, in pieces for unit type 1; the capacity and the
      // FDI_UNDDETALLADA flag stored beside it tell how to turn it into units.
      w.F("FDI_CANTIDAD", node.Cantidad.ToDouble());
      w.F("FDI_CANTIDADPENDIENTE", node.Cantidad.ToDouble());
      w.C("FDI_UNDDESCARGA", Currency::FromInteger(1));
      w.C("FDI_UNDCAPACIDAD", node.CapacidadItem);
      w.B("FDI_UNDDETALLADA", node.TipoUnd == 1);
      w.S("FDI_LOTE", Left(node.DetalleTallaLote, 100));
      w.I("FDI_LOTERANDOM", node.AutoIncLote);
      w.B("FDI_NEWLOTE", false);
      w.I("FDI_DEPOSITOSOURCE", h.Dep_Source);
      w.I("FDI_OPERACION_AUTOINCREMENT", AutoTransformacion);
      w.B("FDI_DECIMALES", node.UsaDecimales);
      w.B("FDI_DECIMALESPEN", node.UsaDecimales);
      w.B("FDI_USASERIALES", false);
      w.B("FDI_USADEPOSITOS", true);
      w.I("FDI_SERIALNUMBER", 0);
      if (currency_set) w.I("FDI_MONEDA", currency);
      w.C("FDI_FACTORCAMBIO", Currency::FromInteger(1));
    });
    // No document line: the statistics read none.
    UpdateEstadisticsCompuestos(1, node.Code, CargosUnidades_, units, cost);
    std::string category;
    {
      TNUXTORTable& products = modules_.InventarioFiles.FI_INVENTARIOS;
      // Takes the index name before the switch below, so the products table gets its index back
      // when this block ends, also on an exception.
      TIndexRestore restore(products);
      products.SetIndexName("");
      if (products.FindKey({Variant(node.Code)})) {
        category = products.FieldByName("FI_CATEGORIA")->AsString();
        const int32_t handling = products.FieldByName("FI_MANEJOINVENTARIO")->AsInteger();
        const Currency capacity = products.FieldByName("FI_CAPACIDAD")->AsCurrency();
        // A service holds no stock; an output of nothing moves neither
        // stock nor cost (its average would be 0 / 0).
        if (products.FieldByName("FI_CLASIFICACION")->AsInteger() != 1 && node.Cantidad != Currency()) {
          // The average must come before the stock, because it reads the existing stock and adds
          // the new quantity itself. With 10 units at 5 and 10 new ones at 7 it gives 120 / 20 =
          // 6; with the stock already raised to 20 it would give 170 / 30.
          UpdatePromedioTransformacion(i, handling, cost, capacity);
          UpdateExistenciaTransformacion(i, handling);
        }
      }
    }
    if (ModifyEstadistics) {
      // The category stays empty when the product was not found or has none; the currency
      // statistics are still updated then.
      if (!category.empty())
        StockPoster().UpdateCategorias(-1, category, cost, cost, units, CargosUnidades_, 1, false);
      StockPoster().UpdateEstadisticasMoneda(-1, currency, cost, cost, units, CargosUnidades_, 1);
    }
  }
}

// Adds the output to its stock row in the discharge's source warehouse, or creates that row.
// Pieces and whole units are kept in separate fields, so the quantity is added unconverted to the
// one that matches the unit type.
void PostingRun::UpdateExistenciaTransformacion(std::size_t index, int32_t handling) {
  const TNodoTotales& node = ListaTransformacion->at(index);
  const int32_t warehouse = EncabezadoOperacion.Dep_Source;
  const char* quantity = node.TipoUnd == 1 ? "FT_EXISTENCIADETALLADA" : "FT_EXISTENCIA";
  TNUXTORTable& stock = StockPoster().Stock();
  StockPoster().Moved(node.Code);
  TIndexRestore restore(stock);
  stock.SetIndexName("");
  stock.Refresh();
  nuxtor::TKeyValues key{Variant(4), Variant(node.Code), Variant(warehouse)};
  // The key grows with the handling: type 2 adds the lot text, type 1 also the lot number, and
  // other types stop at the warehouse. A product with handling 1 thus has a separate row for each
  // lot number.
  if (handling == 1 || handling == 2) key.push_back(Variant(node.DetalleTallaLote));
  if (handling == 1) key.push_back(Variant(node.AutoIncLote));
  bool found = false;
  {
    // Both ends of the range are the same key, so only matching rows remain visible and the first
    // one takes the quantity. The range is cancelled at the end of this block, before any insert
    // and before the index is restored.
    stock.SetRange(key, key);
    TCancelRange cancel{stock};
    stock.First();
    found = !stock.Eof();
    if (found) {
      InsertOrEdit(stock, true, [&](TRowWriter w) {
        w.C(quantity, stock.FieldByName(quantity)->AsCurrency() + node.Cantidad);
      });
    }
  }
  if (found) return;
  InsertOrEdit(stock, false, [&](TRowWriter w) {
    w.B("FT_VISIBLE", true);
    w.I("FT_TIPO", 4);
    w.S("FT_CODIGOPRODUCTO", node.Code);
    w.I("FT_CODIGODEPOSITO", warehouse);
    w.C(quantity, node.Cantidad);
    w.I("FT_LOTEAUTOINCREMENT", handling == 1 ? node.AutoIncLote : 0);
    w.S("FT_LOTE", node.DetalleTallaLote);
  });
}

void PostingRun::UpdatePromedioTransformacion(std::size_t index, int32_t handling, Currency c, Currency capacity) {
  const TNodoTotales& node = ListaTransformacion->at(index);
  const Currency q = node.Cantidad;
  const bool detailed = node.TipoUnd == 1;
  // The divisor in units; the stock before this charge counts in units too.
  auto average = [&](Currency s, Currency old, int64_t sign) {
    // The value c * q needs no conversion, since c is the cost per counted piece; only the divisor
    // must be in units. With 3 units at 20 and 24 pieces at 2, capacity 12, the result is (60 +
    // 48) / (2 + 3) = 21.6. Negative stock can bring the divisor to zero, and the average is then
    // zero.
    const Currency divisor = (detailed ? (node.CapacidadItem == Currency() ? Currency() : q / node.CapacidadItem) : q) + s;
    return divisor == Currency() ? Currency() : Monto((s * old + c * q * sign) / divisor);
  };
  // With handling 1 the cost belongs to the lot: the average uses that lot's stock alone, and the
  // product's own cost record is left untouched. A lot that is not found leaves the cost
  // unchanged, though the caller still moves the stock.
  if (handling == 1) {
    TNUXTORTable& lots = modules_.InventarioFiles.FL_INVLOTES;
    TIndexRestore restore(lots);
    lots.SetIndexName("");
    lots.Refresh();
    if (!lots.FindKey({Variant(node.Code), Variant(node.DetalleTallaLote), Variant(node.AutoIncLote)})) return;
    const Currency s = StockPoster().FindExistencia(-1, true, node.AutoIncLote, node.DetalleTallaLote, node.Code,
                                                    capacity);
    const Currency old = lots.FieldByName("FL_COSTO")->AsCurrency();
    const Currency cost = average(s, old, detailed ? 1 : SignoCosto);
    NewCosto = cost;
    posting::WriteRow(lots, true, [&] { CalcularPreciosRedondeoLotes(cost); });
    return;
  }
  TNUXTORTable& fixed = modules_.SistemaFiles.FX_FIXED;
  TIndexRestore restore(fixed);
  fixed.SetIndexName("");
  fixed.Refresh();
  if (!fixed.FindKey({Variant("B"), Variant(node.Code)})) return;
  // CostosProducto is shared by the whole run and only borrowed here for this product, so its
  // earlier content is put back on success and on failure.
  const RegCostos kept = CostosProducto;
  try {
    posting::WriteRow(fixed, true, [&] {
      ReadCostosProducto();
      RegCostos& r = CostosProducto;
      const Currency s = StockPoster().FindExistencia(-1, true, 0, "", node.Code, capacity);
      // For pieces only the average changes, because c is then the cost of a piece and not of a
      // unit. For whole units the old average must be saved as the previous cost before it is
      // overwritten.
      if (detailed) {
        r.CostoPromedioBs = average(s, r.CostoPromedioBs, 1);
      } else {
        r.CostoAnteriorBs = r.CostoPromedioBs;
        r.CostoPromedioBs = average(s, r.CostoPromedioBs, 1);
        NewCosto = r.CostoPromedioBs;
        r.CostoActualBs = c;
        r.CostoReferencia = c.ToDouble();
      }
      // The margins rest on the new average, so they are worked out after it and before the record
      // is written to the row.
      posting::MargenesSobre(r, r.CostoPromedioBs);
      WriteCostosProducto();
    });
  } catch (...) {
    CostosProducto = kept;
    throw;
  }
  CostosProducto = kept;
}
