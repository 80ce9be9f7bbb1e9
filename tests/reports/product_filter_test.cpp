// The product test of the inventory filter over a fixture of twelve
// products and ten filter states, walked in code order as the worksheets
// walk it; and the label walk's conversion of the report filter, which
// must keep the same products.
#include "core/product_filter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "printing/labels.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Answers from memory what the filter asks about suppliers, warehouse locations and field options.
// Only the lookups are faked: typed values still go through the real ConvertControl.
struct TFakeData : IProductFilterData {
  std::set<std::pair<std::string, std::string>> Suppliers;
  std::map<std::pair<std::string, int32_t>, std::string> Places;
  std::vector<TProductFieldOptions> Dictionary;
  bool HasSupplier(const std::string& code, const std::string& supplier) override {
    return Suppliers.count({code, supplier}) > 0;
  }
  std::optional<std::string> Location(const std::string& code, int32_t warehouse) override {
    const auto found = Places.find({code, warehouse});
    // No entry means that the product has no location in that warehouse, even if it has one in
    // another.
    if (found == Places.end()) return std::nullopt;
    return found->second;
  }
  std::string Convert(const std::string& field, const std::string& typed) override {
    return ConvertControl(Dictionary, field, typed);
  }
};

TProductFacts Product(const char* code, const char* brand, const char* dept = "GEN", int32_t currency = 1,
                      const char* seller = "", bool seller_on = false) {
  TProductFacts p;
  p.Codigo = code;
  p.Descripcion = std::string("Producto ") + code;
  p.Referencia = std::string("R") + code;
  p.Categoria = dept;
  p.Marca = brand;
  p.Unidad = "UND";
  p.Moneda = currency;
  p.Vendedor = seller;
  p.VendedorActivo = seller_on;
  return p;
}

// Kept in code order, because a range ends the walk at the first product past it. Brands are
// stored either as an option position ("1") or as text ("Acme", "acme"), and P07 and P08 differ
// only in whether their seller is active.
std::vector<TProductFacts> Fixture() {
  return {Product("P01", "1"),         Product("P02", "Acme"),      Product("P03", "2", "BEB"),
          Product("P04", "acme", "BEB"), Product("P05", "1", "GEN", 2), Product("P06", "0", "GEN", 2),
          Product("P07", "", "LIM", 1, "V1", true), Product("P08", "", "LIM", 1, "V1", false),
          Product("P09", "", "LIM", 1, "V2", true), Product("P10", "1"), Product("P11", ""),
          Product("P12", "", "BEB", 2)};
}

// One filter state with the codes that must pass, in order, and whether the walk must have been
// told to stop by its end.
struct TState {
  const char* Name;
  TProductFilterValues Values;
  bool BrandListed;      // FI_MARCA a drop-down list in the dictionary
  std::vector<std::string> Expected;
  bool Stops;
};

TProductFilterValues With(std::function<void(TProductFilterValues&)> set) {
  TProductFilterValues v;
  // The location row starts out shown, so a state only has to type a text to make it count.
  v.Puesto.Shown = true;
  set(v);
  return v;
}

// With the brand listed, "Acme" is option 1 and finds the products that store "1"; as free text,
// "ACME" finds P02 and P04 whatever their case. Location "a1" finds P02 alone, since P04 has it in
// warehouse 2. Supplier PR1 has P01, P03 and P06, but P03 is in department BEB. An inverted range
// stops the walk at once, except in order 4, where the range is not applied.
std::vector<TState> States() {
  return {
      {"nothing set", With([](auto&) {}), false,
       {"P01", "P02", "P03", "P04", "P05", "P06", "P07", "P08", "P09", "P10", "P11", "P12"}, false},
      {"Hasta below Desde", With([](auto& v) { v.Desde = "P05", v.Hasta = "P03"; }), false, {}, true},
      {"a range", With([](auto& v) { v.Desde = "p03", v.Hasta = "P05"; }), false, {"P03", "P04", "P05"}, true},
      {"brand from the list", With([](auto& v) { v.Marca.Text = "Acme"; }), true, {"P01", "P05", "P10"}, false},
      {"brand as free text", With([](auto& v) { v.Marca.Text = "ACME"; }), false, {"P02", "P04"}, false},
      {"location in warehouse 1", With([](auto& v) { v.Puesto.Text = "a1"; }), false, {"P02"}, false},
      {"currency hidden", With([](auto& v) { v.MonedaShown = false, v.EnabledMoneda = true, v.MonedaCode = 2; }),
       false, {"P01", "P02", "P03", "P04", "P05", "P06", "P07", "P08", "P09", "P10", "P11", "P12"}, false},
      {"currency shown", With([](auto& v) { v.MonedaShown = true, v.EnabledMoneda = true, v.MonedaCode = 2; }),
       false, {"P05", "P06", "P12"}, false},
      {"order 4 has no range", With([](auto& v) { v.ActiveIndexFilter = 4, v.Desde = "P05", v.Hasta = "P03",
                                                  v.Categoria.Text = "BEB"; }),
       false, {"P03", "P04", "P12"}, false},
      {"seller", With([](auto& v) { v.Vendedor.Text = "V1"; }), false, {"P07"}, false},
      {"supplier and department", With([](auto& v) { v.Proveedor.Text = "PR1", v.Categoria.Text = "gen"; }), false,
       {"P01", "P06"}, false},
      {"hidden rows pass", With([](auto& v) { v.Marca = {"Acme", false}, v.Vendedor = {"V1", false}; }), false,
       {"P01", "P02", "P03", "P04", "P05", "P06", "P07", "P08", "P09", "P10", "P11", "P12"}, false},
  };
}

// The flag decides only whether FI_MARCA is a drop-down list; its options are there in both cases.
TFakeData Data(bool brand_listed) {
  TFakeData data;
  data.Suppliers = {{"P01", "PR1"}, {"P03", "PR1"}, {"P06", "PR1"}};
  data.Places = {{{"P02", 1}, "A1"}, {{"P03", 1}, "B2"}, {{"P04", 2}, "A1"}};
  data.Dictionary = {{"FI_MARCA", brand_listed, {"Genérica", "Acme", "Otra"}}, {"FI_UNIDAD", false, {}}};
  return data;
}

TEST(ProductFilterTest, VerifyParametersKeepsTheProductsOfEachState) {
  for (const TState& state : States()) {
    SCOPED_TRACE(state.Name);
    TFakeData data = Data(state.BrandListed);
    std::vector<std::string> passed;
    bool stop = false;
    // Passing and stopping are separate answers: the product that ends a range fails and sets stop
    // in the same call, so the result is recorded before the loop is left. The last argument is
    // the warehouse whose locations are tested.
    for (const TProductFacts& p : Fixture()) {
      if (TProductFilter::VerifyParameters(state.Values, p, data, stop, 1)) passed.push_back(p.Codigo);
      if (stop) break;
    }
    EXPECT_THAT(passed, ElementsAreArray(state.Expected));
    EXPECT_EQ(stop, state.Stops);
  }
}

TEST(ProductFilterTest, ConvertControlGivesTheOptionsPosition) {
  // FI_MARCA appears twice on purpose, and the listed entry at the front must be the one used.
  // FI_MODELO has an option but is not a list, so its text stays as typed.
  const std::vector<TProductFieldOptions> dictionary = {
      {"FI_MARCA", true, {"Genérica", "Acme"}}, {"FI_MARCA", false, {}}, {"FI_MODELO", false, {"X"}}};
  // Positions count from 0 and the comparison ignores case, so "acme" is 1. A text not among the
  // options gives "-1", while an empty one stays empty and so remains an unset filter.
  EXPECT_EQ(ConvertControl(dictionary, "FI_MARCA", "acme"), "1");
  EXPECT_EQ(ConvertControl(dictionary, "FI_MARCA", "Nada"), "-1");
  EXPECT_EQ(ConvertControl(dictionary, "FI_MARCA", ""), "");
  EXPECT_EQ(ConvertControl(dictionary, "FI_MODELO", "X"), "X");
  EXPECT_EQ(ConvertControl(dictionary, "FI_UNIDAD", "UND"), "UND");
}

// The label walk gets the report filter as InventoryFilterOptions (its own
// range lives in the launcher); converted back, it keeps what the filter
// keeps for every state without a range or location.
TEST(ProductFilterTest, TheLabelWalkKeepsTheSameProducts) {
  for (const TState& state : States()) {
    const TProductFilterValues& v = state.Values;
    // Ranges and locations are outside what the label walk takes from this filter. The order 4
    // state is skipped as well, since it has a range typed even though it ignores it.
    if (!v.Desde.empty() || !v.Hasta.empty() || v.Puesto.Active()) continue;
    SCOPED_TRACE(state.Name);
    TFakeData data = Data(state.BrandListed);
    InventoryFilterOptions options;
    // A hidden entry is handed over as empty text, which filters nothing, just as the report
    // filter lets hidden rows pass.
    const auto typed = [](const TFilterEntry& e) { return e.Shown ? QString::fromStdString(e.Text) : QString(); };
    options.Edit_Categorias = typed(v.Categoria);
    options.Edit_Proveedor = typed(v.Proveedor);
    options.Edit_Marca = typed(v.Marca);
    options.Edit_Vendedor = typed(v.Vendedor);
    options.EnabledMoneda = v.EnabledMoneda;
    options.MonedaCode = v.MonedaCode;
    TProductFilterValues labels = ProductFilterValues(options);
    labels.MonedaShown = v.MonedaShown;  // the walk reads multi-currency management from the settings
    for (const TProductFacts& p : Fixture()) {
      // Needed only for the call. Without a range the walk has nothing to stop for, so just the
      // two pass results are compared, product by product.
      bool stop = false;
      EXPECT_EQ(TProductFilter::PassesAttributes(labels, p, data, 1),
                TProductFilter::VerifyParameters(v, p, data, stop, 1))
          << p.Codigo;
    }
  }
}

}  // namespace
