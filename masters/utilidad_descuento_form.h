// TKelvoUtilidadDescuento ("Utilidad y Descuento"): a department's margin
// and discount per price level and whether each discount is active. A view
// over TUtilidadDescuentoValues.
#pragma once

#include <array>

#include "core/widgets/eform.h"
#include "masters/price_level_values.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class TKelvoNumberEdit;

class TKelvoUtilidadDescuento : public TEForm {
  Q_OBJECT

 public:
  explicit TKelvoUtilidadDescuento(QWidget* parent = nullptr);
  ~TKelvoUtilidadDescuento() override;

  void LoadData(nuxtor::TDataSet& table);
  void SaveData(nuxtor::TDataSet& table, uint32_t& bits);
  void CleanForm();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ShowValues();
  void ReadValues();

  TUtilidadDescuentoValues values_;
  QGroupBox* utilidad_group_ = nullptr;
  QGroupBox* descuento_group_ = nullptr;
  std::array<TKelvoNumberEdit*, 6> utilidad_{};
  std::array<TKelvoNumberEdit*, 6> descuento_{};
  std::array<QLabel*, 6> utilidad_labels_{};
  std::array<QLabel*, 6> descuento_labels_{};
  std::array<QCheckBox*, 6> activo_{};
  QPushButton* aceptar_ = nullptr;
};
