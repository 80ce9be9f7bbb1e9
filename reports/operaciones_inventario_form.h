// TKelvoSelectReportesOpInventarioForm: the inventory-operations report
// launcher (library "QZDLL10.DLL", margins file 9), mode 0 "Operaciones"
// or 1 "Operaciones con productos". It gathers the period, the kinds and
// statuses, one document, the detail options and the sales/purchase filter
// ("&Filtrar"), and writes them through FillOperacionesInventarioBlock.
#pragma once

#include <array>
#include <memory>

#include "reports/launcher_tables.h"
#include "reports/operaciones_block.h"
#include "reports/report_launcher_form.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class TKelvoDataModules;
class TKelvoFiltroVentasForm;
class TReportLookups;

class TKelvoSelectReportesOpInventarioForm : public TKelvoReportLauncher {
  Q_OBJECT

 public:
  TKelvoSelectReportesOpInventarioForm(TKelvoDataModules& modules, int mode, QWidget* parent = nullptr);
  ~TKelvoSelectReportesOpInventarioForm() override;

  QLineEdit* FechaDesde = nullptr;
  QLineEdit* FechaHasta = nullptr;
  QGroupBox* GroupTipoTransaccion = nullptr;
  // Traslado, Cargos, Descargos, Ajustes, Requisiciones, Solicitudes.
  std::array<QCheckBox*, 6> Tipos{};
  QGroupBox* GroupStatus = nullptr;
  QCheckBox* CheckTransito = nullptr;
  QCheckBox* CheckProcesadas = nullptr;
  QCheckBox* CheckPendientes = nullptr;
  QLineEdit* EditDocumento = nullptr;
  QPushButton* DetalleOperaciones006 = nullptr;
  QCheckBox* CheckCostos = nullptr;
  QCheckBox* CheckDetallarItems = nullptr;
  QCheckBox* CheckSeriales = nullptr;
  QCheckBox* CheckExistencias = nullptr;
  QCheckBox* CheckFletes = nullptr;
  QPushButton* B_Filtros007 = nullptr;
  std::string KeyDocumento;

  TKelvoFiltroVentasForm* Filter() const { return filter_.get(); }
  void B_Filtros007Click();
  void DetalleOperaciones006Click();
  void MarcarTodas(bool on);
  TOperacionesInventarioState State() const;
  TOperacionesFilterState FilterState() const;

 protected:
  std::string LibraryName() const override { return "QZDLL10.DLL"; }
  bool PreChecks() override;
  TCommonFields CommonFields() const override;
  void FillBlock(TReportBlock& block) override;
  int EmailListNumber() const override { return 1; }
  uint8_t MarginsNumber() const override { return 9; }
  bool FormEventFilter(QObject* watched, QEvent* event) override;
  void done(int result) override;

 private:
  void InitLookUp();
  void CheckFletesClick(bool on);
  std::string Title(const std::string& field) const;

  TKelvoDataModules& modules_;
  std::unique_ptr<TReportLookups> lookups_;
  std::unique_ptr<TKelvoFiltroVentasForm> filter_;
  std::vector<int32_t> clasificaciones_;  // the combo's codes, in its order
  TLauncherTables tables_;
};

void RegisterSelectReportesOpInventarioForm(TKelvoDataModules& modules);
