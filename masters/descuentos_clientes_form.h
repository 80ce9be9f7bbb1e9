// TKelvoDescuentosClientes ("Descuentos  pronto pago"): the editor of one
// prompt-payment discount table, a view over TDescuentosTable. Six
// one-column grids of 15 rows: from-days, "        -", to-days, the first
// discount, "+" and the second discount; only to-days and the discounts
// take keys. Each owner (customer, supplier, company configuration, the
// inquiry windows read-only) keeps its own instance: LoadData when a record
// is shown, SaveData inside the record's save, CleanForm when it is left.
#pragma once

#include <string_view>

#include "core/widgets/eform.h"
#include "masters/descuentos_record.h"

class QCheckBox;
class QPushButton;
class QTabWidget;
class TArrayEditor;
class TMaskDelegate;
class TRangeHeader;

namespace nuxtor {
class TDataSet;
}

class TKelvoDescuentosClientes : public TEForm {
  Q_OBJECT

 public:
  explicit TKelvoDescuentosClientes(QWidget* parent = nullptr);
  ~TKelvoDescuentosClientes() override;

  TDescuentosTable& Table() { return table_; }
  // Read-only instance: nothing can be changed (set before showing).
  void SetInsideHelp(bool inside_help) { table_.InsideHelp = inside_help; }

  // The owner's BLOB field, read from the table's current row.
  void LoadData(nuxtor::TDataSet& table, std::string_view field);
  // Writes the field once the window was shown (TDescuentosTable::SaveData).
  void SaveData(nuxtor::TDataSet& table, std::string_view field) const;
  // Every cell zero, the box checked, the editable columns on row 0.
  void CleanForm();
  // "&Aceptar".
  void B_Aceptar001Click();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ShowData();
  void ReadCell(TArrayEditor* grid, int row);
  void CheckValue(int mode);
  void HastaExit();
  void ResultExit();
  void Result2Exit();
  void CheckPorcentajeClick();
  TDescuentosTable::TColumn ColumnOf(const TArrayEditor* grid) const;

  TDescuentosTable table_;
  TRangeHeader* header_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  TArrayEditor* desde_ = nullptr;
  TArrayEditor* constant_ = nullptr;
  TArrayEditor* hasta_ = nullptr;
  TArrayEditor* result_ = nullptr;
  TArrayEditor* plus_ = nullptr;
  TArrayEditor* result2_ = nullptr;
  TMaskDelegate* days_mask_ = nullptr;
  TMaskDelegate* amount_mask_ = nullptr;
  TMaskDelegate* amount_mask2_ = nullptr;
  QCheckBox* check_porcentaje_ = nullptr;
  QPushButton* aceptar_ = nullptr;
  bool showing_ = false;  // the grids are being filled from the table
};
