// TKelvoSelectReportesVentasForm: the sales report launcher ("QZDLL03.DLL").
// Created with a mode (0 general, 1 products sold, 2 daily close, 3
// transactions, 4 VAT book, 7 tax summary, 8 the tax return form run
// without the dialog). What it offers is TSalesLauncherModel's; the window
// reads the snapshot the model needs from the tables and settings, lays the
// model's boxes out in their stacking order and passes the clerk's clicks
// back to it. Its filter is a TKelvoFiltroVentasForm for the sales side.
//
// Callers preset filters as properties before showing: ActivarClientes,
// ActivarZonas, ActivarVendedores, ActivarTarjetas with ActivarCodeTarjeta,
// ActivarMonedas (a currency code), InsideModule and IncludeSucursal.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "reports/report_launcher_form.h"
#include "core/print_formats.h"
#include "reports/sales_block.h"
#include "reports/sales_launcher_model.h"

class QCheckBox;
class QComboBox;
class QRadioButton;
class TKelvoDataModules;
namespace nuxtor {
class TNUXTORDatabase;
class TNUXTORTable;
}  // namespace nuxtor
class TKelvoFiltroVentasForm;
class TPrintJob;
class TReportLookups;
struct TSalesFilterContext;

// What the launcher reads before its model exists: the mode's context and
// the filter's, from the company's tables and settings.
TSalesLauncherContext ReadSalesLauncherContext(TKelvoDataModules& modules, int mode);
// Records of a company table file through a cursor of its own; -1 when
// the file is not there.
int64_t CompanyTableRecords(TKelvoDataModules& modules, const std::string& name, const std::string& folder,
                            nuxtor::TNUXTORDatabase& database);
// A document counter of the system record (1 when it cannot be read).
int SistemaCounter(nuxtor::TNUXTORTable& settings, const char* field);
TSalesFilterContext ReadSalesFilterContext(TKelvoDataModules& modules, bool compras, int mode);

// What the sales and purchase launchers read alike besides the records and
// counters above: a menu entry's caption or the shipped one, the currency
// list (false when the group is not offered) and the shared filter's
// snapshot.
std::string LauncherMenuCaption(const char* name, const char* fallback);
bool FillCurrencyCombo(TKelvoDataModules& modules, QComboBox* combo);
TSalesFilterSnapshot ReadFilterSnapshot(const TKelvoFiltroVentasForm& filtro);
// A field of the settings table's first record as text, and as a flag.
std::string LauncherSettingsText(nuxtor::TNUXTORTable& settings, const char* name);
bool LauncherSettingsFlag(nuxtor::TNUXTORTable& settings, const char* name);

class TKelvoSelectReportesVentasForm : public TKelvoReportLauncher {
  Q_OBJECT

 public:
  TKelvoSelectReportesVentasForm(TKelvoDataModules& modules, int mode, QWidget* parent = nullptr);
  ~TKelvoSelectReportesVentasForm() override;

  QLineEdit* EditDesde = nullptr;
  QLabel* LHasta = nullptr;
  QLineEdit* EditHasta = nullptr;
  QGroupBox* GroupTipos = nullptr;  // "Tipo de Transacción"
  std::array<QCheckBox*, kSalesKinds> Tipo{};
  QGroupBox* GroupCondiciones = nullptr;
  std::array<QRadioButton*, 4> Condicion{};
  QGroupBox* GroupStatus = nullptr;  // mode 3
  std::array<QCheckBox*, 4> Status{};  // Tránsito, Procesadas, Pendientes, Anuladas
  QGroupBox* GroupTipoCategoria = nullptr;  // mode 1
  std::array<QCheckBox*, 4> TipoCategoria{};
  std::array<QCheckBox*, kSalesOptions> Opcion{};
  QGroupBox* GroupMonedas = nullptr;
  QCheckBox* CheckMonedas = nullptr;
  QComboBox* ComboMonedas = nullptr;
  QCheckBox* CheckMonedaLocal = nullptr;
  QCheckBox* CheckFactor = nullptr;
  QCheckBox* CheckDetallarFactor = nullptr;
  QWidget* PanelDocumento = nullptr;
  QLineEdit* EditDocumento = nullptr;
  QPushButton* B_Documento = nullptr;
  QWidget* PanelUsuario = nullptr;
  QLineEdit* EditUsuario = nullptr;
  QCheckBox* CheckGrupoUsuario = nullptr;
  QWidget* PanelEstacion = nullptr;
  QComboBox* ComboEstacion = nullptr;
  QPushButton* B_Estacion = nullptr;
  QGroupBox* GroupHoras = nullptr;  // "Rango de Hora"
  QLineEdit* EditHoraInicio = nullptr;
  QComboBox* ComboHoraInicio = nullptr;
  QLineEdit* EditHoraFinal = nullptr;
  QComboBox* ComboHoraFinal = nullptr;
  QWidget* PanelSerie = nullptr;
  QComboBox* ComboSerie = nullptr;
  QWidget* PanelFormato = nullptr;  // mode 4
  QComboBox* DbFormato = nullptr;
  QCheckBox* CheckOrdenSerie = nullptr;
  QCheckBox* CheckAmpliar = nullptr;
  QPushButton* B_Filtrar = nullptr;
  // The tax panel (modes 4 and 7).
  QWidget* PanelIva = nullptr;
  QGroupBox* GroupFiscales = nullptr;  // "Identificacion Fiscal"
  std::array<QRadioButton*, 2> Fiscal{};
  QGroupBox* GroupBoxImpuestos = nullptr;  // "Impuestos"
  std::array<QRadioButton*, 2> Impuesto{};
  bool IncluirBaseReducida = false;  // "MODO_IVA" "1" or "2"
  bool IncludeRetOutRange = false;   // "MODORETENCIONVENTA"

  std::string ActualKeyUsuario;
  int KeyDocumento = 0;
  Currency TotalIVAVentas;  // the last stored-format book's VAT total

  // The window and its filter as the block filler reads them.
  TSalesLauncherSnapshot Snapshot() const;
  TSalesFilterSnapshot FilterSnapshot() const;

  const TSalesLauncherModel& Model() const { return *model_; }
  TKelvoFiltroVentasForm& Filtro() { return *filtro_; }

  // The pickers and "&Filtrar".
  void DocumentoClick();
  void UsuarioClick();
  void EstacionClick();
  void InicializarEstaciones();
  void FiltrarClick();
  // Mode 8: code 14 to the screen, then everything opened here released.
  Q_INVOKABLE void ActivarPlanillaDeIVA();
  // Mode 4 with a stored format: the book printed by the program (output
  // 0 preview, 1 printer, an export output to a file).
  void ImprimirFormatosIVA(int output);
  // The stored formats of the book, after the three built-in entries.
  const TListaFormatos& ListaImpresion() const { return lista_impresion_; }
  // Called with the book's print job before it runs (tests set its sinks).
  std::function<void(TPrintJob&)> PrepareBookJob;

 protected:
  std::string LibraryName() const override { return "QZDLL03.DLL"; }
  int32_t ReportCode() const override;
  bool PreChecks() override;
  TCommonFields CommonFields() const override;
  void FillBlock(TReportBlock& block) override;
  int EmailListNumber() const override { return 1; }
  uint8_t MarginsNumber() const override { return 5; }
  void showEvent(QShowEvent* event) override;
  void done(int result) override;
  bool RunsItself(int output) override;
  bool FormEventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildBody();
  void InicializarForma();
  void ApplyPresets();
  // The boxes as the model holds them.
  void ShowModel();
  void OptionToggled(TSalesOption option, bool on);
  void SerieChanged();
  void FormatoChanged(int index);
  // The tax panel's set-up and the stored formats (modes 4 and 7).
  void InicializarPanelIva();
  // The lookups, the filter and the tables this window opened; once.
  void FormClose();

  TKelvoDataModules& modules_;
  std::unique_ptr<TSalesLauncherModel> model_;
  std::unique_ptr<TReportLookups> lookups_;
  std::unique_ptr<TKelvoFiltroVentasForm> filtro_;
  bool opened_sistema_ = false, opened_inventario_ = false;
  bool closed_ = false;
  bool showing_ = false;  // ShowModel is writing the boxes
  TListaFormatos lista_impresion_;
  int export_output_ = 0;  // the output of the export under way
};

void RegisterSelectReportesVentasForm(TKelvoDataModules& modules);
