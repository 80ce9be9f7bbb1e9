// TProductFilter: the one product test of the inventory filter, the report
// filter, the label walk and the worksheets. It needs no window: the filter
// window hands its typed values over, the caller the product and the two
// tables the tests look into.
//
// The tests, in order; the first failure ends with false:
//   1. department FI_CATEGORIA equals the typed department;
//   2. supplier: the supplier-product table holds (code, supplier typed);
//   3. sub-department, model, brand: the field equals ConvertControl of the
//      typed text;
//   4. currency: only while the row is shown and "Activar Moneda" ticked;
//   5. unit (ConvertControl);
//   6. seller: FI_VENDEDORFIJO equals it, and a product whose fixed seller
//      is not active fails whenever a seller is typed;
//   7. location: the stock row (4, code, warehouse) must exist and hold it;
//   8. the range, on the field of the owner's order (none for 4 and above):
//      at or above "Desde"; above "Hasta" sets the stop flag and fails.
// Every comparison is on the upper-cased texts, ordinal; a hidden row or an
// empty text passes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nuxtor {
class TNUXTORTable;
}

// One field of the product dictionary as ConvertControl reads it: whether
// its control is a drop-down list or a radio group, and its option texts.
struct TProductFieldOptions {
  std::string Field;
  bool Listed = false;
  std::vector<std::string> Items;
};

// The value to compare with the stored field: for a listed field the
// decimal position of `typed` among its options (-1 when absent); the text
// unchanged otherwise, for an empty text or a field not in the dictionary.
// The first entry of the field decides.
std::string ConvertControl(const std::vector<TProductFieldOptions>& dictionary, const std::string& field,
                           const std::string& typed);

// A row of the filter: what was typed and whether the row is shown.
struct TFilterEntry {
  std::string Text;
  bool Shown = true;
  bool Active() const;  // shown and not blank
};

struct TProductFilterValues {
  TFilterEntry Categoria, Proveedor, SubCategoria, Modelo, Marca, Unidad, Vendedor, Puesto;
  bool MonedaShown = false;  // multi-currency management and the row allowed
  bool EnabledMoneda = false;
  int32_t MonedaCode = 0;  // FM_CODE of the chosen currency
  // The owner's order: 0 code, 1 description, 2 reference, 3 code, 4 and
  // above no range.
  int ActiveIndexFilter = 0;
  bool LocalHideReferencia = false;  // order 2 ranges on the code
  std::string Desde, Hasta;
};

// The fields of the product under test.
struct TProductFacts {
  std::string Codigo, Descripcion, Referencia, Categoria, SubCategoria, Modelo, Marca, Unidad, Vendedor;
  bool VendedorActivo = false;
  int32_t Moneda = 0;
};
// The facts of the product record `products` stands on.
TProductFacts ProductFacts(nuxtor::TNUXTORTable& products);

// What the tests look up beside the product.
class IProductFilterData {
 public:
  virtual ~IProductFilterData() = default;
  virtual bool HasSupplier(const std::string& code, const std::string& supplier) = 0;
  // FT_PUESTO of the stock row (4, code, warehouse); nothing without a row.
  virtual std::optional<std::string> Location(const std::string& code, int32_t warehouse) = 0;
  virtual std::string Convert(const std::string& field, const std::string& typed) = 0;
};

// Over the open tables (either may be null: its test then fails when
// asked) and a dictionary. Each look-up leaves its table as it found it.
class TTableProductFilterData : public IProductFilterData {
 public:
  TTableProductFilterData(nuxtor::TNUXTORTable* suppliers, nuxtor::TNUXTORTable* stock,
                          std::vector<TProductFieldOptions> dictionary = {})
      : suppliers_(suppliers), stock_(stock), dictionary_(std::move(dictionary)) {}
  bool HasSupplier(const std::string& code, const std::string& supplier) override;
  std::optional<std::string> Location(const std::string& code, int32_t warehouse) override;
  std::string Convert(const std::string& field, const std::string& typed) override;

 private:
  nuxtor::TNUXTORTable* suppliers_;
  nuxtor::TNUXTORTable* stock_;
  std::vector<TProductFieldOptions> dictionary_;
};

class TProductFilter {
 public:
  // Tests 1-7.
  static bool PassesAttributes(const TProductFilterValues& values, const TProductFacts& product,
                               IProductFilterData& data, int32_t warehouse);
  // Tests 1-8; `stop` is set when the product lies past "Hasta".
  static bool VerifyParameters(const TProductFilterValues& values, const TProductFacts& product,
                               IProductFilterData& data, bool& stop, int32_t warehouse);
};
