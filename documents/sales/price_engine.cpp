/*
 * Turns a product into a list of price options, picks one and derives the unit price and total
 * from it. Both entry points store the product and code, reset the run's state, load the cost
 * record and then call BuildOptions, whose helpers read those members instead of taking arguments.
 * Price helpers write taxes and units into NodoDetallePrecio and some also set EditPrecio, so the
 * final price is settled only after the options are built. The loading path finishes by writing
 * the result into the stored line; the entry path restores the values of a line being re-edited.
 */
#include "documents/sales/price_engine.h"

#include <algorithm>

#include "core/kelvo_library.h"
#include "engine/dataset/dataset.h"
#include "engine/dataset/fields.h"

namespace {

// The range test comes first because shifting a 32-bit value by a negative count or by 32 or more
// is undefined.
bool Bit(int32_t set, int32_t bit) { return bit >= 0 && bit < 32 && ((set >> bit) & 1) != 0; }

// How many price levels a handling kind offers: lots have one, since the price comes from the lot,
// and an unknown kind has none.
int32_t LevelCount(int32_t handling) {
  if (handling == 0 || handling == 2) return kNiveles;
  return handling == 1 ? 1 : 0;
}

int32_t ReadMoneda(const nuxtor::TDataSet& products) {
  // FindField lets a product table without this column read as 0, whereas the FieldByName reads
  // below expect their column to exist.
  const nuxtor::TField* field = products.FindField("FI_MONEDA");
  if (field == nullptr || field->IsNull()) return 0;
  return CodigoMoneda(TrimI(field->AsString(), false, '\0'));
}

}  // namespace

TPriceProduct ReadPriceProduct(const nuxtor::TDataSet& products, const std::string& key_field) {
  TPriceProduct product;
  product.KeyValue = products.FieldByName(key_field)->AsString();
  product.Codigo = products.FieldByName("FI_CODIGO")->AsString();
  product.Categoria = products.FieldByName("FI_CATEGORIA")->AsString();
  product.Clasificacion = products.FieldByName("FI_CLASIFICACION")->AsInteger();
  product.ManejoInventario = products.FieldByName("FI_MANEJOINVENTARIO")->AsInteger();
  product.Capacidad = products.FieldByName("FI_CAPACIDAD")->AsCurrency();
  // Without this flag the commission and its percentage mark keep their defaults, 0 and false,
  // whatever the row stores.
  if (products.FieldByName("FI_SUJETOACOMISION")->AsBoolean()) {
    product.Comision = products.FieldByName("FI_MONTOCOMISION")->AsCurrency();
    product.ComisionPorcent = products.FieldByName("FI_MONTOCOMISIONP")->AsBoolean();
  }
  product.Moneda = ReadMoneda(products);
  return product;
}

TPriceEngine::TPriceEngine(TPriceContext& context, TPriceData& data, TPriceSources& sources)
    : Panel(context), context_(context), data_(data), sources_(sources) {}

void TPriceEngine::InitPrices() {
  TMasterPrices& prices = context_.MasterPrices;
  prices.Items.clear();
  prices.Levels.clear();
  for (int32_t level = 1; level <= kNiveles; ++level) {
    const std::string& name = context_.PreciosInv[level - 1];
    // Items and Levels grow together, so one position serves both; skipping a name in only one of
    // them would pair names with wrong levels.
    if (name.empty()) continue;
    prices.Items.push_back(name);
    prices.Levels.push_back(level);
  }
  prices.Enabled = prices.Items.size() >= 2 && context_.SelectPrices;
  // The first level is selected even when the selector stays disabled, so a document with a single
  // named level still has a level to price by.
  prices.ItemIndex = prices.Items.empty() ? -1 : 0;
}

void TPriceEngine::GetThePricesNormal(const TPriceEntryRow& row) {
  const TTransaccionData& window = context_.Data;
  // The look-up used last decides both the product and the code: the typed text when chosen by
  // code, the product's key value when chosen by description.
  const TPriceProduct* product = window.FromCodeSelected ? row.CodeProduct : row.DescriptionProduct;
  if (window.FromCodeSelected) {
    if (row.CodeText.empty()) return;
  } else if (row.DescriptionText.empty() && !context_.SelectDescripcion.Visible) {
    return;
  }
  if (product == nullptr) return;
  const std::string code = window.FromCodeSelected ? row.CodeText : product->KeyValue;
  if (code.empty()) return;

  // From here on the run's state is replaced; the early returns above leave the previous options
  // and price in place.
  product_ = *product;
  code_ = code;
  loading_ = false;
  // Clearing the flag and the stock makes this run read them afresh, as they may belong to another
  // product.
  department_read_ = false;
  department_.reset();
  stock_.reset();
  context_.DepPresentacion = context_.DepSource;
  reedit_ = nullptr;
  RegItemsProducto* current = context_.LineaActual.get();
  // Entering a different code on a line being modified counts as a new entry, priced without the
  // line's old values.
  if (current != nullptr && current->IsModify && current->Code.str() == code_) {
    reedit_ = current;
    context_.DepPresentacion = current->DepositoUpdateS;
  }
  data_.GetCostosProducto(code_);

  BuildOptions();

  // Must follow BuildOptions, which overwrites EditPrecio and ItemIndex. While a lot is being
  // picked the restore is skipped, so the new lot's price stands.
  if (reedit_ != nullptr && !window.InsideComboLotes) {
    Panel.InitMontoDescuentoParcial(*reedit_);
    EditPrecio = window.DisplayIVAGrid ? reedit_->PrecioDeVenta : reedit_->PrecioConDescuento;
    const int32_t position = reedit_->PosIndexPrices;
    // The stored position is checked because the list just built may be shorter than when the line
    // was entered; out of range, the selection made by BuildOptions stays.
    if (position >= 0 && position < static_cast<int32_t>(DetallePrecios.size())) ItemIndex = position;
  }
  UpdateTotal();
}

void TPriceEngine::GetThePricesInLoading(const TPriceProduct& product, RegItemsProducto& line) {
  product_ = product;
  code_ = product.Codigo;
  loading_ = true;
  reedit_ = nullptr;
  department_read_ = false;
  department_.reset();
  context_.DepPresentacion = context_.DepSource;
  data_.GetCostosProducto(code_);
  // The lot must be in the selector before the options are built, because FillCostosLote takes its
  // price from the selected entry.
  if (product_.ManejoInventario == 1) InitComboLotesPrecios(line.RealCode.str(), line.NloteMatriz.str());

  BuildOptions();

  if (!line.NombreOferta.str().empty()) {
    // An offer name that matches no option falls back to the first one.
    ItemIndex = DetallePrecios.empty() ? -1 : 0;
    for (std::size_t i = 0; i < DetallePrecios.size(); ++i) {
      if (DetallePrecios[i].DescriptOferta == line.NombreOferta.str()) {
        ItemIndex = static_cast<int32_t>(i);
        break;
      }
    }
  }
  const TRegDetallePrecios* option = Selected();
  // With no option selected the stored line is left unchanged.
  if (option == nullptr) return;
  EditPrecio = Panel.GenDescuentoParcial(line.Code.str(), *option);
  UpdateTotal();

  Panel.CopyToLine(line);
  // Read from the line itself, so it has to come after the panel has been copied into it.
  line.CostoPrecio = context_.Data.DisplayIVAGrid ? line.PrecioDeVenta : line.PrecioConDescuento;
  line.OrigenPrice = option->Origen;
  line.CantDescarga = option->UndDescarga;
  line.Comision_Fija = option->ComisionFija;
  line.Comision_FijaP = option->ComisionFijaP;
  line.Capacity = option->UndCapacidad;
  line.VentaDetallada = option->EsDetallada;
  line.PosIndexPrices = ItemIndex;
}

void TPriceEngine::BuildOptions() {
  DetallePrecios.clear();
  ItemIndex = -1;
  // An answer of true from the agreement or the offers ends the search, so neither levels nor
  // presentations are added after it.
  if (sources_.AddConvenio(*this)) return;
  if (sources_.AddOfertas(*this)) return;
  AddLevelOptions();
  sources_.AddPresentaciones(*this);
}

void TPriceEngine::FillProductFields(TRegDetallePrecios& option) {
  option.UndCapacidad = option.UndDescarga = Currency::FromInteger(1);
  // Stock is left unread when rebuilding a stored line, when its display is off, or while the lot
  // selector is shown.
  if (!loading_ && context_.Data.ShowExistencia && !context_.SelectDescripcion.Visible) {
    // One product and warehouse per run: every level shows the same stock.
    if (!stock_) stock_ = data_.FindExistencia(code_, context_.Data.DepParticularOrigen);
    option.ExistNormal = *stock_;
  }
  option.ManageExist = product_.Clasificacion == 0 || product_.Clasificacion == 3;
  option.ComisionFija = product_.Comision;
  option.ComisionFijaP = product_.ComisionPorcent;
  option.CategoriaProducto = product_.Categoria;
}

// With ModifyPrecio every named level becomes an option; otherwise a single option is built for
// the document's level, or for level 1 when none is selected.
void TPriceEngine::AddLevelOptions() {
  const int32_t levels = LevelCount(product_.ManejoInventario);
  const TMasterPrices& master = context_.MasterPrices;
  if (context_.ModifyPrecio) {
    for (int32_t level = 1; level <= levels; ++level) {
      const std::string& name = context_.PreciosInv[level - 1];
      if (name.empty()) continue;
      NodoDetallePrecio = TRegDetallePrecios{};
      // The option is a reference to the shared node, so the taxes that GetThePriceUnitario writes
      // there land in this option; push_back then stores a copy before the node is reset.
      TRegDetallePrecios& option = NodoDetallePrecio;
      option.PriceForComision = option.IndexPrices = level;
      option.Descripcion = name;
      option.Precio = GetThePriceUnitario(level, option.Descuento, option.PorcentD, true);
      option.Origen = option.Descuento > Currency() ? OrigenNivelDepartamento : OrigenNivel;
      FillProductFields(option);
      DetallePrecios.push_back(option);
    }
    if (!master.HasSelection()) return;
    // Both this list and the selector skip unnamed levels, so their positions agree. Lots have a
    // single option, hence position 0 whatever the selector shows.
    const int32_t position = levels < 2 ? 0 : master.ItemIndex;
    if (position >= static_cast<int32_t>(DetallePrecios.size())) return;
    ItemIndex = position;
    // Each level priced in the loop may have changed EditPrecio, so the selected option has to set
    // it again. When loading, the caller does this after it has matched the offer.
    if (!loading_) {
      EditPrecio = Panel.GenDescuentoParcial(code_, DetallePrecios[position]);
      UpdateTotal();
    }
    return;
  }
  if (levels == 0) return;
  NodoDetallePrecio = TRegDetallePrecios{};
  TRegDetallePrecios& option = NodoDetallePrecio;
  // With no level selected this is 0 although the price below uses level 1, except for lots
  // outside loading, which take 1.
  option.PriceForComision = product_.ManejoInventario == 1 && !loading_ ? 1 : master.Level();
  const int32_t level = master.HasSelection() ? master.Level() : 1;
  if (master.HasSelection()) option.Descripcion = master.Items[master.ItemIndex];
  option.IndexPrices = level;
  option.Precio = GetThePriceUnitario(level, option.Descuento, option.PorcentD, true);
  option.Origen = option.Descuento > Currency() ? OrigenNivelDepartamento : OrigenNivel;
  FillProductFields(option);
  DetallePrecios.push_back(option);
  ItemIndex = 0;
  // Without a discount the price already placed in EditPrecio stands; with one, the panel has to
  // work out the discounted price.
  if (option.Descuento > Currency() && !loading_) {
    EditPrecio = Panel.GenDescuentoParcial(code_, DetallePrecios[0]);
    UpdateTotal();
  }
}

Currency TPriceEngine::GetThePriceUnitario(int32_t level, Currency& discount, bool& percent, bool with_department) {
  discount = Currency();
  percent = false;
  const int32_t handling = product_.ManejoInventario;
  const Currency price = handling == 0 || handling == 2 ? FillCostosPromedio(level) : FillCostosLote();
  if (!with_department) return price;
  // The separate flag remembers a failed search too, so a missing department is not looked up
  // again for every level.
  if (!department_read_) {
    department_read_ = true;
    department_ = data_.FindDepartamento(product_.Categoria);
  }
  if (!department_ || level < 1 || level > kNiveles) return price;
  // For level 3, bit 14 tells whether a discount exists and bit 8 whether it is a percentage.
  if (Bit(department_->IndexPorcent, level + 11)) {
    discount = department_->PorcentajeDescuento[level - 1];
    percent = Bit(department_->IndexPorcent, level + 5);
  }
  // In an imported sale only percentage discounts survive; fixed amounts are dropped.
  if (context_.LaVentaEsImportada() && !percent) discount = Currency();
  return price;
}

Currency TPriceEngine::FillCostosPromedio(int32_t level) {
  TRegDetallePrecios& node = NodoDetallePrecio;
  // The clamp keeps the index within the six price sets: level 0 reads the first and level 9 the
  // last.
  const RegUnPrecio& set = context_.Data.CostosProducto.Precios[std::clamp(level, 1, kNiveles) - 1];
  const bool display_iva = context_.Data.DisplayIVAGrid;
  Currency price;
  // A local sale takes the stored price and taxes. An imported one takes the foreign price when
  // the product is in the sale's currency, with taxes computed on it; otherwise it converts the
  // local price and sets no tax.
  if (!context_.LaVentaEsImportada()) {
    price = CutMonto(set.SinImpuesto);
    node.Tax1 = context_.StoredTax(1, CutMonto(set.MtoImpuesto1));
    node.Tax2 = context_.StoredTax(2, CutMonto(set.MtoImpuesto2));
  } else if (product_.Moneda == context_.Moneda.CodeMonedaCurso) {
    price = set.TotalPrecioEx;
    node.Tax1 = context_.OptionTax(1, price);
    node.Tax2 = context_.OptionTax(2, price);
  } else {
    price = context_.Moneda.ToTransaccion(set.SinImpuesto);
    node.Tax1 = node.Tax2 = Currency();
  }
  // Needs both taxes already set: 100 with taxes of 16 and 1 gives 117, which is the unit price
  // shown when the grid displays tax.
  node.Precio_Taxes = price + node.Tax1 + node.Tax2;
  EditPrecio = display_iva ? node.Precio_Taxes : price;
  node.UndCapacidad = node.UndDescarga = Currency::FromInteger(1);
  UpdateTotal();
  return price;
}

Currency TPriceEngine::FillCostosLote() {
  TRegDetallePrecios& node = NodoDetallePrecio;
  Currency price;
  // A re-edited line keeps its own stored price and taxes, unless the user is picking a lot or the
  // line came from an offer or presentation; those cases use the selected lot.
  if (reedit_ != nullptr && !context_.Data.InsideComboLotes && reedit_->OrigenPrice != OrigenOferta &&
      reedit_->OrigenPrice != OrigenPresentacion) {
    node.Tax1 = context_.StoredTax(1, reedit_->MontoImpuesto1);
    node.Tax2 = context_.StoredTax(2, reedit_->MontoImpuesto2);
    node.Precio_Taxes = reedit_->PrecioConDescuento + node.Tax1 + node.Tax2;
    node.UndDescarga = reedit_->CantDescarga;
    node.UndCapacidad = reedit_->Capacity;
    price = reedit_->PrecioSinDescuento;
  } else if (const RegItemCombo* lot = context_.SelectDescripcion.Selected()) {
    node.Tax1 = context_.StoredTax(1, lot->Iva1);
    node.Tax2 = context_.StoredTax(2, lot->Iva2);
    node.Precio_Taxes = lot->Precio + node.Tax1 + node.Tax2;
    node.UndCapacidad = node.UndDescarga = Currency::FromInteger(1);
    EditPrecio = context_.Data.DisplayIVAGrid ? node.Precio_Taxes : lot->Precio;
    price = lot->Precio;
  }
  UpdateTotal();
  return price;
}

void TPriceEngine::InitComboLotesPrecios(const std::string& code, const std::string& lot) {
  TLotSelector& selector = context_.SelectDescripcion;
  selector.Clear();
  const std::optional<TLotRow> row = data_.FindLote(code, lot);
  // The selector was cleared first, so an absent or hidden lot leaves no earlier lot selected.
  if (!row || !row->Visible) return;
  RegItemCombo entry;
  entry._Source = 1;
  entry.NLote = row->Lote;
  entry.NRandomLote = row->Random;
  entry.Costo = entry.CostoActual = row->Costo;
  entry.CostoDolares = row->CostoImportado;
  if (context_.LaVentaEsImportada()) {
    entry.Precio = context_.Moneda.ReturnPrecioImportado(product_.Moneda, row->PrecioSinImpuesto, row->PrecioImportado);
    // Passing true applies the product's rate even if the company has that tax switched off; a
    // customer exemption still gives 0.
    entry.Iva1 = context_.OptionTax(1, entry.Precio, true);
    entry.Iva2 = context_.OptionTax(2, entry.Precio, true);
  } else {
    entry.Iva1 = context_.StoredTax(1, row->MontoImpuesto1);
    entry.Iva2 = context_.StoredTax(2, row->MontoImpuesto2);
    entry.Precio = row->PrecioSinImpuesto;
    // Runs last because it may replace the price assigned just above.
    data_.ReviewPrecioDolares(entry, *row);
  }
  selector.ItemIndex = selector.Items.Add(entry.NLote, entry);
}

Currency TPriceEngine::InitCostoProducto() const {
  const TLotSelector& selector = context_.SelectDescripcion;
  // A lot loaded while the selector is hidden does not count here; the average cost is used
  // instead.
  if (selector.Visible && selector.Selected() != nullptr) return selector.Selected()->Costo;
  return context_.Data.CostoPromedio;
}
