// TKelvoSelectComparativoForm ("Reporte Comparativo"): the comparatives and
// summaries dialog of the "Resumenes" menu, one window per option 0-7
// fixed at construction (library "QZDLL25.DLL"). Each option shows only
// its page of MainPage, a stacked widget without tabs:
// (the two comparatives have a tab bar for their two pages):
//   0 current period in six sub-periods ("Agrupar por" and "Fechas ")
//   1 closed periods side by side ("Períodos" and "Agrupar por")
//   2 point-of-sale summary ("Resumen Z"; 150 pixels taller)
//   3 operations summary, 4 payment orders, 5 currency summary,
//   6 and 7 sales and purchases by currency.
// The menu calls ActivePeriodos (option 1) and InicializarForma by name
// before showing it. The lists and checks live in display-free classes
// (TComparativePeriods); this window only shows and reads them.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "reports/comparative_periods.h"
#include "reports/comparativo_block.h"
#include "reports/launcher_tables.h"
#include "reports/payment_form_list.h"
#include "reports/pos_cut_archive.h"
#include "reports/report_launcher_form.h"
#include "reports/shared_info_windows.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTabBar;
class QTreeWidget;
class QListWidget;
class TKelvoDataModules;
class TKelvoFiltroOperacionesForm;
class TKelvoReportesFilterInventarioForm;
class TReportLookups;

class TKelvoSelectComparativoForm : public TKelvoReportLauncher {
  Q_OBJECT

 public:
  // The pages of MainPage, in its order.
  enum TPage { kPeriodos, kFiltros, kSigNos, kMesActual, kResumenZ, kResumen, kOrdenes, kMonedas, kDivisas };
  // The design's outer sizes; the options move and resize from these.
  static constexpr int kDesignWidth = 700;
  static constexpr int kDesignHeight = 450;

  TKelvoSelectComparativoForm(TKelvoDataModules& modules, int option, QWidget* parent = nullptr);
  ~TKelvoSelectComparativoForm() override;

  Q_INVOKABLE bool ActivePeriodos();
  Q_INVOKABLE void InicializarForma();

  // Outside the pages.
  QLabel* LabelTitulo = nullptr;
  QLineEdit* Edit_Titulo = nullptr;
  QLabel* LabelGastos = nullptr;
  QLineEdit* Edit_Gastos = nullptr;
  QPushButton* B_InfoCtas006 = nullptr;
  QGroupBox* GroupMonedas = nullptr;
  QLabel* LabelMoneda = nullptr;
  QComboBox* ComboMonedas = nullptr;
  QCheckBox* CheckMoneda = nullptr;
  QCheckBox* CheckExpresar = nullptr;
  QGroupBox* GroupFechas = nullptr;
  QLineEdit* EditDesde = nullptr;
  QLineEdit* EditHasta = nullptr;
  QLabel* LabelArqueo = nullptr;
  QComboBox* DbComboArqueo = nullptr;
  QGroupBox* GroupOrientacion = nullptr;
  std::array<QRadioButton*, 2> Orientacion{};
  QStackedWidget* MainPage = nullptr;
  // The two comparatives show two pages: their tabs (hidden otherwise).
  QTabBar* Tabs = nullptr;

  // "Períodos".
  QTreeWidget* FileList = nullptr;
  QLineEdit* EditGrupos = nullptr;
  QCheckBox* CheckActual = nullptr;
  // "Agrupar por".
  QGroupBox* RadioAgrupar = nullptr;
  std::array<QRadioButton*, 9> Agrupar{};
  QGroupBox* RadioDetalle = nullptr;
  std::array<QRadioButton*, 3> Detalle{};
  QGroupBox* RadioExpress = nullptr;
  std::vector<QRadioButton*> Express;
  QComboBox* Estilo = nullptr;
  QLabel* LabelMaxItems = nullptr;
  QLineEdit* EditMaxItems = nullptr;
  QPushButton* B_Filtros023 = nullptr;  // "&Operaciones"
  QPushButton* B_Filtros007 = nullptr;  // "&Filtros"
  QPushButton* B_Signos = nullptr;      // "Si&gnos"
  // Signs: 01 transfers … 15 layaways.
  std::array<QCheckBox*, 15> ON{};
  std::array<QCheckBox*, 15> OFF{};
  std::array<QLabel*, 15> SignLabels{};
  QPushButton* B_AceptarSignos = nullptr;
  // "Fechas ".
  std::array<QLineEdit*, 6> EditFecha{};
  QLineEdit* FechaFinal = nullptr;
  // "Resumen Z".
  QLineEdit* FechaDesde = nullptr;
  QLineEdit* FechaHasta = nullptr;
  QStackedWidget* PageTipoCorte = nullptr;
  QGroupBox* RadioGroup1 = nullptr;
  std::array<QRadioButton*, 4> AgruparZ{};
  QCheckBox* CheckMovimientosZ = nullptr;
  QCheckBox* CheckCortesX = nullptr;
  QCheckBox* CheckFormasPagoZ = nullptr;
  QListWidget* ListaCajas = nullptr;
  QListWidget* ListaCortes = nullptr;
  QListWidget* ListaDetalle = nullptr;
  // "Operaciones".
  std::array<QRadioButton*, 2> RadioCosto{};
  QCheckBox* CheckApartados = nullptr;
  QCheckBox* CheckDepartamento = nullptr;
  QCheckBox* CheckComisiones = nullptr;
  QCheckBox* CheckDetalleGasto = nullptr;
  QCheckBox* CheckBancos = nullptr;
  QCheckBox* CheckFletes = nullptr;
  QCheckBox* CheckTransitoVentas = nullptr;
  QCheckBox* CheckTransitoCompras = nullptr;
  QCheckBox* CheckProductos = nullptr;
  // Payment orders.
  QLineEdit* Edit_ODesde = nullptr;
  QLineEdit* Edit_OHasta = nullptr;
  QLineEdit* EditProveedor = nullptr;
  QLabel* LabelProveedor = nullptr;
  QPushButton* B_Proveedor = nullptr;
  QLineEdit* EditOrden = nullptr;
  QCheckBox* CheckOTransito = nullptr;
  QCheckBox* CheckOProcesadas = nullptr;
  QCheckBox* CheckOAnuladas = nullptr;
  QCheckBox* CheckOMovimientos = nullptr;
  QCheckBox* CheckOCuentas = nullptr;
  // Currency summary.
  QListWidget* ListaMonedas = nullptr;
  std::array<QCheckBox*, 5> MonedasOpciones{};  // Ventas … Detallar formas de Pago
  QComboBox* ComboSeriesMoneda = nullptr;
  // Sales and purchases by currency.
  QLineEdit* EditDocumento = nullptr;
  QPushButton* B_Documento = nullptr;
  QLabel* LabelCliente = nullptr;
  QLineEdit* EditTercero = nullptr;
  QLabel* LabelTercero = nullptr;
  QPushButton* B_Tercero = nullptr;
  QListWidget* ChekListaPagos = nullptr;
  QCheckBox* CheckAgruparMoneda = nullptr;
  QCheckBox* CheckDescripcion = nullptr;
  QLabel* LabelSerieDivisas = nullptr;
  QComboBox* ComboSerieDivisas = nullptr;

  std::string KeyGasto;
  bool OkIntegracion = false;
  int SourceOption() const { return SourceReporte; }
  TComparativePeriods& Periods() { return periods_; }
  TKelvoReportesFilterInventarioForm* InventoryFilter() const { return filter_.get(); }
  TKelvoFiltroOperacionesForm* OperationsFilter() const { return operaciones_.get(); }
  bool PreloadCategoria() const { return preload_categoria_; }
  bool PreloadInventario() const { return preload_inventario_; }

  // The pop-up menu of the period list by its tag (0 untick, 1 tick, 2 by
  // periods).
  void MarcarPeriodos(int tag);
  // The four filter buttons by tag (0 operations, 1 filters, 2 signs, 3
  // back from the signs).
  void FiltrosClick(int tag);
  void GastosClick();
  void ProveedorClick();
  void ProveedorExit();
  // The period list redrawn from Periods().
  void ShowPeriods();
  // The cut browser: a click on a list resets the lists below it; a double
  // click also fills the next one (tag 0 stations, 1 months).
  void CutListClick(int tag, bool fill);
  // GetFileArqueo: the chosen cut's path, or empty.
  std::string GetFileArqueo() const;
  // The dialog's choices as the block takes them.
  TComparativoChoices Choices() const;
  // The payment forms of options 6 and 7, as the list shows them.
  TPaymentFormList& PaymentForms() { return pagos_; }
  // The list redrawn from PaymentForms(), and read back into it.
  void ShowPagos();
  void SyncPagos();
  // FormaPagoMarcada: options 6 and 7 need a ticked form.
  bool FormaPagoMarcada();
  void TerceroClick();
  void TerceroExit();
  void DocumentoClick();

 protected:
  std::string LibraryName() const override { return "QZDLL25.DLL"; }
  bool PreChecks() override;
  bool RunsItself(int output) override;
  int32_t ReportCode() const override { return ComparativoReportCode(SourceReporte); }
  void FillBlock(TReportBlock& block) override;
  int EmailListNumber() const override { return 1; }
  uint8_t MarginsNumber() const override { return SourceReporte == 4 ? 3 : 9; }
  void showEvent(QShowEvent* event) override;
  bool FormEventFilter(QObject* watched, QEvent* event) override;
  void done(int result) override;

 private:
  void BuildTop();
  QWidget* BuildPeriodos();
  QWidget* BuildFiltros();
  QWidget* BuildSignos();
  QWidget* BuildMesActual();
  QWidget* BuildResumenZ();
  QWidget* BuildResumen();
  QWidget* BuildOrdenes();
  QWidget* BuildMonedas();
  QWidget* BuildDivisas();
  void ShapeOption();
  void ShowTabs(const std::vector<std::pair<TPage, const char*>>& pages);
  void MovePage(int top);
  void PlaceCurrencyGroup(bool visible);
  void DetalleChanged();
  void CheckMonedaClick();
  void SyncPeriodTicks();
  void Resize(int delta);
  void FormClose();
  void LoadListaEstaciones();
  void LoadDetalleDivisas();
  void ActivarSerie(QComboBox* combo);
  void LoadVentasxDivisas();
  void SaveFormasPago();
  std::string MonedaFactor(int32_t code) const;
  void ResetList(QListWidget* list);

  TPaymentFormList pagos_;
  TPosCutArchive archive_;
  std::vector<TPosCutArchive::TStation> stations_;
  std::vector<TPosCutArchive::TMonth> months_;
  std::vector<TPosCutArchive::TCut> cuts_;

  TKelvoDataModules& modules_;
  TLauncherTables tables_;
  std::unique_ptr<TReportLookups> lookups_;
  std::unique_ptr<TKelvoReportesFilterInventarioForm> filter_;
  std::unique_ptr<TKelvoFiltroOperacionesForm> operaciones_;
  TComparativePeriods periods_;
  bool preload_categoria_ = false;
  bool preload_inventario_ = false;
  bool initialised_ = false;
  bool closed_ = false;
  int body_height_ = kDesignHeight;
  std::string stored_gasto_;
};

void RegisterSelectComparativoForm(TKelvoDataModules& modules);
