// The two settings dialogs of document windows: TKelvoMetricsForm
// ("Configuración del Grid") writes the grid metrics, TKelvoMetricsDetalleForm
// ("Configurar Detalle de la Transacción") the default comment of a
// document. Both write through TGridMetrics (never a file cut short) and
// close whatever the outcome; a failed write says "La configuración no
// puede ser grabada.".
#pragma once

#include <cstdint>

#include "core/widgets/eform.h"

class QComboBox;
class QPushButton;
class TKelvoNumberEdit;
class TKelvoRadioGroup;
class TMemoKelvo;

class TKelvoMetricsForm : public TEForm {
  Q_OBJECT

 public:
  explicit TKelvoMetricsForm(QWidget* parent = nullptr);

  uint8_t SourceMetrics = 0;   // the document kind
  uint8_t SourceColumnas = 5;  // columns of the window

  TKelvoNumberEdit *Edit_Codigo, *Edit_Descripcion, *Edit_Cantidad, *Edit_CostoPrecio, *Edit_Total;
  QComboBox* ComboColor = nullptr;
  TKelvoRadioGroup* RadioGroup1 = nullptr;
  QPushButton *B_Grabar011, *B_Cancelar002, *B_Defecto;

  // FormShow: the chosen file's values into the edits.
  void FormShow();
  void B_DefectoClick();
  // Saves with tag 1 (B_Grabar011), then closes.
  void B_Grabar011Click(int tag);
  // The colour chosen, as a stored TColor.
  int32_t SelectedColor() const;
  void SelectColor(int32_t color);

 protected:
  void showEvent(QShowEvent* event) override;
};

class TKelvoMetricsDetalleForm : public TEForm {
  Q_OBJECT

 public:
  explicit TKelvoMetricsDetalleForm(QWidget* parent = nullptr);

  uint8_t SourceMetrics = 0;
  TMemoKelvo* MemoDetalle = nullptr;
  TKelvoRadioGroup* RadioGroup1 = nullptr;
  QPushButton *B_Grabar011, *B_Cancelar002;

  void FormShow();
  void B_Grabar011Click(int tag);

 protected:
  void showEvent(QShowEvent* event) override;
};
