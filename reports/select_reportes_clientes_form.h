// TKelvoSelectReportesClientesForm: the launcher of every customer and
// supplier report (modes 0-8, both sides; library "QZDLL06.DLL"). What it
// offers comes from TCustomerLauncherModel; the filter dialog lives as long
// as the launcher and is reopened with "&Filtrar". The withholding
// vouchers ("Formato de Retención") and the customer labels (mode 7) are
// printed from stored layouts instead of the library.
#pragma once

#include <array>
#include <memory>

#include "core/print_formats.h"
#include "reports/customer_block.h"
#include "reports/customer_launcher_model.h"
#include "reports/report_launcher_form.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class TKelvoDataModules;
class TKelvoFiltroClientesForm;
class TReportLookups;

// What the customer labels take from the launcher (printing/labels.h's
// CustomerLabelOptions, kept apart from the printing headers here).
struct CustomerLabelOptionsSnapshot {
  bool ByCode = true;
  std::string Desde, Hasta;
  std::array<bool, 3> Status{false, false, true};
  int Cantidad = 1;
  std::string Zona, Vendedor, Fecha;
  bool Meses = false;
  std::string KeyAutorizado;
};

class TKelvoSelectReportesClientesForm : public TKelvoReportLauncher {
  Q_OBJECT
  Q_PROPERTY(QString ActivarClientes MEMBER ActivarClientes)

 public:
  TKelvoSelectReportesClientesForm(TKelvoDataModules& modules, int mode, bool clientes, QWidget* parent = nullptr);
  ~TKelvoSelectReportesClientesForm() override;

  QPushButton* B_Filtros007 = nullptr;
  QWidget* PanelDesde = nullptr;
  QLineEdit* EditDesde = nullptr;
  QLineEdit* EditHasta = nullptr;
  QPushButton* DetalleCategoria006 = nullptr;    // Tag 0
  QPushButton* DetalleAutorizados006 = nullptr;  // Tag 1
  QGroupBox* GroupBoxOrder = nullptr;
  QRadioButton* Orden_Codigo = nullptr;
  QRadioButton* Orden_Nombre = nullptr;
  QGroupBox* GroupBoxActivos = nullptr;
  std::array<QRadioButton*, 3> R{};
  QGroupBox* GroupMonedas = nullptr;
  QComboBox* ComboMonedas = nullptr;
  QCheckBox* CheckMoneda = nullptr;
  QCheckBox* CheckExpresar = nullptr;
  QCheckBox* CheckFactorCambio = nullptr;
  QGroupBox* GroupVencidas = nullptr;
  std::array<QRadioButton*, 2> Analisis{};
  QWidget* PanelRetenciones = nullptr;
  QComboBox* Edit_Tipo = nullptr;
  QComboBox* ComboRetenciones = nullptr;
  QLabel* LComboRetenciones = nullptr;
  QWidget* PanelEtiquetas = nullptr;
  QSpinBox* Edit_DiasCantidad = nullptr;
  QComboBox* EditFormatos = nullptr;
  std::array<QCheckBox*, kCustomerOptions> Options{};

  QString ActivarClientes;
  bool ModuleCliente = true;

  TKelvoFiltroClientesForm& Filter() { return *filter_; }
  const TCustomerLauncherModel& Model() const { return model_; }
  QCheckBox* Option(TCustomerOption option) const { return Options[static_cast<int>(option)]; }

  void DetalleCategoria006Click(int tag);
  void B_Filtros007Click();
  TCustomerLauncherState State() const;

  // The stored-layout outputs: the vouchers say the option is not
  // available until their printing lands; the labels print through the
  // layout engine (PrepareEtiquetasForPrint) unless a test replaces it.
  std::function<void(int output)> PrintVouchers, PrintLabels;
  void PrepareEtiquetasForPrint(int output);
  // The label options the engine gets from the launcher and its filter.
  CustomerLabelOptionsSnapshot LabelOptions() const;
  // The layouts that can print vouchers (normal, tax-1) and labels.
  int VoucherLayouts = 0, SpecialVoucherLayouts = 0, LabelLayouts = 0;

 protected:
  std::string LibraryName() const override { return "QZDLL06.DLL"; }
  int32_t ReportCode() const override { return model_.ReportCode(); }
  bool PreChecks() override;
  TCommonFields CommonFields() const override;
  void FillBlock(TReportBlock& block) override;
  int EmailListNumber() const override { return MarginsNumber(); }
  uint8_t MarginsNumber() const override { return ModuleCliente ? 4 : 3; }
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

 private:
  void InicializarForma();
  void InitLookUp();
  void SyncOptions();
  void FormClose();

  TKelvoDataModules& modules_;
  TCustomerLauncherModel model_;
  std::unique_ptr<TReportLookups> lookups_;
  TKelvoFiltroClientesForm* filter_ = nullptr;
  std::string title_status_;
  std::array<std::string, 5> title_fields_;
  std::string title_nacimiento_, title_product_code_, title_product_name_;
  std::vector<int> moneda_codes_;
  TListaFormatos label_formats_, voucher_formats_, special_voucher_formats_;
  void ImprimirRetenciones(int output);
  bool closed_ = false;
};

// The launcher for the window factory; the side is the request's
// "ClientesProveedores" (1 customers, the default; 0 suppliers).
void RegisterSelectReportesClientesForm(TKelvoDataModules& modules);
// The context the launcher model starts from, read from the tables and the
// settings (exposed for the tests).
TCustomerLauncherContext CustomerLauncherContext(TKelvoDataModules& modules, int mode, bool clientes);
