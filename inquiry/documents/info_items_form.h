// TKelvoInfoItemsForm: the item lines of one stored document ("Detalle
// orden"), opened by "&Detalle documento" of every document browser. It
// reuses the document browser's paging and reading on the document's line
// table (SDetalleInv, SDetalleCompra or SDetalleVenta by its kind) and opens,
// for the selected line, its serials, the parts of a composite, its purchase
// cost record and its import sheet, all read-only. Its decisions are
// TItemBrowserRules'.
//
// Calling protocol: create; Apply the settings the document browser hands
// over; ShowModule(nullptr, true, "", ""): system message 9 and no window
// when the document has no lines.
//
// Invariants:
//   1. The line table is ranged on the document's key on "FDI_KEYINFO"
//      (key, line): the lines in line order, and nothing else.
//   2. On every exit of ShowModule the line table has the index, range,
//      filter and position it had before, and the document tables are
//      closed when this window opened them.
//   3. The detail windows read through cursors of their own: the browsed
//      line table is never moved by them.
#pragma once

#include <memory>
#include <string>

#include "core/browser/document_browser_rules.h"
#include "inquiry/documents/item_browser_rules.h"
#include "core/browser/info_operaciones_form.h"

namespace nuxtor {
class TNUXTORTable;
}

class TKelvoInfoItemsForm : public TKelvoInfoOperacionesForm {
  Q_OBJECT

 public:
  explicit TKelvoInfoItemsForm(TKelvoDataModules& modules, QWidget* parent = nullptr);
  ~TKelvoInfoItemsForm() override;

  // ---- Set by the document browser (Apply).
  std::string OldIndex;  // the line table's index before the window opened
  bool ActivarFactorCambio = false;
  bool ActivarSeriales = false;    // the serial table has rows (creation)
  bool ActivarCompuestos = false;  // composite parts can be shown (creation)
  int SourceOperation = 0;
  bool EsVenta = false;
  bool IncluirFactor = false;
  bool IncluirLotes = false;
  int NumberOperation = 0;
  int StatusOperation = 0;
  bool IncludeTransito = false;
  void Apply(const TItemBrowserSettings& settings);

  // Opens the window modally (true), or shows system message 9 when the
  // document has no lines (false).
  bool ShowModule(QObject* sender, bool show, const std::string& text1, const std::string& text2);
  int exec() override;
  // The line table of SourceOperation in the data modules.
  nuxtor::TNUXTORTable& LineTable();

  // ---- Hooks.
  Currency GetConversionMoneda(nuxtor::TField& field) override;
  std::string CompleteIndexName(const std::string& name) override { return name; }
  std::string GetNameIndexActivo() override { return "FDI_KEYINFO"; }
  std::string ExtraField(nuxtor::TField& field) override;
  void LoadIndices() override;
  void ConstructFilter() override;
  void LoadOthersButtons(QWidget*, QToolBar*, bool) override {}
  void SpecialRecord(int row) override;
  void ItemsButtonClick(QObject* sender) override;
  void ApplyDetailRange() override;
  void LoadDetalle() override;
  void LoadForm() override;
  void CheckStatusPanel() override {}

  // ---- Detail actions on the selected line.
  void ActiveSeriales();
  void ActiveCompuestos();
  void ActiveCostosCompra();
  void ActivePlanilladeImportacion();

 private:
  // A cursor of this window on a table of the period browsed.
  std::unique_ptr<nuxtor::TNUXTORTable> OwnTable(const std::string& name, bool history);
  // The selected line's row on a cursor of its own, found by its key on
  // the primary index; null when it is gone.
  std::unique_ptr<nuxtor::TNUXTORTable> OwnLine(const RegUnicoOperacion& line);
};

// Registers the window class and installs it as the item browser of every
// document browser.
void RegisterInfoItems(TKelvoDataModules& modules);
