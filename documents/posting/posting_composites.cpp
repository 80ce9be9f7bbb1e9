// Composite products in a posting: for a sales line of a composite, the
// derived charge (or discharge) of the composite and the discharge (or
// charge) of its parts with their stock, statistics and composite-parts
// rows; for a purchased (or charged) part, the cost it carries into every
// composite that holds it.
#include <cstdlib>
#include <string>
#include <vector>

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
using posting::Abs;
using posting::Left;
using posting::TCancelRange;
using posting::TIndexRestore;
using posting::TRowWriter;

namespace {

// The SFixed "B" row of `product` found (the cursor on it).
bool FindFixedB(TNUXTORTable& fixed, const std::string& product) {
  // Searches on the table's current index, so callers select the index before calling.
  return fixed.FindKey({Variant("B"), Variant(product)});
}

// Inserts a row through `fill` and posts it; an insert that fails is
// cancelled.
template <typename F>
void InsertRow(TNUXTORTable& table, F fill) {
  // The row is cancelled only while still in insert state, and the error goes on to the caller so
  // that the posting does not continue without the row.
  table.Insert();
  try {
    fill(TRowWriter{table});
    table.Post();
  } catch (...) {
    if (table.State() == nuxtor::dsInsert) table.Cancel();
    throw;
  }
}

// The text of a memo's non-empty lines, each ended by a line break.
std::string LineasNoVacias(const ArrayDetalle& lines) {
  // The lines "a", "" and "b" give "a\r\nb\r\n".
  std::string memo;
  for (const auto& line : lines)
    if (!line.str().empty()) memo += line.str() + "\r\n";
  return memo;
}

const char* kPropositoCompuestos = "Transacción proveniente del manejo de compuestos";

}  // namespace

// ---- Services.

bool PostingRun::TieneCompuestos() const {
  // The range test relies on the numeric order of the document kinds between _Presupuestos and
  // _Apartados. Product type 2 marks a composite, and entries without an item are passed over.
  if (!UpdateInv || TipoOperacion < _Presupuestos || TipoOperacion > _Apartados) return false;
  for (const TDocumentEntry& entry : ListUpdate)
    if (entry.Item && entry.Item->TipoProducto == 2) return true;
  return false;
}

// Returns the local currency's code as a number, or 0 when the setting is empty, holds anything
// but digits or has more than 9 of them; 9 digits still fit an int32_t. The row builders leave the
// currency field unset on 0.
int32_t PostingRun::AsignaMonedaNacional() {
  const std::string& code = Settings().CodigoMonedaLocal;
  if (code.empty() || code.find_first_not_of("0123456789") != std::string::npos || code.size() > 9) return 0;
  return std::atoi(code.c_str());
}

// Each kind other than a delivery note gives "FACT:", _DevVentas included.
std::string PostingRun::ReturnTipoOperacion(int32_t kind) { return kind == _NEntregaClientes ? "N/E:" : "FACT:"; }

// Takes the classification of a derived document from the configuration field named by `field`.
// When that field is missing, null, empty or "0", the source document's own classification and
// description are used. The table must already be in insert or edit state, as it is inside
// InsertEncabezadoCompuesto.
void PostingRun::UpdateClasificacionCompuesto(TNUXTORTable& table, const std::string& field) {
  const RegEncOperacion& h = EncabezadoOperacion;
  TNUXTORTable& config = modules_.SistemaFiles.F_CONFIGINIT;
  std::string value;
  if (config.Active() && !config.IsEmpty()) {
    config.First();
    if (const nuxtor::TField* f = config.FindField(field); f != nullptr && !f->IsNull()) value = f->AsString();
  }
  TRowWriter w{table};
  if (value.empty() || value == "0") {
    w.I("FTI_CLASIFICACION", h.Clasificacion);
    w.S("FTI_DESCRIPCLASIFY", Left(h.DescripClasify, 80));
    return;
  }
  const int32_t code = std::atoi(value.c_str());
  w.I("FTI_CLASIFICACION", code);
  TNUXTORTable& classes = modules_.ClientesFiles.FCL_CLASIFICA;
  posting::TTableOpen open(modules_.SistemaFiles, classes, "Sclasificacion");
  TIndexRestore restore(classes);
  classes.SetIndexName("");
  // The code is already written at this point, so a class that cannot be found costs only the
  // description.
  if (classes.Active() && classes.FindKey({Variant(code)}))
    w.S("FTI_DESCRIPCLASIFY", Left(classes.FieldByName("FCL_NOMBRE")->AsString(), 80));
}

// ---- The derived documents.

int32_t PostingRun::InsertEncabezadoCompuesto(int32_t kind, const std::string& number, int32_t items, Currency cost,
                                              const std::string& classification, bool lots) {
  // Adds the header of a derived charge or discharge and returns its autoincrement number, which
  // InsertItemCompuesto stores to tie the items to it. The row goes into FMainTrans, the table
  // that also holds the source document's header, and the cursor is left on the new row. Code that
  // needs the source header afterwards has to find it again.
  const RegEncOperacion& h = EncabezadoOperacion;
  const TKelvoSettings& s = Settings();
  TNUXTORTable& table = *FMainTrans;
  InsertRow(table, [&](TRowWriter w) {
    w.I("FTI_TIPO", kind);
    w.S("FTI_DOCUMENTO", Left(number, 30));
    w.I("FTI_STATUS", 1);
    w.B("FTI_VISIBLE", true);
    // A document without an emission date takes the system date. The hour is the moment of posting
    // in either case.
    w.D("FTI_FECHAEMISION", h.TotalF_Emision > 0 ? h.TotalF_Emision : posting::FechaSistemaDate());
    w.D("FTI_HORA", TimeOf(Now()));
    w.I("FTI_DEPOSITOSOURCE", h.Dep_Source);
    w.I("FTI_TOTALITEMS", items);
    w.I("FTI_TOTALITEMSINICIAL", items);
    w.C("FTI_TOTALCOSTO", cost);
    w.C("FTI_TOTALCOSTOREAL", cost);
    UpdateClasificacionCompuesto(table, classification);
    w.I("FTI_TIPOOPERACIONORIGEN", TipoOperacion);
    w.S("FTI_DOCUMENTOORIGEN", Left(h.NumeroDocumento.str(), 30));
    // Joins number, kind prefix, responsible and contact, so delivery note 00012 starts with
    // "00012-N/E:". The number with its dash is cut at 31 characters and the whole at 100.
    w.S("FTI_RESPONSABLE", Left(Left(h.NumeroDocumento.str() + "-", 31) + ReturnTipoOperacion(TipoOperacion) +
                                    h.Responsable + "-" + h.Total_PersonaContacto,
                                100));
    w.S("FTI_AUTORIZADOPOR", Left(h.AutorizadoPor, 100));
    w.S("FTI_PROPOSITO", Left(kPropositoCompuestos, 50));
    w.S("FTI_DETALLE", "");
    w.I("FTI_USER", std::atoi(s.ActiveUser.c_str()));
    w.B("FTI_TIENELOTES", lots);
    w.B("FTI_UPDATEITEMS", true);
    // The costs handed in have already been multiplied by the document's factor, so the derived
    // document carries a factor of 1. Storing the document's factor here would count it twice.
    w.C("FTI_FACTORCAMBIO", Currency::FromInteger(1));
    w.B("FTI_FROMCOMPUESTOS", true);
    w.S("FTI_DETALLECOMENTARIO", LineasNoVacias(h.Total_DetalleComentario));
    if (const int32_t currency = AsignaMonedaNacional(); currency != 0) w.I("FTI_MONEDA", currency);
  });
  return table.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
}

// Adds one item of a derived document, either the composite itself or, with `part` set, one of its
// parts. A part also stores the index of the sales line it came from. Lot, warehouse and serial
// link come from that sales line, while code, cost and quantity come from the caller.
void PostingRun::InsertItemCompuesto(int32_t kind, const std::string& number, int32_t header, int32_t source_line,
                                     const std::string& product, int32_t position, Currency cost, Currency quantity,
                                     bool decimals, bool serials, bool warehouses, bool part) {
  const RegEncOperacion& h = EncabezadoOperacion;
  const RegItemsProducto& line = Line(source_line);
  InsertRow(*FTransCompuestos, [&](TRowWriter w) {
    w.I("FDI_TIPOOPERACION", kind);
    w.D("FDI_FECHAOPERACION", h.TotalF_Emision > 0 ? h.TotalF_Emision : posting::FechaSistemaDate());
    w.S("FDI_CODIGO", Left(product, 40));
    w.I("FDI_LINEA", position);
    if (part) w.I("FDI_LINEAORIGEN", source_line);
    w.S("FDI_DOCUMENTO", Left(number, 30));
    w.S("FDI_DOCUMENTOORIGEN", Left(h.NumeroDocumento.str(), 20));
    w.I("FDI_CLASIFICACION", h.Clasificacion);
    w.I("FDI_USER", std::atoi(Settings().ActiveUser.c_str()));
    w.S("FDI_CLIENTEPROVEEDOR", Left(h.Responsable, 40));
    w.I("FDI_STATUS", 1);
    w.B("FDI_VISIBLE", true);
    w.C("FDI_COSTO", cost);
    w.C("FDI_COSTOOPERACION", cost);
    w.F("FDI_CANTIDAD", quantity.ToDouble());
    // Nothing of the derived item has been consumed yet, so the pending quantity starts equal to
    // the quantity.
    w.F("FDI_CANTIDADPENDIENTE", quantity.ToDouble());
    w.C("FDI_UNDDESCARGA", Currency::FromInteger(1));
    w.S("FDI_LOTE", Left(line.NloteMatriz.str(), 100));
    w.I("FDI_LOTERANDOM", line.RandomLote);
    w.B("FDI_NEWLOTE", false);
    // A product that does not use warehouses gets no warehouse in its row, even when the sales
    // line has one.
    if (warehouses) w.I("FDI_DEPOSITOSOURCE", line.DepositoUpdateS);
    w.I("FDI_OPERACION_AUTOINCREMENT", header);
    w.B("FDI_DECIMALES", decimals);
    w.B("FDI_DECIMALESPEN", decimals);
    w.B("FDI_USASERIALES", serials);
    w.B("FDI_USADEPOSITOS", warehouses);
    w.I("FDI_SERIALNUMBER", line.RandomPosTran);
    if (const int32_t currency = AsignaMonedaNacional(); currency != 0) w.I("FDI_MONEDA", currency);
    w.C("FDI_FACTORCAMBIO", Currency::FromInteger(1));
  });
}

// Records one part of a composite against the source document, not the derived one: the link is
// the source's AutoCode, and `number` names the derived document or is empty when there is none.
void PostingRun::InsertParteCompuesto(int32_t index, const TRegUpdatePartes& part, int32_t position, int32_t kind,
                                      const std::string& number) {
  const RegEncOperacion& h = EncabezadoOperacion;
  const RegItemsProducto& line = Line(index);
  TNUXTORTable& table = *FMainPartes;
  InsertRow(table, [&](TRowWriter w) {
    w.I("FDC_AUTOINCOPERACION", h.AutoCode);
    w.I("FDC_LINEA", position);
    w.I("FDC_TIPOOPERACION", kind);
    w.I("FDC_STATUSOPERACION", h.StatusOp);
    w.I("FDC_RANDOMITEM", line.RandomPosTran);
    w.S("FDC_CODEPRODUCTO", Left(line.RealCode.str(), 40));
    // The quantity used follows the sign of the sales line: 3 per composite and 5 sold give 15,
    // and -5 gives -15. The next field keeps the 3 per composite.
    w.C("FDC_CANTIDAD", part.A_CantidadNota * line.Cantidad);
    w.C("FDC_CANTIDADPRODUCTO", part.A_CantidadNota);
    w.S("FDC_CODEPARTE", Left(part.A_CodeParte, 30));
    w.C("FDC_COSTOOPERACION", part.A_Costo);
    w.C("FDC_FACTOROPERACION", h.Total_FactorCambio);
    w.S("FDC_NUMEROOPERACION", Left(h.NumeroDocumento.str(), 30));
    w.B("FDC_USASERIALES", part.A_Seriales);
    w.S("FDC_DOCUMENTOORIGEN", Left(number, 30));
    // This one column stands for the group of five below; a table without it gets none of them.
    if (table.FindField("FDC_TIPOOPERACIONORIGEN") != nullptr) {
      w.I("FDC_TIPOOPERACIONORIGEN", TipoOperacion);
      w.D("FDC_FECHAOPERACION", h.TotalF_Emision > 0 ? h.TotalF_Emision : posting::FechaSistemaDate());
      w.I("FDC_MONEDA", h.MonedaOp);
      w.I("FDC_CLASIFICACION", h.Clasificacion);
      w.I("FDC_USUARIO", std::atoi(Settings().ActiveUser.c_str()));
    }
  });
}

// Chooses the derived documents for composite line `index`. An invoice or delivery note charges
// the composite and discharges its parts, so the composite is assembled as it is sold. A negative
// line or a sales return turns the two around. Quotations, orders and reservations (_Apartados)
// create no derived document and at most record the parts.
void PostingRun::GenerarDocumentosCompuestos(int32_t index, Currency q) {
  const int32_t kind = TipoOperacion;
  if (kind == _Ventas || kind == _NEntregaClientes) {
    if (Line(index).Cantidad >= Currency()) {
      GenerarCargo("NO_CARGOS", index, q, _Cargos, CargosUnidades_, 1);
      GenerarDescargoPartes("NO_DESCARGOS", true, index, q, _Descargos, DescargoUnidades_, 1, 1);
    } else {
      GenerarCargo("NO_DESCARGOS", index, q, _Descargos, DescargoUnidades_, 1);
      // The last argument, -1, reverses the stock movement of the parts, because their quantities
      // are taken without sign.
      GenerarDescargoPartes("NO_CARGOS", true, index, q, _Cargos, CargosUnidades_, 1, -1);
    }
  } else if (kind == _DevVentas) {
    GenerarCargo("NO_DESCARGOS", index, q, _Descargos, DescargoUnidades_, -1);
    GenerarDescargoPartes("NO_CARGOS", true, index, q, _Cargos, CargosUnidades_, -1, 1);
  } else if (kind == _Presupuestos || kind == _Pedidos || kind == _Apartados) {
    GenerarDescargoPartes("NO_DESCARGOS", false, index, q, _Descargos, DescargoUnidades_, 1, 1);
  }
}

// Creates the one-item document that moves the composite itself, then updates its product,
// category and currency statistics. A quantity of zero returns before a number is drawn from the
// counter.
void PostingRun::GenerarCargo(const std::string& counter, int32_t index, Currency quantity, int32_t kind,
                              int32_t slot, int sign) {
  if (quantity == Currency()) return;
  const RegItemsProducto& line = Line(index);
  const RegEncOperacion& h = EncabezadoOperacion;
  const int64_t g = sign;
  std::string number;
  // The number is drawn first because both the header and the item carry it.
  IncrementaNumeroOperacion(false, counter, number, true);
  // The sign turns the incoming quantity round: -5 with sign 1 gives 5, and 5 with sign -1 also
  // gives 5.
  const Currency moved = quantity * -1 * g;
  // With a cost of 10, a factor of 2 and 5 units moved, the unit cost is 20 and the header total
  // 100.
  const Currency unit_cost = line.RealCostoEnVentas * h.Total_FactorCambio;
  const int32_t header =
      InsertEncabezadoCompuesto(kind, number, 1, line.RealCostoEnVentas * moved * h.Total_FactorCambio,
                                "CLASIFICACION_CARGOS", h.TieneLotes);
  InsertItemCompuesto(kind, number, header, index, line.RealCode.str(), 0, unit_cost, moved, line._Decimal,
                      line.UsaSeriales, line.UsaDepositos, false);
  const int s = SignoEstadistics * sign;
  UpdateEstadisticsCompuestos(s, line.RealCode.str(), slot, moved, unit_cost);
  std::string category;
  {
    TNUXTORTable& products = modules_.InventarioFiles.FI_INVENTARIOS;
    TIndexRestore restore(products);
    products.SetIndexName("");
    // A product that is not found leaves the category empty, and the statistics below are still
    // updated.
    if (products.FindKey({Variant(line.RealCode.str())})) category = products.FieldByName("FI_CATEGORIA")->AsString();
  }
  if (ModifyEstadistics) {
    StockPoster().UpdateCategorias(-1, category, unit_cost, unit_cost, moved, slot, s, false);
    StockPoster().UpdateEstadisticasMoneda(-1, AsignaMonedaNacional(), unit_cost, unit_cost, moved, slot, s);
  }
}

// Loads the parts of the composite, then writes one derived document for them with an item per
// part, and moves their statistics and stock. `sign` sets the direction of statistics and stock
// alike, while `return_sign` affects the stock only.
void PostingRun::GenerarDescargoPartes(const std::string& counter, bool write, int32_t index, Currency quantity,
                                       int32_t kind, int32_t slot, int sign, int return_sign) {
  std::vector<TRegUpdatePartes> parts;
  Currency total_cost;
  if (!ExistenMovimientosDePartes(index, quantity, parts, total_cost)) return;
  // Without a quantity or a document to write, the parts are still recorded, but no number is
  // drawn and neither stock nor statistics change.
  if (quantity == Currency() || !write) {
    RegistrarSoloPartesDelCompuesto(index, kind, parts);
    return;
  }
  const RegItemsProducto& line = Line(index);
  std::string number;
  IncrementaNumeroOperacion(false, counter, number, true);
  const int32_t header = InsertEncabezadoCompuesto(kind, number, static_cast<int32_t>(parts.size()), total_cost,
                                                   "CLASIFICACION_DESCARGOS", false);
  const int s = SignoEstadistics * sign;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const TRegUpdatePartes& part = parts[i];
    const int32_t position = static_cast<int32_t>(i);
    InsertItemCompuesto(kind, number, header, index, part.A_CodeParte, position, part.A_Costo, part.A_Cantidad,
                        part.A_Decimales, part.A_Seriales, part.A_Depositos, true);
    UpdateEstadisticsCompuestos(s, part.A_CodeParte, slot, part.A_Cantidad, part.A_Costo);
    if (ModifyEstadistics) {
      StockPoster().UpdateCategorias(-1, part.A_Categoria, part.A_Costo, part.A_Costo, part.A_Cantidad, slot, s,
                                     false);
      StockPoster().UpdateEstadisticasMoneda(-1, AsignaMonedaNacional(), part.A_Costo, part.A_Costo,
                                             part.A_Cantidad, slot, s);
    }
    // Services and other kinds of part hold no stock.
    if (part.A_TipoProducto == 0 || part.A_TipoProducto == 3) {
      // Parts leave or enter the warehouse of the composite's sales line, since they have no line
      // of their own. The sign passed on is `s`, which already includes SignoEstadistics.
      DescargaDepositoPartes(part.A_Depositos, part.A_CodeParte, line.DepositoUpdateS, part.A_Cantidad, s,
                             return_sign);
      if (part.A_Depositos && ModifyEstadistics)
        StockPoster().UpdateEstadisticasDepositos(-1, false, part.A_Costo, part.A_Costo, part.A_Cantidad, slot, s,
                                                  line.DepositoUpdateS);
    }
    // Part rows number their lines from 1, while the derived items above count from 0.
    if (UpdateFilePartes) InsertParteCompuesto(index, part, position + 1, kind, number);
  }
}

// Records the parts with an empty document number, since no derived document exists for them. It
// writes nothing when UpdateFilePartes is off.
void PostingRun::RegistrarSoloPartesDelCompuesto(int32_t index, int32_t kind,
                                                 const std::vector<TRegUpdatePartes>& parts) {
  if (!UpdateFilePartes) return;
  for (std::size_t i = 0; i < parts.size(); ++i)
    InsertParteCompuesto(index, parts[i], static_cast<int32_t>(i) + 1, kind, "");
}

// Fills `parts` and adds their cost to `total_cost`, which the caller must start at zero. An empty
// list is no failure: the result is true there too.
bool PostingRun::ExistenMovimientosDePartes(int32_t index, Currency quantity, std::vector<TRegUpdatePartes>& parts,
                                            Currency& total_cost) {
  const RegItemsProducto& line = Line(index);
  // Part quantities are built from the absolute value. The direction of the movement comes later,
  // from the signs given to GenerarDescargoPartes.
  const Currency units = Abs(quantity);
  if (AllowCambiarPartes) {
    // The parts as edited in the document window, this line's only.
    if (ListCompuestosUpdate == nullptr) return true;
    for (const TNodosCompuestos& node : *ListCompuestosUpdate)
      if (node.RandomTrans == line.RandomPosTran) LoadParte(node.SubProducto, node.PCantidad, units, parts, total_cost);
    return true;
  }
  TNUXTORTable& composites = modules_.InventarioFiles.FC_COMPUESTOS;
  if (!composites.Active()) return true;
  TIndexRestore restore(composites);
  composites.SetIndexName("FI_KEYPARTE");
  composites.Refresh();
  const nuxtor::TKeyValues key{Variant(line.RealCode.str())};
  // Limits the walk to the parts of this composite; those not marked visible are skipped.
  composites.SetRange(key, key);
  const TCancelRange cancel_range{composites};
  for (composites.First(); !composites.Eof(); composites.Next()) {
    if (!composites.FieldByName("FC_VISIBLE")->AsBoolean()) continue;
    LoadParte(composites.FieldByName("FC_CODIGOP")->AsString(), composites.FieldByName("FC_CANTIDAD")->AsCurrency(),
              units, parts, total_cost);
  }
  return true;
}

// A part that is missing from the products or has no totals row is left
// out: no row, no stock, no cost.
bool PostingRun::LoadParte(const std::string& product, Currency per_unit, Currency units,
                           std::vector<TRegUpdatePartes>& parts, Currency& total_cost) {
  // Prices one part and appends it to `parts`. Both callers ignore the result, so a part left out
  // does not stop the others.
  TNUXTORTable& products = modules_.InventarioFiles.FI_INVENTARIOS;
  TNUXTORTable& fixed = modules_.SistemaFiles.FX_FIXED;
  TIndexRestore restore_products(products);
  TIndexRestore restore_fixed(fixed);
  products.SetIndexName("");
  fixed.SetIndexName("");
  fixed.Refresh();
  if (!products.FindKey({Variant(product)}) || !FindFixedB(fixed, product)) return false;
  nuxtor::TField& field = *fixed.FieldByName("FX_COSTOS");
  RegCostos costs = CostosFromImage(field.IsNull() ? std::vector<uint8_t>() : field.AsBytes());
  ReadFixedCostos(costs);
  const RegEncOperacion& h = EncabezadoOperacion;
  const Currency factor = h.Total_FactorCambio;
  // The cost ends in local currency. At factor 1, or one that is not positive, it is the local
  // average. A product kept in the document's currency uses its foreign average, so 4 at factor 5
  // gives 20. Otherwise the local average is converted, truncated and converted back, to match
  // what the document's currency can express: if two decimals are kept, 100 at factor 3 becomes
  // 33.33 and then 99.99.
  Currency cost = costs.CostoPromedioBs;
  if (factor != Currency::FromInteger(1) && factor > Currency()) {
    if (products.FieldByName("FI_MONEDA")->AsString() == std::to_string(h.MonedaOp))
      cost = costs.CostoPromedioEx * factor;
    else
      cost = TruncDecimalAllow(true, costs.CostoPromedioBs / factor, 0, true) * factor;
  }
  TRegUpdatePartes part;
  part.A_CodeParte = product;
  part.A_Categoria = products.FieldByName("FI_CATEGORIA")->AsString();
  part.A_Costo = cost;
  part.A_Decimales = products.FieldByName("FI_EXISTDECIMAL")->AsBoolean();
  part.A_Seriales = products.FieldByName("FI_SERIALES")->AsBoolean();
  part.A_Depositos = products.FieldByName("FI_DEPOSITOS")->AsBoolean();
  part.A_TipoProducto = products.FieldByName("FI_CLASIFICACION")->AsInteger();
  // With 5 composites of 3 parts each, A_Cantidad is 15 and A_CantidadNota stays 3. The first
  // drives stock and statistics, the second the part row.
  part.A_Cantidad = units * per_unit;
  part.A_CantidadNota = per_unit;
  total_cost += per_unit * cost * units;
  parts.push_back(part);
  return true;
}

// Adds a signed movement to the part's stock row, or creates that row when there is none. A
// product that does not use warehouses keeps its stock under warehouse -1.
void PostingRun::DescargaDepositoPartes(bool warehouses, const std::string& product, int32_t warehouse,
                                        Currency quantity, int sign, int return_sign) {
  const int32_t w = warehouses ? warehouse : -1;
  TNUXTORTable& stock = StockPoster().Stock();
  StockPoster().Moved(product);
  // A quantity of 15 with SignoSource -1 and the other signs 1 takes 15 out; a return_sign of -1
  // puts 15 in.
  const Currency moved = quantity * static_cast<int64_t>(SignoSource) * sign * return_sign;
  TIndexRestore restore(stock);
  stock.SetIndexName("");
  stock.Refresh();
  if (stock.FindKey({Variant(4), Variant(product), Variant(w), Variant(""), Variant(0)})) {
    stock.Edit();
    try {
      nuxtor::TField& field = *stock.FieldByName("FT_EXISTENCIA");
      field.SetAsCurrency(field.AsCurrency() + moved);
      stock.Post();
    } catch (...) {
      if (stock.State() == nuxtor::dsEdit) stock.Cancel();
      throw;
    }
    return;
  }
  // A missing stock row is noted in the audit and then created with the movement as its stock, so
  // the movement is kept and the stock may start below zero.
  modules_.SistemaFiles.InsertAuditoria("KelvoUnitUpdateForm.DescargaDepositoPartes", 4653, w, 0, TipoOperacion);
  InsertRow(stock, [&](TRowWriter row) {
    row.B("FT_VISIBLE", true);
    row.I("FT_TIPO", 4);
    row.S("FT_CODIGOPRODUCTO", product);
    row.I("FT_CODIGODEPOSITO", w);
    row.I("FT_LOTEAUTOINCREMENT", 0);
    row.C("FT_EXISTENCIA", moved);
  });
}

// Derived rows are no document line: their extra statistics read none
// (a line index of 0 would read the document's first line).
void PostingRun::UpdateEstadisticsCompuestos(int sign, const std::string& product, int32_t slot, Currency quantity,
                                             Currency amount) {
  // Updates the product's statistics in its SFixed row; a product without that row is skipped
  // without an error. The row is found and put in edit before UpdateEstadistics runs and is posted
  // after it, an order that has to stay as it is.
  TNUXTORTable& fixed = modules_.SistemaFiles.FX_FIXED;
  TIndexRestore restore(fixed);
  fixed.SetIndexName("");
  fixed.Refresh();
  if (!FindFixedB(fixed, product)) return;
  fixed.Edit();
  try {
    if (ModifyEstadistics)
      StockPoster().UpdateEstadistics(-1, false, TStockPoster::GrupoProducto, amount, amount, quantity, slot, sign);
    fixed.Post();
  } catch (...) {
    if (fixed.State() == nuxtor::dsEdit) fixed.Cancel();
    throw;
  }
}

// ---- A part's cost in its composites.

void PostingRun::UpdateCostoCompuestosCompras(int32_t index, bool force) {
  // Carries the new cost of the part on line `index` into the composites that hold it. NewCosto
  // must already hold that cost. `force` runs the step even when UpdateCostCompuesto is off. It
  // goes one level up only: a composite that is itself a part of another does not pass its new
  // cost on.
  if (!UpdateCostCompuesto && !force) return;
  const std::string part = Line(index).RealCode.str();
  const Currency cost = NewCosto;
  TNUXTORTable& composites = modules_.InventarioFiles.FC_COMPUESTOS;
  TNUXTORTable& fixed = modules_.SistemaFiles.FX_FIXED;
  if (!composites.Active()) return;
  TIndexRestore restore_composites(composites);
  TIndexRestore restore_fixed(fixed);
  composites.SetIndexName("FI_KEYCOSTOS");
  fixed.SetIndexName("");
  fixed.Refresh();
  composites.Refresh();
  if (!FindFixedB(fixed, part)) return;
  const nuxtor::TKeyValues key{Variant(part)};
  // Here the range is on the part, so the walk goes over the composites that use it;
  // ExistenMovimientosDePartes walks the other way, from composite to parts.
  composites.SetRange(key, key);
  const TCancelRange cancel_range{composites};
  // CostosProducto is shared by the run, and the loop loads each composite's costs into it. The
  // copy puts the part's own costs back for the steps that follow.
  const RegCostos kept = CostosProducto;
  for (composites.First(); !composites.Eof(); composites.Next()) {
    if (!composites.FieldByName("FC_VISIBLE")->AsBoolean()) continue;
    const std::string composite = composites.FieldByName("FC_CODIGOC")->AsString();
    // Checked before anything is written, so a composite without a costs row keeps its old
    // FC_LASTCOSTO. It also leaves the cursor on the row edited below.
    if (!FindFixedB(fixed, composite)) continue;
    Currency old, quantity;
    composites.Edit();
    try {
      // The old cost has to be read before it is overwritten, because the sum below takes it out
      // of the composite. Read afterwards, it would equal the new cost and the composite's cost
      // would not change.
      old = composites.FieldByName("FC_LASTCOSTO")->AsCurrency();
      quantity = composites.FieldByName("FC_CANTIDAD")->AsCurrency();
      composites.FieldByName("FC_LASTCOSTO")->SetAsCurrency(cost);
      composites.Post();
    } catch (...) {
      if (composites.State() == nuxtor::dsEdit) composites.Cancel();
      throw;
    }
    fixed.Edit();
    try {
      ReadCostosProducto();
      RegCostos& c = CostosProducto;
      // The current cost moves to the previous one before it is replaced.
      c.CostoAnteriorBs = c.CostoActualBs;
      // Only this part's share is exchanged: an average of 100 with 3 parts going from 10 to 12
      // gives 100 - 30 + 36 = 106. The average then takes the same value, so the next part to
      // change starts from 106.
      c.CostoActualBs = c.CostoPromedioBs - old * quantity + cost * quantity;
      c.CostoPromedioBs = c.CostoActualBs;
      // With UpdatePrecCompuesto the prices are recalculated to keep their margins; otherwise the
      // margins are worked out on the new average.
      if (UpdatePrecCompuesto) {
        CalculalosPreciosManteniendoMargen(false, index);
      } else {
        posting::MargenesSobre(c, c.CostoPromedioBs);
      }
      WriteCostosProducto();
      fixed.Post();
    } catch (...) {
      if (fixed.State() == nuxtor::dsEdit) fixed.Cancel();
      CostosProducto = kept;
      throw;
    }
  }
  CostosProducto = kept;
}
