// TWorksheetGrid: the worksheet's row grid (KelvoGrid) over TWorksheetModel.
// It applies TWorksheetGridRules: the moves of Enter, the arrows and the
// paging keys, and the keys a quantity cell accepts; typing in an editable
// cell opens its editor with the text selected, so the first key replaces
// the count. The current row is highlighted.
#pragma once

#include <QTableView>
#include <functional>

#include "documents/worksheets/worksheet_grid_rules.h"

class QKeyEvent;
class QLineEdit;
class TWorksheetModel;

class TWorksheetGrid : public QTableView {
  Q_OBJECT

 public:
  explicit TWorksheetGrid(QWidget* parent = nullptr);

  void SetWorksheetModel(TWorksheetModel* model);
  // FirstControl's column and TagDetallado (0: none).
  int FirstEditable = 4;
  int TagDetallado = 0;
  // Enter or Return on the current cell, before the moves: true when the
  // sheet took it (a cell that opens a window of its own).
  std::function<bool(const QModelIndex&)> OnCellReturn;
  // Called after every resize (the header is laid out again).
  std::function<void()> OnResized;
  // Rows the grid shows at once.
  int VisibleRows() const;
  // Applies a move to the current cell (closing an open editor first).
  void Navigate(TWorksheetGridRules::TKey key);
  // A key pressed in a cell editor: true when the rules took it (a move,
  // or a key the cell refuses).
  bool EditorKey(QLineEdit* editor, QKeyEvent* event);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  TWorksheetModel* worksheet_ = nullptr;
};
