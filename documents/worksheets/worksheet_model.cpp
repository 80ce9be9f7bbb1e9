/*
 * Shows the working table through one cached block of rows and writes edits straight to the table.
 * data asks Row, which reads a new block when the wanted row lies outside the one held. setData
 * positions the table with Locate, posts the change and drops the block, so the next read fetches
 * stored values. The row count is taken only in Reload, which must therefore be called after rows
 * are added or removed.
 */
#include "documents/worksheets/worksheet_model.h"

#include <algorithm>

#include "core/pascal_format.h"
#include "core/qt_text.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

TWorksheetModel::TWorksheetModel(nuxtor::TNUXTORTable& table, QObject* parent)
    : QAbstractTableModel(parent), table_(table) {}

void TWorksheetModel::SetColumns(std::vector<TWorksheetColumn> columns) {
  beginResetModel();
  columns_ = std::move(columns);
  // Cached cells are laid out by the old columns, so the block cannot outlive them.
  block_start_ = -1;
  endResetModel();
}

void TWorksheetModel::Reload() {
  beginResetModel();
  rows_ = table_.Active() ? std::max(0, table_.RecordCount()) : 0;
  block_start_ = -1;
  block_.clear();
  blocks_read_ = 0;
  endResetModel();
}

// Rows count from 0 and records from 1. The table is left on the record, which setData relies on
// for its edit.
bool TWorksheetModel::Locate(int row) {
  if (row < 0 || row >= rows_ || !table_.Active()) return false;
  if (table_.RecNo() != row + 1) table_.SetRecNo(row + 1);
  return true;
}

int TWorksheetModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int TWorksheetModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

// The pointer refers into the cached block and holds only until the block is next read or dropped.
const TWorksheetModel::TRow* TWorksheetModel::Row(int row) const {
  if (row < 0 || row >= rows_) return nullptr;
  if (block_start_ < 0 || row < block_start_ || row >= block_start_ + static_cast<int>(block_.size())) {
    // One block around the row, read in order from its first record.
    block_start_ = row / kBlock * kBlock;
    block_.clear();
    ++blocks_read_;
    auto& table = const_cast<nuxtor::TNUXTORTable&>(table_);
    // Painting can trigger this read at any time, so the table's current record is remembered and
    // restored after the loop.
    const nuxtor::TBookmark here = table.GetBookmark();
    table.SetRecNo(block_start_ + 1);
    nuxtor::TField* decimals = table.FindField("FA_EXISTENCIADECIMAL");
    nuxtor::TField* managed = table.FindField("FA_MANAGEDETALLADO");
    std::vector<nuxtor::TField*> fields;
    for (const TWorksheetColumn& column : columns_) fields.push_back(table.FindField(column.Field));
    // The end-of-table test covers a table that now holds fewer records than rows_; the block then
    // comes out short.
    for (int n = 0; n < kBlock && block_start_ + n < rows_ && !table.Eof(); ++n) {
      TRow entry;
      for (size_t c = 0; c < columns_.size(); ++c) {
        nuxtor::TField* field = fields[c];
        if (field == nullptr) {
          // A missing field still takes an empty cell, otherwise later cells would slide under the
          // wrong column.
          entry.Cells.emplace_back();
        } else if (columns_[c].Quantity) {
          entry.Cells.push_back(Q(CurrToStr(field->AsCurrency())));
        } else {
          entry.Cells.push_back(Q(field->AsString()));
        }
      }
      entry.Decimals = decimals != nullptr && decimals->AsBoolean();
      entry.ManagedDetail = managed != nullptr && managed->AsBoolean();
      block_.push_back(std::move(entry));
      table.Next();
    }
    if (!here.empty()) table.GotoBookmark(here);
  }
  const int offset = row - block_start_;
  // Null for a row the short block did not reach, which data shows as an empty cell.
  return offset < static_cast<int>(block_.size()) ? &block_[offset] : nullptr;
}

QVariant TWorksheetModel::data(const QModelIndex& index, int role) const {
  const TRow* row = Row(index.row());
  if (row == nullptr || index.column() >= static_cast<int>(row->Cells.size())) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return row->Cells[index.column()];
    case Qt::TextAlignmentRole:
      return columns_[index.column()].Quantity ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    case kDecimalsRole:
      return row->Decimals;
    case kManagedDetailRole:
      return row->ManagedDetail;
    default:
      return {};
  }
}

QVariant TWorksheetModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Vertical headers get nothing here.
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section < 0 || section >= static_cast<int>(columns_.size())) return {};
  return columns_[section].Title;
}

Qt::ItemFlags TWorksheetModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (columns_[index.column()].Editable) result |= Qt::ItemIsEditable;
  return result;
}

bool TWorksheetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid() || !columns_[index.column()].Editable) return false;
  const TWorksheetColumn& column = columns_[index.column()];
  if (!Locate(index.row())) return false;
  nuxtor::TField* field = table_.FieldByName(column.Field);
  const std::string text = value.toString().toStdString();
  table_.Edit();
  try {
    if (column.Quantity) {
      Currency amount;
      // Empty text counts as 0. Text that is not an amount cancels the edit, so the record and its
      // update mark stay as they were.
      if (!TryStrToCurr(text.empty() ? "0" : text, amount)) {
        table_.Cancel();
        return false;
      }
      field->SetAsCurrency(amount);
    } else {
      field->SetAsString(text);
    }
    // Set within the same edit, so the mark and the new value are posted together or not at all.
    table_.FieldByName("FA_HASUPDATE")->SetAsBoolean(true);
    table_.Post();
  } catch (...) {
    // Takes the table out of edit mode before the error travels on to the caller.
    table_.Cancel();
    throw;
  }
  // Must precede the signal: views answer dataChanged by calling data, which would otherwise
  // return the old cells.
  block_start_ = -1;
  emit dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
  emit RowEdited(index.row());
  return true;
}
