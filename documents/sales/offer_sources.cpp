/*
 * Finds the agreements, offers and presentations that apply to a product and turns them into price
 * options or writes them into a line. TOfferTables reads rows from the tables, free functions hold
 * the date, day, quantity and price rules, and TOfferSources applies them to a TPriceEngine. An
 * option is built in the engine's NodoDetallePrecio and a copy is added to DetallePrecios;
 * TakeOption then sets the entry price from the chosen one and refreshes the total. Table access
 * goes through a state guard, so shared tables return to their earlier state after each read.
 */
#include "documents/sales/offer_sources.h"

#include <algorithm>

#include "core/data/data_modules.h"
#include "core/data/field_cache.h"
#include "core/data/sistema_open.h"
#include "core/data/table_state_guard.h"
#include "core/kelvo_library.h"
#include "documents/sales/line_conversion.h"
#include "documents/sales/price_engine.h"
#include "documents/sales/sales_currency.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

// Copies the row into a plain record, so the rules can work on it without touching the table. The
// caller passes the same field cache for a whole walk.
TOfertaRow ReadOferta(nuxtor::TDataSet& t, TFieldCache& f) {
  TOfertaRow r;
  r.Id = f.Field(t, "BASE_AUTOINCREMENT").AsInteger();
  r.Producto = f.Field(t, "FO_PRODUCTO").AsString();
  r.Visible = f.Field(t, "FO_VISIBLE").AsBoolean();
  r.Status = f.Field(t, "FO_STATUS").AsBoolean();
  r.TipoPrecio = f.Field(t, "FO_TIPOPRECIO").AsInteger();
  r.TipoOferta = f.Field(t, "FO_TIPOOFERTA").AsInteger();
  r.Descripcion = f.Field(t, "FO_DESCRIPCION").AsString();
  r.Code = f.Field(t, "FO_CODE").AsInteger();
  r.PrecioDesc = f.Field(t, "FO_PRECIODESC").AsCurrency();
  r.PorcentChar = f.Field(t, "FO_PORCENTCHAR").AsBoolean();
  r.FactorPrecio = f.Field(t, "FO_FACTORPRECIO").AsFloat();
  r.UndDescarga = f.Field(t, "FO_UNDDESCARGA").AsCurrency();
  r.TipoRound = f.Field(t, "FO_TIPOROUND").AsInteger();
  r.CantidadLimitada = f.Field(t, "FO_CANTIDADLIMITADA").AsCurrency();
  r.CantidadVendida = f.Field(t, "FO_CANTIDADVENDIDA").AsCurrency();
  r.FechaInicio = f.Field(t, "FO_FECHAINICIO").AsDateTime();
  r.FechaFinal = f.Field(t, "FO_FECHAFINAL").AsDateTime();
  r.DiasSemana = f.Field(t, "FO_DIASSEMANAOFERTA").AsInteger();
  r.HoraInicio = f.Field(t, "FO_HORAINICIO").AsDateTime();
  r.HoraFinal = f.Field(t, "FO_HORAFINAL").AsDateTime();
  r.InicioPM = f.Field(t, "FO_INICIOPM").AsBoolean();
  r.FinalPM = f.Field(t, "FO_FINALPM").AsBoolean();
  r.Comision = f.Field(t, "FO_COMISION").AsCurrency();
  r.ComisionPorcent = f.Field(t, "FO_COMISIONPORCENT").AsBoolean();
  r.Unica = f.Field(t, "FO_UNICAOFERTAPRESENTACION").AsBoolean();
  return r;
}

Currency Percent(Currency base, Currency rate) { return CutMonto(base * rate / Currency::FromInteger(100)); }

}  // namespace

// ---- Tables.

std::optional<TConvenioRow> TOfferTables::FindConvenio(int32_t tipo, const std::string& cliente,
                                                       const std::string& key) {
  nuxtor::TNUXTORTable& t = modules_.ClientesFiles.FCV_CONVENIO;
  if (!t.Active()) return std::nullopt;
  TTableStateGuard guard(t);
  t.SetIndexName("");
  // The key has three parts: agreement kind, customer, and the product or category code, which is
  // "0" for the kind tied to neither.
  if (!t.FindKey({nuxtor::Variant(tipo), nuxtor::Variant(cliente), nuxtor::Variant(key)})) return std::nullopt;
  TConvenioRow row;
  row.Tipo = tipo;
  row.DptoProducto = key;
  row.Visible = t.FieldByName("FCV_VISIBLE")->AsBoolean();
  row.FechaFin = t.FieldByName("FCV_FECHAFIN")->AsDateTime();
  row.PrecioDescuento = t.FieldByName("FCV_PRECIODESCUENTO")->AsInteger();
  row.PorcPrecio1 = t.FieldByName("FCV_PORCPRECIO1")->AsCurrency();
  row.EsPorcent = t.FieldByName("FCV_ESPORCENT")->AsBoolean();
  return row;
}

// Visits the product's offer rows in FO_KEYLOAD order until the visitor returns false. The table
// stays positioned on the current row during the call, so a visitor must not move it.
void TOfferTables::ForEachOferta(const std::string& product, const std::function<bool(const TOfertaRow&)>& visit) {
  nuxtor::TNUXTORTable& t = modules_.InventarioFiles.FII_OFERTAS;
  if (!t.Active()) return;
  TTableStateGuard guard(t);
  t.SetIndexName("FO_KEYLOAD");
  t.SetRange({nuxtor::Variant(product)}, {nuxtor::Variant(product)});
  TFieldCache fields;
  for (t.First(); !t.Eof(); t.Next())
    if (!visit(ReadOferta(t, fields))) return;
}

std::optional<TOfertaRow> TOfferTables::FindOferta(int32_t id) {
  nuxtor::TNUXTORTable& t = modules_.InventarioFiles.FII_OFERTAS;
  if (!t.Active()) return std::nullopt;
  TTableStateGuard guard(t);
  t.SetIndexName("");
  // Searches by the row's own id through the default index, not by FO_CODE, which is a separate
  // field.
  if (!t.FindKey({nuxtor::Variant(id)})) return std::nullopt;
  TFieldCache fields;
  return ReadOferta(t, fields);
}

int32_t TOfferTables::TipoConvenioValida() {
  // The setting is read once per object. The fallback 0, for a closed or empty table or a missing
  // field, is kept too, so a later change is not noticed here.
  if (tipo_convenio_) return *tipo_convenio_;
  int32_t tipo = 0;
  TSistemaOpen open(modules_.SistemaFiles);
  nuxtor::TNUXTORTable& t = open.Table();
  if (t.Active()) {
    TTableStateGuard guard(t);
    t.First();
    if (!t.Eof())
      if (nuxtor::TField* field = t.FindField("TIPO_CONVENIOVALIDA")) tipo = field->AsInteger();
  }
  tipo_convenio_ = tipo;
  return tipo;
}

Currency TOfferTables::DetalleStock(const std::string& code, int32_t warehouse) {
  // The stock comes from a callback; while none is set the answer is zero.
  return DetalleStockOf ? DetalleStockOf(code, warehouse) : Currency();
}

// ---- Rules.

bool OkConvenioDate(int32_t tipo, TDateTime expiry, TDateTime working) {
  int y1 = 0, m1 = 0, d1 = 0, y2 = 0, m2 = 0, d2 = 0;
  DecodeDate(working, y1, m1, d1);
  DecodeDate(expiry, y2, m2, d2);
  // Type 1 compares just the day of the month: an expiry on 15 March still admits 10 June, but not
  // 20 June. Type 2 accepts the expiry's month in any year. Other types compare full dates, the
  // expiry day included.
  if (tipo == 1) return d1 <= d2;
  if (tipo == 2) return m1 == m2;
  return DateOf(expiry) >= DateOf(working);
}

// The values 1 and 2 mean no day and every day, which takes up bits 0 and 1. Days 2 to 7 therefore
// use their own bit and day 1 moves to bit 8: a set of 260 (256 + 4) covers days 1 and 2.
bool DiaDeOferta(int32_t set, int dow) {
  if (set == 1) return false;
  if (set == 2) return true;
  const int bit = dow == 1 ? 8 : dow;
  return ((set >> bit) & 1) != 0;
}

// Whole selling units left: a limit of 100 with 40 sold in units of 12 leaves 5. A zero unit gives
// 0 instead of dividing. Without a limit the result means nothing, so callers test
// CantidadLimitada first.
Currency MaxCantidadOferta(const TOfertaRow& row) {
  if (row.UndDescarga == Currency()) return Currency();
  return ((row.CantidadLimitada - row.CantidadVendida) / row.UndDescarga).TruncTo(0);
}

// Adds up the other lines of the document with the same product and offer. With a limit of 5 and 3
// on other lines, a quantity of 2 passes and 3 returns the message. A limit of zero or less is
// treated as no limit.
std::optional<std::string> OfertaAgotada(const RegItemsProducto& line, const TDocumentEntries& entries) {
  if (line.MaxCantidadOferta <= Currency()) return std::nullopt;
  Currency sold;
  for (const TDocumentEntry& entry : entries) {
    const RegItemsProducto* other = entry.Item.get();
    // The line itself is left out because its own quantity is compared separately below; entries
    // marked SameNodo are not counted either.
    if (other == nullptr || other == &line || other->SameNodo) continue;
    if (other->RealCode.str() == line.RealCode.str() && other->OfertaCodeAutoInc.str() == line.OfertaCodeAutoInc.str())
      sold += other->Cantidad;
  }
  if (line.MaxCantidadOferta - sold >= line.Cantidad) return std::nullopt;
  return "La cantidad supera el límite de la oferta " + line.MaxCantidadOferta.ToPlainString();
}

// A nonzero PrecioDescuento makes PorcPrecio1 a discount, as a rate or an amount; otherwise
// PorcPrecio1 is the price itself. An amount of 25 on a price of 200 is also stored as a rate of
// 12.5, and a zero price gets rate 0.
void CalcularConvenio(const TConvenioRow& row, RegItemsProducto& line, bool display_iva) {
  if (row.PrecioDescuento != 0) {
    line.OrigenPrice = 2;
    if (row.EsPorcent) {
      line.DescuentoParcial = row.PorcPrecio1;
      line.DescuentoParcialMonto = Percent(line.PrecioSinDescuento, row.PorcPrecio1);
    } else {
      line.DescuentoParcialMonto = row.PorcPrecio1;
      line.DescuentoParcial =
          line.PrecioSinDescuento == Currency()
              ? Currency()
              : CutMonto(row.PorcPrecio1 / line.PrecioSinDescuento * Currency::FromInteger(100));
    }
    line.PrecioConDescuento = line.PrecioSinDescuento - line.DescuentoParcialMonto;
  } else {
    line.OrigenPrice = 1;
    line.PrecioSinDescuento = line.PrecioConDescuento = row.PorcPrecio1;
  }
  // Taxes from the price the agreement left, as a currency switch does.
  TLineConversion taxes;
  // The factor and selector can stay at their defaults, since kinds 3 and 4 do not read them. A
  // tax is recomputed only if the line already carries a positive amount for it.
  taxes.DisplayIVAGrid = display_iva;
  line.MontoImpuesto1 = taxes.CalcularNewValue(3, line, line.MontoImpuesto1);
  line.MontoImpuesto2 = taxes.CalcularNewValue(4, line, line.MontoImpuesto2);
  line.PrecioDeVenta = line.PrecioConDescuento + line.MontoImpuesto1 + line.MontoImpuesto2;
  line.CostoPrecio = display_iva ? line.PrecioDeVenta : line.PrecioConDescuento;
}

// Applies a stored offer or presentation to a line. An id of zero or less, or one not found,
// returns false before the line is touched.
bool BuscarOfertasYPresentaciones(TOfferRows& rows, int32_t id, bool with_price, Currency capacity,
                                  const RegCostos& costs, int32_t level, bool tax1_active, bool tax2_active,
                                  RegItemsProducto& line, Currency& cost_factor) {
  if (id <= 0) return false;
  const std::optional<TOfertaRow> row = rows.FindOferta(id);
  if (!row) return false;
  line.OfertaCodeAutoInc = std::to_string(row->Code);
  line.NombreOferta = row->Descripcion;
  if (row->Comision > Currency()) {
    line.Comision_Fija = row->Comision;
    line.Comision_FijaP = row->ComisionPorcent;
    line.TipoComision = 9;
  }
  if (row->TipoPrecio == 1) {
    line.OrigenPrice = 6;
    line.CantDescarga = row->UndDescarga;
    line.VentaDetallada = row->TipoOferta == 1;
    // A detail sale costs a fraction of the package: 6 units out of a capacity of 24 give 0.25.
    // Otherwise the factor is the number of units, such as 12. For an offer cost_factor is left as
    // the caller passed it.
    cost_factor = line.VentaDetallada ? DivCero(line.CantDescarga, capacity) : line.CantDescarga;
  } else {
    line.OrigenPrice = 5;
    line.MaxCantidadOferta = row->CantidadLimitada;
  }
  if (!with_price) return true;
  Currency price = row->PrecioDesc;
  const Currency level_price = costs.Precios[std::clamp(level, 1, 6) - 1].SinImpuesto;
  // A presentation with a factor follows the level price: 0.9 on 200 gives 180 in place of
  // PrecioDesc. Without a positive level price, PrecioDesc stands.
  if (row->TipoPrecio == 1 && row->FactorPrecio > 0 && level_price > Currency())
    price = Currency::FromDouble(row->FactorPrecio) * level_price;
  line.PrecioSinDescuento = line.PrecioConDescuento = price;
  // Taxes are worked out from the new price and the rates in the cost record, not from amounts
  // already on the line.
  auto tax = [&](Currency rate, bool exempt, bool percent, bool active) {
    if (rate <= Currency() || exempt || !active) return Currency();
    return percent ? Percent(price, rate) : rate;
  };
  line.MontoImpuesto1 = tax(costs.MImpuesto1, costs.Excento1, costs.PorcentImp1, tax1_active);
  line.MontoImpuesto2 = tax(costs.MImpuesto2, costs.Excento2, costs.PorcentImp2, tax2_active);
  line.PrecioDeVenta = price + line.MontoImpuesto1 + line.MontoImpuesto2;
  return true;
}

// ---- The sources.

void TOfferSources::TakeOption(TPriceEngine& engine, const TRegDetallePrecios& option) {
  // A discounted option goes through the partial-discount panel, which returns the price to show.
  // The total is updated last because it must follow the new EditPrecio.
  if (option.Descuento > Currency())
    engine.EditPrecio = engine.Panel.GenDescuentoParcial(engine.Code(), option);
  else
    engine.EditPrecio = engine.Context().Data.DisplayIVAGrid ? option.Precio_Taxes : option.Precio;
  engine.UpdateTotal();
}

// Tries the customer's key "0" first, then the product code, then the category. A row that is
// hidden or out of date does not end the search, so a valid one further down can still apply.
std::optional<TConvenioRow> TOfferSources::BuscarConvenio(const std::string& code, const std::string& category) {
  if (KeyCliente.empty()) return std::nullopt;
  const std::pair<int32_t, std::string> searches[] = {{2, "0"}, {1, code}, {0, category}};
  const int32_t tipo = rows_.TipoConvenioValida();
  for (const auto& [kind, key] : searches) {
    std::optional<TConvenioRow> row = rows_.FindConvenio(kind, KeyCliente, key);
    if (row && row->Visible && OkConvenioDate(tipo, row->FechaFin, FechaSistema)) return row;
  }
  return std::nullopt;
}

bool TOfferSources::AddConvenio(TPriceEngine& engine) {
  const TPriceProduct& product = engine.Product();
  const std::optional<TConvenioRow> row = BuscarConvenio(product.Codigo, product.Categoria);
  if (!row) return false;
  FillConvenio(engine, *row);
  return true;
}

// Builds the agreement's option, adds it to the list and selects it. With no price level selected,
// level 1 supplies the base price.
void TOfferSources::FillConvenio(TPriceEngine& engine, const TConvenioRow& row) {
  TPriceContext& context = engine.Context();
  const TMasterPrices& master = context.MasterPrices;
  const int32_t level = master.HasSelection() ? master.Level() : 1;
  engine.NodoDetallePrecio = TRegDetallePrecios{};
  TRegDetallePrecios& option = engine.NodoDetallePrecio;
  option.Descripcion = "Convenio de Precios";
  if (row.PrecioDescuento != 0) {
    Currency ignored;
    bool percent = false;
    // The discount reported with the level price is discarded, because the agreement's own
    // discount is set below.
    option.Precio = engine.GetThePriceUnitario(level, ignored, percent, false);
    option.Descripcion = master.HasSelection() ? master.Items[master.ItemIndex] : "Convenio de Descuento";
    option.Origen = OrigenConvenioDescuento;
    option.Descuento = row.PorcPrecio1;
    option.PorcentD = row.EsPorcent;
  } else if (AllowConvenioDolares && !context.LaVentaEsImportada()) {
    // Agreements in the other currency: a local sale takes the level's price.
    option.Precio = engine.GetThePriceUnitario(level, option.Descuento, option.PorcentD, true);
    if (master.HasSelection()) option.Descripcion = master.Items[master.ItemIndex];
    option.Origen = OrigenConvenioPrecio;
  } else {
    option.Origen = OrigenConvenioPrecio;
    option.Precio = row.PorcPrecio1;
    // A fixed agreement price gets its taxes here, so Precio_Taxes is ready when the window shows
    // prices with tax.
    option.Tax1 = context.OptionTax(1, option.Precio);
    option.Tax2 = context.OptionTax(2, option.Precio);
    option.Precio_Taxes = option.Precio + option.Tax1 + option.Tax2;
  }
  engine.FillProductFields(option);
  // Set after FillProductFields, so these two values hold whatever that call writes.
  option.TRound = 0;
  option.TipoComision = 8;
  engine.DetallePrecios.push_back(option);
  engine.ItemIndex = static_cast<int32_t>(engine.DetallePrecios.size()) - 1;
  TakeOption(engine, engine.DetallePrecios.back());
}

// Only rows of TipoOferta 0 carry their own price here, since both kind arguments are 0; other
// rows are discounts on the level price. An offer found is selected. Foreign-currency sales get
// none.
bool TOfferSources::AddOfertas(TPriceEngine& engine) {
  if (engine.Context().LaVentaEsImportada()) return false;
  return ExisteOfertasActivas(engine, 0, OrigenOferta, 0, true, true, 0);
}

// Both TipoOferta 0 and 1 carry a price here, and type 1 is sold by detail. Presentations are
// listed without being selected, unless one is exclusive or is the code being waited for.
void TOfferSources::AddPresentaciones(TPriceEngine& engine) {
  if (engine.Context().LaVentaEsImportada()) return;
  ExisteOfertasActivas(engine, 1, OrigenPresentacion, 0, false, false, 1);
}

// Visibility, status and price type are checked for both kinds. Quantity, dates, weekday and hours
// apply to offers alone, and only when checks is set.
bool TOfferSources::OkOfertas(const TOfertaRow& row, int32_t kind, bool checks) const {
  if (!row.Visible || !row.Status || row.TipoPrecio != kind) return false;
  if (kind != 0 || !checks) return true;
  // A limit with less than one selling unit left is used up.
  if (row.CantidadLimitada > Currency() &&
      (row.CantidadVendida >= row.CantidadLimitada || MaxCantidadOferta(row) <= Currency()))
    return false;
  // A zero date leaves that side open. The time of day is dropped, so the first and last days
  // count in full.
  if (row.FechaInicio != 0 && DateOf(row.FechaInicio) > DateOf(FechaSistema)) return false;
  if (row.FechaFinal != 0 && DateOf(row.FechaFinal) < DateOf(FechaSistema)) return false;
  if (!DiaDeOferta(row.DiasSemana, DayOfWeek(FechaSistema))) return false;
  return EvaluarHora(row.HoraInicio, row.HoraFinal, row.InicioPM ? 1 : 0, row.FinalPM ? 1 : 0);
}

// Finds the price that a presentation's factor multiplies. Options with a Code are skipped because
// they come from offer rows; among the rest the current level's price is preferred, else the
// highest. With 200 found, a factor of 0.9 gives 180. If no positive price is listed yet, the row
// keeps its own, so the level prices have to be in the list beforehand.
Currency TOfferSources::GetPreciofactor(const TPriceEngine& engine, int32_t tipo_precio, double factor,
                                        Currency price) {
  if (tipo_precio != 1 || factor <= 0) return price;
  const int32_t level = engine.Context().MasterPrices.Level();
  std::optional<Currency> base;
  Currency highest;
  for (const TRegDetallePrecios& option : engine.DetallePrecios) {
    if (!option.Code.empty()) continue;
    if (!base && option.IndexPrices == level) base = option.Precio;
    highest = std::max(highest, option.Precio);
  }
  const Currency chosen = base ? *base : highest;
  return chosen > Currency() ? Currency::FromDouble(factor) * chosen : price;
}

// Builds an option for each row that passes OkOfertas, then settles the selection once the walk is
// over. The visitor returns true throughout, so the walk reaches the last row.
bool TOfferSources::ExisteOfertasActivas(TPriceEngine& engine, int32_t kind, uint8_t origin, int32_t kind_a,
                                         bool no_detail, bool select, int32_t kind_b) {
  TPriceContext& context = engine.Context();
  const TPriceProduct& product = engine.Product();
  bool found = false;
  bool exclusive = false;
  rows_.ForEachOferta(product.Codigo, [&](const TOfertaRow& row) {
    if (!OkOfertas(row, kind, no_detail)) return true;
    // After an exclusive row, ordinary ones are ignored. A further exclusive row still enters and
    // replaces the earlier one, since the list is cleared again.
    if (exclusive && !row.Unica) return true;
    engine.NodoDetallePrecio = TRegDetallePrecios{};
    // This refers to the working node, not to a list element, so clearing DetallePrecios below
    // does not invalidate it.
    TRegDetallePrecios& option = engine.NodoDetallePrecio;
    engine.FillProductFields(option);
    if (row.TipoOferta == kind_a || row.TipoOferta == kind_b) {
      option.Precio = GetPreciofactor(engine, row.TipoPrecio, row.FactorPrecio, row.PrecioDesc);
      option.UndDescarga = row.UndDescarga;
      option.TRound = row.TipoRound;
    } else {
      const TMasterPrices& master = context.MasterPrices;
      Currency ignored;
      bool percent = false;
      // This row is a discount, so the price comes from the selected level, or level 1, and
      // PrecioDesc becomes the discount. The level's own discount is discarded.
      option.Precio = engine.GetThePriceUnitario(master.HasSelection() ? master.Level() : 1, ignored, percent, false);
      option.UndDescarga = Currency::FromInteger(1);
      option.Descuento = row.PrecioDesc;
      option.PorcentD = row.PorcentChar;
    }
    option.Descripcion = option.DescriptOferta = row.Descripcion;
    option.EsDetallada = !no_detail && row.TipoOferta == 1;
    // Detail stock is looked up just for options sold by detail, in the presentation warehouse.
    if (option.EsDetallada) option.ExistDetalle = rows_.DetalleStock(product.Codigo, context.DepPresentacion);
    option.Tax1 = context.OptionTax(1, option.Precio);
    option.Tax2 = context.OptionTax(2, option.Precio);
    option.Precio_Taxes = option.Precio + option.Tax1 + option.Tax2;
    option.Origen = origin;
    option.IndexPrices = 0;
    option.PriceForComision = 0;
    // The code marks the option as coming from an offer row, which GetPreciofactor and the search
    // for CodeOfertaUnico rely on.
    option.Code = std::to_string(row.Code);
    option.UndCapacidad = product.Capacidad;
    if (row.Comision > Currency()) {
      option.ComisionFija = row.Comision;
      option.ComisionFijaP = row.ComisionPorcent;
    }
    option.TipoComision = 9;
    // MaxCantidad is filled only for a limited row, where MaxCantidadOferta has a meaning.
    if (row.CantidadLimitada > Currency()) option.MaxCantidad = MaxCantidadOferta(row);
    found = true;
    if (row.Unica) {
      // An exclusive row is the only option, levels included.
      engine.DetallePrecios.clear();
      exclusive = true;
      select = true;
    }
    engine.DetallePrecios.push_back(option);
    return true;
  });
  int32_t position = 0;
  // Held by reference so that a match can reset the request to 0 and use it once. A code not found
  // stays set for a later call.
  int32_t& unico = context.Data.CodeOfertaUnico;
  if (unico > 0) {
    const std::string wanted = std::to_string(unico);
    for (std::size_t i = 0; i < engine.DetallePrecios.size(); ++i) {
      const TRegDetallePrecios& option = engine.DetallePrecios[i];
      if (option.Code != wanted) continue;
      position = static_cast<int32_t>(i);
      // The wanted option is selected even when select is false, as it is for presentations.
      engine.ItemIndex = position;
      engine.EditPrecio = context.Data.DisplayIVAGrid ? option.Precio_Taxes : option.Precio;
      engine.UpdateTotal();
      unico = 0;
      break;
    }
  }
  // Without a wanted code, position is 0, the first entry of the whole list. The size check guards
  // the access below.
  if (found && select && position < static_cast<int32_t>(engine.DetallePrecios.size())) {
    engine.ItemIndex = position;
    const TRegDetallePrecios& option = engine.DetallePrecios[position];
    TakeOption(engine, option);
    const uint8_t o = option.Origen;
    // The callback is optional and receives the description only for these four origins.
    if (MemoLinea1 && (o == 1 || o == 2 || o == 5 || o == 6)) MemoLinea1(option.Descripcion);
  }
  return found;
}
