// TKelvoSelectReportesBancosForm: the bank report launcher ("QZDLL09.DLL",
// modes 0-4: the accounts, the transactions or the bank book, the summary,
// the transactions by concept, a reconciliation). What it shows comes from
// TBankLauncherModel; the window passes the clerk's choices to it and fills
// the block through FillBankBlock. Modes 1-4 own the transaction filter for
// the dialog's life. The bank and payee screens preset the range through
// the properties "KeyOrigen" and "KeyOrigenBenef".
#pragma once

#include <array>
#include <memory>

#include "reports/bank_block.h"
#include "reports/report_launcher_form.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class TKelvoDataModules;
class TKelvoFiltrarTransaccionesForm;
class TReportLookups;

class TKelvoSelectReportesBancosForm : public TKelvoReportLauncher {
  Q_OBJECT
  Q_PROPERTY(QString KeyOrigen MEMBER KeyOrigen)
  Q_PROPERTY(QString KeyOrigenBenef MEMBER KeyOrigenBenef)

 public:
  TKelvoSelectReportesBancosForm(TKelvoDataModules& modules, int mode, QWidget* parent = nullptr);
  ~TKelvoSelectReportesBancosForm() override;

  QString KeyOrigen, KeyOrigenBenef;

  QLabel* LabelDesde = nullptr;
  QLabel* LabelHasta = nullptr;
  QLineEdit* EditDesde = nullptr;
  QLineEdit* EditHasta = nullptr;
  QPushButton* ChooserDesde = nullptr;  // Tag 0
  QPushButton* ChooserHasta = nullptr;  // Tag 1
  QGroupBox* GroupBoxActivos = nullptr;
  std::array<QRadioButton*, 3> R{};
  QGroupBox* GroupBoxOrder = nullptr;
  QRadioButton* Orden_Codigo = nullptr;
  QRadioButton* Orden_Nombre = nullptr;
  QRadioButton* Orden_Fecha = nullptr;
  QGroupBox* GroupVencidas = nullptr;
  std::array<QRadioButton*, 2> Agrupado{};
  QGroupBox* GroupBoxFechas = nullptr;
  QLineEdit* Edit_FechaDesde = nullptr;
  QLineEdit* Edit_FechaHasta = nullptr;
  QCheckBox* CheckConceptos = nullptr;
  QCheckBox* CheckDetalle = nullptr;
  QLabel* LabelCategoria = nullptr;
  QLineEdit* EditCategoria = nullptr;
  QLabel* LabelTipo = nullptr;
  QComboBox* ComboTipo = nullptr;
  QGroupBox* GroupMonedas = nullptr;
  QComboBox* ComboMonedas = nullptr;
  QCheckBox* CheckMoneda = nullptr;
  QCheckBox* CheckExpresar = nullptr;
  QPushButton* B_Filtrar = nullptr;
  TKelvoFiltrarTransaccionesForm* Filtro = nullptr;  // modes 1-4

  const TBankLauncherModel& Model() const { return *model_; }
  // The range choosers (tag 0 "Desde", 1 "Hasta").
  void ChooseRange(int tag);
  // "Fi&ltrar".
  void FiltrarClick();

 protected:
  std::string LibraryName() const override { return "QZDLL09.DLL"; }
  int32_t ReportCode() const override { return model_->ReportCode(); }
  bool PreChecks() override;
  TCommonFields CommonFields() const override;
  void FillBlock(TReportBlock& block) override;
  int EmailListNumber() const override { return 1; }
  uint8_t MarginsNumber() const override { return 8; }
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

 private:
  void Build();
  void ShowModel();
  // The controls into the model.
  void Store();
  void FormClose();

  TKelvoDataModules& modules_;
  std::unique_ptr<TReportLookups> lookups_;
  std::unique_ptr<TBankLauncherModel> model_;
  bool opened_sistema_ = false, opened_bancos_ = false;
  bool closed_ = false;
};

void RegisterSelectReportesBancosForm(TKelvoDataModules& modules);
