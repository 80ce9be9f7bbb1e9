// TKelvoSelectReportesCategoriaForm: the department report launcher (code 1
// of "QZDLL01.DLL"). The user picks the order, a range of departments
// through the department chooser, the statuses and kinds, whether to
// consolidate, and the output. The department screen opens it with
// InsideModule set, "Incluir consolidado" ticked and the range panel
// hidden (the report then covers every department); "&Salir" stays on
// PanelBack so the dialog closes with the mouse as well.
#pragma once

#include <array>
#include <memory>

#include "reports/department_block.h"
#include "reports/report_launcher_form.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;
class TKelvoDataModules;
class TReportLookups;

class TKelvoSelectReportesCategoriaForm : public TKelvoReportLauncher {
  Q_OBJECT

 public:
  explicit TKelvoSelectReportesCategoriaForm(TKelvoDataModules& modules, QWidget* parent = nullptr);
  ~TKelvoSelectReportesCategoriaForm() override;

  QWidget* PanelDesde = nullptr;
  QLineEdit* EditDesde = nullptr;
  QLineEdit* EditHasta = nullptr;
  QPushButton* DetalleCategoria006 = nullptr;   // Tag 0
  QPushButton* DetalleAutorizados006 = nullptr;  // Tag 1
  QCheckBox* CheckConsolidado = nullptr;
  QGroupBox* GroupBoxOrder = nullptr;
  QRadioButton* Orden_Codigo = nullptr;
  QRadioButton* Orden_Nombre = nullptr;
  QGroupBox* GroupBoxTipo = nullptr;
  std::array<QCheckBox*, 4> T{};
  QGroupBox* GroupBoxActivos = nullptr;
  std::array<QRadioButton*, 3> R{};

  // The lookup behind the two range buttons (Tag 0 also fills an empty
  // "Hasta").
  void DetalleCategoria006Click(int tag);
  // The controls as the block filler sees them.
  TDepartmentLauncherState State() const;

 protected:
  std::string LibraryName() const override { return "QZDLL01.DLL"; }
  int32_t ReportCode() const override { return 1; }
  bool ReportFlag() const override;
  TCommonFields CommonFields() const override;
  void FillBlock(TReportBlock& block) override;
  bool WarnsBeforeExport(int) const override { return true; }
  int EmailListNumber() const override { return 1; }
  uint8_t MarginsNumber() const override { return 1; }
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

 private:
  void InicializarForma();
  // The lookups freed; unless InsideModule, the tables this dialog opened
  // closed. Once.
  void FormClose();

  TKelvoDataModules& modules_;
  std::unique_ptr<TReportLookups> lookups_;
  std::string title_status_, title_clasifica_;
  bool opened_sistema_ = false, opened_inventario_ = false;
  bool closed_ = false;
};

void RegisterSelectReportesCategoriaForm(TKelvoDataModules& modules);
