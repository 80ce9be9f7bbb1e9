// TKelvoAjusteSeriesForm ("Configuración de series de Factura"): the invoice
// series of the company in a grid over TInvoiceSeries, with the next invoice
// and return number of each series editable, a series added by its code,
// the current one deleted, and the choice of how series are assigned
// ("Tipo de Serie"), which the configuration screen stores.
//
// Counter cells take digits only; a cell left empty takes back its value. A
// changed counter is written when the user leaves its row or by "&Salir";
// Esc closes without writing it.
#pragma once

#include <string>
#include <vector>

#include <QTableView>

#include "core/widgets/eform.h"
#include "engine/dataset/nuxtor_table.h"
#include "masters/invoice_series.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QStandardItemModel;
class TKelvoRadioGroup;
class TSistemaFiles;

// The grid: Enter and the row keys of the series window.
class TSeriesGrid : public QTableView {
  Q_OBJECT

 public:
  using QTableView::QTableView;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  // Enter in a counter cell stores it and moves on as Enter in the grid.
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
  // The view closes the cell left for another row with Enter's hint; that
  // close must not move on from the cell just chosen (a click or an arrow).
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

 private:
  void EnterMove();
  bool changing_current_ = false;
};

class TKelvoAjusteSeriesForm : public TEForm {
  Q_OBJECT

 public:
  // `sistema` must outlive the window; its SSistema file must exist.
  explicit TKelvoAjusteSeriesForm(TSistemaFiles& sistema, QWidget* parent = nullptr);
  ~TKelvoAjusteSeriesForm() override;

  // --- Components ---
  QLabel* LabelTitulo = nullptr;
  TSeriesGrid* KelvoGrid = nullptr;
  QScrollBar* KelvoScroll = nullptr;  // shown only when the rows overflow
  QWidget* PanelBlank = nullptr;      // covers the scroll bar's strip otherwise
  QLabel* LabelRegistros = nullptr;   // "Registros : n"
  TKelvoRadioGroup* TipoSerie = nullptr;
  QLineEdit* EditSeries = nullptr;    // "Nueva Serie :"
  QPushButton* B_Incluir = nullptr;   // tag 0
  QPushButton* B_Borrar = nullptr;    // tag 1
  QPushButton* B_Detalle = nullptr;   // tag 2, hidden
  QPushButton* B_Salir = nullptr;     // tag 10

  nuxtor::TNUXTORTable LocalTable;
  bool OkInitFiles = false;

  // The series type choice (0 user, 1 warehouse, 2 seller).
  int TipoSerieValue() const;
  void SetTipoSerie(int value);

  // Rebuilds the grid from the table, on the first row.
  void MakeFileAjuste();
  // The buttons, by tag: 0 add, 1 delete, 2 additional data, 10 exit.
  void B_Salir005Click(int tag);
  // Writes the changed counters of grid row `row`; false when one was not
  // written (its cell then shows the stored value).
  bool WriteRow(int row);
  // The column widths for the grid's current header width.
  void ResizeGrid();
  // Whether the window's own scroll bar is needed for `rows`.
  bool Overflows(int rows) const;
  // The grid rows (for tests and the window's own use).
  const std::vector<TSeriesRow>& Rows() const { return rows_; }
  QStandardItemModel* Model() const { return model_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void reject() override;

 private:
  void DisplayCurrentBack();
  void UpdateStatus();
  void RowLeft(int previous);
  TSistemaFiles& sistema_;
  TInvoiceSeries series_;
  QStandardItemModel* model_ = nullptr;
  std::vector<TSeriesRow> rows_;  // as shown (the stored values)
  bool rebuilding_ = false;
};
