// TqzItemExcelForm: the review of a spreadsheet import. The found rows and
// the rows no product has are listed apart; "Actualizar Precios" writes the
// found rows' prices (TSpreadsheetPriceApply, all or nothing).
#pragma once

#include <QString>

#include "core/widgets/eform.h"
#include "documents/worksheets/spreadsheet_import.h"

class QAction;
class QLabel;
class QProgressBar;
class QTableWidget;
class TKelvoDataModules;

class TqzItemExcelForm : public TEForm {
  Q_OBJECT

 public:
  TqzItemExcelForm(TKelvoDataModules& modules, QWidget* parent = nullptr);

  // Set before SetLists.
  QString NameCodigo;
  bool ActiveLote = false;
  bool UpdateDolares = false;
  // The two lists filled and laid out; an empty list is disabled.
  void SetLists(SpreadsheetRows rows);
  const SpreadsheetRows& Rows() const { return rows_; }

  // "Actualizar Precios": asks, then writes the found rows.
  void ActualizarPrecios();
  // Writes the found rows' prices; raises after rolling back.
  void UpdatePreciosVenta();

  QTableWidget* List_PEncontrados = nullptr;
  QTableWidget* List_PNEncontrados = nullptr;
  QLabel* LRegistrosEncontrados = nullptr;
  QLabel* LRegistrosNoEncontrados = nullptr;
  QAction* ActualizarPreciosAction = nullptr;
  QAction* Pantalla = nullptr;
  QAction* Impresora = nullptr;
  QProgressBar* Meter = nullptr;  // on the status bar while applying or printing

  // Prints the found list (0), the not-found list (1) or both (2), on the
  // screen or, with "Impresora" marked, on the printer.
  void ImprimirLista(int list);
  // The rows printed for `list`, the found ones first.
  std::vector<const TImportExcel*> ItemsOf(int list) const;

 private:
  void MostrarMedidor(bool visible);
  void FillList(QTableWidget* list, QLabel* count, const std::vector<TImportExcel>& rows);

  TKelvoDataModules& modules_;
  SpreadsheetRows rows_;
};
