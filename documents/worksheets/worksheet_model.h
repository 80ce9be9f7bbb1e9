// TWorksheetModel: the worksheet grid's model over the working table. Rows
// are read by position in blocks, as the visible part of the grid needs
// them; nothing ever holds the whole sheet. An edit writes the row at once
// and marks it changed (FA_HASUPDATE), which is the after-edit rule of the
// grid.
#pragma once

#include <QAbstractTableModel>
#include <string>
#include <vector>

namespace nuxtor {
class TNUXTORTable;
}

struct TWorksheetColumn {
  std::string Field;    // the working table's field shown
  QString Title;
  int Width = 40;       // designed width (HeaderTitle's five digits)
  bool Editable = false;
  bool Quantity = false;  // shown as a plain decimal, edited under the key rules
};

class TWorksheetModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  static constexpr int kBlock = 64;
  // Roles of a row's flags, for the cell editor's key rules.
  static constexpr int kDecimalsRole = Qt::UserRole + 1;
  static constexpr int kManagedDetailRole = Qt::UserRole + 2;

  // `table` outlives the model.
  explicit TWorksheetModel(nuxtor::TNUXTORTable& table, QObject* parent = nullptr);

  void SetColumns(std::vector<TWorksheetColumn> columns);
  const std::vector<TWorksheetColumn>& Columns() const { return columns_; }
  // The table changed under the model (filled, emptied, reordered, closed).
  void Reload();
  // Moves the table to row `row` (0-based); false past its end.
  bool Locate(int row);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  // Blocks read since the last Reload (for tests and benchmarks).
  int BlocksRead() const { return blocks_read_; }

 signals:
  // A row was edited (DbLocalFileAfterEdit).
  void RowEdited(int row);

 private:
  struct TRow {
    std::vector<QString> Cells;
    bool Decimals = false;
    bool ManagedDetail = false;
  };
  const TRow* Row(int row) const;

  nuxtor::TNUXTORTable& table_;
  std::vector<TWorksheetColumn> columns_;
  int rows_ = 0;
  mutable int block_start_ = -1;
  mutable std::vector<TRow> block_;
  mutable int blocks_read_ = 0;
};
