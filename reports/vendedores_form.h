// TKelvoSelectReportesVendedoresForm: the sales-person report launcher
// (library "QZDLL05.DLL", the report code is the option). Its filter is
// TKelvoFiltroVendedoresForm; the block comes from FillVendedoresBlock.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "reports/filtro_vendedores_form.h"
#include "reports/launcher_tables.h"
#include "reports/report_launcher_form.h"
#include "reports/vendedores_block.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class TKelvoDataModules;
class TReportLookups;

// Ties the report's input widgets to the launcher base class through the overrides below. The
// widgets are public raw pointers that start null, so nothing may use one before it has been
// assigned, while the filter form and the lookups are held by unique_ptr and go with this object.
class TKelvoSelectReportesVendedoresForm : public TKelvoReportLauncher {
  Q_OBJECT

 public:
  TKelvoSelectReportesVendedoresForm(TKelvoDataModules& modules, int option, QWidget* parent = nullptr);
  // Declared here without a body because TReportLookups is only forward declared in this header:
  // unique_ptr can delete it only where the full type is known.
  ~TKelvoSelectReportesVendedoresForm() override;

  QLineEdit* FechaDesde = nullptr;
  QLineEdit* FechaHasta = nullptr;
  QGroupBox* GroupCondiciones = nullptr;
  // The empty braces set all three pointers to null; without them the array would start with
  // indeterminate values.
  std::array<QRadioButton*, 3> Condiciones{};
  QGroupBox* GroupMonedas = nullptr;
  QComboBox* ComboMonedas = nullptr;
  QCheckBox* CheckMoneda = nullptr;
  QCheckBox* CheckExpresar = nullptr;
  QGroupBox* GroupRango = nullptr;
  QLineEdit* EditDesde = nullptr;
  QLineEdit* EditHasta = nullptr;
  QCheckBox* CheckClientes = nullptr;
  QGroupBox* GroupBoxOrder = nullptr;
  QRadioButton* Orden_Codigo = nullptr;
  QRadioButton* Orden_Nombre = nullptr;
  QGroupBox* GroupBoxActivos = nullptr;
  std::array<QRadioButton*, 3> R{};
  QWidget* PanelOperaciones = nullptr;
  QLineEdit* EditDocumento = nullptr;
  QCheckBox* CheckDetallarItems = nullptr;
  QCheckBox* CheckCostos = nullptr;
  QCheckBox* CheckCompuestos = nullptr;
  QCheckBox* CheckSeriales = nullptr;
  QCheckBox* CheckExistencias = nullptr;
  QCheckBox* CheckFlete = nullptr;
  QPushButton* B_Filtros007 = nullptr;
  std::string KeyDocumento;

  // Lends the filter form without giving it up: callers must not delete it or keep the pointer
  // beyond this form's life.
  TKelvoFiltroVendedoresForm* Filter() const { return filter_.get(); }
  // The range's choosers: 0 "Desde" (copied to an empty "Hasta"), 1 "Hasta".
  void DetalleHasta006Click(int tag);
  void DetalleOperaciones006Click();
  void B_Filtros007Click();
  // Returned by value from a const method, so the caller gets a copy that later changes to the
  // widgets don't alter.
  TVendedoresChoices Choices() const;

 protected:
  std::string LibraryName() const override { return "QZDLL05.DLL"; }
  bool PreChecks() override;
  TCommonFields CommonFields() const override;
  void FillBlock(TReportBlock& block) override;
  int EmailListNumber() const override { return 7; }
  uint8_t MarginsNumber() const override { return 7; }
  bool FormEventFilter(QObject* watched, QEvent* event) override;

 private:
  void InitLookUp();
  void CheckMonedaClick();

  // Held by reference, so the modules must outlive this form.
  TKelvoDataModules& modules_;
  std::unique_ptr<TReportLookups> lookups_;
  TLauncherTables tables_;
  // Members are destroyed in reverse order, so the filter goes before the tables and lookups, and
  // all of them before the base class destructor runs.
  std::unique_ptr<TKelvoFiltroVendedoresForm> filter_;
  std::vector<int32_t> monedas_;
  bool has_sellers_ = false;
  std::string title_direccion_, title_telefonos_, title_email_;
};

void RegisterSelectReportesVendedoresForm(TKelvoDataModules& modules);
