// TKelvoAjustesImpuestosForm: the tax-rate sheet (letter 'D'). Lists the
// products whose tax 1 or 2 takes a new rate or amount and, on
// "Totalizar", gives it to them keeping either the prices without tax
// ("Ajustar precios de Venta") or the prices with tax ("Mantener precios
// de Venta"), their lots and offers following (TTaxSheetApply, all or
// nothing). The company's own tax settings are not changed here.
#pragma once

#include "documents/worksheets/kelvo_ajustes_form.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QRadioButton;
class TKelvoNumberEdit;
class TTaxSheetFill;

class TKelvoAjustesImpuestosForm : public TKelvoAjustesForm {
  Q_OBJECT

 public:
  // The menu has set the letter 'D' first.
  explicit TKelvoAjustesImpuestosForm(TKelvoDataModules& modules, QWidget* parent = nullptr);

  QGroupBox* GroupImpuestos = nullptr;
  QRadioButton* Impuesto1Radio = nullptr;
  QRadioButton* Impuesto2Radio = nullptr;
  TKelvoNumberEdit* Edit_Impuesto = nullptr;
  QRadioButton* RadioAjustar = nullptr;   // "Ajustar precios de Venta"
  QRadioButton* RadioMantener = nullptr;  // "Mantener precios de Venta"
  QCheckBox* CheckExentos = nullptr;
  QCheckBox* CheckAll = nullptr;

  Currency LoadMontoImpuesto;
  int LoadTipoImpuesto = 1;
  int TipoImpuesto = 1;  // the tax changed

  bool NoExistenImpuestos() override;
  bool ActivarPuestoDeInventario() override { return false; }
  void GeneraFields() override;
  void InitParametersAjuste() override;
  void InitTotalizar() override;
  void MakeFileAjuste() override;
  // "Totalizar": asks, then applies the whole sheet; success empties it
  // (message 86), a failure keeps it (message 36).
  void TotalizarImpuestos();
  // Another tax chosen: the edit takes its value and mode, the sheet is
  // filled again when it has rows.
  void GroupImpuestosClick(int tax);

 protected:
  std::unique_ptr<TWorksheetFill> CreateFill() override;
  void showEvent(QShowEvent* event) override;

 private:
  // The edit shows `value` in the mode of tax `tax`.
  void ShowValor(int tax, Currency value);
  bool shown_ = false;
};

// Registers the sheet under "TKelvoAjustesImpuestosForm".
// REQUIRES: `modules` outlives the registration.
void RegisterAjustesImpuestosForm(TKelvoDataModules& modules);
