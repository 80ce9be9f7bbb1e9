// TKelvoSelectReportesComprasForm: the purchase report launcher
// ("QZDLL04.DLL"), modes 0-5. What it offers is TPurchaseLauncherModel's;
// the window reads the model's snapshot from the tables and settings,
// shows its boxes and passes the clerk's clicks back. Its filter is a
// TKelvoFiltroVentasForm for the purchase side. Mode 4 with a stored
// format prints the book itself (TVatBookSelection, VatBookJob).
//
// Callers preset ActivarProveedores (a supplier code) or ActivarMonedas (a
// currency code) and InsideModule as properties before showing.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "core/print_formats.h"
#include "reports/purchase_block.h"
#include "reports/purchase_launcher_model.h"
#include "reports/report_launcher_form.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QRadioButton;
class TKelvoDataModules;
class TKelvoFiltroVentasForm;
class TPrintJob;
class TReportLookups;

TPurchaseLauncherContext ReadPurchaseLauncherContext(TKelvoDataModules& modules, int mode);

class TKelvoSelectReportesComprasForm : public TKelvoReportLauncher {
  Q_OBJECT

 public:
  TKelvoSelectReportesComprasForm(TKelvoDataModules& modules, int mode, QWidget* parent = nullptr);
  ~TKelvoSelectReportesComprasForm() override;

  QLineEdit* FechaDesde = nullptr;
  QLabel* LHasta = nullptr;
  QLineEdit* FechaHasta = nullptr;
  QGroupBox* GroupTipoTransaccion = nullptr;
  std::array<QCheckBox*, kPurchaseKinds> Tipo{};  // in TPurchaseKind order
  QGroupBox* GroupCondiciones = nullptr;
  std::array<QRadioButton*, 3> Condicion{};
  QGroupBox* GroupStatus = nullptr;
  std::array<QCheckBox*, 4> Status{};  // Tránsito, Procesadas, Pendientes, Anuladas
  std::array<QCheckBox*, kPurchaseOptions> Opcion{};
  QGroupBox* GroupMonedas = nullptr;
  QComboBox* ComboMonedas = nullptr;
  QCheckBox* CheckMoneda = nullptr;
  QCheckBox* CheckExpresar = nullptr;
  QCheckBox* DetallarFactor = nullptr;
  QCheckBox* CheckReexpresar = nullptr;
  QWidget* PanelDocumento = nullptr;
  QLineEdit* EditDocumento = nullptr;
  QWidget* PanelUsuario = nullptr;
  QLineEdit* ActualUser = nullptr;
  QWidget* PanelIva = nullptr;
  QComboBox* DbFormato = nullptr;
  QGroupBox* GroupBoxImpuestos = nullptr;
  std::array<QRadioButton*, 2> Impuesto{};
  QGroupBox* GroupFiscales = nullptr;
  std::array<QRadioButton*, 2> Fiscal{};
  QGroupBox* GroupOrientacion = nullptr;
  std::array<QRadioButton*, 2> Orientacion{};
  QPushButton* B_Filtrar = nullptr;

  std::string ActualKeyUsuario;
  std::string KeyDocumento;
  Currency TotalIVACompras;  // the last stored-format book's VAT total

  TPurchaseLauncherSnapshot Snapshot() const;
  const TPurchaseLauncherModel& Model() const { return *model_; }
  TKelvoFiltroVentasForm& Filtro() { return *filtro_; }
  void DocumentoClick();
  void UsuarioClick();
  void FiltrarClick();
  void ImprimirFormatosIVA(int output);
  // Called with the book's print job before it runs (tests set its sinks).
  std::function<void(TPrintJob&)> PrepareBookJob;

 protected:
  std::string LibraryName() const override { return "QZDLL04.DLL"; }
  int32_t ReportCode() const override { return model_->ReportCode(); }
  bool PreChecks() override;
  TCommonFields CommonFields() const override;
  void FillBlock(TReportBlock& block) override;
  int EmailListNumber() const override { return 1; }
  uint8_t MarginsNumber() const override { return 6; }
  void showEvent(QShowEvent* event) override;
  void done(int result) override;
  bool RunsItself(int output) override;
  bool FormEventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildBody();
  void InicializarForma();
  void ApplyPresets();
  void ShowModel();
  void FormClose();

  TKelvoDataModules& modules_;
  std::unique_ptr<TPurchaseLauncherModel> model_;
  std::unique_ptr<TReportLookups> lookups_;
  std::unique_ptr<TKelvoFiltroVentasForm> filtro_;
  TListaFormatos lista_impresion_;
  bool opened_sistema_ = false, opened_inventario_ = false;
  bool closed_ = false, showing_ = false;
};

void RegisterSelectReportesComprasForm(TKelvoDataModules& modules);
