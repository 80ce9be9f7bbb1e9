// TKelvoInfoInventarioForm: the product browser, the record browser over the
// products with the configured price, margin, stock and cost columns
// (TProductColumns), the detail of a product in its screen's layout, and a
// detail menu that opens the product editors read-only.
//
// It serves three ways:
//  1. browsing or choosing: ShowModule(nullptr, true, title, "") (by class:
//     exec() reads the caller's Qt properties, runs ShowModule and leaves
//     RecFile, RectText, StringExit and NameIndex as Qt properties);
//  2. the master screens' search (Lookup, over the caller's table);
//  3. the hidden help instance of the document windows (ShowModule with
//     show false, then Choose and ShowDetalleItem any number of times).
//
// Invariants:
//  1. The browser reads a private copy of the products table: the data
//     module's Sinventario keeps its record and index; ActiveIndex is put
//     back when the window ends, and only the areas this window opened are
//     closed again.
//  2. Every editor an action makes is freed when the action ends, on every
//     path (the stock action frees the editors it prepared after the stock
//     window closes).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/cost_record.h"
#include "core/browser/leaf_lookup.h"
#include "inquiry/leaves/info_leaf_form.h"
#include "inquiry/leaves/product_columns.h"
#include "inventory/editors/product_editors.h"

class QToolButton;
class TKelvoDataModules;
namespace nuxtor {
class TNUXTORTable;
}

class TKelvoInfoInventarioForm : public TInfoLeafForm {
  Q_OBJECT

 public:
  explicit TKelvoInfoInventarioForm(TKelvoDataModules& modules, QWidget* parent = nullptr);
  ~TKelvoInfoInventarioForm() override;

  // --- Caller fields.
  bool HideCostosInfo = false;
  bool ActiveSpecialB = false;  // a document window's use: the menu's special rules
  std::string DetalleCode;      // ShowDetalleItem's product
  TProductColumns Columns;      // the configured columns and the document context

  // --- State read by tests.
  // The editors the last stock action prepared, by name ("Costos",
  // "Partes", "Lotes"), and whether any of them is still alive.
  std::vector<std::string> LastPrepared;
  bool PreparedAlive() const;

  // The leaf's rules for the detail menu and its captions.
  bool TakeButton(int index, QToolButton& button) override;
  std::string DetailCaption(int tag, const std::string& caption) override;
  void ReadLeafProperties() override;
  // The master screens' search over the caller's table.
  void ReadLookup(const TLeafLookupRequest& request) override { HideCostosInfo = request.HideCostosInfo; }
  // The document window's product look-up over `source` (a private copy):
  // the chosen code, empty when none.
  std::string Choose(QWidget* owner, nuxtor::TNUXTORTable& persistent, nuxtor::TNUXTORTable& source);
  // The detail window of DetalleCode; nothing for a code not found.
  void ShowDetalleItem();

  void ItemsDetalleButtonClick(QObject* sender) override;
  void SalirDetalleButtonClick() override;
  // Runs the detail action `tag` on the current record of TableSource.
  void ActiveSubMenu(int tag) override;

  int GetExtraFieldInventario() override { return Columns.GetExtraFieldInventario(); }
  std::vector<TExtraColumn> ExtraColumns() override { return Columns.Headers(); }
  std::string GetStringConfigurada(nuxtor::TDataSet& dataset, uint8_t column) override;
  // A page's first row: the shared tables are refreshed once for the page.
  void SpecialRecord(int row) override {
    if (row == 0) Columns.Forget();
  }
  void LoadConfigInfo() override;
  void ConfigurarVentanaInfo() override;

  // --- The actions.
  void ActiveCostos(bool show);
  void ActiveExistencias(bool matrix);
  void ActiveSustitutos();
  void ActiveOfertas();
  void ActiveSeriales();
  void ActiveProveedores();
  void ActiveCodigosAsociados();
  void ActivarHistoricos();
  void ActiveReportes();

  // The stock window's caption (NameExistencia upper-cased without dots).
  static std::string ExistenciasCaption(bool per_warehouse, int lots, const std::string& description);
  // "No existen " + the warehouses' caption + " creados.".
  static std::string NoDepositosText();

 private:
  struct TPrepared;
  // The editors' context of the current product, read-only.
  TEditorContext EditorContext(const std::string& caption);
  void LoadCostEditors(TProductEditors& editors, const TEditorContext& context);
  // The product's currency factor and description when it is imported.
  bool ImportFactor(Currency& factor, std::string& label);

  std::unique_ptr<TPrepared> prepared_;
  bool prepared_once_ = false;
};

// Registers the leaf in the window factory, its master-screen lookup and
// the document windows' product information window.
void RegisterInfoInventario(TKelvoDataModules& modules);
