// TKelvoMainTransacciones: the root of every document-entry window. It
// holds what every document window has: the item list MasterItems over the
// document's lines, the column header, the document kind, the header record
// posted and printed, the serial, composite and layaway nodes, the kind's
// print formats, the product information window, and the catalogue of hooks
// through which each kind changes the common behaviour. It ends a document
// the same way for every kind: a number from the kind's counter, the
// posting through a PostingRun in TKelvoUnitUpdateForm, and the printing
// through the kind's formats (TPrintPlan).
//
// The window stays thin: lines are TDocumentLines, grid sizes TGridMetrics,
// print decisions TPrintPlan, numbers NumberingService.
//
// Lifecycle: constructed (controls) → FormCreate (lists, areas opened) →
// shown (FormShow: size, print formats) → closed (FormCloseQuery asks
// before abandoning lines; FormClose clears the document and closes the
// areas). The window gets the data modules given at its registration.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/menu_tables.h"
#include "core/widgets/eform.h"
#include "documents/framework/document_lines.h"
#include "documents/framework/grid_metrics.h"
#include "documents/framework/print_plan.h"
#include "documents/framework/stock_lookup.h"
#include "documents/framework/stored_items.h"
#include "documents/framework/transaccion_data.h"
#include "documents/posting/posting_outcome.h"

class IProductInfoWindow;
class PostingRun;
class QHeaderView;
class QLabel;
class QProgressBar;
class QStandardItemModel;
class QStatusBar;
class QToolBar;
class QToolButton;
class TKelvoDataModules;
class TKelvoList;
class TKelvoUnitUpdateForm;
namespace nuxtor {
class TNUXTORTable;
}

struct TWindowClass;
struct TWindowRequest;
// The registration of a document window class: `create` makes the window
// on the data modules given here; the class loads its grid metrics first.
TWindowClass DocumentWindowClass(TKelvoDataModules& modules,
                                 std::function<QDialog*(TKelvoDataModules&, const TWindowRequest&)> create);

// "Abandonar sin guardar los cambios ?"
inline constexpr const char* kAbandonarText = "Abandonar sin guardar los cambios ?";
// Asked before closing on a document printed whose posting failed.
inline constexpr const char* kImpresoSinRegistrarText =
    "El documento ya fue impreso pero no quedó registrado: si cierra la ventana no se registrará. "
    "Para registrarlo, pulse Totalizar de nuevo. ¿Cerrar de todos modos?";

class TKelvoMainTransacciones : public TEForm, public TTransaccionData, protected TPrintHost, public IStockLookupHooks,
                                public IStoredItemsHooks {
  Q_OBJECT

 public:
  // Makes the PostingRun of a posting (tests record or fail it).
  using TPostingRunFactory = std::function<std::unique_ptr<PostingRun>(TKelvoDataModules& modules)>;

  // `modules` must outlive the window.
  TKelvoMainTransacciones(TKelvoDataModules& modules, TOpInventario kind, QWidget* parent = nullptr);
  ~TKelvoMainTransacciones() override;

  // Class-level: the grid metrics of `kind` (TWindowClass::LoadMetrics).
  static void LoadMetrics(int kind);
  // The factory UpdateTransaccion uses; an empty one restores PostingRun.
  static void SetPostingRunFactory(TPostingRunFactory factory);
  // Makes the check of a posting whose outcome the lost connection hid.
  using TOutcomeCheckFactory = std::function<std::unique_ptr<IPostingOutcomeCheck>(TKelvoDataModules& modules)>;
  // An empty one restores TServedPostingCheck.
  static void SetOutcomeCheckFactory(TOutcomeCheckFactory factory);

  // ---- Controls.
  QStatusBar* StatusBar1 = nullptr;
  QWidget* PanelEncabezado = nullptr;
  QLabel* Label_Descripcion = nullptr;
  QWidget* PanelTools = nullptr;
  QLabel* LabelStatus = nullptr;
  QLabel* LabelItems = nullptr;
  QToolBar* ToolBar1 = nullptr;
  QToolButton* B_Inventario = nullptr;
  QToolButton* B_Reimpresion = nullptr;
  QToolButton* B_CodeUnico = nullptr;
  QHeaderView* TitulosHeader = nullptr;
  TKelvoList* MasterItems = nullptr;
  QWidget* ItemsPanel = nullptr;
  QWidget* PanelProgress = nullptr;
  QLabel* LabelUpdate = nullptr;
  QProgressBar* ProgressBar1 = nullptr;

  // The document's lines (MasterItems shows them) and the header's
  // sections as plain widths.
  TDocumentLines Lines;
  std::vector<TGridSection> Sections;

  // ---- Events.
  void FormCreate() override;
  void FormShow();
  // Whether the window may close now (asks before abandoning lines).
  virtual bool FormCloseQuery();
  // A document printed (a fiscal receipt cannot be taken back) whose
  // posting is still owed.
  virtual bool PrintedNotPosted() const { return false; }
  void FormClose();

  // ---- Base-window operations replaced.
  void LoadTeclasFuncion() override;
  void LoadMetricsWindow() override;
  void ActiveSeriales() override;
  void ActiveMonedas() override;

  // ---- Operations this window adds to the base window.
  virtual TOpInventario GetSourceOperation() { return SourceOperacion; }
  virtual void ActivarProductoGrid(nuxtor::TNUXTORTable& table) = 0;
  virtual void InitVariablesParticulares(PostingRun& run) { (void)run; }

  // ---- Hooks 1-33.
  virtual bool ActivacionPartesDelCompuesto() { return false; }
  virtual TOpInventario RealOperacion() { return SourceOperacion; }
  virtual uint8_t RealSubOperacion() { return 0; }
  virtual int32_t ElementosGrid() { return 3; }
  Q_INVOKABLE virtual bool NoShowModule(bool argument);
  virtual bool MasterPassWordTransaction(const std::string& caption, bool force);
  virtual Currency InsideTheList(const std::string& code, int32_t detail, int32_t warehouse, bool flag);
  virtual bool UpdateTransaccion(int32_t status, bool increment, bool preliminary);
  // The last UpdateTransaccion was refused because its payment counted on
  // an advance another station used meanwhile (EPagoCambiado).
  bool PagoCambiado = false;
  // A posting of a served company failed after writing its header, and
  // the server could not be asked whether its commit went through (said):
  // the next UpdateTransaccion asks again before it posts anything.
  bool PostingOutcomePending() const { return pending_.has_value(); }
  bool OkLoadPrinterXItems(const RegLoadFormatos& format, const RegItemsProducto& line) override;
  virtual bool PrintTransaccion(bool preliminary, bool sorted, bool preview, const std::string& correlativo,
                                bool update_fiscal_number);
  bool InsertItemsControlados(nuxtor::TNUXTORTable& table, bool& pass_allow, Currency total_apartado,
                              const TLoadArguments& arguments) override {
    (void)table, (void)pass_allow, (void)total_apartado, (void)arguments;
    return true;
  }
  bool LaVentaEsImportada() override { return false; }
  Currency ReturnPrecioImportado(int32_t currency, Currency price, Currency imported) override {
    (void)currency, (void)imported;
    return price;
  }
  Currency ExistenciaEnOtrasOperaciones() override { return Currency(); }
  Currency GetApartadosOperacion(nuxtor::TNUXTORTable& table) override { (void)table; return Currency(); }
  TDateTime GetDateFromVentas(TDateTime date) override { return date; }
  virtual bool EsUnaFacturaPreliminar() { return false; }
  virtual void ActiveInventario(bool first, bool second);
  bool UtilizaImpresoraFiscal(bool& already_printed, bool& ok, bool main_format, const std::string& numero) override {
    (void)already_printed, (void)ok, (void)main_format, (void)numero;
    return false;
  }
  virtual std::string GetSerialFiscal() { return {}; }
  int32_t GetCopyFormatos(bool flag, const ArrayDetalle& address) override {
    (void)flag, (void)address;
    return 1;
  }
  std::string InitDataProveedores(int32_t copy, const ArrayDetalle& address) override {
    (void)copy, (void)address;
    return {};
  }
  virtual void CleanTransaccion();
  virtual void ActiveBotones() {}
  virtual void PrepareGrid();
  virtual void ResizeGrid();
  virtual void LoadEncabezado(PostingRun& run, bool print_first);
  virtual void LoadItems(bool flag) { (void)flag; }
  virtual void SaveItems() {}
  virtual void InicializarArchivosPreliminar(PostingRun& run) { (void)run; }
  void DisplayCodeForma(int step) override { (void)step; }
  virtual void MakeImpresionPreliminar(int mode) { (void)mode; }
  virtual void InitParametrosInfo(IProductInfoWindow& window) { (void)window; }

  // ---- Other operations.
  // The switch itself: one engine transaction per posting in both modes.
  bool OkBloqueoTransaccion(bool on) const { return on; }
  // Draws from `field` when `draw`; invoices and returns on the series row
  // of ActiveSerieVentas, else the first row.
  std::string IncrementaNumeroOperacion(const std::string& field, bool draw, std::string& number);
  void UpdateCorrelativoOperacion(const std::string& correlativo) override;
  void UpdatePaginasDocumento(int32_t row);
  // Whether the product's category is active (a missing product or
  // category is); a refusal is shown.
  bool OkActiveDpto(const std::string& code);
  int32_t ExtraWidth() const { return TGridMetrics::ExtraWidth(Sections); }
  void RefreshStatus();
  int32_t GetItemsXCapacidad() override { return Lines.GetItemsXCapacidad(); }
  // Shows the lines in MasterItems, then their count (RefreshItemCount).
  void RefreshLines();
  // The item count of the status panel; the item editor shows its
  // quantities and cost instead.
  virtual void RefreshItemCount();
  void ActiveEmulation(bool on);

  // The line above MasterItems' selected line (nullptr on the first line).
  const RegItemsProducto* LineaAnteriorSeleccionada() override;
  // The stock look-ups, costs and pickers of the window.
  TStockLookup& Stock() { return stock_; }
  // Loading and consuming stored documents.
  TStoredItems& Stored() { return stored_; }
  // The progress of a load (PanelProgress centred over MasterItems).
  void ProgressStart(int maximum, bool show_panel) override;
  void ProgressStep(int position) override;
  void ProgressEnd() override;
  void LoadBegins() override { stock_.BeginCarga(); }
  void LoadEnds() override { stock_.EndCarga(); }

  // The product information window, created on first use.
  IProductInfoWindow* InfoWindow() { return info_window_.get(); }
  // Creates and prepares it when it does not exist yet; false (after
  // system message 9) when it cannot be used.
  bool PrepareInfoWindow();
  TKelvoDataModules& Modules() { return modules_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;
  std::unique_ptr<IPrintForm> CreatePrintForm(const RegLoadFormatos& format, int32_t labels) override;
  bool AskRetry(const std::string& error) override;

 private:
  // Asks the server about the pending posting and says the outcome; a
  // stored one gives the header its number and row, and is pending no
  // more; an absent one is forgotten; an unknown one stays pending.
  TPostingOutcome ResolvePending();

  TKelvoDataModules& modules_;
  std::optional<TPostingMark> pending_;
  TStockLookup stock_{modules_, *this, *this};
  TStoredItems stored_{modules_, *this, *this};
  std::unique_ptr<IProductInfoWindow> info_window_;
  std::unique_ptr<nuxtor::TNUXTORTable> info_source_;
  QStandardItemModel* header_model_ = nullptr;
  bool shown_ = false;
  bool closed_ = false;
  // Set while a close the clerk already confirmed runs: the dialog's own
  // close sends a close event, which must not ask again.
  bool close_confirmed_ = false;
  // Asks before abandoning the document (once per close) and runs `close`;
  // false when the clerk keeps the window.
  bool ConfirmedClose(const std::function<void()>& close);
};
