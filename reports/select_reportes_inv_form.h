// TKelvoSelectReportesInvForm: the inventory report launcher (library
// "QZDLL02.DLL", margins file 2), one window per mode 0-9 given at
// creation. It gathers the product range, order, status and kinds, the
// mode's option panel and option boxes, the report filter ("&Filtrar") and
// in mode 7 the operation-kind filter, and writes them through
// FillInventoryBlock. Mode 9 (labels) does not run a library.
//
// Presets arrive as properties before the first showing: ActivarProducto
// (the range locked on that product, order and status locked, every kind
// ticked), ActivarCategoria (the filter's department locked),
// ActivarDepositos with ActivarCodeDepositos (the filter's warehouse).
#pragma once

#include <array>
#include <memory>

#include "reports/inventory_block.h"
#include "reports/inventory_labels.h"
#include "reports/inventory_launcher_model.h"
#include "reports/report_launcher_form.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QSpinBox;
class TPrintJob;
class TKelvoDataModules;
class TKelvoFiltroOperacionesForm;
class TKelvoReportesFilterInventarioForm;
class TReportLookups;

class TKelvoSelectReportesInvForm : public TKelvoReportLauncher {
  Q_OBJECT
  Q_PROPERTY(QString ActivarProducto MEMBER ActivarProducto)
  Q_PROPERTY(QString ActivarCategoria MEMBER ActivarCategoria)
  Q_PROPERTY(QString ActivarDepositos MEMBER ActivarDepositos)
  Q_PROPERTY(QString ActivarCodeDepositos MEMBER ActivarCodeDepositos)

 public:
  TKelvoSelectReportesInvForm(TKelvoDataModules& modules, int mode, QWidget* parent = nullptr);
  ~TKelvoSelectReportesInvForm() override;

  QString ActivarProducto, ActivarCategoria, ActivarDepositos, ActivarCodeDepositos;

  QWidget* PanelDesde = nullptr;
  QLineEdit* EditDesde = nullptr;
  QLineEdit* EditHasta = nullptr;
  QPushButton* DetalleDesde006 = nullptr;
  QPushButton* DetalleHasta006 = nullptr;
  QGroupBox* GroupBoxOrder = nullptr;
  QRadioButton* Orden_Codigo = nullptr;
  QRadioButton* Orden_Nombre = nullptr;
  QRadioButton* Orden_Categoria = nullptr;
  QRadioButton* Orden_Referencia = nullptr;
  QRadioButton* Orden_Puesto = nullptr;
  QGroupBox* GroupBoxActivos = nullptr;
  std::array<QRadioButton*, 3> R{};
  QGroupBox* GroupBoxTipo = nullptr;
  std::array<QCheckBox*, 4> T{};
  QGroupBox* GroupPrecios = nullptr;
  std::array<QCheckBox*, 9> CheckPrecio{};
  QWidget* PanelOfertas = nullptr;
  QCheckBox* CheckOfertas = nullptr;
  QCheckBox* CheckPresentaciones = nullptr;
  QCheckBox* CheckActivas = nullptr;
  QCheckBox* CheckImpuesto1 = nullptr;
  QCheckBox* CheckImpuesto2 = nullptr;
  QLineEdit* EditOferta = nullptr;
  QPushButton* B_Ofertas = nullptr;  // "...": the offer names to choose from
  QComboBox* LComboOfertas = nullptr;
  bool HasRead = false;  // the offer names are loaded
  // Asked while the offer names are read; false stops the reading (the
  // program: a key or click, then "Cancelar operación. Confirme su
  // selección ?").
  std::function<bool()> KeepReading;
  void B_OfertasClick();
  QWidget* PanelReposicion = nullptr;
  QLineEdit* EditFecha = nullptr;
  QCheckBox* CheckPedidos = nullptr;
  QCheckBox* CheckSinVentas = nullptr;
  QCheckBox* CheckOrdenes = nullptr;
  QCheckBox* CheckApartados = nullptr;
  QCheckBox* CheckMaxima = nullptr;
  QCheckBox* CheckMinima = nullptr;
  QCheckBox* CheckTodos = nullptr;
  QCheckBox* CheckUnidades = nullptr;
  QWidget* PanelKardex = nullptr;
  QLineEdit* EditFechaDesde = nullptr;
  QLineEdit* EditFechaHasta = nullptr;
  QCheckBox* CheckSinMovimiento = nullptr;
  QCheckBox* CheckFechaLibro = nullptr;
  QComboBox* ComboCriterio = nullptr;
  QComboBox* ComboAgrupa = nullptr;
  QGroupBox* PanelFiltro = nullptr;
  std::array<QRadioButton*, 3> Filtro{};
  QPushButton* B_Periodos = nullptr;
  QGroupBox* GroupFormato = nullptr;
  QComboBox* ComboFormato = nullptr;
  QPlainTextEdit* MemoTitulo = nullptr;
  QCheckBox* CheckCostos = nullptr;
  QCheckBox* CheckPeso = nullptr;
  QCheckBox* CheckDetallada = nullptr;
  QCheckBox* CheckReferencia = nullptr;
  QCheckBox* CheckExDetallada = nullptr;
  QCheckBox* CheckDetalleIva = nullptr;
  QCheckBox* CheckCostoActual = nullptr;
  QCheckBox* CheckFiscalInventario = nullptr;
  QPushButton* B_Filtrar = nullptr;
  // Mode 9.
  QWidget* PanelEtiquetas = nullptr;
  QSpinBox* Edit_DiasCantidad = nullptr;
  QComboBox* EditFormatos = nullptr;
  QComboBox* Combo_Barra = nullptr;
  QLineEdit* EditSeriales = nullptr;
  QLineEdit* EditDocumento = nullptr;
  QPushButton* B_Documento = nullptr;
  int32_t KeyDocumento = 0;
  TListaFormatos ListaFormatos;
  // Label prints hand their job here before it runs (tests read it); the
  // program shows the print engine's window.
  std::function<void(TPrintJob& job, int output)> OnLabelJob;

  // Prints the labels to `output` (0 screen, 1 printer, 2 file).
  void PrepareEtiquetasForPrint(int output);
  TLabelLauncherState LabelState() const;

  TKelvoReportesFilterInventarioForm* Filter() const { return filter_.get(); }
  TKelvoFiltroOperacionesForm* Operaciones() const { return operaciones_.get(); }
  std::string StringDirectorios;  // the closed periods chosen in mode 8

  int GetSourceReporte() const;
  TInventoryLauncherState State() const;
  void FiltrarClick();
  void RangeLookup(int tag);
  void PeriodosClick();
  void DocumentoClick();

 protected:
  std::string LibraryName() const override { return "QZDLL02.DLL"; }
  int32_t ReportCode() const override { return GetSourceReporte(); }
  bool PreChecks() override;
  TCommonFields CommonFields() const override;
  void FillBlock(TReportBlock& block) override;
  int EmailListNumber() const override { return 2; }
  uint8_t MarginsNumber() const override { return 2; }
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

 private:
  void InicializarForma();
  void InicializarEtiquetas();
  void LabelsButton(int output);
  void CheckEnabledSeriales();
  void StackOptions();
  void OrderChanged();
  void FiscalChanged(bool on);
  int Order() const;
  std::string Title(const std::string& field) const;

  TKelvoDataModules& modules_;
  std::unique_ptr<TReportLookups> lookups_;
  std::unique_ptr<TKelvoReportesFilterInventarioForm> filter_;
  std::unique_ptr<TKelvoFiltroOperacionesForm> operaciones_;
  std::string title_status_, title_clasifica_, null_field_;
  std::vector<QCheckBox*> options_;
  std::vector<std::function<void()>> closers_;
};

void RegisterSelectReportesInvForm(TKelvoDataModules& modules);
