// TKelvoComisionCategoria ("Comisiones"): the commissions of a seller or a
// department per price level, for offers and on collections, and the
// button to its overdue-documents table. A view over TComisionValues: the
// edits' texts are the values, "%" in a text marks a percentage.
//
// The owner sets Tolerancia to its own range-table window (or an inquiry's
// read-only one); without one the button is disabled and the
// "_TOLERANCIA" column is left alone.
#pragma once

#include <array>

#include "core/widgets/eform.h"
#include "masters/price_level_values.h"

class QGroupBox;
class QLabel;
class QPushButton;
class QTabWidget;
class TKelvoComisionesVolumenForm;
class TKelvoNumberEdit;

class TKelvoComisionCategoria : public TEForm {
  Q_OBJECT

 public:
  explicit TKelvoComisionCategoria(QWidget* parent = nullptr);
  ~TKelvoComisionCategoria() override;

  bool InsideHelp = false;  // read-only display
  TKelvoComisionesVolumenForm* Tolerancia = nullptr;  // the owner's, not owned

  // Raise the dataset's error for a missing column; SaveData also raises
  // for a text that is not a number, before writing anything.
  void LoadData(nuxtor::TDataSet& table, char letter);
  void SaveData(nuxtor::TDataSet& table, uint32_t& bits, char letter);
  void CleanForm();
  void B_Vencidos018Click();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ShowTexts();
  void ReadTexts();

  TComisionValues values_;
  QTabWidget* pages_ = nullptr;
  QGroupBox* ventas_group_ = nullptr;
  QGroupBox* cobros_group_ = nullptr;
  std::array<TKelvoNumberEdit*, kComisiones> edits_{};
  std::array<QLabel*, 7> labels_{};
  std::array<QPushButton*, 3> buttons_{};  // B_Aceptar001, B_Vencidos018, B_AceptaCob001
};
