// TKelvoConfigFinanciamientoForm ("Configurando Financiamiento"): edits the
// company's financing defaults (financing_defaults.h) on two pages: the
// basic values and the fixed list of instalment counts.
#pragma once

#include "core/widgets/eform.h"
#include "documents/payments/financing_defaults.h"

class QCheckBox;
class QFrame;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QWidget;
class TKelvoNumberEdit;

class TKelvoConfigFinanciamientoForm : public TEForm {
  Q_OBJECT

 public:
  explicit TKelvoConfigFinanciamientoForm(QWidget* parent = nullptr);

  RegConfigGiros RegGiros;

  // The file's record into the controls (the file must exist).
  void ReadConfiguracion();
  // The controls into a zeroed record, written to the file.
  void UpdateConfiguracion();
  bool OkGrabarConfiguracion();
  void ConfigurarCuotas();
  // Every entry of ListCuotas checked (true) or unchecked.
  void MarcarTodas(bool checked);

  QRadioButton *RadioSimple, *RadioFuturo;
  TKelvoNumberEdit *EditInicial, *EditIntereses, *EditManejo, *EditExtra;
  TKelvoNumberEdit *EditExtraordinarias, *EditCuotas, *EditDiasGiros;
  QCheckBox *ModifyTasa, *ModifyManejo, *ModifyExtra, *ModifyGiros;
  QCheckBox *CheckGirosFijos, *CheckImprimir, *CheckIVA;
  QLineEdit* EditNameCuota;
  QListWidget* ListCuotas;
  QPushButton *ButtonAceptar, *ButtonCancelar, *ButtonConfigurar, *ButtonAceptarCuotas;
  QStackedWidget* Pages;
  QWidget *TabBasico, *TabCuotas;
  QFrame* PanelBack;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ButtonClick(int tag);
  void FillCuotas(const std::string& choices, bool all);
};
