/*
 * Backs the price entry of a purchase: rows of the offers or composites table become nodes in one
 * of three display lists, and the selected node's prices are copied into four edits, recalculated
 * there and stored back. A stored change marks its node with NewPrecio until
 * InsertarPresentacionesYCompuestos takes it into ListaPreciosVarios; a later load shows clones of
 * those nodes in place of the table's values. SetOrigen has to run before offers are edited,
 * because their taxes and margins rest on the rates, cost and capacity it keeps. For composites
 * TabIndex picks the price level that the edits read and write. The tables are only read here.
 */
#include "documents/posting/offer_price_editor.h"

#include <algorithm>
#include <cstdio>

#include "core/data/data_modules.h"
#include "core/kelvo_library.h"
#include "core/settings.h"
#include "documents/posting/posting_support.h"
#include "inventory/pricing/price_calculator.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;
using posting::TCancelRange;
using posting::TIndexRestore;
using posting::TTableOpen;

namespace {

// A product's cost record as stored ("B" row of SFixed), read; zeros
// without one.
RegCostos GetFixedCosto(TKelvoDataModules& modules, const std::string& code) {
  TNUXTORTable& fixed = modules.SistemaFiles.FX_FIXED;
  TTableOpen open(modules.SistemaFiles, fixed, "SFixed" + Settings().PREFIJOINV);
  // Declared after the open guard, so it is destroyed first and the index goes back before the
  // open guard ends.
  TIndexRestore restore(fixed);
  fixed.SetIndexName("");
  RegCostos record;
  if (!fixed.FindKey({Variant("B"), Variant(code)})) return record;
  nuxtor::TField& field = *fixed.FieldByName("FX_COSTOS");
  // A null image is passed on as an empty byte vector, so a row without a stored record takes the
  // same path as the others.
  record = CostosFromImage(field.IsNull() ? std::vector<uint8_t>() : field.AsBytes());
  ReadFixedCostos(record);
  return record;
}

// Index 0 is the first tax and any other value the second; callers pass 0 or 1.
bool TaxOn(int tax) { return tax == 0 ? Settings().Impuesto1 : Settings().Impuesto2; }

}  // namespace

// Any kind other than offers or presentations falls to the composites, so the reference returned
// is always valid.
TListaPrecios& OfferPriceEditorModel::Lista(uint8_t kind) {
  switch (kind) {
    case kListaOfertas:
      return ListaOfertas;
    case kListaPresentaciones:
      return ListaPresentaciones;
    default:
      return ListaCompuestos;
  }
}

void OfferPriceEditorModel::SetOrigen(const PriceCalculatorModel& calculator, Currency capacity) {
  for (int tax = 0; tax < 2; ++tax) {
    const TCalcNumber& rate =
        calculator.Number({tax == 0 ? TCostField::MontoImpuesto1 : TCostField::MontoImpuesto2, 0});
    // The text is kept beside the parsed rate because RecalculaPrecioSinIva tells a percentage
    // from a fixed amount by the "%" in it: "12%" is a rate, "5" an amount.
    TaxText[tax] = rate.Text;
    TaxOrigen[tax] = TTaxRate{rate.Value, rate.Text.find('%') != std::string::npos, calculator.CheckExcento(tax),
                              TaxOn(tax)};
  }
  // The calculator shows a tax edit only while the tax is on.
  ActiveIVA1 = TaxOn(0) && !calculator.HideImpuestos && TaxOrigen[0].Rate > Currency();
  ActiveIVA2 = TaxOn(1) && !calculator.HideImpuestos && TaxOrigen[1].Rate > Currency();
  // Offers are measured against the average cost, the same basis a composite uses while
  // CheckCostos is off.
  CostoProductoOrigen = calculator.Number({TCostField::CostoPromedio, 0}).Value;
  CapacidadOrigen = capacity;
}

bool OfferPriceEditorModel::InitListaItems(uint8_t kind) {
  // Only composites offer the choice, since EditandoPrecioCompuesto is where CheckCostos is
  // consulted.
  CheckCostosVisible = kind == kListaCompuestos;
  // Must be set before the return: ActualLista picks its list by this field.
  LocalTipoOperacion = kind;
  return ActualLista().Enabled;
}

// Finds the node this purchase already changed, or null. A composite matches by its own code
// whatever part led to it; an offer needs both the purchased product and its FO_CODE. The result
// is the held node itself, so a caller that will edit it has to clone it.
TNodoPtr OfferPriceEditorModel::ExisteNodoCreado(uint8_t kind, int32_t code, const std::string& composite) const {
  for (const TNodoPtr& node : ListaPreciosVarios) {
    if (kind == kListaCompuestos) {
      const auto* c = dynamic_cast<const TNodoComprasCompuesto*>(node.get());
      if (c != nullptr && c->CodeCompuesto == composite) return node;
    } else if (dynamic_cast<const TNodoComprasOferta*>(node.get()) != nullptr && node->CodeProducto == OrigenCode &&
               node->CodeAuto == code) {
      return node;
    }
  }
  return nullptr;
}

bool OfferPriceEditorModel::OkLoadNodosDeCompra(TKelvoDataModules& modules, uint8_t kind, const std::string& code) {
  OrigenCode = code;
  TListaPrecios& list = Lista(kind);
  // Emptied first, so a load that finds nothing or fails on opening leaves the list blank and
  // disabled instead of showing another product's rows. Changes in it not yet taken into
  // ListaPreciosVarios are lost.
  list = TListaPrecios{};
  const bool composites = kind == kListaCompuestos;
  TNUXTORTable& table = composites ? modules.InventarioFiles.FC_COMPUESTOS : modules.InventarioFiles.FII_OFERTAS;
  TTableOpen open(modules.SistemaFiles, table, composites ? "Scompuesto" : "SInvOferta");
  TIndexRestore restore(table);
  table.Refresh();
  table.SetIndexName(composites ? "FI_KEYCOSTOS" : "FO_KEYLOAD");
  // Stands after the index guard and before SetRange: on leaving, the range is cancelled while its
  // own index is still selected, also when an error is thrown.
  TCancelRange range{table};
  table.SetRange({Variant(code)}, {Variant(code)});
  const TDateTime today = posting::FechaSistemaDate();
  for (table.First(); !table.Eof(); table.Next()) {
    auto F = [&](const char* name) -> nuxtor::TField& { return *table.FieldByName(name); };
    TNodoPtr node;
    if (composites) {
      if (!F("FC_VISIBLE").AsBoolean()) continue;
      const std::string composite = F("FC_CODIGOC").AsString();
      if (TNodoPtr changed = ExisteNodoCreado(kind, 0, composite)) {
        // A copy, so edits reach the held node only when the line is accepted and
        // InsertarPresentacionesYCompuestos copies the prices over.
        node = changed->Clone();
      } else {
        auto built = std::make_shared<TNodoComprasCompuesto>();
        built->OrigenNodo = kListaCompuestos;
        built->CodeCompuesto = composite;
        // The part through which the composite was reached; DeleteNodos later removes the node by
        // this code.
        built->CodeProducto = F("FC_CODIGOP").AsString();
        // Stays as the description when the composite has no product row.
        built->Descripcion = kDescripcionNoDisponible;
        TNUXTORTable& products = modules.InventarioFiles.FI_INVENTARIOS;
        TTableOpen open_products(modules.SistemaFiles, products, "Sinventario" + Settings().PREFIJOINV);
        TIndexRestore restore_products(products);
        products.SetIndexName("");
        if (products.FindKey({Variant(composite)})) built->Descripcion = products.FieldByName("FI_DESCRIPCION")->AsString();
        built->CostoProducto = GetFixedCosto(modules, composite);
        node = built;
      }
    } else {
      if (!F("FO_VISIBLE").AsBoolean() || !F("FO_STATUS").AsBoolean()) continue;
      if (F("FO_TIPOPRECIO").AsInteger() != kind) continue;
      const int32_t detail = F("FO_TIPOOFERTA").AsInteger();
      if (kind == kListaOfertas) {
        if (detail == 1) continue;  // discount offers have no price to review
        // A null end date becomes 0, meaning the offer does not expire. An offer ending today is
        // still listed, because only an end before today is skipped.
        const TDateTime ends = F("FO_FECHAFINAL").IsNull() ? 0 : F("FO_FECHAFINAL").AsDateTime();
        if (ends > 0 && ends < today) continue;
      }
      const int32_t id = F("FO_CODE").AsInteger();
      if (TNodoPtr changed = ExisteNodoCreado(kind, id, "")) {
        node = changed->Clone();
      } else {
        auto built = std::make_shared<TNodoComprasOferta>();
        built->OrigenNodo = kind;
        built->CodeAuto = id;
        built->Descripcion = F("FO_DESCRIPCION").AsString();
        built->CodeProducto = F("FO_PRODUCTO").AsString();
        built->PrecioSinIva = F("FO_PRECIODESC").AsCurrency();
        built->Impuesto1 = F("FO_MTOIMPUESTO1").AsCurrency();
        built->Impuesto2 = F("FO_MTOIMPUESTO2").AsCurrency();
        built->TotalPrecio = F("FO_MTOTOTAL").AsCurrency();
        built->UndDescarga = F("FO_UNDDESCARGA").AsCurrency();
        // Decides in PutUtilidad whether the cost is first divided by the product's capacity.
        built->EsDetalle = detail == 1;
        node = built;
      }
    }
    // Set only once a row has passed the filters, so a list whose rows were all skipped stays
    // disabled with ItemIndex -1, and InitListaItems answers false for it again.
    list.Enabled = true;
    list.Rows.push_back(std::move(node));
  }
  if (list.Enabled) list.ItemIndex = 0;
  return list.Enabled;
}

void OfferPriceEditorModel::InitTabPrecios(uint8_t kind) {
  Tabs.clear();
  TabIndex = 0;
  // Offers and presentations carry a single price, so they get no tabs.
  if (kind != kListaCompuestos) return;
  for (int level = 1; level <= kPriceLevels; ++level) {
    const std::string& name = Settings().PreciosInv[level - 1];
    // A level whose name is empty or only spaces and tabs gets no tab.
    if (name.find_first_not_of(" \t") != std::string::npos) Tabs.push_back(level);
  }
}

// The flags set here also steer storing: a hidden tax is saved as zero, and a hidden total is
// saved as the price without tax.
void OfferPriceEditorModel::ArrangeComponentes() {
  EditSinIva.Visible = true;
  EditIva1.Visible = ActiveIVA1;
  EditIva2.Visible = ActiveIVA2;
  EditTotal.Visible = ActiveIVA1 || ActiveIVA2;
}

void OfferPriceEditorModel::EnabledControles(bool on) {
  EditSinIva.Enabled = on;
  // With two taxes the total cannot be worked back to one price.
  EditTotal.Enabled = on && !(EditIva1.Visible && EditIva2.Visible);
  // Switching off wipes the edits, so whatever must be kept has to be stored before this call.
  if (!on) {
    EditSinIva.Value = EditIva1.Value = EditIva2.Value = EditTotal.Value = Currency();
    LabelUtilidad.clear();
  }
}

void OfferPriceEditorModel::EditItems(TKelvoDataModules* modules) {
  TNodoPrecio* row = ActualLista().Selected();
  if (row == nullptr) return;
  // Also the mark of an entry in progress, which ChangeTab tests before it stores anything.
  AceptarEnabled = true;
  EnabledControles(true);
  if (dynamic_cast<TNodoComprasCompuesto*>(row) != nullptr) {
    EditandoPrecioCompuesto(true, modules);
    return;
  }
  // The cast holds because the lists contain only the two node types and composites have already
  // returned.
  auto& offer = static_cast<TNodoComprasOferta&>(*row);
  EditSinIva.Value = offer.PrecioSinIva;
  EditIva1.Value = offer.Impuesto1;
  EditIva2.Value = offer.Impuesto2;
  EditTotal.Value = offer.TotalPrecio;
  PutUtilidad(offer, offer.PrecioSinIva, CostoProductoOrigen);
}

void OfferPriceEditorModel::EditandoPrecioCompuesto(bool adjust, TKelvoDataModules* modules) {
  auto* node = dynamic_cast<TNodoComprasCompuesto*>(ActualLista().Selected());
  if (node == nullptr) return;
  const RegUnPrecio& p = Nivel(*node);
  // With `adjust` the shown taxes follow the amounts of this level; ChangeTab passes false and
  // keeps the edits that are already visible.
  if (adjust) {
    ActiveIVA1 = Settings().Impuesto1 && p.MtoImpuesto1 > Currency();
    ActiveIVA2 = Settings().Impuesto2 && p.MtoImpuesto2 > Currency();
    ArrangeComponentes();
  }
  EditSinIva.Value = p.SinImpuesto;
  EditIva1.Value = p.MtoImpuesto1;
  EditIva2.Value = p.MtoImpuesto2;
  EditTotal.Value = p.TotalPrecio;
  // The cost built up from the parts needs both the check and the tables; otherwise the
  // composite's stored average cost is used.
  const Currency cost = CheckCostos && modules != nullptr ? GetCostoActualCompuesto(*modules, node->CodeCompuesto)
                                                           : node->CostoProducto.CostoPromedioBs;
  // Kept in the node so that CalcularPrecio, which has no access to the tables, works the margin
  // on the same cost.
  node->CostoProducto.CostoActualBs = cost;
  PutUtilidad(*node, p.SinImpuesto, cost);
  // Needed after ArrangeComponentes even though EditItems already enabled the edits: whether the
  // total can be edited depends on which taxes are visible for this row.
  EnabledControles(true);
}

// Sums quantity by cost over the visible parts, taking each part's cost from the freshest source:
// the calculator for the purchased product, then a line of this purchase times the purchase
// factor, then the stored current cost. With 2 units of the purchased product at 10 and 3 units of
// a part bought at 4 with factor 1.1, the result is 20 + 13.2 = 33.2.
Currency OfferPriceEditorModel::GetCostoActualCompuesto(TKelvoDataModules& modules, const std::string& composite) {
  TNUXTORTable& parts = modules.InventarioFiles.FC_COMPUESTOS;
  TTableOpen open(modules.SistemaFiles, parts, "Scompuesto");
  TIndexRestore restore(parts);
  parts.SetIndexName("FI_KEYPARTE");
  TCancelRange range{parts};
  parts.SetRange({Variant(composite)}, {Variant(composite)});
  Currency sum;
  struct TParte {
    std::string code;
    Currency quantity;
  };
  std::vector<TParte> rows;  // read first: the cost lookups move other tables
  for (parts.First(); !parts.Eof(); parts.Next())
    if (parts.FieldByName("FC_VISIBLE")->AsBoolean())
      rows.push_back({parts.FieldByName("FC_CODIGOP")->AsString(), parts.FieldByName("FC_CANTIDAD")->AsCurrency()});
  for (const TParte& part : rows) {
    if (part.code == OrigenCode) {
      sum += part.quantity * CostoProductoOrigen;
      continue;
    }
    // The first line with the part's code wins; entries without an item are passed over. Without a
    // purchase list the stored cost is used.
    const RegItemsProducto* line = nullptr;
    if (ListaItemsActual != nullptr)
      for (const TDocumentEntry& entry : *ListaItemsActual)
        if (entry.Item && entry.Item->RealCode.str() == part.code) {
          line = entry.Item.get();
          break;
        }
    if (line != nullptr)
      sum += line->CostoPrecio * FactorAplicadoCompra * part.quantity;
    else
      sum += part.quantity * GetFixedCosto(modules, part.code).CostoActualBs;
  }
  return sum;
}

// A composite's cost is taken whole; an offer's is scaled to the units it discharges. For a
// detailed presentation with cost 120, capacity 12 and UndDescarga 3, the cost spent is 120 / 12 *
// 3 = 30; at a price of 40 that is a share of 75 and a margin of 25%. Without EsDetalle the
// capacity counts as 1.
void OfferPriceEditorModel::PutUtilidad(const TNodoPrecio& row, Currency price, Currency cost) {
  Currency spent = cost;
  if (dynamic_cast<const TNodoComprasCompuesto*>(&row) == nullptr) {
    const Currency capacity = row.EsDetalle ? CapacidadOrigen : Currency::FromInteger(1);
    spent = DivCero(cost, capacity) * row.UndDescarga;
  }
  // A zero price would divide by zero; its share is taken as 0, so the label shows 100.00%.
  const Currency share = price == Currency() ? Currency() : Currency::MulDiv(spent, kCien, price);
  LabelUtilidad = UtilidadText(kCien - share);
}

std::string OfferPriceEditorModel::UtilidadText(Currency margin) {
  char buffer[32];
  // Right-aligned in eight characters after rounding to two decimals, so 25 is shown as "
  // 25.00".
  std::snprintf(buffer, sizeof buffer, "%8s", margin.RoundTo(2).ToFixedString(2).c_str());
  return std::string(" Utilidad: ") + buffer + "%";
}

// Gives a composite's rate the same text form as TaxText, so RecalculaPrecioSinIva serves both
// kinds of node.
std::string OfferPriceEditorModel::IvaEnPorcentaje(bool percent, Currency value) {
  return value.ToPlainString() + (percent ? "%" : "");
}

// Uses the composite's own rates and exemptions, not the calculator's; only the on/off switch
// comes from the settings.
Currency OfferPriceEditorModel::ImpuestoCompuesto(const RegCostos& record, int tax, Currency price) const {
  const TTaxRate rate = tax == 0 ? TTaxRate{record.MImpuesto1, record.PorcentImp1, record.Excento1, TaxOn(0)}
                                 : TTaxRate{record.MImpuesto2, record.PorcentImp2, record.Excento2, TaxOn(1)};
  return ResultImpuesto(price, rate);
}

void OfferPriceEditorModel::CalcularPrecio(int source) {
  TNodoPrecio* row = ActualLista().Selected();
  if (row == nullptr) return;
  auto* composite = dynamic_cast<TNodoComprasCompuesto*>(row);
  auto* offer = dynamic_cast<TNodoComprasOferta*>(row);
  // For a composite this is the cost EditandoPrecioCompuesto left in the node, so the row must
  // have been shown first.
  const Currency cost = composite != nullptr ? composite->CostoProducto.CostoActualBs : CostoProductoOrigen;
  if (source == 0) {
    const Currency stored = composite != nullptr ? Nivel(*composite).SinImpuesto : offer->PrecioSinIva;
    // CompareNumber answers true when the amounts differ; a price equal to the stored one leaves
    // the edits as they are.
    if (!CompareNumber(EditSinIva.Value, stored, 1)) return;
    for (int tax = 0; tax < 2; ++tax) {
      TPrecioEdit& edit = tax == 0 ? EditIva1 : EditIva2;
      edit.Value = composite != nullptr ? ImpuestoCompuesto(composite->CostoProducto, tax, EditSinIva.Value)
                                        : ResultImpuesto(EditSinIva.Value, TaxOrigen[tax]);
    }
    EditTotal.Value = EditSinIva.Value + EditIva1.Value + EditIva2.Value;
  } else {
    // After a change of the price the total already equals this sum, so merely leaving the total
    // edit changes nothing.
    if (!CompareNumber(EditTotal.Value, EditSinIva.Value + EditIva1.Value + EditIva2.Value, 1)) return;
    // At most one tax is visible when the total can be edited, so the first visible one is the tax
    // to take out. With none, -1 makes the total itself the price.
    const int tax = EditIva1.Visible ? 0 : EditIva2.Visible ? 1 : -1;
    if (tax < 0) {
      EditSinIva.Value = EditTotal.Value;
    } else if (composite != nullptr) {
      const RegCostos& r = composite->CostoProducto;
      const Currency rate = tax == 0 ? r.MImpuesto1 : r.MImpuesto2;
      RecalculaPrecioSinIva(IvaEnPorcentaje(tax == 0 ? r.PorcentImp1 : r.PorcentImp2, rate), rate,
                            tax == 0 ? EditIva1 : EditIva2);
    } else {
      RecalculaPrecioSinIva(TaxText[tax], TaxOrigen[tax].Rate, tax == 0 ? EditIva1 : EditIva2);
    }
  }
  PutUtilidad(*row, EditSinIva.Value, cost);
}

// Splits the total into price and tax. A fixed amount is simply subtracted and its edit left
// alone; a percentage is divided out: a total of 112 at "12%" gives 112 / 1.12 = 100 and a tax of
// 12.
void OfferPriceEditorModel::RecalculaPrecioSinIva(const std::string& setting_text, Currency setting_value,
                                                  TPrecioEdit& tax) {
  const Currency total = EditTotal.Value;
  if (setting_text.find('%') == std::string::npos) {
    EditSinIva.Value = total - setting_value;
    return;
  }
  EditSinIva.Value = total / (setting_value / kCien + Currency::FromInteger(1));
  tax.Value = Currency::MulDiv(setting_value, EditSinIva.Value, kCien);
  // Rounding may leave price plus tax slightly off the total; the tax absorbs the difference, so
  // the total the user typed stays exact.
  if (CompareNumber(total, EditSinIva.Value + tax.Value, 1)) tax.Value = total - EditSinIva.Value;
}

void OfferPriceEditorModel::UpdateCambiosCompuesto(TNodoComprasCompuesto& node) {
  RegUnPrecio& p = Nivel(node);
  // Compared before TotalPrecio is overwritten below. The flag only turns on here, so storing a
  // second level that did not change does not forget a change made on the first.
  node.NewPrecio = node.NewPrecio || CompareNumber(EditTotal.Value, p.TotalPrecio, 1);
  p.SinImpuesto = EditSinIva.Value;
  p.MtoImpuesto1 = EditIva1.Visible ? EditIva1.Value : Currency();
  p.MtoImpuesto2 = EditIva2.Visible ? EditIva2.Value : Currency();
  p.TotalPrecio = EditTotal.Visible ? EditTotal.Value : EditSinIva.Value;
}

void OfferPriceEditorModel::GrabarCambios() {
  TNodoPrecio* row = ActualLista().Selected();
  if (row == nullptr) return;
  if (auto* composite = dynamic_cast<TNodoComprasCompuesto*>(row)) {
    UpdateCambiosCompuesto(*composite);
  } else {
    auto& offer = static_cast<TNodoComprasOferta&>(*row);
    // The old total is still needed here, so this stands before the assignments; an earlier change
    // keeps the flag on.
    offer.NewPrecio = offer.NewPrecio || CompareNumber(EditTotal.Value, offer.TotalPrecio, 1);
    offer.PrecioSinIva = EditSinIva.Value;
    offer.Impuesto1 = EditIva1.Visible ? EditIva1.Value : Currency();
    offer.Impuesto2 = EditIva2.Visible ? EditIva2.Value : Currency();
    offer.TotalPrecio = EditTotal.Visible ? EditTotal.Value : offer.PrecioSinIva;
  }
  // Comes after storing, because it sets the edits to zero.
  EnabledControles(false);
  AceptarEnabled = false;
}

void OfferPriceEditorModel::Cancelar() {
  EnabledControles(false);
  // With the flag off, a later change of tab does not store the zeros just put in the edits.
  AceptarEnabled = false;
}

void OfferPriceEditorModel::ChangeTab(int index, TKelvoDataModules* modules) {
  auto* node = dynamic_cast<TNodoComprasCompuesto*>(ActualLista().Selected());
  if (node != nullptr && EntryInProgress()) {
    // An edit may still be pending if the tab changes before its recalculation ran. The price
    // without tax is checked first, so it prevails when both it and the total were changed.
    const RegUnPrecio& p = Nivel(*node);
    if (CompareNumber(EditSinIva.Value, p.SinImpuesto, 1))
      CalcularPrecio(0);
    else if (CompareNumber(EditTotal.Value, EditSinIva.Value + EditIva1.Value + EditIva2.Value, 1))
      CalcularPrecio(1);
    // Has to run before TabIndex moves, since Nivel stores into the level of the current tab.
    UpdateCambiosCompuesto(*node);
  }
  // Keeps Nivel inside the price levels whatever index the caller sends.
  TabIndex = std::clamp(index, 0, kPriceLevels - 1);
  if (node != nullptr) EditandoPrecioCompuesto(false, modules);
}

// Same matching as ExisteNodoCreado, but an offer is compared by the node's own product instead of
// OrigenCode, so the result does not depend on which product was loaded last.
TNodoPtr OfferPriceEditorModel::NodoDePrecioExiste(const TNodoPrecio& node) const {
  const auto* composite = dynamic_cast<const TNodoComprasCompuesto*>(&node);
  for (const TNodoPtr& held : ListaPreciosVarios) {
    if (composite != nullptr) {
      const auto* c = dynamic_cast<const TNodoComprasCompuesto*>(held.get());
      if (c != nullptr && c->CodeCompuesto == composite->CodeCompuesto) return held;
    } else if (dynamic_cast<const TNodoComprasOferta*>(held.get()) != nullptr &&
               held->CodeProducto == node.CodeProducto && held->CodeAuto == node.CodeAuto) {
      return held;
    }
  }
  return nullptr;
}

void OfferPriceEditorModel::InsertarPresentacionesYCompuestos() {
  for (TListaPrecios* list : {&ListaOfertas, &ListaPresentaciones, &ListaCompuestos}) {
    if (!list->Enabled) continue;
    for (const TNodoPtr& row : list->Rows) {
      if (!row->NewPrecio) continue;
      TNodoPtr twin = NodoDePrecioExiste(*row);
      // Cleared before the node is added, so held nodes never carry the flag and a second call
      // does not take the row again.
      row->NewPrecio = false;
      if (!twin) {
        // The display list and ListaPreciosVarios now share this same object; no copy is made.
        ListaPreciosVarios.push_back(row);
        continue;
      }
      twin->NewPrecio = false;
      // Happens when a row added by an earlier call was edited again: the held node already has
      // the new prices.
      if (twin == row) continue;
      if (auto* c = dynamic_cast<TNodoComprasCompuesto*>(twin.get())) {
        const auto& from = static_cast<const TNodoComprasCompuesto&>(*row);
        // Every level is copied, not just the edited one, while the costs and tax settings of the
        // held record stay as they were.
        for (int i = 0; i < kPriceLevels; ++i) {
          RegUnPrecio& to = c->CostoProducto.Precios[i];
          const RegUnPrecio& p = from.CostoProducto.Precios[i];
          to.SinImpuesto = p.SinImpuesto;
          to.MtoImpuesto1 = p.MtoImpuesto1;
          to.MtoImpuesto2 = p.MtoImpuesto2;
          to.TotalPrecio = p.TotalPrecio;
        }
      } else {
        auto& to = static_cast<TNodoComprasOferta&>(*twin);
        const auto& from = static_cast<const TNodoComprasOferta&>(*row);
        to.PrecioSinIva = from.PrecioSinIva;
        to.Impuesto1 = from.Impuesto1;
        to.Impuesto2 = from.Impuesto2;
        to.TotalPrecio = from.TotalPrecio;
      }
    }
  }
}

void OfferPriceEditorModel::DeleteNodos(bool offers, bool composites, const std::string& product) {
  // Only the removed line's product: the other lines' prices stay.
  std::erase_if(ListaPreciosVarios, [&](const TNodoPtr& node) {
    if (node->CodeProducto != product) return false;
    // The two flags are independent, so a caller can drop the product's offers and keep its
    // composites, or the reverse.
    return dynamic_cast<const TNodoComprasOferta*>(node.get()) != nullptr ? offers : composites;
  });
}

void OfferPriceEditorModel::DisposeLista(bool all) {
  if (!all) {
    // Releases only the list's own references; nodes also held in ListaPreciosVarios live on.
    ActualLista() = TListaPrecios{};
    return;
  }
  ListaOfertas = ListaPresentaciones = ListaCompuestos = TListaPrecios{};
}

// The display lists are not touched: rows they share with this list remain shown until
// DisposeLista or a new load.
void OfferPriceEditorModel::DisposeNodosCompra() { ListaPreciosVarios.clear(); }
