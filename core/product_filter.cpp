/*
 * Decides whether a product row passes a set of filter values. The row is first copied into
 * TProductFacts; VerifyParameters then checks its attributes and, if they pass, the range on the
 * field of the active index. Supplier and location, which the row cannot answer alone, go through
 * IProductFilterData, served here by TTableProductFilterData from two tables. Those lookups change
 * the index and position of their table, so each holds a TTableStateGuard on it.
 */
#include "core/product_filter.h"

#include <algorithm>
#include <cctype>

#include "core/data/table_state_guard.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

std::string FilterUpper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

std::string FilterTrim(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Case and outer spaces do not count, so " ab " equals "AB", and two blank texts are equal.
bool FilterEqual(const std::string& a, const std::string& b) { return FilterUpper(FilterTrim(a)) == FilterUpper(FilterTrim(b)); }

std::string FilterText(nuxtor::TNUXTORTable& t, const char* field) {
  nuxtor::TField* f = t.FindField(field);
  return f ? f->AsString() : std::string();
}

}  // namespace

bool TFilterEntry::Active() const { return Shown && !FilterTrim(Text).empty(); }

std::string ConvertControl(const std::vector<TProductFieldOptions>& dictionary, const std::string& field,
                           const std::string& typed) {
  if (typed.empty()) return typed;
  const auto entry = std::find_if(dictionary.begin(), dictionary.end(),
                                  [&](const TProductFieldOptions& o) { return FilterEqual(o.Field, field); });
  if (entry == dictionary.end() || !entry->Listed || entry->Items.empty()) return typed;
  // A listed field is compared by the zero-based position of its item: with items "Red" and
  // "Blue", typed "blue" gives "1". Text outside the list gives "-1", not the text itself.
  for (std::size_t i = 0; i < entry->Items.size(); ++i)
    if (FilterEqual(entry->Items[i], typed)) return std::to_string(i);
  return "-1";
}

TProductFacts ProductFacts(nuxtor::TNUXTORTable& t) {
  TProductFacts p;
  p.Codigo = FilterText(t, "FI_CODIGO");
  p.Descripcion = FilterText(t, "FI_DESCRIPCION");
  p.Referencia = FilterText(t, "FI_REFERENCIA");
  p.Categoria = FilterText(t, "FI_CATEGORIA");
  p.SubCategoria = FilterText(t, "FI_SUBCATEGORIA");
  p.Modelo = FilterText(t, "FI_MODELO");
  p.Marca = FilterText(t, "FI_MARCA");
  p.Unidad = FilterText(t, "FI_UNIDAD");
  p.Vendedor = FilterText(t, "FI_VENDEDORFIJO");
  if (nuxtor::TField* f = t.FindField("FI_VENDEDORFIJOACTIVO")) p.VendedorActivo = f->AsBoolean();
  if (nuxtor::TField* f = t.FindField("FI_MONEDA")) p.Moneda = f->AsInteger();
  return p;
}

bool TTableProductFilterData::HasSupplier(const std::string& code, const std::string& supplier) {
  // Without an open supplier table the answer is no, so an active supplier condition rejects every
  // product.
  if (suppliers_ == nullptr || !suppliers_->Active()) return false;
  const TTableStateGuard guard(*suppliers_);
  // The primary key starts with the link's kind: search by product and supplier.
  suppliers_->SetIndexName("FTP_KEYPRODUCTO");
  return suppliers_->FindKey({nuxtor::Variant(code), nuxtor::Variant(supplier)});
}

std::optional<std::string> TTableProductFilterData::Location(const std::string& code, int32_t warehouse) {
  if (stock_ == nullptr || !stock_->Active()) return std::nullopt;
  const TTableStateGuard guard(*stock_);
  stock_->SetIndexName("");
  const nuxtor::TKeyValues key = {nuxtor::Variant(static_cast<int32_t>(4)), nuxtor::Variant(code),
                                  nuxtor::Variant(warehouse)};
  // Equal bounds limit the table to rows with this exact key; Eof right after First then means
  // there are none.
  stock_->SetRange(key, key);
  stock_->First();
  if (stock_->Eof()) return std::nullopt;
  return FilterText(*stock_, "FT_PUESTO");
}

std::string TTableProductFilterData::Convert(const std::string& field, const std::string& typed) {
  return ConvertControl(dictionary_, field, typed);
}

bool TProductFilter::PassesAttributes(const TProductFilterValues& v, const TProductFacts& p, IProductFilterData& data,
                                      int32_t warehouse) {
  if (v.Categoria.Active() && !FilterEqual(p.Categoria, v.Categoria.Text)) return false;
  if (v.Proveedor.Active() && !data.HasSupplier(p.Codigo, FilterTrim(v.Proveedor.Text))) return false;
  // An entry that is hidden or blank imposes nothing. The typed text is converted before
  // comparing, since a listed field is matched by item position.
  const auto attribute = [&](const TFilterEntry& entry, const char* field, const std::string& stored) {
    return !entry.Active() || FilterEqual(stored, data.Convert(field, FilterTrim(entry.Text)));
  };
  if (!attribute(v.SubCategoria, "FI_SUBCATEGORIA", p.SubCategoria)) return false;
  if (!attribute(v.Modelo, "FI_MODELO", p.Modelo)) return false;
  if (!attribute(v.Marca, "FI_MARCA", p.Marca)) return false;
  if (v.MonedaShown && v.EnabledMoneda && p.Moneda != v.MonedaCode) return false;
  if (!attribute(v.Unidad, "FI_UNIDAD", p.Unidad)) return false;
  // The product's fixed seller must also be switched on; a matching name alone is not enough.
  if (v.Vendedor.Active() && (!p.VendedorActivo || !FilterEqual(p.Vendedor, v.Vendedor.Text))) return false;
  if (v.Puesto.Active()) {
    const std::optional<std::string> place = data.Location(p.Codigo, warehouse);
    if (!place || !FilterEqual(*place, v.Puesto.Text)) return false;
  }
  return true;
}

bool TProductFilter::VerifyParameters(const TProductFilterValues& v, const TProductFacts& p, IProductFilterData& data,
                                      bool& stop, int32_t warehouse) {
  if (!PassesAttributes(v, p, data, warehouse)) return false;
  const std::string* key = nullptr;
  switch (v.ActiveIndexFilter) {
    case 0:
    case 3: key = &p.Codigo; break;
    case 1: key = &p.Descripcion; break;
    case 2: key = v.LocalHideReferencia ? &p.Codigo : &p.Referencia; break;
    default: return true;
  }
  const std::string upper = FilterUpper(*key);
  if (!v.Desde.empty() && upper < FilterUpper(v.Desde)) return false;
  // A key past the upper bound sets stop, which lets the caller end its walk if rows come in
  // ascending order of this same key. It is never cleared here, so the caller must start it as
  // false. Whole texts are compared: with Hasta "B", the key "BA" is already past it.
  if (!v.Hasta.empty() && upper > FilterUpper(v.Hasta)) {
    stop = true;
    return false;
  }
  return true;
}
