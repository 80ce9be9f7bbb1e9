// TqzEstadisticaForm ("Reporte General de Estadística"): the statistics
// report's dialog. The user picks the master (type), one value kind, one of
// the three statistics years, the periods, a code range, the active state
// and the order; the master records are selected with TStatisticsQuery and
// printed by TqzReporteEstadisticaForm to the preview, the printer or a
// file (then mailed when an address is given). Products can be narrowed
// further with the inventory report filter, customers with the customer
// filter ("&Filtrar").
#pragma once

#include <array>
#include <memory>
#include <string>

#include "reports/estadistica_query.h"
#include "reports/report_launcher_form.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TKelvoDataModules;
class TKelvoFiltroClientesForm;
class TKelvoReportesFilterInventarioForm;
class TReportLookups;

class TqzEstadisticaForm : public TKelvoReportLauncher {
  Q_OBJECT

 public:
  explicit TqzEstadisticaForm(TKelvoDataModules& modules, QWidget* parent = nullptr);
  ~TqzEstadisticaForm() override;

  QComboBox* TipoEstadistica = nullptr;
  QComboBox* ValorImprimir = nullptr;
  QComboBox* SeleccionAno = nullptr;
  QComboBox* PeriodoDesde = nullptr;
  QComboBox* PeriodoHasta = nullptr;
  QLineEdit* ReporteDesde = nullptr;
  QLineEdit* ReporteHasta = nullptr;
  QPushButton* BuscarDesde = nullptr;
  QPushButton* BuscarHasta = nullptr;
  std::array<QRadioButton*, 2> ROrdenReporte{};  // "Código", "Descripción"
  std::array<QRadioButton*, 3> Activo{};         // "Si", "No", "Todos"
  QCheckBox* CheckCodigo = nullptr;    // "Código  "
  QCheckBox* CheckPromedio = nullptr;  // "Promedio"
  QCheckBox* CheckActual = nullptr;    // "Período Actual"
  QPushButton* B_Filtrar = nullptr;

  // The stored code behind each range field when a lookup filled it.
  std::string KeyDesde, KeyHasta;

  void TipoEstadisticaChange(int index);
  void ValorImprimirChange(int index);
  void LeerPeriodo(int year);
  // 0 from, 1 to: the key a lookup set, else the field's text.
  std::string GetRealCode(int which) const;
  // The lookup of the current type into the range field `which`.
  void GetCodeEstadistica(int which);
  // The selection of the dialog's current choices.
  TStatisticsSelection Selection() const;
  void FiltrarClick();

 protected:
  std::string LibraryName() const override { return {}; }
  int EmailListNumber() const override { return 1; }
  bool RunsItself(int output) override;

 private:
  TKelvoDataModules& modules_;
  std::unique_ptr<TReportLookups> lookups_;
  std::unique_ptr<TKelvoReportesFilterInventarioForm> filter_;
  std::unique_ptr<TKelvoFiltroClientesForm> customer_filter_;
};

void RegisterEstadisticaForm(TKelvoDataModules& modules);
