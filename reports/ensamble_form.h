// TKelvoSelectReportesEnsambleForm: the assembly report launcher (library
// "QZDLL02.DLL", codes 80-82, margins file 20). One page per mode: 0
// templates, 1 orders, 2 consumption of the period. Every page's controls
// reach the block (FillEnsambleBlock) whatever the mode.
#pragma once

#include <array>
#include <memory>

#include "reports/launcher_tables.h"
#include "reports/operaciones_block.h"
#include "reports/report_launcher_form.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QStackedWidget;
class TKelvoDataModules;
class TReportLookups;

class TKelvoSelectReportesEnsambleForm : public TKelvoReportLauncher {
  Q_OBJECT

 public:
  TKelvoSelectReportesEnsambleForm(TKelvoDataModules& modules, int mode, QWidget* parent = nullptr);
  // The definition has to sit where TReportLookups is a complete type. It is only forward-declared
  // above, and destroying the unique_ptr in lookups_ deletes the object, which an incomplete type
  // does not allow.
  ~TKelvoSelectReportesEnsambleForm() override;

  // The widget pointers start null, so anything that can run before the controls are built, such
  // as an event filter, has to allow for that.
  QStackedWidget* Pages = nullptr;
  QGroupBox* GroupBoxOrder = nullptr;
  QRadioButton* Orden_Codigo = nullptr;
  QRadioButton* Orden_Nombre = nullptr;
  QRadioButton* Orden_Referencia = nullptr;
  QRadioButton* Orden_Categoria = nullptr;
  std::array<QRadioButton*, 3> R{};
  QLineEdit* EditCategoria = nullptr;
  QLabel* LabelNameCategoria = nullptr;
  // QPushButton is not among the forward declarations above, so one of the included headers has to
  // declare it.
  QPushButton* DetalleCategoria006 = nullptr;
  QLineEdit* EditInventario = nullptr;
  QLabel* LabelNameInventario = nullptr;
  QPushButton* DetalleAutorizados006 = nullptr;
  QLineEdit* EditDocumento = nullptr;
  QCheckBox* CheckSaltoPagina = nullptr;
  QCheckBox* CheckReferencia = nullptr;
  QCheckBox* CheckInclude = nullptr;
  QCheckBox* CheckCostos = nullptr;
  QCheckBox* CheckComponentes = nullptr;
  QCheckBox* CheckSeriales = nullptr;
  std::array<QRadioButton*, 3> RadioIndex{};
  QLineEdit* EditDesde = nullptr;
  QLineEdit* EditHasta = nullptr;
  QCheckBox* CheckMovimientos = nullptr;
  QCheckBox* CheckTransito = nullptr;
  QCheckBox* CheckProcesadas = nullptr;
  QCheckBox* CheckAnuladas = nullptr;

  // Leaving a code field: the category or product looked up, or the order
  // number padded.
  void EditExit(int tag);
  void Choose(int tag);
  TEnsambleState State() const;

 protected:
  std::string LibraryName() const override { return "QZDLL02.DLL"; }
  // The code is an offset from SourceReporte: 0, 1 and 2 give 80, 81 and 82.
  int32_t ReportCode() const override { return SourceReporte + 80; }
  bool PreChecks() override;
  TCommonFields CommonFields() const override;
  void FillBlock(TReportBlock& block) override;
  // The email list and the margins file both use 20, but they are separate overrides, so changing
  // one leaves the other as it was.
  int EmailListNumber() const override { return 20; }
  uint8_t MarginsNumber() const override { return 20; }
  bool FormEventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuscarProducto(int tag, const std::string& code);
  int Order() const;

  // Held by reference and not owned: the modules must outlive the form.
  TKelvoDataModules& modules_;
  std::unique_ptr<TReportLookups> lookups_;
  TLauncherTables tables_;
  std::string title_activo_, title_categoria_, title_unidad_;
};

void RegisterSelectReportesEnsambleForm(TKelvoDataModules& modules);
