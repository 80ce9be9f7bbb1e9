// Stand-ins for the product screen's sub-editors whose windows are modal or
// still to come, shared by the screen's tests and its benchmark: each
// writes real rows, and none of its own state changes while writing (so a
// save that failed and is tried again writes the same rows). The row
// writers are also what the benchmark's bare side posts.
#pragma once

#include <string>
#include <vector>

#include "core/cost_record.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "inventory/editors/product_editors.h"

namespace product_fakes {

inline void AddStockRow(nuxtor::TNUXTORTable& stock, const std::string& code, int warehouse, Currency units) {
  stock.Append();
  stock.FieldByName("FT_TIPO")->SetAsInteger(4);
  stock.FieldByName("FT_CODIGOPRODUCTO")->SetAsString(code);
  stock.FieldByName("FT_CODIGODEPOSITO")->SetAsInteger(warehouse);
  stock.FieldByName("FT_LOTEAUTOINCREMENT")->SetAsInteger(0);
  stock.FieldByName("FT_VISIBLE")->SetAsBoolean(true);
  stock.FieldByName("FT_EXISTENCIA")->SetAsCurrency(units);
  stock.FieldByName("FT_PUESTO")->SetAsString("A-1");
  stock.Post();
}

// Serial n of the product: "<code>-SN<n>" in warehouse 1.
inline void AddSerialRow(nuxtor::TNUXTORTable& serials, const std::string& code, int n) {
  serials.Append();
  serials.FieldByName("FS_TIPO")->SetAsInteger(2);
  serials.FieldByName("FS_CODIGOP")->SetAsString(code);
  serials.FieldByName("FS_SERIAL")->SetAsString(code + "-SN" + std::to_string(n));
  serials.FieldByName("FS_DEPOSITO")->SetAsInteger(1);
  serials.FieldByName("FS_VISIBLE")->SetAsBoolean(true);
  serials.Post();
}

// Link n of the product: supplier "PR00<n>".
inline void AddLinkRow(nuxtor::TNUXTORTable& links, const std::string& code, int n, int currency) {
  links.Append();
  links.FieldByName("FTP_TIPO")->SetAsInteger(1);
  links.FieldByName("FTP_CODEPRODUCTO")->SetAsString(code);
  links.FieldByName("FTP_CODPROVEEDOR")->SetAsString("PR00" + std::to_string(n));
  links.FieldByName("FTP_MONEDAOP")->SetAsInteger(currency);
  links.Post();
}

// Once shown: one row per warehouse 1, 2, … holding `Units`, the total
// cost at `UnitCost` a unit.
class TFakeStock : public TStockEditor {
 public:
  explicit TFakeStock(std::vector<Currency> units, Currency unit_cost) : Units(std::move(units)), UnitCost(unit_cost) {}
  bool Show(QWidget*, const TEditorContext&) override {
    shown = true;
    Currency total;
    for (Currency units : Units) total += units;
    Figures->Existencia = total;
    Figures->TotalCostoInv = total * UnitCost;
    return true;
  }
  bool Shown() const override { return shown; }
  void CleanForm() override { shown = false; }
  bool ListEnabled() const override { return true; }
  void SaveData(nuxtor::TNUXTORTable& stock, const std::string& code, bool, int) override {
    if (!shown) return;  // it lists nothing
    for (std::size_t i = 0; i < Units.size(); ++i) AddStockRow(stock, code, static_cast<int>(i) + 1, Units[i]);
  }
  void CleanLote() override {}
  std::vector<Currency> Units;
  Currency UnitCost;
  bool shown = false;
};

// `Serials` serials, written whether shown or not.
class TFakeSerials : public TSerialEditor {
 public:
  explicit TFakeSerials(int serials) : Serials(serials) {}
  bool Show(QWidget*, const TEditorContext&) override { return shown = true; }
  bool Shown() const override { return shown; }
  void CleanForm() override { shown = false; }
  int Count() const override { return Serials; }
  void SaveData(nuxtor::TNUXTORTable& serials, const std::string& code) override {
    for (int n = 1; n <= Serials; ++n) AddSerialRow(serials, code, n);
  }
  void RebuildData(nuxtor::TNUXTORTable&, const std::string&) override {}
  int Serials;
  bool shown = false;
};

// `Links` supplier links, written whether shown or not.
class TFakeLinks : public TLinksEditor {
 public:
  explicit TFakeLinks(int links) : Links(links) {}
  bool Show(QWidget*, const TEditorContext&) override { return true; }
  bool Shown() const override { return false; }
  void CleanForm() override {}
  void SaveData(nuxtor::TNUXTORTable& links, const std::string& code, int currency) override {
    for (int n = 1; n <= Links; ++n) AddLinkRow(links, code, n, currency);
  }
  int Links;
};

// A calculator holding a given record (the real window is modal).
class TFakeCost : public TCostEditor {
 public:
  bool Show(QWidget*, const TEditorContext&) override { return shown = true; }
  bool Shown() const override { return shown; }
  void CleanForm() override { record = RegCostos(); }
  void LoadData(const RegCostos& loaded) override { record = loaded; }
  void SaveData(RegCostos& out, double& adjusted) const override {
    out = record;
    adjusted = 0;
  }
  bool HasPage(int) const override { return false; }
  void SetMargin(int, Currency, bool) override {}
  Currency CostoPromedio() const override { return record.CostoPromedioBs; }
  Currency SinImpuesto(int) const override { return {}; }
  Currency TaxAmount(int) const override { return {}; }
  bool Exempt(int) const override { return false; }
  std::string TaxText(int) const override { return {}; }
  bool CanRecalc() const override { return true; }
  RegCostos record;
  bool shown = false;
};

// The fakes given to a product screen before it is created: stock `units`
// per warehouse at `unit_cost`, `serials` serials, `links` links; the
// calculator (average cost `unit_cost`) in `cost` when asked for.
template <class Screen>
void GiveFakes(Screen& screen, std::vector<Currency> units, Currency unit_cost, int serials, int links,
               TFakeCost** cost = nullptr) {
  screen.Editors.Existencias = std::make_unique<TFakeStock>(std::move(units), unit_cost);
  screen.Editors.Seriales = std::make_unique<TFakeSerials>(serials);
  screen.Editors.Proveedores = std::make_unique<TFakeLinks>(links);
  auto calculator = std::make_unique<TFakeCost>();
  calculator->record.CostoPromedioBs = unit_cost;
  if (cost != nullptr) *cost = calculator.get();
  screen.Editors.Costos = std::move(calculator);
}

}  // namespace product_fakes
