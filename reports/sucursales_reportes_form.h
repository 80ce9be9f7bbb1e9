// TqzSucursalesReportesForm: the head office's branch reports (library
// "QZDLL02.DLL", codes 50-53), one window per menu option 1-4 given at
// creation: 1 "Existencias" and 2 "Reposición" on TabInventario (product
// range, order, status, kinds, the head-office and stock-less boxes), 4
// "Productos Vendidos" on TabProductos (dates, kinds, "Expresado en :",
// grouping by department, the head office's own sales). Option 3 has no
// page: it runs code 52 on the common fields, its "&Filtrar" disabled.
// "&Filtrar" shows the inventory report filter with "A&vanzado" disabled.
#pragma once

#include <array>
#include <memory>

#include "reports/branch_report_block.h"
#include "reports/launcher_tables.h"
#include "reports/report_launcher_form.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;
class QStackedWidget;
class TKelvoDataModules;
class TKelvoReportesFilterInventarioForm;
class TReportLookups;

class TqzSucursalesReportesForm : public TKelvoReportLauncher {
  Q_OBJECT

 public:
  TqzSucursalesReportesForm(TKelvoDataModules& modules, int option, QWidget* parent = nullptr);
  ~TqzSucursalesReportesForm() override;

  int Option = 1;
  QStackedWidget* Pages = nullptr;  // TabInventario, TabProductos, the empty page of option 3
  QGroupBox* GroupBoxOrder = nullptr;
  QRadioButton* Orden_Codigo = nullptr;
  QRadioButton* Orden_Nombre = nullptr;
  QRadioButton* Orden_Categoria = nullptr;
  QRadioButton* Orden_Referencia = nullptr;
  // TabInventario.
  QGroupBox* GroupBoxActivos = nullptr;
  std::array<QRadioButton*, 3> R{};
  std::array<QCheckBox*, 3> T{};
  QLineEdit* EditDesde = nullptr;
  QLineEdit* EditHasta = nullptr;
  QPushButton* DetalleDesde006 = nullptr;
  QPushButton* DetalleHasta006 = nullptr;
  QCheckBox* CheckSinExistencia = nullptr;
  QCheckBox* CheckMatriz = nullptr;
  QCheckBox* CheckPedidos = nullptr;  // hidden
  QCheckBox* CheckOrdenes = nullptr;  // hidden
  // TabProductos.
  QLineEdit* EditFechaDesde = nullptr;
  QLineEdit* EditFechaHasta = nullptr;
  std::array<QCheckBox*, 3> P{};
  std::array<QRadioButton*, 3> Expresado{};
  QCheckBox* CheckAgrupado = nullptr;
  QCheckBox* CheckVentasMatriz = nullptr;
  QPushButton* B_Filtrar = nullptr;

  TKelvoReportesFilterInventarioForm* Filter() const { return filter_.get(); }
  TBranchReportState State() const;
  void FiltrarClick();
  // The lookup beside "Desde" (0) or "Hasta" (1).
  void RangeLookup(int tag);

 protected:
  std::string LibraryName() const override { return "QZDLL02.DLL"; }
  int32_t ReportCode() const override { return Option + 49; }
  bool PreChecks() override;
  TCommonFields CommonFields() const override;
  void FillBlock(TReportBlock& block) override;
  int EmailListNumber() const override { return 2; }
  uint8_t MarginsNumber() const override { return 2; }
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* BuildInventario();
  QWidget* BuildProductos();
  int Order() const;
  void GroupingChanged(bool on);

  TKelvoDataModules& modules_;
  TLauncherTables tables_;
  std::unique_ptr<TReportLookups> lookups_;
  std::unique_ptr<TKelvoReportesFilterInventarioForm> filter_;
  std::string title_status_, title_clasifica_;
  bool datos_de_consulta_ = false;
  bool stock_tool_ = true;
};

void RegisterSucursalesReportesForm(TKelvoDataModules& modules);
