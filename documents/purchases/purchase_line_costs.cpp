/*
 * Prepares the cost and price record of a purchase line and runs it through the price calculator
 * when the switches ask for it. AceptarLinea is the way in: it notes the cost and hands the line
 * to InitCostosPromedio, which gets a record from the line itself, from an earlier line of the
 * same product or from the tables. LoadCostos fits the margins to the new cost and loads the
 * calculator, whose result goes back into the line's NewCostos. The steps share producto_,
 * CostosXLote, CostoFromPlanilla and the calculator, so their order matters.
 */
#include "documents/purchases/purchase_line_costs.h"

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/text_codec.h"
#include "documents/purchases/purchase_return_rules.h"
#include "inventory/pricing/price_calculator.h"

namespace {

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

TFieldRef Own(TCostField field) { return {field, 0}; }

}  // namespace

// ---- Tables.

std::optional<TProductoCosto> TPurchaseCostTables::Producto(const std::string& code) {
  TNUXTORTable& products = modules_.InventarioFiles.FI_INVENTARIOS;
  if (!products.Active()) return std::nullopt;
  TTableStateGuard guard(products);
  products.SetIndexName("");
  products.Refresh();
  if (!products.FindKey({Variant(code)})) return std::nullopt;
  TProductoCosto product;
  product.Codigo = products.FieldByName("FI_CODIGO")->AsString();
  product.Capacidad = products.FieldByName("FI_CAPACIDAD")->AsCurrency();
  product.Moneda = products.FieldByName("FI_MONEDA")->AsString();
  return product;
}

std::optional<RegCostos> TPurchaseCostTables::Costos(const std::string& code) {
  TNUXTORTable& fixed = modules_.SistemaFiles.FX_FIXED;
  if (!fixed.Active()) return std::nullopt;
  TTableStateGuard guard(fixed);
  fixed.SetIndexName("");
  fixed.Refresh();
  if (!fixed.FindKey({Variant("B"), Variant(code)})) return std::nullopt;
  RegCostos record = CostosFromImage(fixed.FieldByName("FX_COSTOS")->AsBytes());
  ReadFixedCostos(record);
  return record;
}

std::optional<TLoteCosto> TPurchaseCostTables::Lote(const std::string& code, const std::string& lot, int32_t random) {
  TNUXTORTable& lots = modules_.InventarioFiles.FL_INVLOTES;
  if (!lots.Active()) return std::nullopt;
  TTableStateGuard guard(lots);
  lots.SetIndexName("");
  lots.Refresh();
  if (!lots.FindKey({Variant(code), Variant(lot), Variant(random)})) return std::nullopt;
  auto money = [&lots](const char* field) { return lots.FieldByName(field)->AsCurrency(); };
  auto flag = [&lots](const char* field) { return lots.FieldByName(field)->AsBoolean(); };
  TLoteCosto row;
  row.Impuesto1Visible = flag("FL_IMPUESTO1VISIBLE");
  row.Impuesto2Visible = flag("FL_IMPUESTO2VISIBLE");
  row.Costo = money("FL_COSTO");
  row.CostoImportado = money("FL_COSTOIMPORTADO");
  row.Vencimiento = lots.FieldByName("FL_VENCIMIENTO")->AsFloat();
  row.Lote = lots.FieldByName("FL_LOTE")->AsString();
  row.PorcentUtilidad = flag("FL_PORCENTUTILIDAD");
  row.PorcentUtilidadImp = flag("FL_PORCENTUTILIDADIMP");
  row.Utilidad = money("FL_UTILIDAD");
  row.UtilidadImportado = money("FL_UTILIDADIMPORTADO");
  row.PrecioSinImpuesto = money("FL_PRECIOSINIMPUESTO");
  row.MontoImpuesto1 = money("FL_MONTOIMPUESTO1");
  row.MontoImpuesto2 = money("FL_MONTOIMPUESTO2");
  row.Precio = money("FL_PRECIO");
  row.PrecioImportado = money("FL_PRECIOIMPORTADO");
  row.TipoRound = static_cast<uint8_t>(lots.FieldByName("FL_TIPOROUND")->AsInteger());
  return row;
}

std::optional<std::array<Currency, 6>> TPurchaseCostTables::MargenesDepartamento(const std::string& code) {
  TNUXTORTable& products = modules_.InventarioFiles.FI_INVENTARIOS;
  TNUXTORTable& departments = modules_.InventarioFiles.FD_CATEGORIAS;
  if (!products.Active() || !departments.Active()) return std::nullopt;
  std::string department;
  {
    TTableStateGuard guard(products);
    products.SetIndexName("");
    if (!products.FindKey({Variant(code)})) return std::nullopt;
    department = products.FieldByName("FI_CATEGORIA")->AsString();
  }
  TTableStateGuard guard(departments);
  departments.SetIndexName("");
  departments.Refresh();
  if (!departments.FindKey({Variant(department)})) return std::nullopt;
  std::array<Currency, 6> margins{};
  for (int i = 0; i < 6; ++i)
    margins[i] = departments.FieldByName("FD_PORCENTAJEUTILIDAD" + std::to_string(i + 1))->AsCurrency().RoundTo(4);
  return margins;
}

std::optional<TMonedaCompra> TPurchaseCostTables::Moneda(const std::string& code) {
  TMonedasAbiertas open(modules_.BancosFiles);
  TNUXTORTable& monedas = modules_.BancosFiles.FM_MONEDAS;
  TTableStateGuard guard(monedas);
  return BuscarMoneda(monedas, code);
}

// ---- Rules.

int TPurchaseLineCosts::AceptarLinea(RegItemsProducto& line, Currency& cost, const TDocumentEntries& entries,
                                     int current_row) {
  CostoFromPlanilla = cost;
  // Reset for each line, or a line of source 0 or 2 coming after one of source 1 would still read
  // lot costs.
  CostosXLote = false;
  switch (line._SourceItem) {
    case 1: CostosXLote = true; [[fallthrough]];
    case 0:
    case 2: return InitCostosPromedio(line, cost, entries, current_row);
    default: return 0;
  }
}

bool TPurchaseLineCosts::Corre() const {
  const TLineCostSwitches& s = Switches;
  // A purchase also runs it for a cost its import sheet may change; the
  // delivery note only for prices.
  const bool costo = s.CompraMercancia && s.ModifyCosto && s.BotonImportacion;
  return costo || s.EditPrecios || s.CalcNewPrecios;
}

void TPurchaseLineCosts::CleanOtros(RegItemsProducto& line) {
  line.NewCostos.reset();
  line.NewPlanill.reset();
}

void TPurchaseLineCosts::MargenesDesdeCosto(RegCostos& record, Currency cost, bool sobre_precio) {
  for (RegUnPrecio& price : record.Precios) {
    // A level with no price keeps its stored margin, as there is nothing to measure it against.
    if (price.SinImpuesto == Currency()) continue;
    if (sobre_precio) {
      price.Utilidad = MargenSobrePrecio(cost, price.SinImpuesto);
      continue;
    }
    // With PorcUtil off the margin is an amount: price 100 at cost 80 gives 20. The price itself
    // is not changed here.
    price.Utilidad = price.PorcUtil ? GetEsquemaUtilidad(1, cost, price.SinImpuesto, Currency())
                                    : price.SinImpuesto - cost;
  }
}

// CodeCompra, the lot number and the expiry date are not copied, so the caller must set CodeCompra
// itself. A field added to RegCostos has to be added here too if a repeated product should carry
// it over.
void TPurchaseLineCosts::MoveRecords(const RegCostos& s, RegCostos& t) {
  t.VImpuesto1 = s.VImpuesto1;
  t.VImpuesto2 = s.VImpuesto2;
  t.CostoAnteriorBs = s.CostoAnteriorBs;
  t.CostoAnteriorEx = s.CostoAnteriorEx;
  t.CostoActualBs = s.CostoActualBs;
  t.CostoActualEx = s.CostoActualEx;
  t.CostoPromedioBs = s.CostoPromedioBs;
  t.CostoPromedioEx = s.CostoPromedioEx;
  t.MImpuesto1 = s.MImpuesto1;
  t.MImpuesto2 = s.MImpuesto2;
  t.PorcentImp1 = s.PorcentImp1;
  t.Excento1 = s.Excento1;
  t.PorcentImp2 = s.PorcentImp2;
  t.Excento2 = s.Excento2;
  for (int i = 0; i < kPriceLevels; ++i) {
    const RegUnPrecio& from = s.Precios[i];
    RegUnPrecio& to = t.Precios[i];
    to.PorcUtil = from.PorcUtil;
    to.PorcUtilEx = from.PorcUtilEx;
    to.Utilidad = from.Utilidad;
    to.UtilidadEx = from.UtilidadEx;
    to.SinImpuesto = from.SinImpuesto;
    to.MtoImpuesto1 = from.MtoImpuesto1;
    to.MtoImpuesto2 = from.MtoImpuesto2;
    to.TotalPrecio = from.TotalPrecio;
    to.TotalPrecioEx = from.TotalPrecioEx;
    to.TipoRound = from.TipoRound;
  }
}

void TPurchaseLineCosts::LoadCostosxLote(RegItemsProducto& line) {
  // A new lot typed in the entry row has no row yet.
  if (line.DetalleItem == 1 || !line.NewCostos) return;
  const std::optional<TLoteCosto> lot = tables_.Lote(line.RealCode.str(), line.NloteMatriz.str(), line.RandomLote);
  if (!lot) return;
  RegCostos& r = *line.NewCostos;
  r.VImpuesto1 = lot->Impuesto1Visible;
  r.VImpuesto2 = lot->Impuesto2Visible;
  // The lot replaces the average costs and, below, price level 0; the other levels and the current
  // and previous costs stay as read from the product's own record.
  r.CostoPromedioBs = lot->Costo;
  r.CostoPromedioEx = lot->CostoImportado;
  r.FechaVencimiento = lot->Vencimiento;
  r.NumeroDeLote = lot->Lote.substr(0, 42);
  RegUnPrecio& p = r.Precios[0];
  p.PorcUtil = lot->PorcentUtilidad;
  p.PorcUtilEx = lot->PorcentUtilidadImp;
  p.Utilidad = lot->Utilidad;
  p.UtilidadEx = lot->UtilidadImportado;
  p.SinImpuesto = lot->PrecioSinImpuesto;
  p.MtoImpuesto1 = lot->MontoImpuesto1;
  p.MtoImpuesto2 = lot->MontoImpuesto2;
  p.TotalPrecio = lot->Precio;
  p.TotalPrecioEx = lot->PrecioImportado;
  p.TipoRound = lot->TipoRound;
}

void TPurchaseLineCosts::LoadUtilidadDepartamento(RegItemsProducto& line) {
  if (!line.NewCostos) return;
  const std::optional<std::array<Currency, 6>> margins = tables_.MargenesDepartamento(line.RealCode.str());
  if (!margins) return;
  // The margins array has six entries, so kPriceLevels must not exceed six. The untaxed prices go
  // to OriginalPrices, which InitCostosPromedio later hands to the calculator as ActualPrices.
  for (int i = 0; i < kPriceLevels; ++i) {
    line.OriginalPrices[i] = line.NewCostos->Precios[i].SinImpuesto;
    line.NewCostos->Precios[i].Utilidad = (*margins)[i];
  }
}

// With `from_line` the line's own record is reused and the tables are not read, unless it belongs
// to another product; otherwise the product and its stored costs are looked up. Both ways end with
// ModifyUtilid and RoundFrac cleared, except when the product or its costs are missing.
void TPurchaseLineCosts::LoadCostos(RegItemsProducto& line, bool from_line, Currency cost) {
  const std::string code = line.RealCode.str();
  if (from_line && line.NewCostos) {
    calculator_.LoadData(*line.NewCostos);
    if (line.NewCostos->CodeCompra != code) {
      // A record left from the product the entry row held before.
      CleanOtros(line);
      calculator_.CleanForm();
      LoadCostos(line, false, cost);
      return;
    }
    calculator_.CleanForm();
    line.NewCostos->CodeCompra = code.substr(0, 50);
    if (!calculator_._Importado) MargenesDesdeCosto(*line.NewCostos, cost);
    calculator_.LoadData(*line.NewCostos);
    calculator_.SetValue(Own(TCostField::CostoPromedio), cost);
    calculator_.ModifyUtilid = {};
    calculator_.RoundFrac = {};
    return;
  }
  producto_ = tables_.Producto(code);
  if (!producto_) return;
  if (!line.NewCostos) line.NewCostos = std::make_shared<RegCostos>();
  const std::optional<RegCostos> stored = tables_.Costos(code);
  if (!stored) {
    // A product never costed: an empty record that is its own.
    line.NewCostos->CodeCompra = code.substr(0, 50);
    return;
  }
  RegCostos& r = *line.NewCostos;
  r = *stored;
  // Must follow the copy of the stored record, which would otherwise wipe the lot's values.
  if (CostosXLote) LoadCostosxLote(line);
  const TLineCostSwitches& s = Switches;
  if (s.CalcNewPrecios && s.AplicarUtilidadDepartamento && !s.Devolucion) {
    LoadUtilidadDepartamento(line);
  } else {
    for (int i = 0; i < kPriceLevels; ++i) line.OriginalPrices[i] = r.Precios[i].SinImpuesto;
    // Without recalculation the prices stand and the margin gives way: price 100 with the cost
    // rising from 80 to 90 brings an amount margin from 20 to 10. With CalcNewPrecios the margins
    // are kept, so the prices can follow them.
    if (!s.CalcNewPrecios && !calculator_._Importado) MargenesDesdeCosto(r, cost, s.Devolucion);
  }
  r.CodeCompra = code.substr(0, 50);
  calculator_.LoadData(r);
  // The costs move back one place: stored current 8 and average 10 with a new cost of 12 show as
  // previous 8, current 10 and average 12.
  calculator_.SetValue(Own(TCostField::CostoAnterior), r.CostoActualBs);
  calculator_.SetValue(Own(TCostField::CostoActual), r.CostoPromedioBs);
  bool changed = false;
  // An imported line shows the stored average and does not count as changed, so its prices are not
  // recalculated here.
  if (calculator_._Importado) {
    calculator_.SetValue(Own(TCostField::CostoPromedio), r.CostoPromedioBs);
  } else {
    calculator_.SetValue(Own(TCostField::CostoPromedio), cost);
    changed = cost != r.CostoPromedioBs;
  }
  if (s.CalcNewPrecios && changed) {
    calculator_.LoadFromFile = false;
    calculator_.RoundFrac = {};
    // All entries are raised for this one recalculation and cleared again below, so the flags do
    // not outlast it.
    calculator_.ModifyUtilid.fill(true);
    calculator_.RecalcCostos();
    calculator_.DisableRound();
  }
  calculator_.ModifyUtilid = {};
  calculator_.RoundFrac = {};
}

// Offers to take over the costs of the first earlier line with the same product. Returning false,
// for no match, a refusal or no Preguntar set, sends the caller to the tables.
bool TPurchaseLineCosts::VerifiqueProductoRepetido(RegItemsProducto& line, Currency cost,
                                                   const TDocumentEntries& entries, int current_row) {
  if (entries.size() < 2 || current_row < 0) return false;
  const std::string code = line.RealCode.str();
  const RegItemsProducto* earlier = nullptr;
  for (int row = 0; row < current_row && row < static_cast<int>(entries.size()); ++row) {
    const RegItemsProducto* candidate = entries[row].Item.get();
    if (candidate == nullptr || candidate == &line || candidate->RealCode.str() != code) continue;
    // Lot lines are skipped, and so are lines with VentaDetallada unless this is a return; a line
    // without a record has nothing to give.
    if (candidate->_SourceItem == 1 || (candidate->VentaDetallada && !Switches.Devolucion) || !candidate->NewCostos)
      continue;
    earlier = candidate;
    break;
  }
  if (earlier == nullptr || !Preguntar || !Preguntar(kItemRepetidoText)) return false;
  // The sheet of the earlier line is not taken.
  auto record = std::make_shared<RegCostos>();
  // The copy gives the line a record of its own; sharing the pointer would let an edit of one line
  // change the other.
  MoveRecords(*earlier->NewCostos, *record);
  // LoadCostos compares this code with the line's; without it the copied record would be thrown
  // away as another product's.
  record->CodeCompra = code.substr(0, 50);
  if (!calculator_._Importado) MargenesDesdeCosto(*record, cost, Switches.Devolucion);
  line.NewCostos = std::move(record);
  LoadCostos(line, true, cost);
  return true;
}

std::optional<Currency> TPurchaseLineCosts::CheckCostoXPeso(Currency cost) const {
  const TLineCostSwitches& s = Switches;
  // A line being modified is left out, since weighing twice would compound: 5 at weight 3 gives
  // 15, and a second pass would give 45.
  if (!s.PesoAfectaCosto || s.LineaEnModificacion || s.PesoProducto <= Currency()) return std::nullopt;
  return cost * s.PesoProducto;
}

void TPurchaseLineCosts::InicializarCostosReferencia(const std::string& moneda) {
  const TLineCostSwitches& s = Switches;
  const std::string local = TrimI(s.CodigoMonedaLocal, false, '\0');
  if (!s.ManageMonedas || local.empty() || TrimI(moneda, false, '\0') == local) return;
  Vista.ReferenciaVisible = true;
  if (const std::optional<TMonedaCompra> row = tables_.Moneda(moneda)) {
    Vista.LabelCambio = row->Descripcion;
    calculator_.FactorCambio = row->Factor;
  } else {
    // The reference stays visible with this mark, and FactorCambio keeps the value it had.
    Vista.MonedaNoEncontrada = true;
  }
}

int TPurchaseLineCosts::InitCostosPromedio(RegItemsProducto& line, Currency& cost, const TDocumentEntries& entries,
                                           int current_row) {
  if (!Corre()) return 0;
  const TLineCostSwitches& s = Switches;
  Vista = {};
  calculator_.IncludeVencimiento = CostosXLote;
  calculator_.CleanForm();
  calculator_._Importado = s.Importado;
  if (line.NewCostos)
    LoadCostos(line, true, cost);
  else if ((!s.ModifyCosto && !s.EditPrecios) || s.Detallado || !VerifiqueProductoRepetido(line, cost, entries, current_row))
    LoadCostos(line, false, cost);
  if (s.CompraMercancia) {
    if (const std::optional<Currency> weighted = CheckCostoXPeso(cost)) {
      // The line takes the weighed cost, also after the calculator.
      if (CostoFromPlanilla == cost) CostoFromPlanilla = *weighted;
      // `cost` is the caller's variable, so the weighed figure reaches it even when the calculator
      // is not shown.
      cost = line.CostoPrecio = *weighted;
      const Currency total = (cost * line.Cantidad).RoundTo(4);
      if (CostoXPesoAplicado)
        CostoXPesoAplicado(TrimI(Format("%16.*F", {s.DecimalAllowMto, cost}), false, '\0'), total);
    }
  }
  calculator_._Importado = s.Importado;
  calculator_.InsideCompras = true;
  calculator_.NoModifyCostos = !s.ModifyCosto;
  calculator_.NoModifyPrices = !s.EditPrecios;
  // Keeps a pointer to the caller's entries, which must therefore outlive its use.
  ListaItemsCompra = &entries;
  SourceFactorCompra = s.Importado ? s.FactorEdit : kUno;
  // LoadCostos does not read the product when it reuses the line's record, so producto_ may be
  // empty or still hold an earlier line's product.
  if (!producto_ || producto_->Codigo != line.RealCode.str()) producto_ = tables_.Producto(line.RealCode.str());
  CodeProductoOrigen = producto_ ? producto_->Codigo : line.RealCode.str();
  CapacidadProducto = producto_ ? producto_->Capacidad : Currency();
  // An imported cost is multiplied by its currency's factor before the calculator gets it, such as
  // 10 at 36.5 giving 365.
  calculator_.CostoFromCompras = s.Importado ? (cost * s.FactorMonedaCurso).RoundTo(4) : cost;
  if (s.ReferenciaMoneda && producto_) InicializarCostosReferencia(producto_->Moneda);
  calculator_.HideLotes = s.LotesAutomaticos;
  if (s.SelectorVisible) {
    Vista.Caption = "Costos y Precios " + AnsiLowerCase(s.SelectorTexto) + " en moneda nacional.";
    Vista.LoteSoloLectura = !s.SelectorEnLotes;
  } else {
    Vista.Caption = "Costos y Precios " + AnsiLowerCase(s.Descripcion) + " en moneda nacional";
  }
  if (!s.EditPrecios || s.Detallado) return 0;
  calculator_.ActualPrices = line.OriginalPrices;
  calculator_.PreciosMenorCosto = s.AllowPreciosBajoCosto;
  calculator_.PreciosMenorActual = s.AllowPreciosMenores;
  if (MostrarCalculadora) MostrarCalculadora();
  // InsideCompras was set above, so finding it cleared means the calculator was left without
  // accepting; the line's cost is then not taken from it, though LoadCostos may already have
  // changed the record.
  if (!calculator_.InsideCompras) return -1;
  // A cost that came with the line wins over the calculator's; just a zero one is filled from its
  // field.
  if (CostoFromPlanilla == Currency())
    CostoFromPlanilla = calculator_.Number(Own(TCostField::CostoPromedio)).Value;
  cost = line.CostoPrecio = CostoFromPlanilla;
  if (!line.NewCostos) line.NewCostos = std::make_shared<RegCostos>();
  calculator_.SaveData(*line.NewCostos, NewCostoAjustado);
  // Stamps the record with its product so that the next LoadCostos takes it as the line's own.
  line.NewCostos->CodeCompra = line.RealCode.str().substr(0, 50);
  return 0;
}
